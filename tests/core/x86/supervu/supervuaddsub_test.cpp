// SuperVU's add and subtract emitters: random programs of every form and
// mask against the VU interpreter, the named edge cases (mask 0, SUB of a
// register from itself, fd = 0, the VF00 shortcuts' -0.0, the truncating
// add of "VuAddSubHack"), every form, mask and register sharing emitted on
// chosen registers, and the upper table's structure.

#include "x86/supervu/SuperVuAddSubOps.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuOpInfo.h"
#include "x86/supervu/SuperVuOpTables.h"
#include "x86/supervu/SuperVuPipeline.h"

#include "x86/RegisterAllocator.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"
#include "support/EmittedCode.h"
#include "support/SuperVuDifferentialFixture.h"
#include "support/SuperVuTestProgram.h"
#include "support/VuRandomLower.h"
#include "support/VuRandomUpper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace SvuTest;

namespace
{
	constexpr uint32_t One = 0x3F800000;
	using VuTest::Bits;

	float F(uint32_t bits)
	{
		return VuTest::Float(bits);
	}

	// The add/subtract mnemonics: their encoding and what they compute.
	enum class Second
	{
		Vector,
		Bc,
		I,
		Q,
	};

	struct AddSubOp
	{
		const char* name;
		bool sub, toAcc;
		Second second;
		unsigned bc;
		uint32_t opcode, subOp; // subOp for the accumulator forms (opcode 60-63)

		uint32_t Encode(uint32_t mask, uint32_t ft, uint32_t fs, uint32_t fd) const
		{
			return toAcc ? VuEnc::UpperExt(opcode, subOp, mask, ft, fs) : VuEnc::Upper(opcode, mask, ft, fs, fd);
		}
		bool IsCell() const { return second == Second::I || second == Second::Q; }
	};

	const AddSubOp AddSubOps[] = {
		{"ADD", false, false, Second::Vector, 0, 40, 0},
		{"ADDx", false, false, Second::Bc, 0, 0, 0},
		{"ADDy", false, false, Second::Bc, 1, 1, 0},
		{"ADDz", false, false, Second::Bc, 2, 2, 0},
		{"ADDw", false, false, Second::Bc, 3, 3, 0},
		{"ADDq", false, false, Second::Q, 0, 32, 0},
		{"ADDi", false, false, Second::I, 0, 34, 0},
		{"SUB", true, false, Second::Vector, 0, 44, 0},
		{"SUBx", true, false, Second::Bc, 0, 4, 0},
		{"SUBy", true, false, Second::Bc, 1, 5, 0},
		{"SUBz", true, false, Second::Bc, 2, 6, 0},
		{"SUBw", true, false, Second::Bc, 3, 7, 0},
		{"SUBq", true, false, Second::Q, 0, 36, 0},
		{"SUBi", true, false, Second::I, 0, 38, 0},
		{"ADDA", false, true, Second::Vector, 0, 60, 10},
		{"ADDAx", false, true, Second::Bc, 0, 60, 0},
		{"ADDAy", false, true, Second::Bc, 1, 61, 0},
		{"ADDAz", false, true, Second::Bc, 2, 62, 0},
		{"ADDAw", false, true, Second::Bc, 3, 63, 0},
		{"ADDAq", false, true, Second::Q, 0, 60, 8},
		{"ADDAi", false, true, Second::I, 0, 62, 8},
		{"SUBA", true, true, Second::Vector, 0, 60, 11},
		{"SUBAx", true, true, Second::Bc, 0, 60, 1},
		{"SUBAy", true, true, Second::Bc, 1, 61, 1},
		{"SUBAz", true, true, Second::Bc, 2, 62, 1},
		{"SUBAw", true, true, Second::Bc, 3, 63, 1},
		{"SUBAq", true, true, Second::Q, 0, 60, 9},
		{"SUBAi", true, true, Second::I, 0, 62, 9},
	};

