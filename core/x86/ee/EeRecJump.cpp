/*
 * Turns the unconditional jumps into host code that leaves the block. The instruction's fields and
 * the link address are taken before the delay slot is compiled, because compiling it moves the
 * shared translation state on.
 */
#include "x86/ee/EeRecJump.h"

#include "x86/ee/EeRecServices.h"
#include "x86/vtlbCodegen.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/R5900Fields.h"
#include "memory/vtlb.h"
#include "settings/Config.h"

namespace
{
	// The link register becomes the known address after the delay slot; its
	// bits 64-127 stay.
	void LinkAsConstant(int gpr)
	{
		recReleaseGprForStore(gpr);
		eeConstKnownMask |= 1u << gpr;
		// Leaves the constant pending, so a later flush still has to store it.
		eeConstWrittenMask &= ~(1u << gpr);
		recConst(gpr) = eeRecPc + 4;
	}

	void JumpToIndex()
	{
		// With eeRecPc at 0x00100004 and an index of 0x40100 the target is 0x00100400.
		uint32_t target = (eeRecPc & 0xF0000000) | ((cpuRegs.code & 0x03FFFFFF) << 2);
		recCompileNextInstruction(true);
		if (EmuConfig.Gamefixes.GoemonTlbHack && vtlbRecord.vtlbPhysicalMap)
			target = vtlbRecord.vtlbPhysicalMap[target >> VtlbPageBits] | (target & VtlbPageMask);
		recBranchToConst(target);
	}
} // namespace

void recJ()
{
	JumpToIndex();
}

void recJAL()
{
	LinkAsConstant(31);
	JumpToIndex();
}

void recJR()
{
	recBranchToReg(EeField::Rs());
}

void recJALR()
{
	const int rs = int(EeField::Rs()), rd = int(EeField::Rd());
	// ESI carries the target across the delay slot. It is loaded before the link is set, so rs
	// keeps its old value when rd is the same register.
	allocX86reg(ESI.Id, X86TYPE_JUMPWB, 0, MODE_WRITE);
	recLoadGprToX86(ESI, rs);
	if (EmuConfig.Gamefixes.GoemonTlbHack)
	{
		xMovRegReg(ECX, ESI);
		vtlbEmitAddressTranslate();
		xMovRegReg(ESI, EAX);
	}
	if (rd != 0)
		LinkAsConstant(rd);
	clearNeededMMXregs();
	clearNeededXMMregs();
	recCompileNextInstruction(true);

	const xMem32 pc = xMem32::FromPointer(&cpuRegs.pc);
	X86RegInfo& esi = x86RegTable[ESI.Id];
	if (esi.inuse && esi.type == X86TYPE_JUMPWB)
	{
		xMovIndReg(pc, ESI);
		esi.inuse = 0;
	}
	else
	{
		// The delay slot needed ESI: the target went to the write-back word.
		xMovRegInd(EAX, xMem32::FromPointer(&recJumpWritebackWord));
		xMovIndReg(pc, EAX);
	}
	eeRecBranchState = 1;
	// The pc word already holds the target, so this flush must leave it alone.
	recFlushBeforeCall(FLUSH_ALL_BUT_PC);
	recBlockEndBranchTest(0xFFFFFFFF);
}

void recInstallJumpTranslations()
{
	recTranslate(EeOp::J, recJ);
	recTranslate(EeOp::JAL, recJAL);
	recTranslate(EeOp::JR, recJR);
	recTranslate(EeOp::JALR, recJALR);
}
