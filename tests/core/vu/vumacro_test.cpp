// VU0 macro mode: the COP2 tables slot by slot, the moves with their edge
// values, the control-register side effects, the branches on VIF1's
// wait-for-VU bit and the micro-program calls, run through the EE interpreter.

#include "vu/VuMacro.h"

#include "vu/VuInstruction.h"

#include "support/ConsoleCapture.h"
#include "support/EeInterpFixture.h"
#include "support/VuEncoder.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace VuTest;

namespace
{
	// Builds one EE instruction word at a time, runs it in the interpreter and checks what it
	// leaves in the EE registers, VU0, VU1 and the VIFs. Tests plant state straight in the global
	// units, pass a word from the encoders to the fixture's Exec and read the same globals back.
	// Words for VU operations come from the VuEnc encoders, and Op replaces their top seven bits
	// with the COP2 form. The table test runs no instruction and compares names and handlers slot
	// by slot.
	constexpr uint32_t Cop2 = 18u << 26;
	uint32_t Move(uint32_t rs, uint32_t rt, uint32_t fs, bool interlock = false) { return Cop2 | rs << 21 | rt << 16 | fs << 11 | (interlock ? 1 : 0); }
	uint32_t Qmfc2(uint32_t rt, uint32_t fs, bool i = false) { return Move(1, rt, fs, i); }
	uint32_t Cfc2(uint32_t rt, uint32_t fs, bool i = false) { return Move(2, rt, fs, i); }
	uint32_t Qmtc2(uint32_t rt, uint32_t fs, bool i = false) { return Move(5, rt, fs, i); }
	uint32_t Ctc2(uint32_t rt, uint32_t fs, bool i = false) { return Move(6, rt, fs, i); }
	// The offset counts words from the delay slot, so 3 lands at pc + 4 + 12. The mask keeps a
	// negative offset out of the kind field.
	uint32_t Bc2(uint32_t kind, int32_t offset) { return Cop2 | 8u << 21 | kind << 16 | ((uint32_t)offset & 0xFFFF); }
	// A VU word with bit 25 set: the COP2 operation form.
	uint32_t Op(uint32_t vuWord) { return Cop2 | 1u << 25 | (vuWord & 0x1FFFFFF); }
	uint32_t Vcallms(uint32_t imm15) { return Op(imm15 << 6 | 56); }
	uint32_t Vcallmsr() { return Op(57); }

	// Bit 0 says VU0 is running and bit 8 says the same of VU1; tests set them by hand to mark a
	// program as started.
	uint32_t& vpuStat() { return VU0.VI[REG_VPU_STAT].UL; }

	class VuMacroTest : public EeInterpMachine
	{
	protected:
		void SetUp() override
		{
			EeInterpMachine::SetUp();
			ResetMachine();
		}

		// Runs one COP2 word through the interpreter (the COP2 record and its tables).
		void Exec(uint32_t word)
		{
			// One run step covers a taken branch together with its delay slot, which the branch
			// test counts on.
			program(ProgramBase, {word, EeAsm::nop()});
			runFrom(ProgramBase, 1);
		}

