// SuperVU's multiply, multiply-add and outer-product emitters, compiled in
// whole programs: every form (MUL, MADD, MSUB by x/y/z/w, I, Q and VF[ft],
// into VF[fd] and ACC; OPMULA, OPMSUB) under every mask and register
// arrangement against the interpreter, under each clamp mode and host path,
// and in random programs beside lower ops;
// and the named cases where SuperVU's result is its own (VF00 shortcuts, the
// unconditional clamp of S, MSUB's -0.0 in place, MADDAi of VF00, T kept by
// OPMULA), checked against exact values.

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/SuperVuDifferentialFixture.h"
#include "support/VuRandomLower.h"
#include "support/VuRandomUpper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace SvuTest;

namespace
{
	constexpr uint32_t PlusMax = 0x7F7FFFFF, MinusMax = 0xFF7FFFFF, PlusInf = 0x7F800000, MinusNaN = 0xFFC00000;
	constexpr uint32_t MinusZero = 0x80000000;

	enum class Family
	{
		Mul,
		Madd,
		Msub,
	};
	enum class Second
	{
		Broadcast,
		I,
		Q,
		Vector,
		Outer,
	};

	// One upper form: its word for (mask, fs, ft, fd); ACC forms ignore fd.
	struct Form
	{
		std::string name;
		Second second;
		bool toAcc;
		uint32_t opcode; // three-operand opcode, or the 0x3C-0x3F table
		uint32_t sub;    // sub-op of the ACC forms

		uint32_t Word(uint32_t mask, uint32_t fs, uint32_t ft, uint32_t fd) const
		{
			return toAcc ? UpperExt(opcode, sub, mask, ft, fs) : Upper(opcode, mask, ft, fs, fd);
		}
		bool ReadsT() const { return second == Second::Broadcast || second == Second::Vector || second == Second::Outer; }
	};

	std::vector<Form> AllForms()
	{
		struct FamilyOps
		{
			const char* name;
			uint32_t bc, q, i, vector;                      // opcodes into VF
			uint32_t subBc, accQ[2], accI[2], accVector[2]; // ACC forms: sub-op; (table, sub-op)
		};
		const FamilyOps families[] = {
			{"MUL", 24, 28, 30, 42, 6, {60, 7}, {62, 7}, {62, 10}},
			{"MADD", 8, 33, 35, 41, 2, {61, 8}, {63, 8}, {61, 10}},
			{"MSUB", 12, 37, 39, 45, 3, {61, 9}, {63, 9}, {61, 11}},
		};
		std::vector<Form> forms;
		for (const FamilyOps& f : families)
		{
			const std::string vf = f.name, acc = vf + "A";
			for (uint32_t bc = 0; bc < 4; ++bc)
			{
				forms.push_back({vf + "xyzw"[bc], Second::Broadcast, false, f.bc + bc, 0});
				forms.push_back({acc + "xyzw"[bc], Second::Broadcast, true, 60 + bc, f.subBc});
			}
			forms.push_back({vf + "q", Second::Q, false, f.q, 0});
			forms.push_back({vf + "i", Second::I, false, f.i, 0});
			forms.push_back({vf, Second::Vector, false, f.vector, 0});
			forms.push_back({acc + "q", Second::Q, true, f.accQ[0], f.accQ[1]});
			forms.push_back({acc + "i", Second::I, true, f.accI[0], f.accI[1]});
			forms.push_back({acc, Second::Vector, true, f.accVector[0], f.accVector[1]});
		}
		forms.push_back({"OPMULA", Second::Outer, true, 62, 11});
		forms.push_back({"OPMSUB", Second::Outer, false, 46, 0});
		return forms;
	}

	// Register arrangements (fs, ft, fd). VF1 and VF2 hold mixed signs; VF3
	// (S beside ft = 0) and VF4 (T beside fs = 0) are positive, so that no
	// product with VF00 is a -0.0.
	struct Regs3
	{
		uint32_t fs, ft, fd;
	};
	const Regs3 Arrangements[] = {
		{1, 2, 5},
		{1, 2, 1},
		{1, 2, 2},
		{1, 2, 0},
		{1, 1, 5},
		{3, 0, 5},
		{3, 0, 0},
		{0, 4, 5},
		{0, 0, 5},
	};

