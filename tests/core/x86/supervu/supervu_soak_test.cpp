// The SuperVU soak: random programs mixing every upper form with the lower
// ops (VuRandomProgram, with SuperVU's own rules), on both units, against the
// VU interpreter under every clamp mode and host-feature mask, with
// "vuFlagHack" and "VuAddSubHack" on in some rounds (the values are exact, so
// the truncating add and the unconditional clamp of the multiplies leave them
// as they are); and the same programs under zavedER and SuperVU, mode by
// mode, as a second comparison. A failure names the seed and round and shows
// the program, then the program shrunk to the halves the difference needs.
// KV_SUPERVU_SOAK_ROUNDS sets a longer soak by hand.

#include "x86/supervu/SuperVU.h"
#include "x86/zaveder/ZavedErProviders.h"

#include "settings/Config.h"
#include "vif/Vif.h"
#include "vu/VUmicro.h"

#include "support/VuDifferential.h"
#include "support/VuEncoder.h"
#include "support/VuRandomProgram.h"
#include "support/VuRecompilerModes.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	constexpr int CiRounds = 3000; // per unit and test: about 40 s of CPU in all

	const KvTest::VuRandomProgramRules SuperVuRules = [] {
		KvTest::VuRandomProgramRules rules;
		rules.settledFlagReads = true;
		rules.noViWriteBeforeBlockBranch = true;
		rules.noInPlaceMsub = true;
		rules.noWaitAtBlockEntries = true;
		rules.noFlagReadsAfterFcsetThroughBranches = true;
		rules.noUpperAroundATargetedDelaySlot = true;
		rules.noProductsBeforeFlagReads = true;
		rules.redrawUpper = KvTest::VuRandomUpper::SuperVuSignedZeroForm;
		return rules;
	}();

	class SuperVuSoakTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		unsigned unit = GetParam();
		std::unique_ptr<BaseVuCpuProvider> superVu, zavedEr, interp;
		KvTest::VuDifferentialHarness harness{GetParam()};
		bool savedFlagHack = false, savedAddSubHack = false;

		void SetUp() override
		{
			HostCpuCaps.Identify();
			VuTest::ResetMachine();
			if (unit)
			{
				superVu.reset(new SuperVU1Recompiler());
				zavedEr.reset(new ZavedEr1Recompiler());
				interp.reset(new VU1Interpreter());
			}
			else
			{
				superVu.reset(new SuperVU0Recompiler());
				zavedEr.reset(new ZavedEr0Recompiler());
				interp.reset(new VU0Interpreter());
			}
			superVu->Reserve();
			zavedEr->Reserve();
			savedFlagHack = EmuConfig.Speedhacks.vuFlagHack;
			savedAddSubHack = EmuConfig.Gamefixes.VuAddSubHack;
		}

		void TearDown() override
		{
			EmuConfig.Speedhacks.vuFlagHack = savedFlagHack;
			EmuConfig.Gamefixes.VuAddSubHack = savedAddSubHack;
			superVu->Shutdown();
			zavedEr->Shutdown();
			VU0.VI[REG_VPU_STAT].UL = 0;
			vif0Regs.itop = vif1Regs.itop = vif1Regs.top = 0;
		}

		// Writes the round's program over NOP pairs and its start state; the
		// flag and add/subtract fixes by the round.
		std::vector<KvTest::VuPair> Prepare(KvTest::VuRandomProgram& writer, int round)
		{
			VuRegisters& vu = harness.Regs();
			const std::vector<KvTest::VuPair> pairs = writer.Make(round);
			for (uint32_t at = 0; at < harness.MicroSize(); at += 8)
				VuEnc::PutPair(vu.microMemory, at, KvTest::VuRandomProgram::UpperNop, KvTest::VuRandomProgram::LowerNop);
			for (const KvTest::VuPair& p : pairs)
				VuEnc::PutPair(vu.microMemory, p.at, p.upper, p.lower);
			writer.FillState(vu, harness.MicroSize());
			EmuConfig.Speedhacks.vuFlagHack = (round & 1) != 0;
			// The soak's values are exact: the truncating add keeps them.
			EmuConfig.Gamefixes.VuAddSubHack = (round & 2) != 0;
			// Every third program is started again from where it ended, as one
			// MSCAL after another does.
			harness.SetStarts(round % 3 == 2 ? 2 : 1);
			harness.CaptureStart();
			return pairs;
		}

		// zavedER as the reference, SuperVU beside it, under every mode.
		std::vector<std::string> CompareWithZavedEr()
		{
			std::vector<std::string> diffs;
			KvTest::VuRecompilerModeScope scope;
			for (const KvTest::VuRecompilerMode& mode : KvTest::VuRecompilerModes())
			{
				scope.Apply(mode);
				zavedEr->Reset();
				superVu->Reset();
				KvTest::VuSnapshot reference, result;
				const bool zavedErStopped = harness.RunOn(*zavedEr, 0, 100000, 1, reference);
				const bool superVuStopped = harness.RunOn(*superVu, 0, 100000, 1, result);
				const std::string lead = std::string(mode.name) + " (zavedER against SuperVU): ";
				if (zavedErStopped != superVuStopped)
					diffs.push_back(lead + (zavedErStopped ? "only zavedER stopped" : "only SuperVU stopped"));
				for (const std::string& d : harness.Compare(reference, result, !zavedErStopped))
					diffs.push_back(lead + d);
			}
			return diffs;
		}

		enum Reference
		{
			Interpreter,
			ZavedEr,
		};

		// The differences from the captured start, under every mode.
		std::vector<std::string> CompareWith(Reference reference)
		{
			return reference == Interpreter ? harness.CompareUnderEveryMode(*interp, *superVu, 0, 100000, 1) : CompareWithZavedEr();
		}

		// Fails with the seed, the round and the program, and with the program
		// shrunk: every half whose NOP keeps a difference turned into one.
		void Report(uint32_t seed, int round, std::vector<KvTest::VuPair> pairs, const std::vector<std::string>& diffs,
			Reference reference)
		{
			for (const std::string& d : diffs)
				ADD_FAILURE() << d;
			ADD_FAILURE() << "seed " << seed << ", unit " << unit << ", round " << round << ":\n"
						  << Listing(pairs);
			for (KvTest::VuPair& p : pairs)
				for (uint32_t* half : {&p.upper, &p.lower})
				{
					const uint32_t nop = half == &p.upper ? KvTest::VuRandomProgram::UpperNop : KvTest::VuRandomProgram::LowerNop;
					const uint32_t kept = *half;
					if (kept == nop || ((kept >> 25) & 0x70) == 0x20) // branches stay
						continue;
					*half = nop;
					if (!StartWith(p, reference).empty())
						continue;
					*half = kept;
					StartWith(p, reference);
				}
			const std::vector<std::string> left = StartWith(pairs.front(), reference);
			ADD_FAILURE() << "shrunk (" << (left.empty() ? "no difference" : left.front()) << "):\n"
						  << Listing(pairs);
		}

		// The captured start with one pair rewritten, compared again.
		std::vector<std::string> StartWith(const KvTest::VuPair& pair, Reference reference)
		{
			KvTest::VuSnapshot unused;
			harness.RunOn(*interp, 0, 0, 0, unused); // no round run: the start state back in place
			VuEnc::PutPair(harness.Regs().microMemory, pair.at, pair.upper, pair.lower);
			harness.CaptureStart();
			return CompareWith(reference);
		}

		// The seeded programs of the unit, each compared until the first that differs.
		void Soak(Reference reference)
		{
			const uint32_t seed = 7300 + unit;
			KvTest::VuRandomProgram writer(seed, unit, SuperVuRules);
			const int rounds = KvTest::VuSoakRounds("KV_SUPERVU_SOAK_ROUNDS", CiRounds);
			for (int round = 0; round < rounds; ++round)
			{
				const std::vector<KvTest::VuPair> pairs = Prepare(writer, round);
				const std::vector<std::string> diffs = CompareWith(reference);
				if (!diffs.empty())
				{
					Report(seed, round, pairs, diffs, reference);
					return;
				}
			}
		}

		static std::string Listing(const std::vector<KvTest::VuPair>& pairs)
		{
			std::ostringstream listing;
			for (const KvTest::VuPair& p : pairs)
				listing << std::hex << p.at << ": " << p.upper << " " << p.lower << "\n";
			return listing.str();
		}
	};
} // namespace

