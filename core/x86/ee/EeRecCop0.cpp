// The COP0 translations: MFC0/MTC0 with the lazy Count and performance
// counters, the BC0 branches on the DMA condition, DI inline, and the TLB
// instructions, ERET and EI through their interpreter routines.

#include "x86/ee/EeRecTranslations.h"

#include "x86/ee/EeRecServices.h"
#include "x86/RegisterAllocator.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecCoprocessorBranch.h"
#include "x86/ee/EeRecEmit.h"

#include "ee/COP0.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Fields.h"
#include "hw/Hw.h"

namespace
{
	constexpr uint32_t Cop0Count = 9;
	constexpr uint32_t Cop0Status = 12;
	constexpr uint32_t Cop0Debug = 24;
	constexpr uint32_t Cop0Perf = 25;

	// Selects of the Perf register (the funct field).
	constexpr uint32_t PerfSelectControl = 0;
	constexpr uint32_t PerfSelectCounter0 = 1;
	constexpr uint32_t PerfSelectCounter1 = 3;

	int32_t AddressOf(const void* p)
	{
		return static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
	}

	xMem32 Word(const void* p) { return xMem32(AddressOf(p)); }

	uint32_t Funct() { return cpuRegs.code & 0x3F; }

	template <typename Routine>
	void Call(Routine* routine)
	{
		EeRecEmit::Call(reinterpret_cast<const void*>(routine));
	}

	// Count grows by the cycles since its last update, by 1 when none passed; EAX = Count.
	void EmitCountUpdate()
	{
		xMovRegInd(ECX, Word(&cpuRegs.cycle));
		xMovRegReg(EAX, ECX);
		xSUB.RegInd(EAX, Word(&cop0LastCountCycle));
		const xFwdJump elapsed(1, Cond_NE);
		xINC.Reg(EAX);
		elapsed.SetTarget(1);
		xADD.IndReg(Word(&cpuRegs.CP0.Count), EAX);
		xMovIndReg(Word(&cop0LastCountCycle), ECX);
		xMovRegInd(EAX, Word(&cpuRegs.CP0.Count));
	}

	// A write-back of everything cached, then a call of a counter routine.
	void FlushAndCall(void(KV_FASTCALL* routine)())
	{
		recFlushBeforeCall(FLUSH_EVERYTHING);
		Call(routine);
	}

	void recMFC0()
	{
		const int rt = int(EeField::Rt());
		const uint32_t rd = EeField::Rd();
		recFreeScratchRegs();

		if (rd == Cop0Count)
			EmitCountUpdate(); // also for rt = 0: Count still advances
		else if (rt == 0 || rd == Cop0Debug)
			return;
		else if (rd == Cop0Perf)
		{
			switch (Funct())
			{
				case PerfSelectControl:
					xMovRegInd(EAX, Word(&cpuRegs.PERF.pccr));
					break;
				case PerfSelectCounter0:
					FlushAndCall(cop0UpdatePerfCounters);
					xMovRegInd(EAX, Word(&cpuRegs.PERF.pcr0));
					break;
				case PerfSelectCounter1:
					FlushAndCall(cop0UpdatePerfCounters);
					xMovRegInd(EAX, Word(&cpuRegs.PERF.pcr1));
					break;
				default:
					return;
			}
		}
		else
			xMovRegInd(EAX, Word(&cpuRegs.CP0.r[rd])); // Status as stored, unmasked

		if (rt == 0)
			return;
		recReleaseGprForStore(rt);
		recStoreSignExtended(rt, false);
	}

	// The low word of rt into a COP0 word, with the cycle anchor of a lazy counter.
	void StoreWithAnchor(const void* target, uint32_t* anchor, int rt)
	{
		xMovRegInd(ECX, Word(&cpuRegs.cycle));
		recStoreGprToMem(Word(target), rt);
		xMovIndReg(Word(anchor), ECX);
	}