		void SetGpr(unsigned n, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
		{
			gpr(n).UL[0] = w0;
			gpr(n).UL[1] = w1;
			gpr(n).UL[2] = w2;
			gpr(n).UL[3] = w3;
		}
	};
} // namespace

TEST(Cop2TablesTest, EverySlot)
{
	const std::map<unsigned, std::string> main = {{1, "QMFC2"}, {2, "CFC2"}, {5, "QMTC2"}, {6, "CTC2"}, {8, ">"}};
	for (unsigned i = 0; i < 32; ++i)
	{
		// The slot is bits 21-25 of the word. Bit 25 marks an operation, so the upper sixteen
		// slots lead on to the operation table, which ">" stands for here.
		const std::string want = i >= 16 ? ">" : main.count(i) ? main.at(i)
															   : "";
		const std::string got = cop2MainNames[i] ? cop2MainNames[i] : "";
		EXPECT_EQ(got.empty(), want.empty()) << i;
		if (want != ">")
			EXPECT_EQ(got, want) << i;
		EXPECT_EQ(cop2MainTable[i] == &cop2Unknown, want.empty()) << i;
	}
	const char* const branch[4] = {"BC2F", "BC2T", "BC2FL", "BC2TL"};
	for (unsigned i = 0; i < 32; ++i)
	{
		EXPECT_EQ(std::string(cop2BranchNames[i] ? cop2BranchNames[i] : ""), i < 4 ? branch[i] : "") << i;
		EXPECT_EQ(cop2BranchTable[i] == &cop2Unknown, i >= 4) << i;
	}

	const char* const op[64] = {"VADDx", "VADDy", "VADDz", "VADDw", "VSUBx", "VSUBy", "VSUBz", "VSUBw",
		"VMADDx", "VMADDy", "VMADDz", "VMADDw", "VMSUBx", "VMSUBy", "VMSUBz", "VMSUBw",
		"VMAXx", "VMAXy", "VMAXz", "VMAXw", "VMINIx", "VMINIy", "VMINIz", "VMINIw",
		"VMULx", "VMULy", "VMULz", "VMULw", "VMULq", "VMAXi", "VMULi", "VMINIi",
		"VADDq", "VMADDq", "VADDi", "VMADDi", "VSUBq", "VMSUBq", "VSUBi", "VMSUBi",
		"VADD", "VMADD", "VMUL", "VMAX", "VSUB", "VMSUB", "VOPMSUB", "VMINI",
		"VIADD", "VISUB", "VIADDI", "", "VIAND", "VIOR", "", "",
		"VCALLMS", "VCALLMSR", "", "", ">", ">", ">", ">"};
	for (unsigned i = 0; i < 64; ++i)
	{
		const std::string got = cop2OpNames[i] ? cop2OpNames[i] : "";
		if (std::string(op[i]) != ">")
			EXPECT_EQ(got, op[i]) << i;
		EXPECT_EQ(cop2OpTable[i] == &cop2Unknown, op[i][0] == 0) << i;
	}

	// The slot is the extension entry times four plus the low two bits of the word: UpperExt(63,
	// 7) gives 7 * 4 + 3 = 31, VCLIP, and LowerExt(60, 14) gives 56, VDIV.
	const char* const ext[68] = {"VADDAx", "VADDAy", "VADDAz", "VADDAw", "VSUBAx", "VSUBAy", "VSUBAz", "VSUBAw",
		"VMADDAx", "VMADDAy", "VMADDAz", "VMADDAw", "VMSUBAx", "VMSUBAy", "VMSUBAz", "VMSUBAw",
		"VITOF0", "VITOF4", "VITOF12", "VITOF15", "VFTOI0", "VFTOI4", "VFTOI12", "VFTOI15",
		"VMULAx", "VMULAy", "VMULAz", "VMULAw", "VMULAq", "VABS", "VMULAi", "VCLIP",
		"VADDAq", "VMADDAq", "VADDAi", "VMADDAi", "VSUBAq", "VMSUBAq", "VSUBAi", "VMSUBAi",
		"VADDA", "VMADDA", "VMULA", "", "VSUBA", "VMSUBA", "VOPMULA", "VNOP",
		"VMOVE", "VMR32", "", "", "VLQI", "VSQI", "VLQD", "VSQD",
		"VDIV", "VSQRT", "VRSQRT", "VWAITQ", "VMTIR", "VMFIR", "VILWR", "VISWR",
		"VRNEXT", "VRGET", "VRINIT", "VRXOR"};
	for (unsigned i = 0; i < 128; ++i)
	{
		const std::string want = i < 68 ? ext[i] : "";
		EXPECT_EQ(std::string(cop2OpExtNames[i] ? cop2OpExtNames[i] : ""), want) << i;
		EXPECT_EQ(cop2OpExtTable[i] == &cop2Unknown, want.empty()) << i;
	}
}

TEST_F(VuMacroTest, MovesAndTheirEdges)
{
	SetVec(VU0.VF[7], 1, 2, 3, 4);
	SetGpr(9, 0xaa, 0xbb, 0xcc, 0xdd);
	Exec(Qmfc2(9, 7));
	EXPECT_EQ(gpr(9).UL[0], 1u);
	EXPECT_EQ(gpr(9).UL[3], 4u);
	Exec(Qmfc2(0, 7));
	EXPECT_EQ(gpr(0).UD[0], 0u);
	EXPECT_EQ(gpr(0).UD[1], 0u);

	SetGpr(10, 5, 6, 7, 8);
	Exec(Qmtc2(10, 3));
	EXPECT_EQ(VU0.VF[3].UL[0], 5u);
	EXPECT_EQ(VU0.VF[3].UL[3], 8u);
	Exec(Qmtc2(10, 0));
	EXPECT_EQ(VU0.VF[0].UL[0], 0u);
	EXPECT_EQ(VU0.VF[0].UL[3], 0x3f800000u) << "VF00 is never written";

	// CFC2 sign-extends 32 bits into the low doubleword: bit 31 is set here, so word 1 becomes all
	// ones, while 0x7fff below gives zero.
	VU0.VI[4].UL = 0x80001234;
	SetGpr(11, 0, 0, 0x77, 0x88);
	Exec(Cfc2(11, 4));
	EXPECT_EQ(gpr(11).UL[0], 0x80001234u);
	EXPECT_EQ(gpr(11).UL[1], 0xFFFFFFFFu);
	EXPECT_EQ(gpr(11).UL[2], 0x77u) << "the upper doubleword stays";
	VU0.VI[4].UL = 0x7fff;
	Exec(Cfc2(11, 4));
	EXPECT_EQ(gpr(11).UL[1], 0u);

	SetGpr(12, 0x12345, 0, 0, 0);
	Exec(Ctc2(12, 5));
	EXPECT_EQ(VU0.VI[5].UL, 0x12345u) << "not truncated to 16 bits";
	// CTC2 drops writes to these four. The planted 0x55 would turn into 0x12345 if one went
	// through.
	for (uint32_t ro : {0u, 17u, 26u, 29u})
	{
		VU0.VI[ro].UL = 0x55;
		Exec(Ctc2(12, ro));
		EXPECT_EQ(VU0.VI[ro].UL, 0x55u) << ro;
	}
	Exec(Ctc2(12, 21));
	EXPECT_EQ(VU0.VI[REG_I].UL, 0x12345u);
}

TEST_F(VuMacroTest, InterlockWaitsForVu0EvenWhenNothingIsMoved)
{
	Program p(0);
	// The E bit on pair 38 lets one more pair run, so the program ends after exactly 40 pairs.
	for (int i = 0; i < 40; ++i)
		p.Pair(UpperNop | (i == 38 ? VuField::EBit : 0), LowerNothing);
	vpuStat() = 1;
	cpuRegs.cycle = 100;
	// Register 0 takes no result, which leaves the wait as the effect to test. At two cycles a
	// pair the count must reach at least 100 + 80.
	Exec(Qmfc2(0, 1, true));
	EXPECT_EQ(vpuStat() & 1, 0u);
	EXPECT_GE(cpuRegs.cycle, 100u + 2 * 40);
}

TEST_F(VuMacroTest, FbrstKeepsTheEnablesAndActsOnTheCommands)
{
	vpuStat() = 0x0707;
	// 0xE0C holds VU0's enables (0xC), VU1's enables (0xC00) and the VU1 reset (0x200). The reset
	// wipes VU1's enables and its byte of the status, 0x0707 to 0x0007.
	SetGpr(8, 0xE0C, 0, 0, 0);
	Exec(Ctc2(8, REG_FBRST));
	EXPECT_EQ(VU0.VI[REG_FBRST].UL, 0xCu) << "the VU1 reset clears the VU1 enables just stored";
	EXPECT_EQ(vpuStat(), 0x0007u);

	KvTest::ConsoleCapture capture;
	// Both force-break commands, bits 0 and 8: each one logs a line, neither is stored, and the
	// enables go to zero because this write has none set.
	SetGpr(8, 0x101, 0, 0, 0);
	Exec(Ctc2(8, REG_FBRST));
	EXPECT_EQ(VU0.VI[REG_FBRST].UL, 0u);
	unsigned lines = 0;
	for (const auto& line : capture.lines())
		lines += line.text.Contains(L"fixme: VU0 Force Break") || line.text.Contains(L"fixme: VU1 Force Break");
	EXPECT_EQ(lines, 2u);
	EXPECT_EQ(vpuStat(), 0x0007u);
}

TEST_F(VuMacroTest, Cmsar1StartsVu1AtTheLowSixteenBitsUnscaled)
{
	SetVec(VU1.VF[1], Bits(2.0f), 0, 0, 0);
	// Around the program, every other pair has an E bit: a start anywhere else ends within three pairs.
	for (Program fill(1); fill.Next() < Vu1MemorySize;)
		fill.Pair(UpperNop | (fill.Next() % 16 == 0 ? VuField::EBit : 0), LowerNothing);
	Program(1, 0x1230).Pair(UpperNop | VuField::EBit, LowerNothing).Pair(VuEnc::Upper(0, 15, 1, 1, 9), LowerNothing);
	// Only 0x1230 counts. Scaled by 8 it would be 0x9180, which wraps to 0x1180 in 16 KB and never
	// reaches the ADD that makes 2 + 2 = 4.
	SetGpr(8, 0xABCD1230, 0, 0, 0);
	Exec(Ctc2(8, REG_CMSAR1));
	EXPECT_EQ(VU1.VF[9].UL[0], Bits(4.0f)) << "ran from byte address 0x1230";
	EXPECT_EQ(vpuStat() & 0x100, 0u);
	EXPECT_EQ(VU0.VI[REG_CMSAR1].UL, 0u) << "VI[31] itself is not written";

	// While VU1 runs the write is ignored.
	vpuStat() = 0x100;
	VU1.VI[REG_TPC].UL = 0x40;
	Exec(Ctc2(8, REG_CMSAR1));
	EXPECT_EQ(VU1.VI[REG_TPC].UL, 0x40u);
	EXPECT_EQ(vpuStat(), 0x100u);
}

TEST_F(VuMacroTest, BranchesOnVif1WaitBit)
{
	struct Case
	{
		uint32_t kind;
		bool vifWaits;
		bool taken;
		bool likely;
	};
	const Case cases[] = {
		{0, false, true, false},
		{0, true, false, false},
		{1, true, true, false},
		{1, false, false, false},
		{2, false, true, true},
		{2, true, false, true},
		{3, true, true, true},
		{3, false, false, true},
	};
	KvTest::ConsoleCapture capture;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.kind * 2 + c.vifWaits);
		// Bit 2 is VIF1's wait-for-VU bit; BC2F branches when it is clear, BC2T when it is set.
		vif1Regs.stat = c.vifWaits ? 4 : 0;
		gpr(EeAsm::t0).UD[0] = 0;
		// 0x1000 BC2x +3 ; 0x1004 addiu t0, t0, 1 (delay slot) ; ... ; 0x1010 target
		program(ProgramBase, {Bc2(c.kind, 3), EeAsm::addiu(EeAsm::t0, EeAsm::t0, 1), EeAsm::nop(), EeAsm::nop(), EeAsm::nop()});
		runFrom(ProgramBase, 1);
		if (c.taken)
		{
			EXPECT_EQ(cpuRegs.pc, ProgramBase + 16);
			EXPECT_EQ(gpr(EeAsm::t0).UL[0], 1u) << "the delay slot ran";
		}
		else
		{
			// Untaken, a plain branch ends the run before its delay slot, at pc + 4; a likely one
			// has already stepped over it.
			EXPECT_EQ(cpuRegs.pc, ProgramBase + (c.likely ? 8u : 4u)) << "a likely branch skips its delay slot";
			EXPECT_EQ(gpr(EeAsm::t0).UL[0], 0u);
		}
	}
	unsigned lines = 0;
	for (const auto& line : capture.lines())
		lines += line.text.Contains(L"VU0 Macro Branch");
	EXPECT_EQ(lines, 4u);
}