	// The truncating add of one lane: the operand of the smaller exponent
	// keeps its bits down to one below the other's last place (only its sign
	// from a difference of 25 on).
	uint32_t TruncatedAdd(uint32_t a, uint32_t b)
	{
		const int d = (int)((a >> 23) & 0xFF) - (int)((b >> 23) & 0xFF);
		if (d >= 25)
			b &= 0x80000000;
		else if (d > 0)
			b &= 0xFFFFFFFFu << (d - 1);
		else if (d <= -25)
			a &= 0x80000000;
		else if (d < 0)
			a &= 0xFFFFFFFFu << (-d - 1);
		return Bits(F(a) + F(b));
	}

	class SuperVuAddSubTest : public SuperVuDifferentialFixture
	{
	};

	// One add/subtract word of any form and mask: VF00 and equal registers
	// now and then (the shortcuts), results to VF16-VF27 or VF00.
	uint32_t RandomAddSub(KvTest::VuRandomUpper& r)
	{
		const AddSubOp& op = AddSubOps[r.Below(sizeof(AddSubOps) / sizeof(AddSubOps[0]))];
		const uint32_t fs = r.Below(4) == 0 ? 0 : r.AnyReg();
		const uint32_t ft = r.Below(4) == 0 ? 0 : r.Below(4) == 0 ? fs
																  : r.AnyReg();
		return op.Encode(r.Below(16), ft, fs, r.Result());
	}
} // namespace

// Random programs of every add/subtract form and mask (sums of values that
// add exactly), an I-bit pair now and then, beside integer, load, store and
// move lower ops, under each clamp mode and host path, and with
// "VuAddSubHack" (whose truncation changes no exact sum).
TEST_P(SuperVuAddSubTest, RandomAddSubProgramsMatchTheInterpreter)
{
	KvTest::VuRandomUpper random(31337 + unit);
	KvTest::VuRandomLower lowers(random, unit);
	for (const VuHostPath& path : VuHostPaths())
		for (bool hack : {false, true})
			for (const VuClampMode& mode : VuClampModes())
			{
				EmuConfig.Gamefixes.VuAddSubHack = hack;
				Use(mode, path);
				for (int round = 0; round < 25; ++round)
				{
					SCOPED_TRACE(testing::Message() << path.name << ", hack " << hack << ", " << mode.name << ", round "
													<< round);
					if (!ExpectRandomProgramSame(random, lowers, [&] { return RandomAddSub(random); }))
						return;
				}
			}
}