TEST_P(SuperVuSoakTest, RandomMixedProgramsMatchTheInterpreter)
{
	Soak(Interpreter);
}

TEST_P(SuperVuSoakTest, TheSameProgramsOnZavedErAndSuperVu)
{
	Soak(ZavedEr);
}

// Found by the soak: an emitted upper op's flags (CLIP's judgement, an
// FMAC op's MAC and status) stand when the pair's lower op runs through the
// interpreter (here a B in the delay slot of B), which once wrote the stale
// flags over them.
TEST_P(SuperVuSoakTest, FlagsOfAnEmittedUpperBesideAnInterpretedLower)
{
	using VuEnc::Lower;
	using VuEnc::Upper;
	using VuEnc::UpperExt;
	constexpr uint32_t Nop = KvTest::VuRandomProgram::UpperNop, LowerNop = KvTest::VuRandomProgram::LowerNop;
	const uint32_t clip = UpperExt(63, 7, 14, 2, 1), add = Upper(40, 15, 2, 1, 16);
	VuRegisters& vu = harness.Regs();
	for (uint32_t upper : {clip, add})
	{
		SCOPED_TRACE(upper == clip ? "CLIP" : "ADD");
		for (uint32_t at = 0; at < harness.MicroSize(); at += 8)
			VuEnc::PutPair(vu.microMemory, at, Nop, LowerNop);
		VuEnc::PutPair(vu.microMemory, 0x00, Nop, Lower(0x20, 7));    // B 0x40
		VuEnc::PutPair(vu.microMemory, 0x08, upper, Lower(0x20, 14)); // B 0x80 in its delay slot
		VuEnc::PutPair(vu.microMemory, 0x80, Nop | KvTest::VuRandomProgram::EBit, LowerNop);
		VuTest::SetVec(vu.VF[1], 0x40000000, 0xC0000000, 0x3F000000, 0); // (2, -2, 0.5)
		VuTest::SetVec(vu.VF[2], 0x3F800000, 0, 0xBF800000, 0x3F800000);
		vu.VI[REG_CLIP_FLAG].UL = 0x000041;
		harness.CaptureStart();
		for (const std::string& d : CompareWith(Interpreter))
			ADD_FAILURE() << d;
		if (upper == clip)
			EXPECT_EQ(vu.VI[REG_CLIP_FLAG].UL, 0x001049u) << "the previous judgement moved up, +x and -y";
		else
			EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x0060u) << "(3, -2, -0.5, 1): y and z negative";
	}
}

