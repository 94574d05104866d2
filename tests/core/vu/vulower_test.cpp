// VU lower instructions run through each unit's dispatch tables: branches and
// flags, integer arithmetic with the VI write backup, loads, stores and moves
// with their address wrap and VU0's window onto VU1's registers, the random
// number register, XTOP and XITOP.

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"
#include "vu/VuTables.h"
#include "vif/Vif.h"

#include "support/Vu1ThreadProgram.h"
#include "support/VuEncoder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VuEnc;

namespace
{
	// Lower-table opcodes and extension-table entries used below.
	enum : uint32_t
	{
		opLQ = 0,
		opSQ = 1,
		opILW = 4,
		opISW = 5,
		opIADDIU = 8,
		opISUBIU = 9,
		opFCEQ = 16,
		opFCSET = 17,
		opFCAND = 18,
		opFCOR = 19,
		opFSEQ = 20,
		opFSSET = 21,
		opFSAND = 22,
		opFSOR = 23,
		opFMEQ = 24,
		opFMAND = 26,
		opFMOR = 27,
		opFCGET = 28,
		opB = 32,
		opBAL = 33,
		opJR = 36,
		opJALR = 37,
		opIBEQ = 40,
		opIBNE = 41,
		opIBLTZ = 44,
		opIBGTZ = 45,
		opIBLEZ = 46,
		opIBGEZ = 47,
	};
	enum : uint32_t
	{
		spIADD = 48,
		spISUB = 49,
		spIADDI = 50,
		spIAND = 52,
		spIOR = 53
	};

	constexpr uint32_t DestAll = 15, DestX = 8, DestY = 4, DestZ = 2, DestW = 1;

	// imm12 is split: bit 11 in bit 21 of the word, bits 0-10 in place.
	constexpr uint32_t Imm12Word(uint32_t opcode, uint32_t it, uint32_t imm12)
	{
		return Lower(opcode, (imm12 & 0x800) << 10 | (it & 31) << 16 | (imm12 & 0x7FF));
	}

	// imm15: bits 11-14 go to bits 21-24.
	constexpr uint32_t Imm15Word(uint32_t opcode, uint32_t it, uint32_t is, uint32_t imm15)
	{
		return Lower(opcode, (imm15 & 0x7800) << 10 | (it & 31) << 16 | (is & 31) << 11 | (imm15 & 0x7FF));
	}

	constexpr uint32_t Branch(uint32_t opcode, uint32_t it, uint32_t is, int32_t imm11)
	{
		return LowerFields(opcode, 0, it, is, static_cast<uint32_t>(imm11) & 0x7FF);
	}

	class VuLowerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			savedMem[0] = VU0.dataMemory;
			savedMem[1] = VU1.dataMemory;
			std::memset(vu0Data, 0, sizeof(vu0Data));
			std::memset(vu1Data, 0, sizeof(vu1Data));
			for (unsigned u = 0; u < 2; ++u)
			{
				VuRegisters& vu = vuUnitRegs(u);
				vuResetRegisters(vu);
				vu.branchCountdown = 0;
				vu.delaySlotBranchPending = 0;
				vu.viBackupCount = 0;
				vu.statusAccum = vu.clipAccum = 0;
			}
			VU0.dataMemory = vu0Data;
			VU1.dataMemory = vu1Data;
		}

		void TearDown() override
		{
			VU0.dataMemory = savedMem[0];
			VU1.dataMemory = savedMem[1];
		}

		// Runs one lower word through the unit's table, TPC holding the
		// address of the pair after it (as the step leaves it).
		static void Run(unsigned unit, uint32_t lower, uint32_t pairAddress = 0)
		{
			VuRegisters& vu = vuUnitRegs(unit);
			vu.VI[REG_TPC].UL = pairAddress + 8;
			vu.code = lower;
			VuLowerTable[unit][lower >> 25]();
		}

		uint32_t* Quad(unsigned unit, uint32_t index)
		{
			return reinterpret_cast<uint32_t*>((unit ? vu1Data : vu0Data) + index * 16);
		}

		alignas(16) uint8_t vu0Data[Vu0MemorySize];
		alignas(16) uint8_t vu1Data[Vu1MemorySize];
		uint8_t* savedMem[2] = {};
	};
} // namespace

