#include "x86/ee/EeRecLoadStore.h"

#include "x86/ee/EeRecServices.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/vtlbCodegen.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecEmit.h"
#include "x86/ee/EeRecTemplates.h"
#include "x86/ee/EeRecTranslations.h"

#include "ee/FPU.h"
#include "ee/R5900Exceptions.h"
#include "ee/R5900Fields.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"

namespace
{
	int Rs() { return int(EeField::Rs()); }
	int Rt() { return int(EeField::Rt()); }
	uint32_t Offset() { return uint32_t(int32_t(int16_t(cpuRegs.code & 0xFFFF))); }

	// What a wide load into r0 writes.
	alignas(16) uint8_t eeRecLoadScratch[16];

	const uint32_t FlushForAccess = FLUSH_FREE_XMM | FLUSH_FREE_MMX | 0x040;

	void KV_FASTCALL RaiseAddressError(uint32_t address, uint32_t store)
	{
		CallGuarded([address, store] { throw R5900Exception::AddressError(address, store != 0); });
	}

	// The interpreter's address error, raised from the register file as the
	// interpreter leaves it: pending constants written (on this path only,
	// the translation state stays), the pc past the instruction. The address
	// is in ECX.
	void EmitAddressError(bool store)
	{
		for (int gpr = 1; gpr < 32; ++gpr)
		{
			if (!((eeConstKnownMask & ~eeConstWrittenMask) >> gpr & 1))
				continue;
			xMovIndImm(recGprLo(gpr), int32_t(recConstLo(gpr)));
			xMovIndImm(recGprHi(gpr), int32_t(recConstHi(gpr)));
		}
		xMovIndImm(xMem32::FromPointer(&cpuRegs.pc), int32_t(eeRecInDelaySlot ? eeRecPc + 4 : eeRecPc));
		xMovRegImm(EDX, store ? 1 : 0);
		EeRecEmit::Call(reinterpret_cast<const void*>(&RaiseAddressError));
	}

	// At run time: the address in ECX off its boundary raises the address error.
	void EmitAlignmentCheck(uint32_t mask, bool store)
	{
		if (!mask)
			return;
		xTestRegImm(ECX, int32_t(mask));
		xFwdJump aligned(4, Cond_E);
		EmitAddressError(store);
		aligned.SetTarget(4);
	}

	// A known base: the address, and whether it may be accessed (else the
	// address error is emitted and nothing else).
	bool KnownAddress(uint32_t mask, bool store, uint32_t& address)
	{
		address = recConstLo(Rs()) + Offset();
		if (!(address & mask))
			return true;
		xMovRegImm(ECX, int32_t(address));
		EmitAddressError(store);
		return false;
	}

	// ECX := rs + offset (then, with clearLow, without the low four bits).
	void EmitAddress(bool clearLow)
	{
		recLoadGprToX86(ECX, Rs());
		if (Offset())
			xADD.RegImm(ECX, int32_t(Offset()));
		if (clearLow)
			xAND.RegImm(ECX, int32_t(0xFFFFFFF0));
	}

	uint32_t AlignmentMask(int bits)
	{
		return bits == 128 ? 0 : uint32_t(bits / 8 - 1);
	}

	// The value of a store's rt into EDX.
	void EmitStoreValue(int rt)
	{
		if (rt == 0)
			xXOR.RegReg(EDX, EDX);
		else if (recIsConst(rt))
			xMovRegImm(EDX, int32_t(recConstLo(rt)));
		else
			xMovRegInd(EDX, recGprLo(rt));
	}

	void EmitStore(int bits)
	{
		const int rt = Rt();
		recFlushBeforeCall(FlushForAccess);
		uint32_t address;
		if (recIsConst(Rs()))
		{
			if (!KnownAddress(AlignmentMask(bits), true, address))
				return;
			EmitStoreValue(rt);
			vtlbEmitConstWrite(bits, address);
			return;
		}
		EmitStoreValue(rt);
		EmitAddress(false);
		EmitAlignmentCheck(AlignmentMask(bits), true);
		vtlbEmitWrite(bits);
	}