TEST_F(VuMacroTest, CallsStartAtScaledAddresses)
{
	SetVec(VU0.VF[1], Bits(1.5f), 0, 0, 0);
	// The ADD sits in the pair after the E bit, at 0x800, and still runs: 1.5 + 1.5 = 3.
	Program(0, 0x7F8 * 1).Pair(UpperNop | VuField::EBit, LowerNothing).Pair(VuEnc::Upper(0, 15, 1, 1, 2), LowerNothing);
	vif0Regs.stat = 4;
	Exec(Vcallms(0xFF)); // 0xFF * 8 = 0x7F8
	EXPECT_EQ(VU0.VF[2].UL[0], Bits(3.0f));
	EXPECT_EQ(vif0Regs.stat, 0u);

	VU0.VF[2].UL[0] = 0;
	VU0.VI[REG_CMSAR0].UL = 0xFFFF00FF; // low 16 bits, times 8
	Exec(Vcallmsr());
	EXPECT_EQ(VU0.VF[2].UL[0], Bits(3.0f));
	// The program ran the pairs at 0x7F8 and 0x800, so TPC stops at 0x808.
	EXPECT_EQ(VU0.VI[REG_TPC].UL & 0xFFF, 0x808u);
}

TEST_F(VuMacroTest, CallWaitsForTheRunningProgram)
{
	SetVec(VU0.VF[1], Bits(1.0f), 0, 0, 0);
	Program(0, 0x100).Pair(UpperNop | VuField::EBit, LowerNothing).Pair(VuEnc::Upper(0, 15, 1, 1, 3), LowerNothing);
	Program(0, 0x200).Pair(UpperNop | VuField::EBit, LowerNothing).Pair(VuEnc::Upper(0, 15, 3, 3, 4), LowerNothing);
	// Makes the first program the running one without a call. The second reads VF3, so it must
	// start after the first has written 1 + 1 there; then 2 + 2 = 4.
	VU0.VI[REG_TPC].UL = 0x100;
	vpuStat() = 1;
	Exec(Vcallms(0x200 / 8));
	EXPECT_EQ(VU0.VF[4].UL[0], Bits(4.0f)) << "the old program's VF3 = 2 was there first";
}