// ---------------------------------------------------------------------------
// Flags
// ---------------------------------------------------------------------------

TEST_F(VuLowerTest, ClipFlagInstructions)
{
	struct Case
	{
		uint32_t opcode, clip, imm24, vi1;
	} cases[] = {
		{opFCEQ, 0x12345678, 0x345678, 1}, // bits 24-31 ignored
		{opFCEQ, 0x00345678, 0x345679, 0},
		{opFCAND, 0xFF000000, 0xFFFFFF, 0},
		{opFCAND, 0x00000100, 0x000101, 1},
		{opFCOR, 0x00000000, 0xFFFFFF, 1},
		{opFCOR, 0x00F0F0F0, 0x0F0F0F, 1},
		{opFCOR, 0x00F0F0F0, 0x0F0F0E, 0},
	};
	for (const Case& c : cases)
	{
		VU1.VI[REG_CLIP_FLAG].UL = c.clip;
		VU1.VI[1].UL = 0xAAAA;
		Run(1, Lower(c.opcode, c.imm24));
		EXPECT_EQ(VU1.VI[1].UL, c.vi1) << c.opcode << " clip " << std::hex << c.clip;
	}

	Run(1, Lower(opFCSET, 0x1FFFFFF & 0xABCDEF));
	EXPECT_EQ(VU1.VI[REG_CLIP_FLAG].UL, 0xABCDEFu);
	EXPECT_EQ(VU1.clipAccum, 0xABCDEFu);

	VU0.VI[REG_CLIP_FLAG].UL = 0x00FFF123;
	Run(0, LowerFields(opFCGET, 0, 3, 0, 0));
	EXPECT_EQ(VU0.VI[3].UL, 0x123u);
	Run(0, LowerFields(opFCGET, 0, 0, 0, 0));
	EXPECT_EQ(VU0.VI[0].UL, 0u);
}

TEST_F(VuLowerTest, StatusAndMacFlagInstructions)
{
	VU1.VI[REG_STATUS_FLAG].UL = 0xF0C3; // only bits 0-11 count
	Run(1, Imm12Word(opFSEQ, 2, 0x0C3));
	EXPECT_EQ(VU1.VI[2].UL, 1u);
	Run(1, Imm12Word(opFSEQ, 2, 0x8C3));
	EXPECT_EQ(VU1.VI[2].UL, 0u);
	Run(1, Imm12Word(opFSAND, 4, 0x841));
	EXPECT_EQ(VU1.VI[4].UL, 0x041u);
	Run(1, Imm12Word(opFSOR, 5, 0x800));
	EXPECT_EQ(VU1.VI[5].UL, 0x8C3u);
	Run(1, Imm12Word(opFSOR, 0, 0x800));
	EXPECT_EQ(VU1.VI[0].UL, 0u);

	// FSSET: sticky bits from the immediate, bits 0-5 kept, Status untouched.
	VU1.statusAccum = 0x0FFF;
	VU1.VI[REG_STATUS_FLAG].UL = 0x0005;
	Run(1, Imm12Word(opFSSET, 0, 0xFFF));
	EXPECT_EQ(VU1.statusAccum, 0xFC5u);
	EXPECT_EQ(VU1.VI[REG_STATUS_FLAG].UL, 0x0005u);

	VU0.VI[REG_MAC_FLAG].UL = 0x1234;
	VU0.VI[6].UL = 0x1234;
	Run(0, LowerFields(opFMEQ, 0, 7, 6, 0));
	EXPECT_EQ(VU0.VI[7].UL, 1u);
	VU0.VI[6].UL = 0x00FF;
	Run(0, LowerFields(opFMAND, 0, 7, 6, 0));
	EXPECT_EQ(VU0.VI[7].UL, 0x0034u);
	Run(0, LowerFields(opFMOR, 0, 7, 6, 0));
	EXPECT_EQ(VU0.VI[7].UL, 0x12FFu);
}