// Mask 0 writes nothing and leaves MAC 0 with Z and S clear; SUB of a
// register from itself gives +0.0 even for NaNs and infinities; fd = 0
// keeps VF00 but takes the flags from the sum.
TEST_P(SuperVuAddSubTest, MaskZeroSubtractSelfAndFd0)
{
	const uint32_t nan = 0x7FC00000, negNan = 0xFFC00000, inf = 0x7F800000;
	struct Case
	{
		const char* name;
		Pairs pairs;
		uint32_t vf, lanes[4];  // a register and its lanes afterwards
		uint32_t mac, statusZS; // MAC; status bits 0-1
	};
	const uint32_t sub = Upper(44, 0xF, 1, 1, 4); // SUB VF4, VF1, VF1: zero in every lane
	const Case cases[] = {
		{"ADD.0 after a zero result", {{sub, LowerNop}, {Upper(40, 0, 2, 1, 5), LowerNop}}, 5, {5, 6, 7, 8}, 0, 0},
		{"SUBAx.0 after a negative result", {{Upper(40, 0xF, 3, 3, 6), LowerNop}, {VuEnc::UpperExt(60, 1, 0, 2, 1), LowerNop}},
			32, {9, 10, 11, 12}, 0, 0},
		{"SUB.xyz VF2, VF1, VF1 of NaN, -NaN, +inf", {{Upper(44, 0xE, 1, 1, 2), LowerNop}}, 2, {0, 0, 0, 0x40000000}, 0x000E, 1},
		{"SUB VF0, VF1, VF1", {{Upper(44, 0xF, 1, 1, 0), LowerNop}}, 0, {0, 0, 0, One}, 0x000F, 1},
		{"SUBA.xw ACC, VF1, VF1", {{VuEnc::UpperExt(60, 11, 0x9, 1, 1), LowerNop}}, 32, {0, 10, 11, 0}, 0x0009, 1},
		{"ADD VF0, VF3, VF2: (0, -1, 0, 5) into the temporary", {{Upper(40, 0xF, 2, 3, 0), LowerNop}}, 0, {0, 0, 0, One},
			0x004A, 3},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		VuTest::ResetMachine();
		const uint32_t vf1[4] = {nan, negNan, inf, One}, vf5[4] = {5, 6, 7, 8}, acc[4] = {9, 10, 11, 12};
		std::memcpy(Regs().VF[1].UL, vf1, 16);
		std::memcpy(Regs().VF[5].UL, vf5, 16);
		std::memcpy(Regs().ACC.UL, acc, 16);
		const float vf2[4] = {-1, 1, 0, 2}, vf3[4] = {1, -2, 0, 3};
		std::memcpy(Regs().VF[2].F, vf2, 16);
		std::memcpy(Regs().VF[3].F, vf3, 16);
		WriteEndingThroughJr(c.pairs);
		ExpectSame();
		const uint32_t* lanes = c.vf == 32 ? Regs().ACC.UL : Regs().VF[c.vf].UL;
		EXPECT_EQ(std::vector<uint32_t>(lanes, lanes + 4), std::vector<uint32_t>(c.lanes, c.lanes + 4));
		EXPECT_EQ(Regs().VI[REG_MAC_FLAG].UL, c.mac);
		EXPECT_EQ(Regs().VI[REG_STATUS_FLAG].UL & 3, c.statusZS);
	}
}

// The VF00 shortcuts drop the add of zero, so S keeps its -0.0 (a listed
// divergence: the interpreter adds and gives +0.0); the w lane of VF00 is
// 1.0 and is added.
TEST_P(SuperVuAddSubTest, AddOfVf00KeepsMinusZero)
{
	const uint32_t minusZero = 0x80000000;
	const uint32_t vf1[4] = {minusZero, One, minusZero, 0xC0000000};
	std::memcpy(Regs().VF[1].UL, vf1, 16);
	Regs().VF[4].F[2] = -0.0f;
	WriteEndingThroughJr({{Upper(0, 0xF, 0, 1, 2), LowerNop}, // ADDx VF2, VF1, VF0
		{Upper(2, 0xA, 0, 1, 3), LowerNop},                   // ADDz.xz VF3, VF1, VF0
		{Upper(3, 0x8, 0, 1, 5), LowerNop},                   // ADDw.x VF5, VF1, VF0: + 1.0
		{Upper(2, 0x6, 4, 0, 6), LowerNop},                   // ADDz.yz VF6, VF0, VF4: VF4.z broadcast
		{VuEnc::UpperExt(62, 0, 0x8, 4, 0), LowerNop}});      // ADDAz.x ACC, VF0, VF4
	RunSuperVu();
	EXPECT_EQ(std::vector<uint32_t>(Regs().VF[2].UL, Regs().VF[2].UL + 4), std::vector<uint32_t>(vf1, vf1 + 4));
	EXPECT_EQ(Regs().VF[3].UL[0], minusZero);
	EXPECT_EQ(Regs().VF[3].UL[2], minusZero);
	EXPECT_EQ(Regs().VF[5].UL[0], One);
	EXPECT_EQ(Regs().VF[6].UL[1], minusZero);
	EXPECT_EQ(Regs().VF[6].UL[2], minusZero);
	EXPECT_EQ(Regs().ACC.UL[0], minusZero);
	EXPECT_EQ(Regs().VI[REG_MAC_FLAG].UL, 0x8u) << "the last: -0.0 in x is zero, not negative";
}

