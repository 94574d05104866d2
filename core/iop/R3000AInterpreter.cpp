// The IOP interpreter.

#include "iop/R3000AInterpreter.h"

#include "iop/IopGte.h"
#include "iop/IopHle.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "iop/R3000OpList.h"

#include "Utilities/Console.h"

bool iopInDelaySlot = false;
bool iopBranchTaken = false;

namespace
{
	// A hostile program can run straight code for ever (all of memory reading
	// as non-branches): once the budget is spent, a slice also ends after this
	// many instructions without a taken branch.
	constexpr unsigned MaxStraightRun = 0x10000;

	uint32_t branchTarget = 0;
	bool delaySlotException = false;

	uint32_t& gpr(unsigned n) { return iopRegs.gpr[n]; }
	unsigned fieldRs() { return (iopRegs.code >> 21) & 31; }
	unsigned fieldRt() { return (iopRegs.code >> 16) & 31; }
	unsigned fieldRd() { return (iopRegs.code >> 11) & 31; }
	unsigned fieldSa() { return (iopRegs.code >> 6) & 31; }
	uint32_t immS() { return uint32_t(int32_t(int16_t(iopRegs.code & 0xFFFF))); }
	uint32_t immU() { return iopRegs.code & 0xFFFF; }
	uint32_t rs() { return gpr(fieldRs()); }
	uint32_t rt() { return gpr(fieldRt()); }
	uint32_t address() { return rs() + immS(); }

	void setReg(unsigned n, uint32_t v)
	{
		if (n != 0)
			gpr(n) = v;
	}
	void setRd(uint32_t v) { setReg(fieldRd(), v); }
	void setRt(uint32_t v) { setReg(fieldRt(), v); }

	typedef void (*IopOp)();
	extern const std::array<IopOp, 64> primaryTable;

	void step()
	{
		iopRegs.code = iopMemRead32(iopRegs.pc);
		iopRegs.pc += 4;
		iopRegs.cycle += 1;
		iopSliceBudget -= 8;
		primaryTable[iopRegs.code >> 26]();
	}

	// A taken branch that runs as another's delay slot only leaves its target
	// and its event test to the outer branch, whose loop then runs the inner
	// branch's own delay slot. Nested calls would give the same result, but a
	// guest chain of branches in delay slots would nest them as deep as it
	// likes.
	bool nestedBranchTaken = false;

	// The delay slot, then `target`; `eventTests` for the branch itself,
	// one more for each taken branch nested in the slots.
	void runDelaySlot(uint32_t target, unsigned eventTests)
	{
		branchTarget = target;
		iopInDelaySlot = true;
		delaySlotException = false;
		nestedBranchTaken = false;
		step();
		while (nestedBranchTaken && !delaySlotException)
		{
			nestedBranchTaken = false;
			step();
			++eventTests;
		}

		if (!delaySlotException)
			iopRegs.pc = branchTarget;
		delaySlotException = false;
		iopInDelaySlot = false;

		for (; eventTests > 0; --eventTests)
			iopEventTest();
	}

	void takeBranch(uint32_t target)
	{
		iopBranchTaken = true;
		if (iopInDelaySlot)
		{
			branchTarget = target;
			nestedBranchTaken = true;
			return;
		}
		runDelaySlot(target, 1);
	}

	// A branch not taken still has its delay slot: an exception there is
	// taken with BD set and EPC at the branch, as the recompiler does. In
	// another branch's slot the slot is that branch's target, run by it.
	void fallThrough()
	{
		if (!iopInDelaySlot)
			runDelaySlot(iopRegs.pc + 4, 0);
	}

	void branchIf(bool taken)
	{
		if (taken)
			takeBranch(iopRegs.pc + (immS() << 2));
		else
			fallThrough();
	}

	void unknown()
	{
		Console.Warning("psx: Unimplemented op %x", iopRegs.code);
	}