// ---------------------------------------------------------------------------
// Branches
// ---------------------------------------------------------------------------

TEST_F(VuLowerTest, RelativeTargetsWrapWithinEachUnitsMicroMemory)
{
	struct Case
	{
		unsigned unit;
		uint32_t pair;
		int32_t imm11;
		uint32_t target;
	} cases[] = {
		{1, 0x100, -1, 0x100}, // the branch itself
		{1, 0x100, 0, 0x108},  // its own delay slot
		{1, 0x100, 1, 0x110},
		{1, 0x000, -2, 0x3FF8},
		{1, 0x3FF8, 1, 0x0008},
		{0, 0x000, -2, 0xFF8},
		{0, 0xFF8, 2, 0x010},
		{0, 0x800, -1024, 0x808}, // 0x808 - 0x2000 wraps within 4 KB
	};
	for (const Case& c : cases)
	{
		VuRegisters& vu = vuUnitRegs(c.unit);
		vu.branchCountdown = 0;
		Run(c.unit, Branch(opB, 0, 0, c.imm11), c.pair);
		EXPECT_EQ(vu.branchCountdown, 2);
		EXPECT_EQ(vu.branchTarget, c.target) << "unit " << c.unit << " pair " << c.pair << " imm " << c.imm11;
	}
}

TEST_F(VuLowerTest, LinksAndRegisterJumps)
{
	// BAL at A writes (A + 16) / 8.
	Run(1, Branch(opBAL, 15, 0, 4), 0x200);
	EXPECT_EQ(VU1.VI[15].UL, (0x200u + 16) / 8);
	EXPECT_EQ(VU1.branchTarget, 0x208u + 32);

	// it = 0: still branches, writes nothing.
	VU1.branchCountdown = 0;
	Run(1, Branch(opBAL, 0, 0, 1), 0x40);
	EXPECT_EQ(VU1.VI[0].UL, 0u);
	EXPECT_EQ(VU1.branchCountdown, 2);

	// JR: VI[is] x 8, not masked, no backup.
	VU1.branchCountdown = 0;
	VU1.VI[3].UL = 0x0900;
	VU1.viBackupCount = 2;
	VU1.viBackupReg = 3;
	VU1.viBackupValue = 0x10;
	Run(1, Branch(opJR, 0, 3, 0), 0x50);
	EXPECT_EQ(VU1.branchTarget, 0x4800u);

	// JALR with it = is jumps to the old value.
	VU1.branchCountdown = 0;
	VU1.VI[4].UL = 0x20;
	Run(1, Branch(opJALR, 4, 4, 0), 0x80);
	EXPECT_EQ(VU1.branchTarget, 0x100u);
	EXPECT_EQ(VU1.VI[4].UL, (0x80u + 16) / 8);
}

TEST_F(VuLowerTest, ConditionalBranchesOnSignedSixteenBitValues)
{
	struct Case
	{
		uint32_t opcode;
		uint16_t s, t;
		bool taken;
	} cases[] = {
		{opIBEQ, 5, 5, true},
		{opIBEQ, 5, 6, false},
		{opIBNE, 5, 6, true},
		{opIBNE, 0xFFFF, 0xFFFF, false},
		{opIBLTZ, 0x8000, 0, true},
		{opIBLTZ, 0, 0, false},
		{opIBLTZ, 0x7FFF, 0, false},
		{opIBGTZ, 0, 0, false},
		{opIBGTZ, 1, 0, true},
		{opIBGTZ, 0x8000, 0, false},
		{opIBLEZ, 0, 0, true},
		{opIBLEZ, 0xFFFF, 0, true},
		{opIBLEZ, 1, 0, false},
		{opIBGEZ, 0, 0, true},
		{opIBGEZ, 0x7FFF, 0, true},
		{opIBGEZ, 0x8000, 0, false},
	};
	for (const Case& c : cases)
	{
		VU0.branchCountdown = 0;
		VU0.VI[1].UL = c.s;
		VU0.VI[2].UL = c.t;
		Run(0, Branch(c.opcode, 2, 1, 3), 0x10);
		EXPECT_EQ(VU0.branchCountdown, c.taken ? 2 : 0) << c.opcode << " " << c.s << " " << c.t;
		if (c.taken)
		{
			EXPECT_EQ(VU0.branchTarget, 0x18u + 24);
		}
	}
}