	// After the op: what else reads its sources and ACC, so that register
	// assignment does or does not reuse a dying source for the destination.
	enum Keep : unsigned
	{
		KeepNothing = 0,
		KeepSources = 1, // MOVE VF20, VF[fs]; MOVE VF21, VF[ft]
		KeepAcc = 2,     // MADDAw.w ACC, VF0, VF0w (ACC.w + 1)
	};

	class SuperVuMulOpsTest : public SuperVuDifferentialFixture
	{
	protected:
		uint32_t savedMxcsr = VuMxcsrSetting;

		void TearDown() override
		{
			VuMxcsrSetting = savedMxcsr;
			SuperVuDifferentialFixture::TearDown();
		}

		void SetLanes(int reg, const uint32_t (&lanes)[4])
		{
			std::memcpy(Regs().VF[reg].UL, lanes, 16);
		}

		void SetFloats(int reg, float x, float y, float z, float w)
		{
			const uint32_t lanes[4] = {Bits(x), Bits(y), Bits(z), Bits(w)};
			SetLanes(reg, lanes);
		}

		// Exact sources: products are multiples of 1/16, ACC odd multiples
		// of 1/64, so no sum or difference is zero and every result is exact.
		void FillValues(bool positiveCells)
		{
			VuRegisters& vu = Regs();
			SetFloats(0, 0, 0, 0, 1);
			SetFloats(1, 1.5f, -2.0f, 3.0f, -0.75f);
			SetFloats(2, -2.0f, 1.25f, 0.5f, -4.0f);
			SetFloats(3, 1.5f, 2.0f, 3.0f, 0.75f);
			SetFloats(4, 2.0f, 1.25f, 0.5f, 4.0f);
			SetFloats(5, 9.0f, 10.0f, 11.0f, 12.0f);
			SetFloats(20, 0, 0, 0, 0);
			SetFloats(21, 0, 0, 0, 0);
			const uint32_t acc[4] = {Bits(3 / 64.0f), Bits(-7 / 64.0f), Bits(79 / 64.0f), Bits(-161 / 64.0f)};
			std::memcpy(vu.ACC.UL, acc, 16);
			vu.VI[REG_I].F = positiveCells ? 2.5f : -2.5f;
			vu.VI[REG_Q].F = positiveCells ? 1.75f : -0.5f;
			vu.VI[REG_MAC_FLAG].UL = 0;
			vu.VI[REG_STATUS_FLAG].UL = 0;
			vu.VI[15].UL = 0x300 / 8;
		}

		// The op at 0, what `keep` asks for (or `upperAfter` in the next pair),
		// out through JR (which keeps the flags).
		void WriteOp(uint32_t upper, uint32_t fs, uint32_t ft, unsigned keep, uint32_t upperAfter = Nop,
			uint32_t lowerBeside = LowerNop)
		{
			VuRegisters& vu = Regs();
			for (uint32_t at = 0; at < harness.MicroSize(); at += 8)
				VuEnc::PutPair(vu.microMemory, at, Nop, LowerNop);
			const uint32_t keepAcc = UpperExt(63, 2, 1, 0, 0);
			const auto put = [&](uint32_t at, uint32_t up, uint32_t low) { VuEnc::PutPair(vu.microMemory, at, up, low); };
			put(0x00, upper, lowerBeside);
			put(0x08, keep & KeepAcc ? keepAcc : upperAfter, keep & KeepSources ? Move(20, fs) : LowerNop);
			put(0x10, Nop, keep & KeepSources ? Move(21, ft) : LowerNop);
			put(0x18, Nop, Jr(15));
			put(0x20, Nop, LowerNop);
			put(0x300, Nop | Ebit, LowerNop);
		}