// Found by the soak (seed 7300, unit 0, round 6445): the block at 0x40 is
// entered by the IBGTZ at 0x20 and by the fall-through from 0x38. On the
// fall-through the interpreter's CLIP at 0x48 waits a cycle for the MADD at
// 0x30 (VF22.w), and the RSQRT's Q is there for the MULAq at 0x70; SuperVU
// analyses that block from the branch, where nothing is in flight, runs it
// without the wait on both paths, and its MULAq reads the old Q (listed:
// "SuperVU: a stall on one of two paths into a block"). Taken, the engines
// agree.
TEST_P(SuperVuSoakTest, AStallOnOneOfTwoPathsIntoABlock)
{
	if (unit != 0)
		GTEST_SKIP() << "the found case is VU0's";
	constexpr uint32_t Nop = KvTest::VuRandomProgram::UpperNop, LowerNop = KvTest::VuRandomProgram::LowerNop;
	VuRegisters& vu = harness.Regs();
	for (uint32_t at = 0; at < harness.MicroSize(); at += 8)
		VuEnc::PutPair(vu.microMemory, at, Nop, LowerNop);
	const uint32_t program[][3] = {
		{0x10, Nop, 0x812E53BE},      // RSQRT Q = VF10.y / sqrt(VF14.z)
		{0x20, Nop, 0x5A072003},      // IBGTZ vi4 to 0x40
		{0x30, 0x01E635A9, LowerNop}, // MADD vf22, vf6, vf6
		{0x40, Nop, 0x580D6001},      // IBLTZ vi12 to 0x50
		{0x48, 0x01D609FF, LowerNop}, // CLIP vf1.xyz, vf22.w
		{0x68, Nop, 0x58016001},      // IBLTZ vi12 to 0x78
		{0x70, 0x006149FC, LowerNop}, // MULAq.zw ACC, vf9, Q
		{0x90, Nop | KvTest::VuRandomProgram::EBit, LowerNop},
	};
	for (const auto& p : program)
		VuEnc::PutPair(vu.microMemory, p[0], p[1], p[2]);
	VuTest::SetVec(vu.VF[6], 0xC1600000, 0x42200000, 0x40400000, 0xC2500000);
	VuTest::SetVec(vu.VF[9], 0x42600000, 0xBF000000, 0x40000000, 0xBF800000); // z 2.0
	VuTest::SetVec(vu.VF[10], 0, 0x41700000, 0, 0);                           // y 15.0
	VuTest::SetVec(vu.VF[14], 0, 0, 0x3F800000, 0);                           // z 1.0
	vu.VI[REG_Q].UL = 0xC0200000;                                             // -2.5
	vu.VI[12].UL = 0xF87C;
	for (uint32_t vi4 : {0xF90Du, 1u})
	{
		SCOPED_TRACE(vi4);
		vu.VI[4].UL = vi4;
		harness.CaptureStart();
		KvTest::VuSnapshot interpreted, recompiled;
		superVu->Reset();
		harness.RunOn(*interp, 0, 100000, 1, interpreted);
		harness.RunOn(*superVu, 0, 100000, 1, recompiled);
		if (vi4 == 1u)
		{
			EXPECT_EQ(interpreted.acc.UL[2], 0xC0A00000u) << "taken: the old Q, -2.5 x 2.0";
			EXPECT_EQ(recompiled.acc.UL[2], 0xC0A00000u);
			continue;
		}
		EXPECT_EQ(interpreted.acc.UL[2], 0x41F00000u) << "the interpreter waited: the new Q, 15.0 x 2.0";
		EXPECT_EQ(recompiled.acc.UL[2], 0xC0A00000u) << "SuperVU did not wait on this path: the old Q";
		harness.RunOn(*interp, 0, 0, 0, interpreted); // the start state back
	}
}