TEST_F(VuLowerTest, BranchRightAfterAnIntegerWriteSeesTheOldValue)
{
	VU1.VI[5].UL = 7;
	VU1.VI[6].UL = 7;
	VU1.VI[7].UL = 1;
	Run(1, LowerSpecial(spIADD, 7, 5, 5)); // VI5 = 7 + 1 = 8, backup (5, 7)
	EXPECT_EQ(VU1.VI[5].UL, 8u);
	EXPECT_EQ(VU1.viBackupCount, 2);
	EXPECT_EQ(VU1.viBackupValue, 7u);

	// The next pair: the step has counted the backup down to 1.
	VU1.viBackupCount = 1;
	Run(1, Branch(opIBEQ, 6, 5, 1));
	EXPECT_EQ(VU1.branchCountdown, 2) << "compared with the value before the IADD";

	// Two pairs later the backup is gone.
	VU1.branchCountdown = 0;
	VU1.viBackupCount = 0;
	Run(1, Branch(opIBEQ, 6, 5, 1));
	EXPECT_EQ(VU1.branchCountdown, 0);

	// The backup names register 5 only: a branch on 7 sees 7's current value.
	// VI5 reads 7 through the backup, VI7 its own 8: not equal.
	VU1.branchCountdown = 0;
	VU1.viBackupCount = 1;
	VU1.VI[7].UL = 8;
	Run(1, Branch(opIBEQ, 7, 5, 1));
	EXPECT_EQ(VU1.branchCountdown, 0);
}

TEST_F(VuLowerTest, BranchInADelaySlotWaitsForTheFirst)
{
	VU1.branchCountdown = 1; // the current pair is the delay slot
	VU1.branchTarget = 0x400;
	Run(1, Branch(opBAL, 9, 0, 2), 0x108);
	EXPECT_EQ(VU1.branchCountdown, 1);
	EXPECT_EQ(VU1.branchTarget, 0x400u);
	EXPECT_EQ(VU1.delaySlotBranchPending, 1);
	EXPECT_EQ(VU1.delaySlotBranchTarget, 0x110u + 16);
	EXPECT_EQ(VU1.VI[9].UL, (0x400u + 8) / 8) << "link: the pair after the first target";
}

// ---------------------------------------------------------------------------
// Integer instructions
// ---------------------------------------------------------------------------

TEST_F(VuLowerTest, IntegerArithmeticWrapsAtSixteenBits)
{
	struct Case
	{
		uint32_t word;
		uint16_t is, it, expected;
		uint32_t dest;
	} cases[] = {
		{LowerSpecial(spIADD, 2, 1, 3), 0xFFFF, 1, 0, 3},
		{LowerSpecial(spISUB, 2, 1, 3), 0, 1, 0xFFFF, 3},
		{LowerSpecial(spIAND, 2, 1, 3), 0xF0F0, 0x3C3C, 0x3030, 3},
		{LowerSpecial(spIOR, 2, 1, 3), 0xF000, 0x000F, 0xF00F, 3},
		{LowerSpecial(spIADDI, 2, 1, 0x10), 20, 0, 4, 2}, // imm5 0x10 = -16
		{LowerSpecial(spIADDI, 2, 1, 0x0F), 20, 0, 35, 2},
		{Imm15Word(opIADDIU, 2, 1, 0x7FFF), 1, 0, 0x8000, 2},
		{Imm15Word(opISUBIU, 2, 1, 1), 0, 0, 0xFFFF, 2},
		{Imm15Word(opIADDIU, 2, 1, 0x4801), 0, 0, 0x4801, 2},
	};
	for (const Case& c : cases)
	{
		VU0.VI[1].UL = c.is;
		VU0.VI[2].UL = c.it;
		VU0.VI[3].UL = 0;
		const uint16_t before = VU0.VI[c.dest].US[0];
		Run(0, c.word);
		EXPECT_EQ(VU0.VI[c.dest].US[0], c.expected) << std::hex << c.word;
		EXPECT_EQ(VU0.viBackupReg, c.dest);
		EXPECT_EQ(VU0.viBackupValue, before);
		EXPECT_EQ(VU0.viBackupCount, 2);
	}
}