		// Every form under the masks, arrangements and liveness given, against the interpreter.
		void SweepForms(const std::vector<uint32_t>& masks, bool everyKeep)
		{
			for (const Form& form : AllForms())
				for (const Regs3& r : Arrangements)
				{
					if (form.toAcc && r.fd != 5)
						continue; // fd is the sub-op field
					if (!form.ReadsT() && r.ft != 2 && !(r.fs == 0 && r.ft == 4))
						continue; // the I and Q forms: one of each fs, fd
					for (uint32_t mask : masks)
					{
						// OPMULA and OPMSUB write x, y, z; the w flags of another mask are a listed divergence.
						if (form.second == Second::Outer && mask != 14)
							continue;
						for (unsigned keep = 0; keep < 4; ++keep)
						{
							if (keep != KeepNothing && keep != (KeepSources | KeepAcc) && !(everyKeep && mask == 15))
								continue;
							SCOPED_TRACE(form.name + " mask " + std::to_string(mask) + " fs " + std::to_string(r.fs) +
								" ft " + std::to_string(r.ft) + " fd " + std::to_string(r.fd) + " keep " +
								std::to_string(keep));
							WriteOp(form.Word(mask, r.fs, r.ft, r.fd), r.fs, r.ft, keep);
							FillValues(r.fs == 0);
							ExpectSame();
							if (HasFailure())
								return;
						}
					}
				}
		}
	};
} // namespace

TEST_P(SuperVuMulOpsTest, EveryFormMaskAndArrangementAgreesWithTheInterpreter)
{
	std::vector<uint32_t> masks;
	for (uint32_t mask = 0; mask < 16; ++mask)
		masks.push_back(mask);
	SweepForms(masks, true);
}

TEST_P(SuperVuMulOpsTest, EveryClampModeAndHostPathAgreesWithTheInterpreter)
{
	for (const VuHostPath& path : VuHostPaths())
		for (const VuClampMode& mode : VuClampModes())
		{
			SCOPED_TRACE(std::string(mode.name) + ", " + path.name);
			Use(mode, path);
			SweepForms({0, 8, 4, 2, 1, 5, 14, 15}, false);
			if (HasFailure())
				return;
		}
}

// Random programs of every multiplying form and mask (products and sums that
// are exact), an I-bit pair now and then, beside integer, load, store and
// move lower ops, under each clamp mode and host path; the words
// of the signed-zero divergence are redrawn.
TEST_P(SuperVuMulOpsTest, RandomMultiplyProgramsMatchTheInterpreter)
{
	const std::vector<Form> forms = AllForms();
	KvTest::VuRandomUpper random(4242 + unit);
	KvTest::VuRandomLower lowers(random, unit);
	auto word = [&] {
		for (;;)
		{
			const Form& f = forms[random.Below((uint32_t)forms.size())];
			const uint32_t mask = f.second == Second::Outer ? 14 : random.Below(16);
			const uint32_t w = f.Word(mask, random.Source(), random.Source(), random.Result());
			if (!KvTest::VuRandomUpper::SuperVuSignedZeroForm(w))
				return w;
		}
	};
	for (const VuHostPath& path : VuHostPaths())
		for (const VuClampMode& mode : VuClampModes())
		{
			Use(mode, path);
			for (int round = 0; round < 25; ++round)
			{
				SCOPED_TRACE(testing::Message() << path.name << ", " << mode.name << ", round " << round);
				if (!ExpectRandomProgramSame(random, lowers, word))
					return;
			}
		}
}

