#include "x86/ee/EeRecCoprocessorBranch.h"

#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCompileState.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecEmit.h"

#include "ee/R5900.h"
#include "ee/R5900OpcodeTables.h"

#include <functional>

namespace
{
	// Both successors of a coprocessor branch; patchSkip points the test's
	// jump at the second one.
	void BranchCommon(const std::function<void()>& patchSkip, bool likely)
	{
		// The delay slot overwrites the instruction word: the target first.
		const uint32_t target = eeRecPc + (uint32_t(int32_t(int16_t(cpuRegs.code & 0xFFFF))) << 2);

		recSaveBranchState();
		recCompileNextInstruction(true);
		recBranchToConst(target);

		patchSkip();

		recLoadBranchState();
		if (!likely)
		{
			eeRecPc -= 4;
			recCompileNotTakenSlot();
		}
		recBranchToConst(eeRecPc);
	}
} // namespace

void recCopBranchCommon(const xFwdJump& skip, bool likely)
{
	BranchCommon([&skip] { skip.SetTarget(4); }, likely);
}

void recCop2BranchCommon(uint8_t* site, bool likely)
{
	BranchCommon([site] { xPatch32(site, EeRecEmit::Rel32(xWritePtr, site + 4)); }, likely);
}

bool recCopBranchInDelaySlot(bool likely)
{
	if (!eeRecInDelaySlot)
		return false;
	const uint32_t after = eeRecPc + 4;
	const xMem32 pc = xMem32::FromPointer(&cpuRegs.pc);
	recFlushBeforeCall(FLUSH_ALL_BUT_PC | FLUSH_CODE);
	xMovIndImm(pc, int32_t(after));
	xMovRegImm(ECX, int32_t(reinterpret_cast<uintptr_t>(r5900OpcodeLookup().interpret)));
	EeRecEmit::Call(reinterpret_cast<const void*>(&recRunInterpreterGuarded));

	// Not taken: pc after the branch; the enclosing branch goes on. On the
	// enclosing branch's taken path a likely one that skipped its delay slot
	// (pc after that) leaves the enclosing target in force too.
	xCmpIndImm(pc, int32_t(after));
	const xFwdJump notTaken(1, Cond_E);
	uint8_t* skipped = nullptr;
	if (likely && !eeRecInNotTakenSlot)
	{
		xCmpIndImm(pc, int32_t(after + 4));
		xWrite8(0x74); // JE
		skipped = xWritePtr;
		xWrite8(0);
	}
	recBlockEndBranchTest(0xFFFFFFFF);
	notTaken.SetTarget(1);
	if (skipped)
		xPatchJ8(skipped);
	return true;
}