// "VuAddSubHack": ADDi and ADDq of one field into a register apart from S
// truncate the operand of the smaller exponent (a listed divergence: the
// interpreter adds, one operand pair excepted); two fields, or D = S, add
// plainly. Every expected sum is exact, so the rounding mode does not count.
TEST_P(SuperVuAddSubTest, TheTruncatingAddOfOneField)
{
	EmuConfig.Gamefixes.VuAddSubHack = true;
	struct Case
	{
		const char* name;
		uint32_t upper, s, cell, expected;
	};
	const uint32_t twoToMinus30 = 0x30800000, minusOne = 0xBF800000;
	const uint32_t eighthAndBits = 0xBE0000FB; // exponent 124: three below 1.0's
	const Case cases[] = {
		{"ADDi.x, d = 30: I counts as +0.0", Upper(34, 0x8, 0, 1, 2), One, twoToMinus30, One},
		{"ADDi.x, d = 30, S = -1.0: exactly -1.0", Upper(34, 0x8, 0, 1, 2), minusOne, twoToMinus30, minusOne},
		{"ADDi.x, d = 3: I's two low bits cleared", Upper(34, 0x8, 0, 1, 2), One, eighthAndBits, Bits(1.0f + F(0xBE0000F8))},
		{"ADDi.x, d = -3: S's two low bits cleared", Upper(34, 0x8, 0, 1, 2), eighthAndBits, One, Bits(1.0f + F(0xBE0000F8))},
		{"ADDq.y, d = 3 (the vector form)", Upper(32, 0x4, 0, 1, 2), One, eighthAndBits, Bits(1.0f + F(0xBE0000F8))},
		{"ADDi.w, d = -30", Upper(34, 0x1, 0, 1, 2), twoToMinus30, minusOne, minusOne},
		{"ADDi.xz: plain", Upper(34, 0xA, 0, 1, 2), One, eighthAndBits, Bits(1.0f + F(eighthAndBits))},
		{"ADDi.x into S: plain", Upper(34, 0x8, 0, 1, 1), One, twoToMinus30, One},
		{"ADDAi.x: plain", VuEnc::UpperExt(62, 8, 0x8, 0, 1), One, eighthAndBits, Bits(1.0f + F(eighthAndBits))},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		for (int lane = 0; lane < 4; ++lane)
		{
			Regs().VF[1].UL[lane] = c.s;
			Regs().VF[2].UL[lane] = Regs().ACC.UL[lane] = 0x12345678;
		}
		Regs().VI[REG_I].UL = Regs().VI[REG_Q].UL = c.cell;
		// VF1 stays live (read later), so D is not S's register unless fd = fs.
		WriteEndingThroughJr({{c.upper, LowerNop}, {Upper(40, 0xF, 1, 1, 7), LowerNop}});
		RunSuperVu();
		const bool toAcc = (c.upper & 0x3F) >= 60;
		const unsigned fd = (c.upper >> 6) & 31, mask = (c.upper >> 21) & 15;
		const uint32_t* lanes = toAcc ? Regs().ACC.UL : Regs().VF[fd].UL;
		for (unsigned lane = 0; lane < 4; ++lane)
			if (mask & (8u >> lane))
				EXPECT_EQ(lanes[lane], c.expected) << "lane " << lane;
			else
				EXPECT_EQ(lanes[lane], fd == 1 && !toAcc ? c.s : 0x12345678u) << "lane " << lane;
		EXPECT_EQ(Regs().VI[REG_I].UL, c.cell) << "the cell itself unchanged";
	}
}

