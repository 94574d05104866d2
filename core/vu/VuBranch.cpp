// VU branch and flag instructions. Branches never move TPC themselves: they
// arm the countdown that the step expires after the delay slot.

#include "vu/VuInstruction.h"
#include "vu/VuOps.h"

using namespace VuField;

namespace
{
	uint32_t vuMicroMask(const VuRegisters& vu)
	{
		return &vu == &VU1 ? Vu1MemorySize - 1 : Vu0MemorySize - 1;
	}

	void vuWriteVi(VuRegisters& vu, uint32_t reg, uint32_t value)
	{
		if (reg != 0)
			vu.VI[reg].US[0] = static_cast<uint16_t>(value);
	}

	// The relative target counts pairs from the delay slot: TPC already holds
	// the address of the pair after the branch.
	uint32_t vuRelativeTarget(const VuRegisters& vu)
	{
		const uint32_t offset = static_cast<uint32_t>(Imm11(vu.code)) * 8;
		return (vu.VI[REG_TPC].UL + offset) & vuMicroMask(vu);
	}

	// A branch in the delay slot of a taken branch waits until the first one
	// has reached its target.
	void vuArmBranch(VuRegisters& vu, uint32_t target)
	{
		if (vu.branchCountdown == 1)
		{
			vu.delaySlotBranchTarget = target;
			vu.delaySlotBranchPending = 1;
			return;
		}
		vu.branchCountdown = 2;
		vu.branchTarget = target;
	}

	// Pair index of the instruction after the delay slot (in a delay slot: of
	// the pair after the first branch's target).
	uint32_t vuLinkValue(const VuRegisters& vu)
	{
		const uint32_t base = vu.branchCountdown == 1 ? vu.branchTarget : vu.VI[REG_TPC].UL;
		return (base + 8) >> 3;
	}

	// A conditional branch sees a register through the VI backup: the value
	// it had before an integer write in the previous pair.
	uint16_t vuBranchOperand(const VuRegisters& vu, uint32_t reg)
	{
		if (vu.viBackupCount != 0 && reg == vu.viBackupReg)
			return static_cast<uint16_t>(vu.viBackupValue);
		return vu.VI[reg].US[0];
	}

	template <typename Condition>
	void vuConditionalBranch(VuRegisters& vu, Condition condition)
	{
		const uint16_t s = vuBranchOperand(vu, Is(vu.code));
		const uint16_t t = vuBranchOperand(vu, It(vu.code));
		if (condition(s, t))
			vuArmBranch(vu, vuRelativeTarget(vu));
	}

	uint32_t vuClipFlag(const VuRegisters& vu) { return vu.VI[REG_CLIP_FLAG].UL; }
	uint32_t vuStatusFlag(const VuRegisters& vu) { return vu.VI[REG_STATUS_FLAG].US[0]; }
	uint32_t vuMacFlag(const VuRegisters& vu) { return vu.VI[REG_MAC_FLAG].US[0]; }
} // namespace

// Clip flag.
void vuFCEQ(VuRegisters& vu)
{
	vu.VI[1].US[0] = ((vuClipFlag(vu) ^ Imm24(vu.code)) & 0xFFFFFF) == 0;
}

void vuFCSET(VuRegisters& vu)
{
	vu.VI[REG_CLIP_FLAG].UL = Imm24(vu.code);
	vu.clipAccum = Imm24(vu.code);
}

void vuFCAND(VuRegisters& vu)
{
	vu.VI[1].US[0] = ((vuClipFlag(vu) & Imm24(vu.code)) & 0xFFFFFF) != 0;
}

void vuFCOR(VuRegisters& vu)
{
	vu.VI[1].US[0] = ((vuClipFlag(vu) | Imm24(vu.code)) & 0xFFFFFF) == 0xFFFFFF;
}

void vuFCGET(VuRegisters& vu)
{
	vuWriteVi(vu, It(vu.code), vuClipFlag(vu) & 0xFFF);
}

// Status flag.
void vuFSEQ(VuRegisters& vu)
{
	vuWriteVi(vu, It(vu.code), (vuStatusFlag(vu) & 0xFFF) == Imm12(vu.code));
}

void vuFSSET(VuRegisters& vu)
{
	// Only the sticky bits come from the immediate; Status itself changes
	// when the pipelines carry the accumulator into it.
	vu.statusAccum = (Imm12(vu.code) & 0xFC0) | (vuStatusFlag(vu) & 0x3F);
}

void vuFSAND(VuRegisters& vu)
{
	vuWriteVi(vu, It(vu.code), Imm12(vu.code) & vuStatusFlag(vu) & 0xFFF);
}

void vuFSOR(VuRegisters& vu)
{
	vuWriteVi(vu, It(vu.code), (Imm12(vu.code) | vuStatusFlag(vu)) & 0xFFF);
}

// MAC flag.
void vuFMEQ(VuRegisters& vu)
{
	vuWriteVi(vu, It(vu.code), vuMacFlag(vu) == vu.VI[Is(vu.code)].US[0]);
}

void vuFMAND(VuRegisters& vu)
{
	vuWriteVi(vu, It(vu.code), vu.VI[Is(vu.code)].US[0] & vuMacFlag(vu));
}

void vuFMOR(VuRegisters& vu)
{
	vuWriteVi(vu, It(vu.code), vu.VI[Is(vu.code)].US[0] | vuMacFlag(vu));
}

// Jumps and branches.
void vuB(VuRegisters& vu)
{
	vuArmBranch(vu, vuRelativeTarget(vu));
}

void vuBAL(VuRegisters& vu)
{
	vuWriteVi(vu, It(vu.code), vuLinkValue(vu));
	vuArmBranch(vu, vuRelativeTarget(vu));
}

// Register jumps read VI directly (no backup) and are not masked here: the
// step masks TPC before each fetch.
void vuJR(VuRegisters& vu)
{
	vuArmBranch(vu, uint32_t(vu.VI[Is(vu.code)].US[0]) * 8);
}

void vuJALR(VuRegisters& vu)
{
	const uint32_t target = uint32_t(vu.VI[Is(vu.code)].US[0]) * 8;
	vuWriteVi(vu, It(vu.code), vuLinkValue(vu));
	vuArmBranch(vu, target);
}

void vuIBEQ(VuRegisters& vu)
{
	vuConditionalBranch(vu, [](uint16_t s, uint16_t t) { return s == t; });
}

void vuIBNE(VuRegisters& vu)
{
	vuConditionalBranch(vu, [](uint16_t s, uint16_t t) { return s != t; });
}

void vuIBLTZ(VuRegisters& vu)
{
	vuConditionalBranch(vu, [](uint16_t s, uint16_t) { return int16_t(s) < 0; });
}

void vuIBGTZ(VuRegisters& vu)
{
	vuConditionalBranch(vu, [](uint16_t s, uint16_t) { return int16_t(s) > 0; });
}

void vuIBLEZ(VuRegisters& vu)
{
	vuConditionalBranch(vu, [](uint16_t s, uint16_t) { return int16_t(s) <= 0; });
}

void vuIBGEZ(VuRegisters& vu)
{
	vuConditionalBranch(vu, [](uint16_t s, uint16_t) { return int16_t(s) >= 0; });
}