// A clip flag written by CTC2 is where the next CLIP shifts its judgments
// from, as recompiled COP2 code has it: the judgments before it are gone.
TEST_F(VuMacroTest, ClipAfterCtc2ShiftsFromTheWrittenFlag)
{
	SetVec(VU0.VF[6], 0, 0, 0, Bits(1.0f));
	SetVec(VU0.VF[7], Bits(5.0f), 0, 0, 0);
	Exec(Op(VuEnc::UpperExt(63, 7, 14, 6, 7))); // VCLIP: x above +w
	ASSERT_EQ(VU0.VI[REG_CLIP_FLAG].UL, 0x1u);
	for (uint32_t written : {0x0u, 0x30u})
	{
		SCOPED_TRACE(written);
		cpuRegs.GPR[12].UL[0] = written;
		Exec(Ctc2(12, REG_CLIP_FLAG));
		Exec(Op(VuEnc::UpperExt(63, 7, 14, 6, 7)));
		// Each judgment takes six bits of a 24-bit flag. With 0x30 written the result is 0xC00 |
		// 1; shifting the earlier judgment instead would give 0x41.
		EXPECT_EQ(VU0.VI[REG_CLIP_FLAG].UL, (written << 6 | 0x1u) & 0xFFFFFF);
	}
}

