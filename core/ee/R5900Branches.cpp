// Branches and jumps. pc already holds the delay slot's address when these
// run, so a branch target is pc + offset * 4 and the link value is pc + 4.
// Conditions read the low 64 bits of the registers as signed values.

#include "settings/Config.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"

namespace
{
	uint32_t rs() { return (cpuRegs.code >> 21) & 31; }
	uint32_t rt() { return (cpuRegs.code >> 16) & 31; }
	uint32_t rd() { return (cpuRegs.code >> 11) & 31; }
	int64_t rsValue() { return cpuRegs.GPR[rs()].SD[0]; }
	int64_t rtValue() { return cpuRegs.GPR[rt()].SD[0]; }

	uint32_t branchTarget() { return cpuRegs.pc + (uint32_t(int32_t(int16_t(cpuRegs.code & 0xFFFF))) << 2); }
	uint32_t jumpTarget() { return (cpuRegs.pc & 0xF0000000) | ((cpuRegs.code & 0x03FFFFFF) << 2); }

	// The address after the delay slot, zero-extended into the low doubleword;
	// the upper doubleword stays. Writes to register 0 are dropped.
	void writeLink(uint32_t reg)
	{
		if (reg != 0)
			cpuRegs.GPR[reg].UD[0] = cpuRegs.pc + 4;
	}

	// Plain branch: the not-taken path returns without an event test.
	void branchIf(bool taken)
	{
		if (taken)
			eeDoBranch(branchTarget());
	}

	// BEQ/BNE: even a branch not taken runs the event test (without folding cycles).
	void branchOrTest(bool taken)
	{
		if (taken)
			eeDoBranch(branchTarget());
		else
			eeEventTestInterp();
	}

	// Likely forms: not taken skips the delay slot, then runs the event test.
	void branchLikely(bool taken)
	{
		if (taken)
			eeDoBranch(branchTarget());
		else
		{
			cpuRegs.pc += 4;
			eeEventTestInterp();
		}
	}
} // namespace

namespace EeInterp
{
	void J() { eeDoBranch(jumpTarget()); }

	void JAL()
	{
		writeLink(31);
		eeDoBranch(jumpTarget());
	}

	void JR()
	{
		const uint32_t target = cpuRegs.GPR[rs()].UL[0];
		if (target == eeTlbPreloadHandlerPc && EmuConfig.Gamefixes.GoemonTlbHack)
			eeTlbPreload();
		eeDoBranch(target);
	}

	void JALR()
	{
		// Read before the link is written: rs may equal rd.
		const uint32_t target = cpuRegs.GPR[rs()].UL[0];
		writeLink(rd());
		eeDoBranch(target);
	}

	void BEQ() { branchOrTest(rsValue() == rtValue()); }
	void BNE() { branchOrTest(rsValue() != rtValue()); }
	void BLEZ() { branchIf(rsValue() <= 0); }
	void BGTZ() { branchIf(rsValue() > 0); }
	void BLTZ() { branchIf(rsValue() < 0); }
	void BGEZ() { branchIf(rsValue() >= 0); }

	void BEQL() { branchLikely(rsValue() == rtValue()); }
	void BNEL() { branchLikely(rsValue() != rtValue()); }
	void BLEZL() { branchLikely(rsValue() <= 0); }
	void BGTZL() { branchLikely(rsValue() > 0); }
	void BLTZL() { branchLikely(rsValue() < 0); }
	void BGEZL() { branchLikely(rsValue() >= 0); }

	// The link is written whether or not the branch is taken, after the
	// condition has been read.
	void BLTZAL()
	{
		const bool taken = rsValue() < 0;
		writeLink(31);
		branchIf(taken);
	}

	void BGEZAL()
	{
		const bool taken = rsValue() >= 0;
		writeLink(31);
		branchIf(taken);
	}

	void BLTZALL()
	{
		const bool taken = rsValue() < 0;
		writeLink(31);
		branchLikely(taken);
	}

	void BGEZALL()
	{
		const bool taken = rsValue() >= 0;
		writeLink(31);
		branchLikely(taken);
	}
} // namespace EeInterp