TEST_F(VuLowerTest, IntegerWriteToVi0ChangesNothingNotEvenTheBackup)
{
	VU0.viBackupCount = 1;
	VU0.viBackupReg = 4;
	VU0.viBackupValue = 0x55;
	VU0.VI[1].UL = 3;
	Run(0, LowerSpecial(spIADD, 1, 1, 0));
	EXPECT_EQ(VU0.VI[0].UL, 0u);
	EXPECT_EQ(VU0.viBackupCount, 1);
	EXPECT_EQ(VU0.viBackupReg, 4u);

	// id = is: the old value is used and recorded.
	VU0.VI[2].UL = 10;
	Run(0, LowerSpecial(spIADD, 2, 2, 2));
	EXPECT_EQ(VU0.VI[2].UL, 20u);
	EXPECT_EQ(VU0.viBackupValue, 10u);
}

// ---------------------------------------------------------------------------
// Loads, stores and moves
// ---------------------------------------------------------------------------

TEST_F(VuLowerTest, Vu1AddressesWrapAt16K)
{
	struct Case
	{
		uint16_t base;
		int32_t imm11;
		uint32_t quad;
	} cases[] = {
		{0x3FF, 1, 0},
		{0xFFFF, 1, 0},
		{0, -1, 0x3FF},
		{0x400, 0, 0},
		{0x1234, 0, 0x234},
	};
	for (const Case& c : cases)
	{
		std::memset(vu1Data, 0, sizeof(vu1Data));
		Quad(1, c.quad)[2] = 0xC0FFEE;
		VU1.VI[1].UL = c.base;
		VU1.VF[2] = {};
		Run(1, LowerFields(opLQ, DestZ, 2, 1, static_cast<uint32_t>(c.imm11)));
		EXPECT_EQ(VU1.VF[2].UL[2], 0xC0FFEEu) << c.base << " " << c.imm11;
	}
}

TEST_F(VuLowerTest, Vu0WindowOntoVu1Registers)
{
	VU0.VF[3].UL[0] = 0x11, VU0.VF[3].UL[1] = 0x22, VU0.VF[3].UL[2] = 0x33, VU0.VF[3].UL[3] = 0x44;

	// SQ to 0x400 overwrites VU1's VF[0]: no register-0 rule through the window.
	VU0.VI[1].UL = 0x400;
	Run(0, LowerFields(opSQ, DestAll, 1, 3, 0));
	EXPECT_EQ(VU1.VF[0].UL[0], 0x11u);
	EXPECT_EQ(VU1.VF[0].UL[3], 0x44u);

	// ISW to 0x420 + n writes VU1's VI[n] slot.
	VU0.VI[2].UL = 0xBEEF;
	VU0.VI[1].UL = 0x420 + 7;
	Run(0, LowerFields(opISW, DestX, 2, 1, 0));
	EXPECT_EQ(VU1.VI[7].UL, 0xBEEFu);

	// 0x440 is VU1's VF[0] again; 0x800 and 0x100 are VU0's data quadword 0.
	VU1.VF[0].UL[1] = 0x7777;
	VU0.VI[1].UL = 0x440;
	Run(0, LowerFields(opLQ, DestY, 4, 1, 0));
	EXPECT_EQ(VU0.VF[4].UL[1], 0x7777u);
	Quad(0, 0)[0] = 0x900D;
	for (uint16_t address : {uint16_t(0x800), uint16_t(0x100)})
	{
		VU0.VF[5] = {};
		VU0.VI[1].UL = address;
		Run(0, LowerFields(opLQ, DestX, 5, 1, 0));
		EXPECT_EQ(VU0.VF[5].UL[0], 0x900Du) << address;
	}

	// 0 - 1 = 0xFFFF has bit 10 set: VU1's VI[31] slot.
	VU1.VI[31].UL = 0x31;
	VU0.VI[1].UL = 0;
	Run(0, LowerFields(opLQ, DestX, 6, 1, 0x7FF));
	EXPECT_EQ(VU0.VF[6].UL[0], 0x31u);
}

