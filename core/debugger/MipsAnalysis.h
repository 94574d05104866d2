#pragma once

// What the debugger needs to know about one instruction beyond its text:
// whether it branches and where, whether a conditional branch would be
// taken with the current registers, whether it is a system call, and which
// memory it would access. Read through the CPU's debug interface (ERET
// reads the EE's COP0 directly, whatever the CPU).

#include <cstdint>

class DebugInterface;

struct MipsOpcodeInfo
{
	DebugInterface* cpu;
	uint32_t address;
	uint32_t opcode;

	bool isConditional;
	bool conditionMet;
	uint32_t branchTarget; // the exception vector for SYSCALL
	bool isSyscall;
	bool isBranch; // any branch or jump, and ERET
	bool isLinkedBranch;
	bool isBranchToRegister; // JR, JALR
	uint32_t branchRegister;

	bool isDataAccess;
	uint32_t dataSize; // 1, 2, 4 or 8
	uint32_t dataAddress;

	bool hasRelevantAddress;
	uint32_t relevantAddress; // loads/stores: dataAddress; ADD(I)(U)/SUB(U): the result

	// True when the opcode is a branch or jump (and fills the branch fields).
	bool AnalyzeBranch();
	// True when the opcode is a load or store of 1, 2, 4 or 8 bytes.
	bool AnalyzeMemoryAccess();
};

// All zero (cpu included) for an address the CPU calls invalid.
MipsOpcodeInfo AnalyzeMipsOpcode(DebugInterface* cpu, uint32_t address);