// S times VF00's x, y or z is +0.0 without a multiply, whatever S holds;
// by VF00.w it is S (clamped); MADD by VF00.x keeps ACC.
TEST_P(SuperVuMulOpsTest, BroadcastsOfVf00)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		uint32_t expected[4];
		bool sameAsInterpreter;
	};
	const uint32_t three = Bits(3.0f), minusThree = Bits(-3.0f);
	const Case cases[] = {
		{"MULx VF5, VF1, VF0x", Upper(24, 15, 0, 1, 5), {0, 0, 0, 0}, false},
		{"MULy.xz VF5, VF1, VF0y", Upper(25, 10, 0, 1, 5), {0, Bits(10), 0, Bits(12)}, true},
		{"MULw VF5, VF1, VF0w", Upper(27, 15, 0, 1, 5), {PlusMax, PlusMax, three, minusThree}, false},
		{"MADDz.x VF5, VF1, VF0z", Upper(10, 8, 0, 1, 5), {Bits(0.5f), Bits(10), Bits(11), Bits(12)}, true},
	};
	for (bool overflow : {false, true})
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.name) + (overflow ? ", vuOverflow" : ""));
			Use(VuClampMode{overflow ? "vuOverflow" : "no clamping", overflow, false, false});
			WriteOp(c.word, 1, 0, KeepNothing);
			FillValues(false);
			const uint32_t s[4] = {PlusInf, MinusNaN | 1, three, minusThree};
			SetLanes(1, s);
			SetFloats(5, 9, 10, 11, 12);
			Regs().ACC.F[0] = 0.5f;
			if (c.sameAsInterpreter)
				ExpectSame();
			else
				RunSuperVu();
			EXPECT_EQ(std::vector<uint32_t>(Regs().VF[5].UL, Regs().VF[5].UL + 4),
				std::vector<uint32_t>(c.expected, c.expected + 4));
		}
}

// The broadcast MUL and MADD forms clamp the register of VF[fs] in place
// whatever "vuOverflow" says; a MULi by 1.0 later in the block reads the
// clamped value. MSUB by a broadcast does not clamp.
TEST_P(SuperVuMulOpsTest, BroadcastMulAndMaddClampSInPlace)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		bool sign;
		uint32_t moved[2]; // VF20.x, VF20.y: what the MULi read of VF1
		uint32_t productX; // VF5.x or ACC.x
	};
	const uint32_t halfMax = 0x7EFFFFFF;
	const Case cases[] = {
		{"MULx", Upper(24, 15, 2, 1, 5), false, {PlusMax, PlusMax}, halfMax},
		{"MULx with vuSignOverflow", Upper(24, 15, 2, 1, 5), true, {PlusMax, MinusMax}, halfMax},
		{"MULAx", UpperExt(60, 6, 15, 2, 1), false, {PlusMax, PlusMax}, halfMax},
		{"MADDx", Upper(8, 15, 2, 1, 5), false, {PlusMax, PlusMax}, halfMax},
		{"MADDAx with vuSignOverflow", UpperExt(60, 2, 15, 2, 1), true, {PlusMax, MinusMax}, halfMax},
		{"MSUBx: not clamped", Upper(12, 15, 2, 1, 5), false, {PlusInf, MinusNaN}, 0xFF800000},
		{"MULi: not clamped", Upper(30, 15, 0, 1, 5), false, {PlusInf, MinusNaN}, PlusInf},
		{"MULx.y: only the op's lanes", Upper(24, 4, 2, 1, 5), false, {PlusInf, PlusMax}, Bits(9)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EmuConfig.Cpu.Recompiler.vuOverflow = false;
		EmuConfig.Cpu.Recompiler.vuExtraOverflow = false;
		EmuConfig.Cpu.Recompiler.vuSignOverflow = c.sign;
		WriteOp(c.word, 1, 2, KeepNothing, Upper(30, 15, 0, 1, 20)); // MULi VF20, VF1, I
		FillValues(false);
		Regs().VI[REG_I].F = 1.0f;
		const uint32_t s[4] = {PlusInf, MinusNaN, Bits(1), Bits(2)};
		SetLanes(1, s);
		SetFloats(2, 0.5f, 0.5f, 0.5f, 0.5f);
		Regs().ACC.F[0] = 0;
		RunSuperVu();
		const bool toAcc = (c.word & 63) >= 60;
		EXPECT_EQ(Regs().VF[20].UL[0], c.moved[0]);
		EXPECT_EQ(Regs().VF[20].UL[1], c.moved[1]);
		EXPECT_EQ(toAcc ? Regs().ACC.UL[0] : Regs().VF[5].UL[0], c.productX);
		EXPECT_EQ(Regs().VF[1].UL[0], PlusInf) << "VF1's register is clean: memory keeps its value";
	}
}