// With VU1 on its thread the window waits for VU1's program to end: a load
// sees the registers the program left, a store is not overwritten by it.
TEST_F(VuLowerTest, Vu0WindowWaitsForTheVu1Thread)
{
	alignas(16) static uint8_t micro[Vu1MemorySize];
	uint8_t* const savedMicro = VU1.microMemory;
	const EmuCoreSettings savedConfig = EmuConfig;
	VU1.microMemory = micro;
	for (bool store : {false, true})
	{
		SCOPED_TRACE(store ? "SQ" : "LQ");
		VU1.VF[1].UL[0] = VuTest::Bits(1.0f);
		VU1.VF[2] = {};
		VuTest::StartLongVu1Program(Upper(40, DestX, 1, 2, 2)); // ADD.x vf2 += vf1, every pair
		VU0.VI[1].UL = 0x402;                                   // VU1's VF[2]
		VU0.VF[3].UL[0] = 0xDEAD;
		VU0.VF[4] = {};
		Run(0, store ? LowerFields(opSQ, DestX, 1, 3, 0) : LowerFields(opLQ, DestX, 4, 1, 0));
		EXPECT_TRUE(VuTest::Vu1ThreadIdle());
		mtvuThread.WaitForVu();
		if (store)
			EXPECT_EQ(VU1.VF[2].UL[0], 0xDEADu);
		else
		{
			EXPECT_EQ(VU0.VF[4].UL[0], VU1.VF[2].UL[0]);
			EXPECT_GT(VuTest::Float(VU0.VF[4].UL[0]), 1000.0f) << "the sum of the whole run";
		}
	}
	EmuConfig = savedConfig;
	VU1.microMemory = savedMicro;
}

TEST_F(VuLowerTest, PostIncrementAndPreDecrement)
{
	// LQI with ft = 0 still increments; with VI = 0xFFFF it wraps to 0.
	VU1.VI[1].UL = 0xFFFF;
	Run(1, LowerExt(60, 13, DestAll, 0, 1));
	EXPECT_EQ(VU1.VI[1].UL, 0u);

	// LQD decrements first, then loads from the new address.
	Quad(1, 9)[3] = 0xD0D0;
	VU1.VI[1].UL = 10;
	Run(1, LowerExt(62, 13, DestW, 2, 1));
	EXPECT_EQ(VU1.VI[1].UL, 9u);
	EXPECT_EQ(VU1.VF[2].UL[3], 0xD0D0u);

	// Register field 16 is VI[0]: used as base, never changed.
	VU1.VF[3].UL[0] = 0xAB;
	Run(1, LowerExt(61, 13, DestX, 16, 3)); // SQI
	EXPECT_EQ(VU1.VI[0].UL, 0u);
	EXPECT_EQ(Quad(1, 0)[0], 0xABu);

	// SQD: decrement, then store.
	VU1.VI[4].UL = 0;
	Run(1, LowerExt(63, 13, DestY, 4, 3));
	EXPECT_EQ(VU1.VI[4].UL, 0xFFFFu);
	VU1.VF[3].UL[1] = 0xCD;
	VU1.VI[4].UL = 0x3FF + 1;
	Run(1, LowerExt(63, 13, DestY, 4, 3));
	EXPECT_EQ(Quad(1, 0x3FF)[1], 0xCDu);
	// None of them touches the backup.
	EXPECT_EQ(VU1.viBackupCount, 0);
}