// A lower op that works on the register file (loads, stores, moves) beside
// an emitted add that writes a VF register it reads or writes: the pair
// goes to the interpreter, so the lower op sees the old value and the
// upper op's result stands.
TEST_P(SuperVuAddSubTest, ALowerOpInTheRegisterFileBesideAnAddSharingItsRegister)
{
	const uint32_t subz = Upper(6, 0xC, 23, 19, 18); // SUBz.xy VF18, VF19, VF23
	struct Case
	{
		const char* name;
		uint32_t lower;
	};
	const Case cases[] = {
		{"MOVE VF23, VF18", LowerExt(60, 12, 0xF, 23, 18)},
		{"MR32 VF20, VF18", LowerExt(61, 12, 0xF, 20, 18)},
		{"SQ VF18, 2(VI0)", LowerFields(1, 0xF, 0, 18, 2)},
		{"LQ VF18, 3(VI0)", LowerFields(0, 0x3, 18, 0, 3)},
		{"MTIR VI4, VF18x", LowerExt(60, 15, 0, 4, 18)},
		{"MFIR VF18, VI5", LowerExt(61, 15, 0x9, 18, 5)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		KvTest::VuRandomUpper random(5);
		random.FillRegisters(Regs());
		Regs().VI[5].UL = 0x1234;
		for (uint32_t i = 0; i < 16; ++i)
			reinterpret_cast<uint32_t*>(Regs().dataMemory)[i] = random.Value();
		WriteEndingThroughJr({{subz, c.lower}, {Upper(40, 0xF, 18, 23, 21), LowerNop}});
		ExpectSame();
	}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuAddSubTest, ::testing::Values(0u, 1u));

// ---- the emitters alone, on chosen registers ----

namespace
{
	// The registers of the shapes test: S in XMM1, T in XMM2 (XMM1 when fs =
	// ft), D in XMM3, ACC in XMM4, the temporary XMM5; D or ACC may instead
	// be the register of S or T (the allocator reuses a dying source).
	constexpr int SReg = 1, TReg = 2, DReg = 3, AccReg = 4, TempReg = 5;

	enum class Alias
	{
		Distinct,
		DestIsS,
		DestIsT,
		Fd0, // VF[fd] = VF00: the temporary takes D's place
	};

	class SuperVuAddSubShapesTest : public KvTest::EmittedCodeTest
	{
	protected:
		KvTest::VuRecompilerModeScope modes; // puts the settings and host features back
		GamefixSettings savedFixes;

		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			savedFixes = EmuConfig.Gamefixes;
			svuCurUnit = 1;
			svuCurInstr = nullptr;
			svuISource = nullptr;
			initX86regs();
			initXMMregs();
		}

		void TearDown() override
		{
			EmuConfig.Gamefixes = savedFixes;
			initXMMregs();
			initX86regs();
		}

		// Loads every XMM register from `in`, runs the table's emitter for
		// `word`, and stores every XMM register to `out`. Without a free
		// register the emitter finds no scratch register.
		void Emit(uint32_t word, uint32_t info, bool scratchFree, const uint32_t (&in)[8][4], uint32_t (&out)[8][4])
		{
			alignas(16) static uint32_t inCells[8][4], outCells[8][4];
			std::memcpy(inCells, in, sizeof(inCells));
			initXMMregs();
			for (int r = 0; r < RegTableSize; ++r)
				if (!scratchFree || (r >= SReg && r <= TempReg))
				{
					xmmRegTable[r].inuse = 1;
					xmmRegTable[r].needed = 1;
					xmmRegTable[r].type = XMMTYPE_TEMP;
				}
			for (int r = 0; r < 8; ++r)
				xMOVAPS.RegInd(xRegXmm(r), xMem::FromPointer(inCells[r]));
			VU1.code = word;
			SvuOpEmitter e = svuUpperEmitter(word);
			ASSERT_NE(e, nullptr);
			e(VU1, info);
			for (int r = 0; r < 8; ++r)
				xMOVAPS.IndReg(xMem::FromPointer(outCells[r]), xRegXmm(r));
			Run();
			std::memcpy(out, outCells, sizeof(outCells));
		}
	};
} // namespace