// Found by the soak (seed 7300, unit 0, round 13098): the ADDx in the delay
// slot at 0x20 of the IBGEZ at 0x18 is also the target of the IBLEZ at 0x00.
// Neither branch is taken: the interpreter's FSAND at 0x48 sees the ADDx's
// S, and its MAC (x and w negative) stays to the end; on SuperVU, with the
// ADDAq beside the IBGEZ, neither ever shows (listed: "SuperVU: flags around
// a delay slot that is a branch target"). Without either branch the engines
// agree.
TEST_P(SuperVuSoakTest, FlagsAroundADelaySlotThatIsABranchTarget)
{
	constexpr uint32_t Nop = KvTest::VuRandomProgram::UpperNop, LowerNop = KvTest::VuRandomProgram::LowerNop;
	const uint32_t iblez15 = VuEnc::LowerFields(46, 0, 0, 15, 3); // to 0x20
	const uint32_t ibgez10 = VuEnc::LowerFields(47, 0, 0, 10, 1); // to 0x28
	const uint32_t addaq = 0x0140723C;                            // ADDAq.xz ACC, vf14, Q
	const uint32_t addx = 0x01379DC0;                             // ADDx.xw vf23, vf19, vf23.x
	const uint32_t fsandS = VuEnc::LowerFields(22, 0, 12, 0, 2);  // FSAND vi12, S
	VuRegisters& vu = harness.Regs();
	for (bool withFirstBranch : {true, false})
	{
		SCOPED_TRACE(withFirstBranch);
		for (uint32_t at = 0; at < harness.MicroSize(); at += 8)
			VuEnc::PutPair(vu.microMemory, at, Nop, LowerNop);
		const uint32_t program[][3] = {{0x00, Nop, withFirstBranch ? iblez15 : LowerNop}, {0x18, addaq, ibgez10},
			{0x20, addx, LowerNop}, {0x48, Nop, fsandS}, {0x60, Nop | KvTest::VuRandomProgram::EBit, LowerNop}};
		for (const auto& p : program)
			VuEnc::PutPair(vu.microMemory, p[0], p[1], p[2]);
		VuTest::SetVec(vu.VF[14], 0x3E800000, 0x3F800000, 0x40800000, 0xBF800000);
		VuTest::SetVec(vu.VF[19], 0xC1400000, 0x3F000000, 0xC1400000, 0xC0000000); // x -12, w -2
		VuTest::SetVec(vu.VF[23], 0xC1000000, 0xBF000000, 0xBFE00000, 0xC1000000); // x -8
		vu.VI[REG_Q].UL = 0x3F800000;
		vu.VI[15].UL = 0x60;   // IBLEZ not taken
		vu.VI[10].UL = 0xAF6F; // IBGEZ not taken
		vu.VI[12].UL = 0x1234;
		vu.VI[REG_STATUS_FLAG].UL = vu.VI[REG_MAC_FLAG].UL = 0;
		harness.CaptureStart();
		KvTest::VuSnapshot interpreted, recompiled;
		superVu->Reset();
		harness.RunOn(*interp, 0, 100000, 1, interpreted);
		harness.RunOn(*superVu, 0, 100000, 1, recompiled);
		EXPECT_EQ(interpreted.vi[12], 0x2u) << "the ADDx's S";
		EXPECT_EQ(interpreted.vi[REG_MAC_FLAG], 0x90u);
		EXPECT_EQ(recompiled.vi[12], withFirstBranch ? 0u : 0x2u);
		EXPECT_EQ(recompiled.vi[REG_MAC_FLAG], withFirstBranch ? 0u : 0x90u);
		harness.RunOn(*interp, 0, 0, 0, interpreted); // the start state back
	}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuSoakTest, ::testing::Values(0u, 1u));