TEST_F(VuLowerTest, IntegerLoadsAndStores)
{
	// ILW with x and z: the last selected field (z) wins; backup recorded.
	uint32_t* q = Quad(0, 3);
	q[0] = 0x11112222, q[1] = 0x33334444, q[2] = 0x55556666, q[3] = 0x77778888;
	VU0.VI[1].UL = 3;
	VU0.VI[2].UL = 0x4242;
	Run(0, LowerFields(opILW, DestX | DestZ, 2, 1, 0));
	EXPECT_EQ(VU0.VI[2].UL, 0x6666u);
	EXPECT_EQ(VU0.viBackupValue, 0x4242u);

	// dest 0: unchanged register, backup still recorded.
	VU0.viBackupCount = 0;
	Run(0, LowerFields(opILW, 0, 2, 1, 0));
	EXPECT_EQ(VU0.VI[2].UL, 0x6666u);
	EXPECT_EQ(VU0.viBackupCount, 2);
	EXPECT_EQ(VU0.viBackupValue, 0x6666u);

	// ISW: zero in the high half of every selected field.
	Run(0, LowerFields(opISW, DestAll, 2, 1, 1));
	for (int f = 0; f < 4; ++f)
		EXPECT_EQ(Quad(0, 4)[f], 0x6666u);

	// ILWR / ISWR: no offset.
	VU0.VI[5].UL = 0x1234;
	Run(0, LowerExt(63, 15, DestW, 5, 1)); // ISWR VI5 -> [VI1]
	EXPECT_EQ(Quad(0, 3)[3], 0x1234u);
	Run(0, LowerExt(62, 15, DestW, 6, 1)); // ILWR
	EXPECT_EQ(VU0.VI[6].UL, 0x1234u);
}

TEST_F(VuLowerTest, Moves)
{
	VU1.VF[1].UL[0] = 1, VU1.VF[1].UL[1] = 2, VU1.VF[1].UL[2] = 3, VU1.VF[1].UL[3] = 4;

	Run(1, LowerExt(61, 12, DestAll, 1, 1)); // MR32 in place
	EXPECT_EQ(VU1.VF[1].UL[0], 2u);
	EXPECT_EQ(VU1.VF[1].UL[3], 1u);
	VU1.VF[2] = {};
	VU1.VF[1].UL[0] = 9;
	Run(1, LowerExt(61, 12, DestW, 2, 1)); // only w: the old x
	EXPECT_EQ(VU1.VF[2].UL[3], 9u);
	EXPECT_EQ(VU1.VF[2].UL[0], 0u);

	Run(1, LowerExt(60, 12, DestY, 0, 1)); // MOVE to VF0: nothing
	EXPECT_EQ(VU1.VF[0].UL[1], 0u);
	Run(1, LowerExt(60, 12, DestY | DestZ, 3, 1));
	EXPECT_EQ(VU1.VF[3].UL[1], VU1.VF[1].UL[1]);
	EXPECT_EQ(VU1.VF[3].UL[0], 0u);

	VU1.VI[4].UL = 0x8000;
	Run(1, LowerExt(61, 15, DestAll, 5, 4)); // MFIR
	EXPECT_EQ(VU1.VF[5].UL[2], 0xFFFF8000u);
	VU1.VI[4].UL = 0x7FFF;
	Run(1, LowerExt(61, 15, DestX, 5, 4));
	EXPECT_EQ(VU1.VF[5].UL[0], 0x7FFFu);

	VU1.VF[6].UL[2] = 0x12345678;
	Run(1, LowerExt(60, 15, FieldSelect(2, 0) << 0, 7, 6)); // MTIR from z
	EXPECT_EQ(VU1.VI[7].UL, 0x5678u);
	EXPECT_EQ(VU1.viBackupReg, 7u);
}