// ACC equal to the product: MSUB into a register that held a factor gives
// -0.0 (in place, mask 15); into a register of its own, or under another
// mask, +0.0 like the interpreter. Rounding to nearest and toward zero.
TEST_P(SuperVuMulOpsTest, MsubOfItsOwnProduct)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		unsigned keep;
		uint32_t result; // every written lane
		int dest;
	};
	const Case cases[] = {
		{"MSUB VF1, VF1, VF2", Upper(45, 15, 2, 1, 1), KeepNothing, MinusZero, 1},
		{"MSUB VF2, VF1, VF2", Upper(45, 15, 2, 1, 2), KeepNothing, MinusZero, 2},
		{"MSUBx VF1, VF1, VF2x", Upper(12, 15, 2, 1, 1), KeepNothing, MinusZero, 1},
		{"MSUBi VF1, VF1, I", Upper(39, 15, 0, 1, 1), KeepNothing, MinusZero, 1},
		{"MSUB VF5, VF1, VF2 (own register)", Upper(45, 15, 2, 1, 5), KeepSources | KeepAcc, 0, 5},
		{"MSUB.xyz VF1, VF1, VF2", Upper(45, 14, 2, 1, 1), KeepNothing, 0, 1},
		{"MSUBA ACC, VF1, VF2", UpperExt(61, 11, 15, 2, 1), KeepNothing, 0, -1},
	};
	for (uint32_t mxcsr : {0xFFC0u, 0x9FC0u})
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.name) + (mxcsr == 0xFFC0 ? ", toward zero" : ", to nearest"));
			VuMxcsrSetting = mxcsr;
			WriteOp(c.word, 1, 2, c.keep);
			FillValues(false);
			SetFloats(1, 1.5f, -2.0f, 3.0f, -0.75f);
			SetFloats(2, 2.0f, 2.0f, 2.0f, 2.0f);
			Regs().VI[REG_I].F = 2.0f;
			SetFloats(20, 0, 0, 0, 0);
			std::memcpy(Regs().ACC.UL, Regs().VF[1].UL, 16);
			for (float& f : Regs().ACC.F)
				f *= 2;
			if (c.result == MinusZero)
				RunSuperVu();
			else
				ExpectSame();
			const VuReg128& d = c.dest < 0 ? Regs().ACC : Regs().VF[c.dest];
			const unsigned lanes = c.dest < 0 ? 4 : (c.word >> 21 & 15) == 15 ? 4
																			  : 3;
			for (unsigned lane = 0; lane < lanes; ++lane)
				EXPECT_EQ(d.UL[lane], c.result) << "lane " << lane;
			if (!(c.keep & KeepAcc))
			{
				EXPECT_EQ(Regs().VI[REG_MAC_FLAG].UL & 0xFF, lanes == 4 ? 0x0Fu : 0x0Eu) << "zero, never sign";
			}
		}
}

// MADDAi.w of VF00: ACC.w + I, and +0.0 added to x, y, z (a -0.0 there becomes +0.0).
TEST_P(SuperVuMulOpsTest, MaddaiOfVf00)
{
	WriteOp(UpperExt(63, 8, 1, 0, 0), 0, 0, KeepNothing);
	FillValues(true);
	const uint32_t acc[4] = {MinusZero, Bits(1.5f), MinusZero, Bits(2.0f)};
	std::memcpy(Regs().ACC.UL, acc, 16);
	Regs().VI[REG_I].F = 0.5f;
	RunSuperVu();
	const uint32_t expected[4] = {0, Bits(1.5f), 0, Bits(2.5f)};
	EXPECT_EQ(std::vector<uint32_t>(Regs().ACC.UL, Regs().ACC.UL + 4), std::vector<uint32_t>(expected, expected + 4));
	EXPECT_EQ(Regs().VI[REG_MAC_FLAG].UL & 0xFF, 0u);
}