	// Arithmetic and logic.
	void opADD() { setRd(rs() + rt()); }
	void opSUB() { setRd(rs() - rt()); }
	void opAND() { setRd(rs() & rt()); }
	void opOR() { setRd(rs() | rt()); }
	void opXOR() { setRd(rs() ^ rt()); }
	void opNOR() { setRd(~(rs() | rt())); }
	void opSLT() { setRd(int32_t(rs()) < int32_t(rt()) ? 1 : 0); }
	void opSLTU() { setRd(rs() < rt() ? 1 : 0); }
	void opADDI() { setRt(rs() + immS()); }
	void opSLTI() { setRt(int32_t(rs()) < int32_t(immS()) ? 1 : 0); }
	void opSLTIU() { setRt(rs() < immS() ? 1 : 0); }
	void opANDI() { setRt(rs() & immU()); }
	void opORI() { setRt(rs() | immU()); }
	void opXORI() { setRt(rs() ^ immU()); }
	void opLUI() { setRt(immU() << 16); }

	void opSLL() { setRd(rt() << fieldSa()); }
	void opSRL() { setRd(rt() >> fieldSa()); }
	void opSRA() { setRd(uint32_t(int32_t(rt()) >> fieldSa())); }
	void opSLLV() { setRd(rt() << (rs() & 31)); }
	void opSRLV() { setRd(rt() >> (rs() & 31)); }
	void opSRAV() { setRd(uint32_t(int32_t(rt()) >> (rs() & 31))); }

	void setHiLo(uint64_t v)
	{
		gpr(IopGpr_Lo) = uint32_t(v);
		gpr(IopGpr_Hi) = uint32_t(v >> 32);
	}
	void opMULT() { setHiLo(uint64_t(int64_t(int32_t(rs())) * int64_t(int32_t(rt())))); }
	void opMULTU() { setHiLo(uint64_t(rs()) * uint64_t(rt())); }
	void opDIV()
	{
		const int32_t n = int32_t(rs());
		const int32_t d = int32_t(rt());
		if (d == 0)
			return;
		if (n == INT32_MIN && d == -1)
		{
			gpr(IopGpr_Lo) = 0x80000000;
			gpr(IopGpr_Hi) = 0;
			return;
		}
		gpr(IopGpr_Lo) = uint32_t(n / d);
		gpr(IopGpr_Hi) = uint32_t(n % d);
	}
	void opDIVU()
	{
		const uint32_t d = rt();
		if (d == 0)
			return;
		const uint32_t n = rs();
		gpr(IopGpr_Lo) = n / d;
		gpr(IopGpr_Hi) = n % d;
	}
	void opMFHI() { setRd(gpr(IopGpr_Hi)); }
	void opMFLO() { setRd(gpr(IopGpr_Lo)); }
	void opMTHI() { gpr(IopGpr_Hi) = rs(); }
	void opMTLO() { gpr(IopGpr_Lo) = rs(); }

	// Jumps and branches; `pc` is the delay slot's address here.
	void opJ()
	{
		const uint32_t target = (iopRegs.pc & 0xF0000000) + ((iopRegs.code & 0x03FFFFFF) << 2);
		const uint32_t slot = iopMemRead32(iopRegs.pc);
		if (r3000IsImportMarker(slot))
		{
			const char* lib = iopImportLibName(iopRegs.pc);
			if (lib && iopImportExec(lib, uint16_t(slot)))
				return;
		}
		takeBranch(target);
	}
	void opJAL()
	{
		const uint32_t target = (iopRegs.pc & 0xF0000000) + ((iopRegs.code & 0x03FFFFFF) << 2);
		gpr(31) = iopRegs.pc + 4;
		takeBranch(target);
	}
	void opJR() { takeBranch(rs()); }
	void opJALR()
	{
		// The target is rs as it was before the link: with rd = rs the jump
		// goes to the old value.
		const uint32_t target = rs();
		setRd(iopRegs.pc + 4);
		takeBranch(target);
	}
	void opBEQ() { branchIf(rs() == rt()); }
	void opBNE() { branchIf(rs() != rt()); }
	void opBLEZ() { branchIf(int32_t(rs()) <= 0); }
	void opBGTZ() { branchIf(int32_t(rs()) > 0); }
	void opBLTZ() { branchIf(int32_t(rs()) < 0); }
	void opBGEZ() { branchIf(int32_t(rs()) >= 0); }
	void opBLTZAL()
	{
		const bool taken = int32_t(rs()) < 0;
		gpr(31) = iopRegs.pc + 4;
		branchIf(taken);
	}
	void opBGEZAL()
	{
		const bool taken = int32_t(rs()) >= 0;
		gpr(31) = iopRegs.pc + 4;
		branchIf(taken);
	}