TEST_F(VuMacroTest, ArithmeticWritesFlagsThrough)
{
	SetVec(VU0.VF[1], Bits(-1.0f), 0, 0, 0);
	SetVec(VU0.VF[2], Bits(1.0f), 0, 0, 0);
	VU0.ACC.UL[0] = Bits(1.0f);
	// The zero result sets the zero bit of x, 0x8 in the MAC flag, and the zero bit 0x1 of the
	// status.
	Exec(Op(VuEnc::Upper(8, 8, 2, 1, 3))); // VMADDx vf3x = ACC + vf1 * vf2.x = 0
	EXPECT_EQ(VU0.VF[3].UL[0], 0u);
	EXPECT_EQ(VU0.VI[REG_MAC_FLAG].UL, 0x8u);
	EXPECT_EQ(VU0.VI[REG_STATUS_FLAG].UL, 0x1u);

	VU0.VF[5].UL[0] = 0;
	Exec(Op(VuEnc::LowerExt(60, 14, 0, 5, 2) & 0x1FFFFFF)); // VDIV Q = vf2.x / vf5.x
	// Division by zero gives the largest finite float, not infinity.
	EXPECT_EQ(VU0.VI[REG_Q].UL, 0x7f7fffffu);
	EXPECT_EQ(VU0.VI[REG_STATUS_FLAG].UL, 0x21u) << "divide by zero, next to the Z bit";

	SetVec(VU0.VF[6], 0, 0, 0, Bits(1.0f));
	SetVec(VU0.VF[7], Bits(5.0f), 0, 0, 0);
	Exec(Op(VuEnc::UpperExt(63, 7, 14, 6, 7))); // VCLIP
	EXPECT_EQ(VU0.VI[REG_CLIP_FLAG].UL, 0x1u);

	VU0.VI[REG_MAC_FLAG].UL = 0x77;
	Exec(Op(VuEnc::Upper(43, 15, 2, 1, 8))); // VMAX: no flags
	EXPECT_EQ(VU0.VI[REG_MAC_FLAG].UL, 0x77u);
}