	// ---- LWL, LWR, SWL, SWR: the aligned word, merged at EDI = (address & 3) * 8 ----
	void EmitUnalignedAddress()
	{
		freeX86reg(EDI.Id);
		if (recIsConst(Rs()))
		{
			xMovRegImm(ECX, int32_t(recConstLo(Rs())));
			if (Offset())
				xADD.RegImm(ECX, int32_t(Offset()));
		}
		else
			EmitAddress(false);
		xMovRegReg(EDI, ECX);
		xAND.RegImm(EDI, 3);
		xSHL.RegImm(EDI, 3);
		xAND.RegImm(ECX, ~3);
	}

	// ECX := 24 - EDI.
	void EmitComplementShift()
	{
		xMovRegImm(ECX, 24);
		xSUB.RegReg(ECX, EDI);
	}

	void EmitUnalignedLoad(bool left)
	{
		const int rt = Rt();
		recFlushBeforeCall(FlushForAccess);
		if (rt != 0)
			recDeleteGpr(rt, true);
		EmitUnalignedAddress();
		vtlbEmitRead(32, false);
		if (rt == 0)
			return;
		if (left)
		{
			xMovRegReg(ECX, EDI);
			xMovRegImm(EDX, 0x00FFFFFF);
			xSHR.RegCl(EDX);
			xAND.IndReg(recGprLo(rt), EDX);
			EmitComplementShift();
			xSHL.RegCl(EAX);
			xOR.IndReg(recGprLo(rt), EAX);
			// The top byte came from memory: EAX's sign is the merged word's.
			xWrite8(0x99); // CDQ
			xMovIndReg(recGprHi(rt), EDX);
			return;
		}
		EmitComplementShift();
		xMovRegImm(EDX, int32_t(0xFFFFFF00));
		xSHL.RegCl(EDX);
		xAND.IndReg(recGprLo(rt), EDX);
		xMovRegReg(ECX, EDI);
		xSHR.RegCl(EAX);
		xOR.IndReg(recGprLo(rt), EAX);
		// Only a whole word (shift 0) sets the high word.
		xTestRegReg(EDI, EDI);
		xFwdJump partial(1, Cond_NE);
		xWrite8(0x99); // CDQ
		xMovIndReg(recGprHi(rt), EDX);
		partial.SetTarget(1);
	}

	void EmitUnalignedStore(bool left)
	{
		const int rt = Rt();
		recFlushBeforeCall(FlushForAccess);
		EmitUnalignedAddress();
		vtlbEmitRead(32, false);
		auto rtLow = [rt] {
			if (recIsConst(rt))
				xMovRegImm(EAX, int32_t(recConstLo(rt)));
			else
				xMovRegInd(EAX, recGprLo(rt));
		};
		if (left)
		{
			xMovRegReg(ECX, EDI);
			xMovRegImm(EDX, int32_t(0xFFFFFF00));
			xSHL.RegCl(EDX);
			xAND.RegReg(EDX, EAX);
			if (rt != 0)
			{
				EmitComplementShift();
				rtLow();
				xSHR.RegCl(EAX);
				xOR.RegReg(EDX, EAX);
			}
		}
		else
		{
			EmitComplementShift();
			xMovRegImm(EDX, 0x00FFFFFF);
			xSHR.RegCl(EDX);
			xAND.RegReg(EDX, EAX);
			if (rt != 0)
			{
				xMovRegReg(ECX, EDI);
				rtLow();
				xSHL.RegCl(EAX);
				xOR.RegReg(EDX, EAX);
			}
		}
		// The aligned address again, for the write.
		if (recIsConst(Rs()))
			xMovRegImm(ECX, int32_t(recConstLo(Rs()) + Offset()));
		else
			EmitAddress(false);
		xAND.RegImm(ECX, ~3);
		vtlbEmitWrite(32);
	}
	// ---- LWC1, SWC1, LQC2, SQC2 ----
	void KV_FASTCALL ReportUnalignedFpuAccess(uint32_t store)
	{
		Console.Error(store ? L"FPU (SWC1 Opcode): Invalid Unaligned Memory Address"
							: L"FPU (LWC1 Opcode): Invalid Unaligned Memory Address");
	}

