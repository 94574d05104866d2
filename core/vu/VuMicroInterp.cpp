// One instruction pair: fetch, control bits, usage analysis, stalls, the
// upper/lower conflicts, execution, new pipeline entries, retirement, the VI
// backup, the branch and end countdowns.

#include "vu/VuMicroInterp.h"

#include "vu/VuInstruction.h"
#include "vu/VuPipeline.h"
#include "vu/VuRegUsage.h"
#include "vu/VuTables.h"

#include "hw/Hw.h"
#include "vif/Vif.h"

#include "Utilities/Console.h"

#include <cstring>
#include <utility>

using namespace VuField;

namespace
{
	// What differs between the two units.
	struct VuUnitTraits
	{
		uint32_t microSize;
		uint32_t dEnable, tEnable; // in FBRST
		uint32_t dStat, tStat;     // in VPU-STAT
		uint32_t runningBit;       // in VPU-STAT
		unsigned intcLine;
		bool honoursMBit;
		bool warnsDelaySlotBranch;
	};

	constexpr VuUnitTraits UnitTraits[2] = {
		{Vu0MemorySize, 0x4, 0x8, 0x2, 0x4, 0x1, 6, true, true},
		{Vu1MemorySize, 0x400, 0x800, 0x200, 0x400, 0x100, 7, false, false},
	};

	// A D or T break the guest enabled: on the VU1 thread it is handed to
	// the EE thread, which alone writes INTC_STAT and its event schedule.
	void vuRaiseBreak(unsigned intcLine)
	{
		if (vuOnVu1Thread())
			intcPostInterrupt(intcLine);
		else
			intcRaiseInterrupt(intcLine);
	}

	uint32_t vuFetch(const VuRegisters& vu, uint32_t offset)
	{
		uint32_t word = 0;
		if (vu.microMemory)
			std::memcpy(&word, vu.microMemory + offset, 4);
		return word;
	}

	template <unsigned U>
	void vuStepPair()
	{
		constexpr const VuUnitTraits& unit = UnitTraits[U];
		VuRegisters& vu = vuUnitRegs(U);
		uint32_t& vpuStat = vuStatusWord();
		const uint32_t fbrst = VU0.VI[REG_FBRST].UL;

		// 1. Fetch; the pair stays inside the unit's micro memory.
		const uint32_t at = vu.VI[REG_TPC].UL & (unit.microSize - 8);
		const uint32_t lower = vuFetch(vu, at);
		const uint32_t upper = vuFetch(vu, at + 4);
		vu.VI[REG_TPC].UL += 8;

		// 2-5. Control bits.
		if (upper & EBit)
			vu.endCountdown = 2;
		if (unit.honoursMBit && (upper & MBit))
			vu.runFlags |= 2;
		if ((upper & DBit) && (fbrst & unit.dEnable))
		{
			vpuStat |= unit.dStat;
			vuRaiseBreak(unit.intcLine);
			vu.endCountdown = 1;
		}
		if ((upper & TBit) && (fbrst & unit.tEnable))
		{
			vpuStat |= unit.tStat;
			vuRaiseBreak(unit.intcLine);
			vu.endCountdown = 1;
		}

		// 6. Upper analysis and its stalls.
		VuInstructionRegUsage upperUse = {}, lowerUse = {};
		vu.code = upper;
		VuUpperUsageTable[U][UpperOpcode(upper)](upperUse);
		if (upperUse.pipeKind == VuPipeFmac)
			vuCheckFmacReads(vu, upperUse);

		const bool iBit = (upper & IBit) != 0;
		if (iBit)
		{
			// 7. The lower word is the new I, after the upper has seen the old one.
			vu.code = upper;
			VuUpperTable[U][UpperOpcode(upper)]();
			vu.VI[REG_I].UL = lower;
		}
		else
		{
			// 8. Lower analysis and its waits.
			vu.code = lower;
			VuLowerUsageTable[U][LowerOpcode(lower)](lowerUse);
			if (lowerUse.pipeKind == VuPipeFmac)
				vuCheckFmacReads(vu, lowerUse);
			else if (lowerUse.pipeKind == VuPipeFdiv)
				vuWaitFdiv(vu);
			else if (lowerUse.pipeKind == VuPipeEfu)
				vuWaitEfu(vu);

			// 9. Conflicts, decided before either half runs: the lower sees the
			// registers as they were before the upper wrote them.
			bool skipLower = false;
			bool vfHeld = false, clipHeld = false;
			VuReg128 heldVf;
			VuRegisterSlot heldClip;
			const uint32_t upperDest = upperUse.vfDest;
			if (upperDest)
			{
				if (lowerUse.vfDest == upperDest)
					skipLower = true;
				else if (lowerUse.vfSrc0 == upperDest || lowerUse.vfSrc1 == upperDest)
				{
					vfHeld = true;
					heldVf = vu.VF[upperDest];
				}
			}
			if (upperUse.viReadMask & VuUsageClipFlag)
			{
				if (lowerUse.viWriteMask & VuUsageClipFlag)
				{
					Console.Warning("*KOLVO*: Warning, VI write to the same reg in both lower/upper cycle");
					skipLower = true;
				}
				else if (lowerUse.viReadMask & VuUsageClipFlag)
				{
					clipHeld = true;
					heldClip = vu.VI[REG_CLIP_FLAG];
				}
			}

			// 10. Execute, upper first.
			vu.code = upper;
			VuUpperTable[U][UpperOpcode(upper)]();
			if (!skipLower)
			{
				if (vfHeld)
					std::swap(vu.VF[upperDest], heldVf);
				if (clipHeld)
					std::swap(vu.VI[REG_CLIP_FLAG], heldClip);
				vu.code = lower;
				VuLowerTable[U][LowerOpcode(lower)]();
				if (vfHeld)
					vu.VF[upperDest] = heldVf;
				if (clipHeld)
					vu.VI[REG_CLIP_FLAG] = heldClip;
			}
		}

		// 11. New pipeline entries, with the flags the whole pair produced.
		if (upperUse.pipeKind == VuPipeFmac)
			vuAddFmacEntry(vu, upperUse);
		if (!iBit)
		{
			if (lowerUse.pipeKind == VuPipeFmac)
				vuAddFmacEntry(vu, lowerUse);
			else if (lowerUse.pipeKind == VuPipeFdiv)
				vuAddFdivEntry(vu, lowerUse);
			else if (lowerUse.pipeKind == VuPipeEfu)
				vuAddEfuEntry(vu, lowerUse);
		}

		// 12. Retire.
		vuTestPipes(vu);

		// 13. VI backup.
		if (vu.viBackupCount)
			vu.viBackupCount--;

		// 14. Branch.
		if (vu.branchCountdown && --vu.branchCountdown == 0)
		{
			vu.VI[REG_TPC].UL = vu.branchTarget;
			if (vu.delaySlotBranchPending)
			{
				vu.branchCountdown = 2;
				if (unit.warnsDelaySlotBranch && DevConsoleEnabled)
					DevConsole.Warning("VU0 - Branch/Jump in Delay Slot");
				vu.branchTarget = vu.delaySlotBranchTarget;
				vu.delaySlotBranchTarget = 0;
				vu.delaySlotBranchPending = 0;
			}
		}

		// 15. End.
		if (vu.endCountdown && --vu.endCountdown == 0)
		{
			vu.viBackupCount = 0;
			vuFlushPipelines(vu);
			vpuStat &= ~unit.runningBit;
			vuEndVifWait(U);
		}
	}
} // namespace

void vu0StepPair()
{
	vuStepPair<0>();
}

void vu1StepPair()
{
	vuStepPair<1>();
}