	// Loads and stores: the read happens even when the target is r0.
	void opLB()
	{
		const uint32_t v = uint32_t(int32_t(int8_t(iopMemRead8(address()))));
		setRt(v);
	}
	void opLBU()
	{
		const uint32_t v = iopMemRead8(address());
		setRt(v);
	}
	void opLH()
	{
		const uint32_t v = uint32_t(int32_t(int16_t(iopMemRead16(address()))));
		setRt(v);
	}
	void opLHU()
	{
		const uint32_t v = iopMemRead16(address());
		setRt(v);
	}
	void opLW()
	{
		const uint32_t v = iopMemRead32(address());
		setRt(v);
	}
	void opSB() { iopMemWrite8(address(), uint8_t(rt())); }
	void opSH() { iopMemWrite16(address(), uint16_t(rt())); }
	void opSW() { iopMemWrite32(address(), rt()); }

	// Exceptions: pc goes back to the instruction itself.
	void enterException(uint32_t code)
	{
		iopRegs.pc -= 4;
		iopException(code, iopInDelaySlot);
		if (iopInDelaySlot)
			delaySlotException = true;
	}
	void opSYSCALL() { enterException(IopExc_Syscall); }
	void opBREAK() { enterException(IopExc_Break); }

	// COP0.
	void opMFC0() { setRt(iopRegs.cp0[fieldRd()]); }
	void opMTC0() { iopRegs.cp0[fieldRd()] = rt(); }
	void opRFE()
	{
		uint32_t& status = iopRegs.cp0[IopCop0_Status];
		status = (status & ~0x0Fu) | ((status >> 2) & 0x0F);
	}

	// COP2 register moves and memory transfers.
	void opMFC2()
	{
		if (fieldRt() != 0)
			setRt(iopGteReadData(fieldRd()));
	}
	void opCFC2() { setRt(iopRegs.cp2c[fieldRd()]); }
	void opMTC2() { iopGteWriteData(fieldRd(), rt()); }
	void opCTC2() { iopRegs.cp2c[fieldRd()] = rt(); }
	void opLWC2() { iopGteWriteData(fieldRt(), iopMemRead32(address())); }
	void opSWC2() { iopMemWrite32(address(), iopGteReadData(fieldRt())); }

	// The list's entries are opNAME; these share a handler or have one of their own.
	constexpr IopOp opADDIU = opADDI, opADDU = opADD, opSUBU = opSUB, opCFC0 = opMFC0, opCTC0 = opMTC0;
	constexpr IopOp opLWL = iopInterpLWL, opLWR = iopInterpLWR, opSWL = iopInterpSWL, opSWR = iopInterpSWR;

#define IOP_INTERP_PUT(index, name, ...) table[index] = op##name;
#define IOP_GTE_PUT(index, name) table[index] = iopGte##name;
#define IOP_INTERP_TABLE(size, list, put) r3000MakeTable<IopOp, size>(unknown, [](auto& table) { list(put) })

	constexpr auto specialTable = IOP_INTERP_TABLE(64, R3000_SPECIAL_OPS, IOP_INTERP_PUT);
	constexpr auto regimmTable = IOP_INTERP_TABLE(32, R3000_REGIMM_OPS, IOP_INTERP_PUT);
	constexpr auto cop0Table = IOP_INTERP_TABLE(32, R3000_COP0_OPS, IOP_INTERP_PUT);
	constexpr auto cop2BasicTable = IOP_INTERP_TABLE(32, R3000_COP2_BASIC_OPS, IOP_INTERP_PUT);