	// A word between memory and FPU register ft; an address off its word
	// boundary is reported and nothing is accessed, as the interpreter does.
	void EmitFpuWord(bool store)
	{
		const int ft = Rt();
		const xMem32 reg = xMem32::FromPointer(&fpuRegs.fpr[ft]);
		recFlushBeforeCall(FlushForAccess);
		if (recIsConst(Rs()))
		{
			const uint32_t address = recConstLo(Rs()) + Offset();
			if (address & 3)
			{
				xMovRegImm(ECX, store ? 1 : 0);
				EeRecEmit::Call(reinterpret_cast<const void*>(&ReportUnalignedFpuAccess));
				return;
			}
			if (store)
			{
				xMovRegInd(EDX, reg);
				vtlbEmitConstWrite(32, address);
			}
			else
			{
				vtlbEmitConstRead(32, false, address);
				xMovIndReg(reg, EAX);
			}
			return;
		}
		EmitAddress(false);
		xTestRegImm(ECX, 3);
		xFwdJump aligned(4, Cond_E);
		xMovRegImm(ECX, store ? 1 : 0);
		EeRecEmit::Call(reinterpret_cast<const void*>(&ReportUnalignedFpuAccess));
		xFwdJump done(4);
		aligned.SetTarget(4);
		if (store)
		{
			xMovRegInd(EDX, reg);
			vtlbEmitWrite(32);
		}
		else
		{
			vtlbEmitRead(32, false);
			xMovIndReg(reg, EAX);
		}
		done.SetTarget(4);
	}

	// 16 bytes between memory and VU0's VF[ft] (a load into VF0 lands in the
	// scratch area); the address drops its low four bits as LQ and SQ do.
	void EmitVectorQuad(bool store)
	{
		const int ft = Rt();
		recFlushBeforeCall(FlushForAccess);
		const void* data = (ft == 0 && !store) ? static_cast<void*>(eeRecLoadScratch) : static_cast<void*>(&VU0.VF[ft]);
		const bool known = recIsConst(Rs());
		if (!known)
			EmitAddress(true);
		xMovRegImm(EDX, int32_t(uintptr_t(data)));
		if (known)
		{
			const uint32_t address = (recConstLo(Rs()) + Offset()) & ~15u;
			if (store)
				vtlbEmitConstWrite(128, address);
			else
				vtlbEmitConstReadWide(128, address);
		}
		else if (store)
			vtlbEmitWrite(128);
		else
			vtlbEmitReadWide(128);
	}
} // namespace

void recEmitLoad(int bits, bool sign)
{
	const int rt = Rt();
	recFlushBeforeCall(FlushForAccess);
	uint32_t address = 0;
	const bool known = recIsConst(Rs());
	if (known && !KnownAddress(AlignmentMask(bits), false, address))
		return;
	if (!known)
		EmitAddress(false);
	// Written back rather than dropped: the register file holds rt's value
	// until the load's own store.
	if (rt != 0)
		recDeleteGpr(rt, true);
	if (known)
		vtlbEmitConstRead(bits, sign, address);
	else
	{
		EmitAlignmentCheck(AlignmentMask(bits), false);
		vtlbEmitRead(bits, sign);
	}
	if (rt == 0)
		return; // the access happened (hardware reads have effects), nothing is kept
	if (sign)
	{
		xWrite8(0x99); // CDQ
		xMovIndReg(recGprLo(rt), EAX);
		xMovIndReg(recGprHi(rt), EDX);
	}
	else
	{
		xMovIndReg(recGprLo(rt), EAX);
		xMovIndImm(recGprHi(rt), 0);
	}
}