// OPMULA under any mask changes only ACC's x, y, z; T's register is
// bit-identical afterwards (a MULi by 1.0 later in the block reads it), also
// when T is S or VF00. OPMSUB into T itself.
TEST_P(SuperVuMulOpsTest, OuterProductsKeepTAndW)
{
	for (uint32_t mask : {14u, 15u, 8u, 1u, 0u})
		for (uint32_t ft : {2u, 1u, 0u})
		{
			SCOPED_TRACE("mask " + std::to_string(mask) + " ft " + std::to_string(ft));
			EmuConfig.Cpu.Recompiler.vuOverflow = false;
			WriteOp(UpperExt(62, 11, mask, ft, 1), 1, ft, KeepNothing, Upper(30, 15, 0, ft, 20));
			FillValues(false);
			Regs().VI[REG_I].F = 1.0f;
			SetFloats(1, 1.5f, -2.0f, 3.0f, -0.75f);
			SetFloats(2, -2.0f, 1.25f, 0.5f, -4.0f);
			Regs().VF[2].UL[3] = 0x7FC12345; // a NaN payload no product reads
			const VuReg128 t = Regs().VF[ft];
			const VuReg128 s = Regs().VF[1];
			const uint32_t accW = Regs().ACC.UL[3];
			RunSuperVu();
			EXPECT_EQ(std::vector<uint32_t>(Regs().VF[20].UL, Regs().VF[20].UL + 4), std::vector<uint32_t>(t.UL, t.UL + 4));
			EXPECT_EQ(Regs().ACC.F[0], s.F[1] * t.F[2]);
			EXPECT_EQ(Regs().ACC.F[1], s.F[2] * t.F[0]);
			EXPECT_EQ(Regs().ACC.F[2], s.F[0] * t.F[1]);
			EXPECT_EQ(Regs().ACC.UL[3], accW);
		}
	for (uint32_t fd : {2u, 1u})
	{
		SCOPED_TRACE("OPMSUB into VF" + std::to_string(fd));
		WriteOp(Upper(46, 14, 2, 1, fd), 1, 2, KeepNothing);
		FillValues(false);
		ExpectSame();
	}
}

// A lower op that moves VF5 beside a multiply writing it: the lower op
// reads the old value, and one writing VF5 itself is dropped (the upper
// op's result stands), as in the interpreter.
TEST_P(SuperVuMulOpsTest, ALowerOpMovingTheRegisterTheUpperOpWrites)
{
	using VuEnc::LowerFields;
	const auto mr32 = [](uint32_t ft, uint32_t fs) { return LowerExt(61, 12, 0xF, ft, fs); };
	const auto sq = [](uint32_t fs) { return LowerFields(1, 0xF, 0, fs, 0x10); };
	const auto lq = [](uint32_t ft) { return LowerFields(0, 0xF, ft, 0, 0x10); };
	struct Case
	{
		const char* name;
		uint32_t upper, lower;
	};
	const Case cases[] = {
		{"MULx VF5 beside MOVE VF20, VF5", Upper(24, 15, 2, 1, 5), Move(20, 5)},
		{"MUL.xy VF5 beside MR32 VF20, VF5", Upper(42, 12, 2, 1, 5), mr32(20, 5)},
		{"MADDi VF5 beside SQ VF5", Upper(35, 15, 0, 1, 5), sq(5)},
		{"MSUB VF5 beside MOVE VF5, VF1", Upper(45, 15, 2, 1, 5), Move(5, 1)},
		{"OPMSUB VF5 beside LQ VF5", Upper(46, 14, 2, 1, 5), lq(5)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		WriteOp(c.upper, 1, 2, KeepNothing, Nop, c.lower);
		FillValues(false);
		ExpectSame();
	}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuMulOpsTest, ::testing::Values(0u, 1u));