	void recMTC0()
	{
		const int rt = int(EeField::Rt());
		const uint32_t rd = EeField::Rd();
		recFreeScratchRegs();

		switch (rd)
		{
			case Cop0Count:
				StoreWithAnchor(&cpuRegs.CP0.Count, &cop0LastCountCycle, rt);
				break;
			case Cop0Status:
				recFlushBeforeCall(FLUSH_EVERYTHING); // a known-constant rt reaches memory too
				recLoadGprToX86(ECX, rt);
				Call(&cop0WriteStatus);
				break;
			case Cop0Debug:
				break;
			case Cop0Perf:
				switch (Funct())
				{
					case PerfSelectControl:
						FlushAndCall(cop0UpdatePerfCounters);
						recStoreGprToMem(Word(&cpuRegs.PERF.pccr), rt);
						Call(&cop0CheckPerfModes);
						break;
					case PerfSelectCounter0:
						StoreWithAnchor(&cpuRegs.PERF.pcr0, &perfLastCycle[0], rt);
						break;
					case PerfSelectCounter1:
						StoreWithAnchor(&cpuRegs.PERF.pcr1, &perfLastCycle[1], rt);
						break;
					default:
						break;
				}
				break;
			default:
				recStoreGprToMem(Word(&cpuRegs.CP0.r[rd]), rt); // Compare included: no side effect
				break;
		}
	}

	// ZF set when CPCOND0 holds: every DMA channel 0-9 has its DMAC_STAT bit
	// set or is not enabled in DMAC_PCR.
	void EmitCpcond0Test()
	{
		recFlushCachedRegs();
		recFreeScratchRegs();
		xMovRegInd(EAX, Word(&eeHwReg32(DMAC_PCR)));
		xMovRegImm(ECX, 0x3FF);
		xNOT.Reg(EAX);
		xOR.RegInd(EAX, Word(&eeHwReg32(DMAC_STAT)));
		xAND.RegReg(EAX, ECX);
		xCMP.RegReg(EAX, ECX);
	}

	void EmitBc0(bool onTrue, bool likely)
	{
		if (recCopBranchInDelaySlot(likely))
			return;
		EmitCpcond0Test();
		recCopBranchCommon(xFwdJump(4, onTrue ? Cond_NE : Cond_E), likely);
	}

	void recBC0F() { EmitBc0(false, false); }
	void recBC0T() { EmitBc0(true, false); }
	void recBC0FL() { EmitBc0(false, true); }
	void recBC0TL() { EmitBc0(true, true); }

	// The TLB instructions run their interpreter routines; the block goes on.
	void recTlbThroughInterpreter() { recCallInterp(r5900OpcodeLookup().interpret); }

	// ERET and EI: their routines, then the block ends with an event test.
	void recCop0AndTestEvents() { recCallInterpAndTestEvents(r5900OpcodeLookup().interpret); }

	// EIE goes when EDI, EXL or ERL is set or the CPU is in kernel mode (KSU 0).
	void recDI()
	{
		recFreeScratchRegs();
		const xMem32 status = Word(&cpuRegs.CP0.Status);
		xMovRegInd(EAX, status);
		xTestRegImm(EAX, 0x20006);
		const xFwdJump apply(1, Cond_NE);
		xTestRegImm(EAX, 0x18);
		const xFwdJump done(1, Cond_NE);
		apply.SetTarget(1);
		xAND.RegImm(EAX, int32_t(~EeStatus_EIE));
		xMovIndReg(status, EAX);
		done.SetTarget(1);
	}
} // namespace

void recInstallCop0Translations()
{
	recTranslate(EeOp::MFC0, recMFC0);
	recTranslate(EeOp::MTC0, recMTC0);
	recTranslate(EeOp::BC0F, recBC0F);
	recTranslate(EeOp::BC0T, recBC0T);
	recTranslate(EeOp::BC0FL, recBC0FL);
	recTranslate(EeOp::BC0TL, recBC0TL);
	for (EeOp tlb : {EeOp::TLBR, EeOp::TLBWI, EeOp::TLBWR, EeOp::TLBP})
		recTranslate(tlb, recTlbThroughInterpreter);
	recTranslate(EeOp::ERET, recCop0AndTestEvents);
	recTranslate(EeOp::EI, recCop0AndTestEvents);
	recTranslate(EeOp::DI, recDI);
}
