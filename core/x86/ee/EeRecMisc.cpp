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
		_freeX86reg(EAX.Id);
		eeConstKnownMask &= ~(1u << rd);
		const xMem32 low = Word(&cpuRegs.GPR[rd].UL[0]);
		const xMem32 high = Word(&cpuRegs.GPR[rd].UL[1]);

		const int xmm = _checkXMMreg(XMMTYPE_GPRREG, rd, MODE_WRITE);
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
		const int mmx = _checkMMXreg(MMX_GPR + rd, MODE_WRITE);
		if (mmx >= 0)
		{
			xWrite8(0x0F); // MOVD mm, m32 zero-extends
			xWrite8(0x6E);
			xWriteModRmSib(mmx, ShiftAmount());
			_setMmxUsed();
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
		_freeX86reg(EAX.Id);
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
		_freeX86reg(EAX.Id);
		recLoadGprToX86(EAX, rs);
		xAND.RegImm(EAX, int32_t(mask));
		xXOR.RegImm(EAX, int32_t(imm));
		xSHL.RegImm(EAX, scaleShift);
		xMovIndReg(ShiftAmount(), EAX);
	}

	void recMTSAB() { EmitShiftAmountFrom(15, 0); }
	void recMTSAH() { EmitShiftAmountFrom(7, 1); }

	// Every record (of all tables) whose interpreter routine is `interpret`.
	void TranslateEvery(void (*interpret)(), void (*recompile)())
	{
		const R5900OpcodeRecord* const first = &r5900OpcodeTables.Standard[0];
		const size_t count = sizeof(R5900OpcodeTables) / sizeof(R5900OpcodeRecord);
		for (size_t i = 0; i < count; ++i)
			if (first[i].interpret == interpret && !first[i].subTable)
				r5900SetRecompile(first[i], recompile);
	}
} // namespace

void recInstallMiscTranslations()
{
	TranslateEvery(EeInterp::Unknown, recUnknown);
	TranslateEvery(EeInterp::MMI_Unknown, recMmiUnknown);
	TranslateEvery(EeInterp::COP0_Unknown, recCop0Unknown);
	TranslateEvery(EeInterp::COP1_Unknown, recCop1Unknown);

	recTranslate(0xBC000000, recNoCode); // CACHE
	recTranslate(0xCC000000, recNoCode); // PREF
	recTranslate(0x0000000F, recNoCode); // SYNC

	for (uint32_t funct : {0x30u, 0x31u, 0x32u, 0x33u, 0x34u, 0x36u}) // TGE, TGEU, TLT, TLTU, TEQ, TNE
		recTranslate(funct, recTrap);
	for (uint32_t rt : {8u, 9u, 10u, 11u, 12u, 14u}) // TGEI, TGEIU, TLTI, TLTIU, TEQI, TNEI
		recTranslate(0x04000000 | (rt << 16), recTrap);

	recTranslate(0x00000028, recMFSA);
	recTranslate(0x00000029, recMTSA);
	recTranslate(0x04180000, recMTSAB);
	recTranslate(0x04190000, recMTSAH);
}