TEST_F(VuLowerTest, LoadsToVf0AndStoresOfVf0)
{
	Quad(1, 0)[0] = 0x1234;
	Run(1, LowerFields(opLQ, DestAll, 0, 0, 0));
	EXPECT_EQ(VU1.VF[0].UL[0], 0u);
	EXPECT_EQ(VU1.VF[0].F[3], 1.0f);

	Run(1, LowerFields(opSQ, DestAll, 0, 0, 5)); // SQ VF0 -> quad 5
	EXPECT_EQ(Quad(1, 5)[3], 0x3F800000u);
}

// ---------------------------------------------------------------------------
// Random numbers, XTOP, XITOP
// ---------------------------------------------------------------------------

TEST_F(VuLowerTest, RandomRegister)
{
	struct Case
	{
		uint32_t before, after;
	} cases[] = {{0x3F800001, 0x3F800002}, {0x3FC00000, 0x3F800001}, {0x3F800010, 0x3F800021}};
	for (const Case& c : cases)
	{
		VU1.VI[REG_R].UL = c.before;
		Run(1, LowerExt(60, 16, DestX | DestW, 2, 0));
		EXPECT_EQ(VU1.VI[REG_R].UL, c.after);
		EXPECT_EQ(VU1.VF[2].UL[0], c.after);
		EXPECT_EQ(VU1.VF[2].UL[3], c.after);
		EXPECT_NE(VU1.VF[2].UL[1], c.after);
	}

	// RNEXT with ft = 0 leaves R unchanged; RGET with dest 0 changes nothing.
	VU1.VI[REG_R].UL = 0x3F800001;
	Run(1, LowerExt(60, 16, DestAll, 0, 0));
	EXPECT_EQ(VU1.VI[REG_R].UL, 0x3F800001u);
	VU1.VF[4] = {};
	Run(1, LowerExt(61, 16, 0, 4, 0));
	EXPECT_EQ(VU1.VF[4].UL[0], 0u);

	// RINIT from a field (fsf = y), RXOR with R's own word gives 0x3F800000.
	VU0.VF[5].UL[1] = 0xFFFFFFFF;
	Run(0, LowerExt(62, 16, FieldSelect(1, 0), 0, 5));
	EXPECT_EQ(VU0.VI[REG_R].UL, 0x3FFFFFFFu);
	VU0.VF[6].UL[3] = 0x3FFFFFFF;
	Run(0, LowerExt(63, 16, FieldSelect(3, 0), 0, 6));
	EXPECT_EQ(VU0.VI[REG_R].UL, 0x3F800000u);

	// A known seed gives the shift register's sequence.
	VU0.VI[REG_R].UL = 0x3F800001;
	uint32_t state = 1;
	for (int i = 0; i < 100; ++i)
	{
		state = ((state << 1) | (((state >> 22) ^ (state >> 4)) & 1)) & 0x7FFFFF;
		Run(0, LowerExt(60, 16, DestX, 1, 0));
		ASSERT_EQ(VU0.VI[REG_R].UL, state | 0x3F800000u) << i;
	}
}

TEST_F(VuLowerTest, TopAndItopReadTheUnitsVif)
{
	vif1Regs.top = 0x12345;
	vif1Regs.itop = 0x3FF;
	vif0Regs.itop = 0x0AB;

	Run(1, LowerExt(60, 26, 0, 3, 0)); // XTOP
	EXPECT_EQ(VU1.VI[3].UL, 0x2345u);
	Run(1, LowerExt(61, 26, 0, 4, 0)); // XITOP
	EXPECT_EQ(VU1.VI[4].UL, 0x3FFu);
	Run(0, LowerExt(61, 26, 0, 4, 0));
	EXPECT_EQ(VU0.VI[4].UL, 0xABu);

	VU0.VI[3].UL = 0x77;
	Run(0, LowerExt(60, 26, 0, 3, 0)); // VU0 has no XTOP
	EXPECT_EQ(VU0.VI[3].UL, 0x77u);
	Run(1, LowerExt(61, 26, 0, 0, 0));
	EXPECT_EQ(VU1.VI[0].UL, 0u);
}