// Every mnemonic under every mask, with D (or ACC) apart from the sources,
// in the register of S or of T, or the temporary for fd = 0; VF00 as either
// source and the same register as both (the shortcuts); a scratch register
// free or not; on every host path, with and without the source clamps and the
// truncating add. The written lanes hold S op second (the truncated sum
// where the add is truncating), the others and the sources keep theirs.
TEST_F(SuperVuAddSubShapesTest, EveryFormMaskAndRegisterSharing)
{
	KvTest::VuRandomUpper random(777);
	struct Mode
	{
		bool clamps, hack;
	};
	const uint32_t vf0[4] = {0, 0, 0, One};
	int failures = 0;
	for (const KvTest::VuHostPath& path : KvTest::VuHostPaths())
		for (const Mode mode : {Mode{false, false}, Mode{true, false}, Mode{false, true}})
			for (const AddSubOp& op : AddSubOps)
				for (uint32_t mask = 0; mask < 16; ++mask)
					for (const auto& regsUsed : {std::pair<uint32_t, uint32_t>{1, 2}, {0, 2}, {1, 0}, {0, 0}, {1, 1}})
						for (Alias alias : {Alias::Distinct, Alias::DestIsS, Alias::DestIsT, Alias::Fd0})
							for (bool scratchFree : {true, false})
							{
								const uint32_t fs = regsUsed.first, ft = regsUsed.second;
								if ((op.IsCell() && alias == Alias::DestIsT) || (op.toAcc && alias == Alias::Fd0) ||
									(alias == Alias::DestIsS && fs == 0) || (alias == Alias::DestIsT && ft == 0))
									continue;
								modes.Apply(path);
								EmuConfig.Cpu.Recompiler.vuOverflow = mode.clamps;
								EmuConfig.Cpu.Recompiler.vuExtraOverflow = mode.clamps;
								EmuConfig.Cpu.Recompiler.vuSignOverflow = mode.clamps && mask % 2;
								EmuConfig.Gamefixes.VuAddSubHack = mode.hack;

								const int t = fs == ft ? SReg : TReg;
								const int dest = alias == Alias::DestIsS ? SReg : alias == Alias::DestIsT ? t
									: alias == Alias::Fd0                                                 ? TempReg
									: op.toAcc                                                            ? AccReg
																										  : DReg;
								const uint32_t fd = alias == Alias::Fd0 ? 0 : 3;
								uint32_t in[8][4], out[8][4];
								for (auto& reg : in)
									for (uint32_t& lane : reg)
										lane = random.Value();
								if (fs == 0)
									std::memcpy(in[SReg], vf0, 16);
								if (ft == 0 && t != SReg)
									std::memcpy(in[TReg], vf0, 16);
								uint32_t cell = random.Value();
								if (mode.hack)
									cell = (cell & 0xFF800000) | random.Below(0x800000); // low bits to truncate
								VU1.VI[REG_I].UL = VU1.VI[REG_Q].UL = cell;

								const uint32_t word = op.Encode(mask, ft, fs, fd);
								const uint32_t info = SvuInfoAlwaysSet | (uint32_t)SReg << 8 | (uint32_t)t << 12 |
									(uint32_t)(op.toAcc ? DReg : dest) << 16 | (uint32_t)(op.toAcc ? dest : AccReg) << 20 |
									(uint32_t)TempReg << 24;
								Emit(word, info, scratchFree, in, out);

								const bool truncating = mode.hack && !op.sub && !op.toAcc && op.IsCell() &&
									(mask == 8 || mask == 4 || mask == 2 || mask == 1) && dest != SReg && dest != TempReg;
								bool ok = true;
								for (unsigned lane = 0; lane < 4; ++lane)
								{
									const uint32_t s = in[SReg][lane];
									const uint32_t second = op.second == Second::Vector ? in[t][lane]
										: op.second == Second::Bc                       ? in[t][op.bc]
																						: cell;
									const uint32_t sum = op.sub ? Bits(F(s) - F(second))
										: truncating            ? TruncatedAdd(s, second)
																: Bits(F(s) + F(second));
									const bool written = (mask & (8u >> lane)) != 0;
									if (written)
										ok &= out[dest][lane] == sum;
									else if (dest != TempReg)
										ok &= out[dest][lane] == in[dest][lane];
									for (int kept : {SReg, t, DReg, AccReg})
										if (kept != dest)
											ok &= out[kept][lane] == in[kept][lane];
								}
								if (!ok && ++failures <= 10)
									ADD_FAILURE() << op.name << " mask " << mask << " fs " << fs << " ft " << ft << " alias "
												  << (int)alias << " scratch " << scratchFree << ", " << path.name
												  << " clamps " << mode.clamps << " hack " << mode.hack;
							}
	EXPECT_EQ(failures, 0);
}