	void opCOP2Basic() { cop2BasicTable[fieldRs()](); }

	// Function 0 is the register moves; every other entry is a geometry command.
	constexpr auto cop2Table = r3000MakeTable<IopOp, 64>(unknown, [](auto& table) {
		R3000_COP2_OPS(IOP_GTE_PUT)
		table[0] = opCOP2Basic;
	});

	void opSPECIAL() { specialTable[iopRegs.code & 63](); }
	void opREGIMM() { regimmTable[fieldRt()](); }
	void opCOP0() { cop0Table[fieldRs()](); }
	void opCOP2() { cop2Table[iopRegs.code & 63](); }

	const std::array<IopOp, 64> primaryTable = IOP_INTERP_TABLE(64, R3000_PRIMARY_OPS, IOP_INTERP_PUT);

#undef IOP_INTERP_TABLE
#undef IOP_GTE_PUT
#undef IOP_INTERP_PUT

	// Up to a taken branch; past `limit` straight instructions only while
	// budget is left.
	void runBlock(unsigned limit)
	{
		iopBranchTaken = false;
		unsigned straight = 0;
		while (!iopBranchTaken)
		{
			step();
			if (++straight >= limit && iopSliceBudget <= 0)
				break;
		}
	}

	int32_t interpExecuteBlock(int32_t eeCycles)
	{
		iopSliceBreak = 0;
		iopSliceBudget = eeCycles;
		if (eeCycles <= 0)
			return eeCycles;

		do
			runBlock(MaxStraightRun);
		while (iopSliceBudget > 0);

		return iopSliceBreak + iopSliceBudget;
	}

	void interpNothing() {}
	void interpClear(uint32_t, uint32_t) {}
	uint32_t interpGetCacheReserve() { return 0; }
	void interpSetCacheReserve(uint32_t) {}
} // namespace

void iopInterpRunBlock(unsigned limit)
{
	iopBranchTaken = false;
	for (unsigned n = 0; n < limit && !iopBranchTaken; ++n)
		step();
}

void iopInterpCOP2() { opCOP2(); }
void iopInterpLWC2() { opLWC2(); }
void iopInterpSWC2() { opSWC2(); }

void iopInterpLWL()
{
	const uint32_t addr = address();
	const uint32_t shift = (addr & 3) * 8;
	const uint32_t word = iopMemRead32(addr & ~3u);
	setRt((rt() & (0x00FFFFFFu >> shift)) | (word << (24 - shift)));
}

void iopInterpLWR()
{
	const uint32_t addr = address();
	const uint32_t shift = (addr & 3) * 8;
	const uint32_t word = iopMemRead32(addr & ~3u);
	setRt((rt() & uint32_t(uint64_t(0xFFFFFF00u) << (24 - shift))) | (word >> shift));
}

void iopInterpSWL()
{
	const uint32_t addr = address();
	const uint32_t shift = (addr & 3) * 8;
	const uint32_t word = iopMemRead32(addr & ~3u);
	iopMemWrite32(addr & ~3u, (word & uint32_t(uint64_t(0xFFFFFF00u) << shift)) | (rt() >> (24 - shift)));
}

void iopInterpSWR()
{
	const uint32_t addr = address();
	const uint32_t shift = (addr & 3) * 8;
	const uint32_t word = iopMemRead32(addr & ~3u);
	iopMemWrite32(addr & ~3u, (word & (0x00FFFFFFu >> (24 - shift))) | (rt() << shift));
}

R3000CpuTable iopInterpreterCpu = {
	interpNothing,         // Reserve
	interpNothing,         // Reset
	interpNothing,         // Execute
	interpExecuteBlock,    // ExecuteBlock
	interpClear,           // Clear
	interpNothing,         // Shutdown
	interpGetCacheReserve, // GetCacheReserve
	interpSetCacheReserve, // SetCacheReserve
};
