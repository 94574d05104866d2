// The translations of the EE instructions without a unit of their own: the
// unrecognized encodings (reported at compile time, no code), the cache and
// ordering hints (no code), the twelve traps (their interpreter routines,
// then an event test at the block end) and the shift-amount moves.

#include "x86/ee/EeRecTranslations.h"

#include "x86/ee/EeRecServices.h"
#include "x86/RegisterAllocator.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecRuntime.h"

#include "ee/R5900.h"
#include "ee/R5900Fields.h"

#include "Utilities/Console.h"

namespace
{
	int32_t AddressOf(const void* p)
	{
		return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
	}

	xMem32 Word(const void* p) { return xMem32(AddressOf(p)); }

	const xMem32 ShiftAmount() { return Word(&cpuRegs.sa); }

	bool IsKnownConstant(int gpr) { return (eeConstKnownMask >> gpr) & 1; }

	void recUnknown() { Console.Error(L"EE: Unrecognized op %x", cpuRegs.code); }
	void recMmiUnknown() { Console.Error(L"EE: Unrecognized MMI op %x", cpuRegs.code); }
	void recCop0Unknown() { Console.Error(L"EE: Unrecognized COP0 op %x", cpuRegs.code); }
	void recCop1Unknown() { Console.Error(L"EE: Unrecognized FPU/COP1 op %x", cpuRegs.code); }

	void recNoCode() {}

	// The condition is the interpreter's; a trap taken leaves at the block's
	// end, or in a delay slot at once (the branch must not go on).
	void recTrap()
	{
		void (*const routine)() = r5900OpcodeLookup().interpret;
		if (eeRecInDelaySlot)
			recCallInterpInDelaySlot(routine, eeRecStubs.eventStub);
		else
			recCallInterpAndTestEvents(routine);
	}

	// rd's low 64 bits become sa zero-extended; its upper 64 bits stay.
	void recMFSA()
	{
		const int rd = int(EeField::Rd());
		if (rd == 0)
			return;
		freeX86reg(EAX.Id);
		eeConstKnownMask &= ~(1u << rd);
		const xMem32 low = Word(&cpuRegs.GPR[rd].UL[0]);
		const xMem32 high = Word(&cpuRegs.GPR[rd].UL[1]);

		const int xmm = checkXMMreg(XMMTYPE_GPRREG, rd, MODE_WRITE);
		if (xmm >= 0)
		{
			// Through the register file's low doubleword: MOVLPS keeps the upper half.
			xMovRegInd(EAX, ShiftAmount());
			xMovIndReg(low, EAX);
			xMovIndImm(high, 0);
			xWrite8(0x0F);
			xWrite8(0x12);
			xWriteModRmSib(xmm, low);
			return;
		}
		const int mmx = checkMMXreg(MMX_GPR + rd, MODE_WRITE);
		if (mmx >= 0)
		{
			xWrite8(0x0F); // MOVD mm, m32 zero-extends
			xWrite8(0x6E);
			xWriteModRmSib(mmx, ShiftAmount());
			setMmxUsed();
			return;
		}
		xMovRegInd(EAX, ShiftAmount());
		xMovIndReg(low, EAX);
		xMovIndImm(high, 0);
	}

	void recMTSA()
	{
		const int rs = int(EeField::Rs());
		if (IsKnownConstant(rs))
		{
			xMovIndImm(ShiftAmount(), int32_t(eeConstValues[rs].UL[0] & 15));
			return;
		}
		freeX86reg(EAX.Id);
		recStoreGprToMem(ShiftAmount(), rs);
		xAND.IndImm(ShiftAmount(), 15);
	}

	// MTSAB: sa = (rs ^ imm) & 15, a byte count; MTSAH: ((rs ^ imm) & 7) * 2.
	void EmitShiftAmountFrom(uint32_t mask, uint8_t scaleShift)
	{
		const int rs = int(EeField::Rs());
		const uint32_t imm = EeField::Imm() & mask;
		if (IsKnownConstant(rs))
		{
			xMovIndImm(ShiftAmount(), int32_t(((eeConstValues[rs].UL[0] ^ imm) & mask) << scaleShift));
			return;
		}
		freeX86reg(EAX.Id);
		recLoadGprToX86(EAX, rs);
		xAND.RegImm(EAX, int32_t(mask));
		xXOR.RegImm(EAX, int32_t(imm));
		xSHL.RegImm(EAX, scaleShift);
		xMovIndReg(ShiftAmount(), EAX);
	}

	void recMTSAB() { EmitShiftAmountFrom(15, 0); }
	void recMTSAH() { EmitShiftAmountFrom(7, 1); }
} // namespace

void recInstallMiscTranslations()
{
	recTranslate(EeOp::Unknown, recUnknown);
	recTranslate(EeOp::UndefinedSdc1, recUnknown);
	recTranslate(EeOp::MMI_Unknown, recMmiUnknown);
	recTranslate(EeOp::COP0_Unknown, recCop0Unknown);
	recTranslate(EeOp::COP1_Unknown, recCop1Unknown);

	recTranslate(EeOp::CACHE, recNoCode);
	recTranslate(EeOp::PREF, recNoCode);
	recTranslate(EeOp::SYNC, recNoCode);

	for (EeOp trap : {EeOp::TGE, EeOp::TGEU, EeOp::TLT, EeOp::TLTU, EeOp::TEQ, EeOp::TNE, EeOp::TGEI, EeOp::TGEIU,
			 EeOp::TLTI, EeOp::TLTIU, EeOp::TEQI, EeOp::TNEI})
		recTranslate(trap, recTrap);

	recTranslate(EeOp::MFSA, recMFSA);
	recTranslate(EeOp::MTSA, recMTSA);
	recTranslate(EeOp::MTSAB, recMTSAB);
	recTranslate(EeOp::MTSAH, recMTSAH);
}
