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
		rules.noFlagsAcrossBlocks = true;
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

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuSoakTest, ::testing::Values(0u, 1u));
