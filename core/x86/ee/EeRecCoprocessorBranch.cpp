#include "x86/ee/EeRecCoprocessorBranch.h"

#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCompileState.h"

#include "ee/R5900.h"

void recCopBranchCommon(const xFwdJump& skip, bool likely)
{
	// The delay slot overwrites the instruction word: the target first.
	const uint32_t target = eeRecPc + (uint32_t(int32_t(int16_t(cpuRegs.code & 0xFFFF))) << 2);

	recSaveBranchState();
	recCompileNextInstruction(true);
	recBranchToConst(target);

	skip.SetTarget(4);

	recLoadBranchState();
	if (!likely)
	{
		eeRecPc -= 4;
		recCompileNextInstruction(true);
	}
	recBranchToConst(eeRecPc);
}