// The upper table's structure: slots 48-59 and sub-ops 12-31 are unknown
// (as is 0x3F:10), 60-63 lead to the sub-op tables, 0x3F:11 is the NOP.
TEST_F(SuperVuAddSubShapesTest, TheUpperDispatchStructure)
{
	for (unsigned slot = 48; slot < 60; ++slot)
		EXPECT_EQ(svuUpperTable[slot], &svuUnknownOp) << slot;
	const SvuOpEmitter dispatchers[4] = {svuUpperFD3C, svuUpperFD3D, svuUpperFD3E, svuUpperFD3F};
	for (unsigned table = 0; table < 4; ++table)
	{
		EXPECT_EQ(svuUpperTable[60 + table], dispatchers[table]);
		for (unsigned subOp = 12; subOp < 32; ++subOp)
			EXPECT_EQ(svuUpperSubTables[table][subOp], &svuUnknownOp) << table << ":" << subOp;
	}
	EXPECT_EQ(svuUpperSubTables[3][10], &svuUnknownOp);
	EXPECT_EQ(svuUpperSubTables[3][11], &svuUpperNop);

	// The NOP and an unknown op emit nothing; the unknown one warns.
	KvTest::ConsoleCapture console;
	for (uint32_t word : {VuEnc::UpperExt(63, 11, 0xF, 1, 2), VuEnc::Upper(50, 0xF, 1, 2, 3), VuEnc::UpperExt(60, 20, 0xF, 1, 2),
			 VuEnc::UpperExt(63, 10, 0xF, 1, 2)})
	{
		VU1.code = word;
		uint8_t* const start = xWritePtr;
		svuUpperTable[word & 0x3F](VU1, SvuInfoAlwaysSet | 5u << 24);
		EXPECT_EQ(xWritePtr, start) << std::hex << word;
	}
	EXPECT_TRUE(console.text().Contains(L"Unknown SVU micromode opcode called"));

	// A sub-dispatcher emits what the entry it leads to emits.
	for (const AddSubOp& op : AddSubOps)
	{
		if (!op.toAcc)
			continue;
		SCOPED_TRACE(op.name);
		const uint32_t word = op.Encode(0xD, 2, 1, 0);
		const uint32_t info = SvuInfoAlwaysSet | 1u << 8 | 2u << 12 | 4u << 20 | 5u << 24;
		VU1.code = word;
		uint8_t* const start = xWritePtr;
		initXMMregs(); // the same scratch register both times
		svuUpperTable[word & 0x3F](VU1, info);
		const std::vector<uint8_t> viaTable(start, xWritePtr);
		xWritePtr = start;
		initXMMregs();
		svuUpperEmitter(word)(VU1, info);
		EXPECT_EQ(std::vector<uint8_t>(start, xWritePtr), viaTable);
		EXPECT_FALSE(viaTable.empty());
		xWritePtr = start;
	}
}