void recEmitLoadWide(int bits)
{
	const int rt = Rt();
	recFlushBeforeCall(FlushForAccess);
	uint32_t address = 0;
	const bool known = recIsConst(Rs());
	const uint32_t mask = bits == 64 ? 7 : 0;
	if (known)
	{
		if (!KnownAddress(mask, false, address))
			return;
		if (bits == 128)
			address &= ~15u;
	}
	else
		EmitAddress(bits == 128);
	if (rt != 0)
		recDeleteGpr(rt, true);
	xMovRegImm(EDX, int32_t(uintptr_t(rt ? static_cast<void*>(&cpuRegs.GPR[rt]) : eeRecLoadScratch)));
	if (known)
		vtlbEmitConstReadWide(bits, address);
	else
	{
		EmitAlignmentCheck(mask, false);
		vtlbEmitReadWide(bits);
	}
}

void recEmitStoreWide(int bits)
{
	const int rt = Rt();
	recFlushBeforeCall(FlushForAccess);
	recFlushGprToMemory(rt);
	uint32_t address = 0;
	const bool known = recIsConst(Rs());
	const uint32_t mask = bits == 64 ? 7 : 0;
	if (known)
	{
		if (!KnownAddress(mask, true, address))
			return;
		if (bits == 128)
			address &= ~15u;
	}
	else
		EmitAddress(bits == 128);
	xMovRegImm(EDX, int32_t(uintptr_t(&cpuRegs.GPR[rt])));
	if (known)
		vtlbEmitConstWrite(bits, address);
	else
	{
		EmitAlignmentCheck(mask, true);
		vtlbEmitWrite(bits);
	}
}

void recLB() { recEmitLoad(8, true); }
void recLBU() { recEmitLoad(8, false); }
void recLH() { recEmitLoad(16, true); }
void recLHU() { recEmitLoad(16, false); }
void recLW() { recEmitLoad(32, true); }
void recLWU() { recEmitLoad(32, false); }
void recLD() { recEmitLoadWide(64); }
void recLQ() { recEmitLoadWide(128); }
void recSB() { EmitStore(8); }
void recSH() { EmitStore(16); }
void recSW() { EmitStore(32); }
void recSD() { recEmitStoreWide(64); }
void recSQ() { recEmitStoreWide(128); }
void recLWL() { EmitUnalignedLoad(true); }
void recLWR() { EmitUnalignedLoad(false); }
void recSWL() { EmitUnalignedStore(true); }
void recSWR() { EmitUnalignedStore(false); }
void recLWC1() { EmitFpuWord(false); }
void recSWC1() { EmitFpuWord(true); }
void recLQC2() { EmitVectorQuad(false); }
void recSQC2() { EmitVectorQuad(true); }

void recInstallLoadStoreTranslations()
{
	recTranslate({
		{EeOp::LB, recLB},
		{EeOp::LBU, recLBU},
		{EeOp::LH, recLH},
		{EeOp::LHU, recLHU},
		{EeOp::LW, recLW},
		{EeOp::LWU, recLWU},
		{EeOp::LD, recLD},
		{EeOp::LQ, recLQ},
		{EeOp::SB, recSB},
		{EeOp::SH, recSH},
		{EeOp::SW, recSW},
		{EeOp::SD, recSD},
		{EeOp::SQ, recSQ},
		{EeOp::LWL, recLWL},
		{EeOp::LWR, recLWR},
		{EeOp::SWL, recSWL},
		{EeOp::SWR, recSWR},
		{EeOp::LWC1, recLWC1},
		{EeOp::SWC1, recSWC1},
		{EeOp::LQC2, recLQC2},
		{EeOp::SQC2, recSQC2},
	});
}
