// Page 3 of the EE hardware: the GIF, VIF0 and VIF1 registers, with the
// VIF row and column registers kept in the VIF states, and the FBRST
// reset/break/stop/stall-cancel sequences, which differ on purpose between
// the two VIFs.

#include "hw/HwPages.h"

#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "settings/Config.h"
#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "vif/Vif.h"
#include "vif/newVif.h"
#include "vu/MTVU.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

uint32_t eeHwOphFlagCounter = 1;

namespace
{
	constexpr uint32_t GifCtrl_RST = 1u << 0;
	constexpr uint32_t GifCtrl_PSE = 1u << 3;
	constexpr uint32_t GifStat_M3R = 1u << 0;
	constexpr uint32_t GifStat_M3P = 1u << 1;
	constexpr uint32_t GifStat_IMT = 1u << 2;
	constexpr uint32_t GifStat_PSE = 1u << 3;
	constexpr uint32_t GifStat_OPH = 1u << 9;
	constexpr uint32_t GifStat_APATH = 3u << 10;
	constexpr uint32_t VifStat_FDR = 1u << 23;
	constexpr uint32_t VIF1_UNNAMED_CF0 = 0x10003CF0;

	constexpr uint32_t Fbrst_RST = 1u << 0;
	constexpr uint32_t Fbrst_FBK = 1u << 1;
	constexpr uint32_t Fbrst_STP = 1u << 2;
	constexpr uint32_t Fbrst_STC = 1u << 3;

	// The stall reason of a stop through FBRST.
	constexpr uint32_t VifStallReason_Fbrst = 2;

	void cancelEvents(uint32_t mask) { cpuRegs.pendingEvents &= ~mask; }

	// 0x...900-0x...970 (VIF0) or 0x...D00-0x...D70 (VIF1): row 0-3, then column 0-3.
	uint32_t* vifRowColumn(unsigned vif, uint32_t addr)
	{
		// An address outside the eight registers or off a 16-byte slot gives null, and the callers
		// fall back to the image. For example, 0x10003D50 is slot 5, which is column[1].
		const uint32_t base = vif ? VIF1_ROW0 : VIF0_ROW0;
		if (addr < base || addr > base + 0x70 || (addr & 0xF))
			return nullptr;
		const unsigned slot = (addr - base) >> 4;
		VifState& state = vifStateOf(vif);
		return slot < 4 ? &state.row[slot] : &state.column[slot - 4];
	}

	// Everything of the VIF's run-time state but row and column.
	// A reset also drops a partly buffered UNPACK, so no stale bytes reach
	// the next one (or a savestate taken before it).
	void vifClearStateKeepingRowColumn(unsigned vif)
	{
		VifState& state = vifStateOf(vif);
		// Zeroing starts at dataAddress, so row and column must stay declared before it; a
		// run-time field moved ahead of it would survive a reset.
		constexpr size_t keep = offsetof(VifState, dataAddress);
		std::memset(reinterpret_cast<uint8_t*>(&state) + keep, 0, sizeof(VifState) - keep);
		nVif[vif].Clear();
	}

	uint32_t gifStatRead()
	{
		const uint32_t stat = eeHwReg32(GIF_STAT);
		if (!EmuConfig.Gamefixes.OPHFlagHack)
			return stat;
		// The counter runs from 2 to 7 and wraps; even values report bits 9-11 as zero. Odd ones
		// fill OPH and APATH together: 3 gives 0x600 (path 1), 5 gives 0xA00 (path 2), 7 gives
		// 0xE00 (path 3).
		if (++eeHwOphFlagCounter == 8)
			eeHwOphFlagCounter = 2;
		return (stat & ~0xE00u) | ((eeHwOphFlagCounter & 1) ? (eeHwOphFlagCounter << 9) : 0);
	}

	void gifCtrlWrite(uint32_t value)
	{
		eeHwReg32(GIF_CTRL) = value & (GifCtrl_RST | GifCtrl_PSE);
		if (value & GifCtrl_RST)
			gifUnit.Reset(true);
		// Taken from GIF_CTRL after the reset, not from the written value, so GIF_STAT agrees with
		// what the register now holds.
		eeHwReg32(GIF_STAT) = (eeHwReg32(GIF_STAT) & ~GifStat_PSE) | (eeHwReg32(GIF_CTRL) & GifCtrl_PSE);
	}

	void gifModeWrite(uint32_t value)
	{
		eeHwReg32(GIF_MODE) = value;
		// Needs the old M3R, so it runs before GIF_STAT is updated below. Lifting the path 3 mask
		// while the GIF channel is running schedules its DMA event so the transfer can go on.
		if ((eeHwReg32(GIF_STAT) & GifStat_M3R) && !(value & 1) && (eeHwReg32(GIF_CHCR) & DmaChcr_STR))
		{
			if (DevConsoleEnabled)
				DevConsole.WriteLn("GIF Mode cancelling P3 Disable");
			eeScheduleEvent(EeEvent_GifDma, 8);
		}
		const uint32_t mode = eeHwReg32(GIF_MODE);
		eeHwReg32(GIF_STAT) = (eeHwReg32(GIF_STAT) & ~(GifStat_M3R | GifStat_IMT)) | (mode & (GifStat_M3R | GifStat_IMT));
	}

	// A write changes only FDR directly; FQC is rebuilt from the pending download and the other
	// bits keep their values.
	void vif1StatWrite(uint32_t value)
	{
		uint32_t& stat = vif1Regs.stat;
		if ((stat ^ value) & VifStat_FDR)
		{
			if ((stat & 0xF00) && DevConsoleEnabled)
				DevConsole.WriteLn("changing dir when vif1 fifo stalled done = %x qwc = %x", vif1State.transferDone ? 1 : 0,
					eeHwReg32(VIF1_QWC) & 0xFFFF);
			// Turning the FIFO round ends the running transfer; an event left pending would still
			// fire after the change of direction.
			eeHwReg32(VIF1_CHCR) &= ~DmaChcr_STR;
			cancelEvents((1u << EeEvent_Vif1Dma) | (1u << EeEvent_Vif1Mfifo));
		}
		stat = (stat & ~VifStat_FDR) | (value & VifStat_FDR);
		// With FDR set, 40 pending quadwords show as 16 and 5 as 5; with it clear the count is 0.
		// ReadFIFO_VIF1 applies the same cap.
		const uint32_t fqc = (stat & VifStat_FDR) ? std::min<uint32_t>(16, vif1State.downloadQwords) : 0;
		stat = (stat & ~VifStat_FQC) | (fqc << VifStat_FQCShift);
	}

	// Stall cancel: a VIF stopped through FBRST while its channel ran goes on.
	void vifStallCancel(unsigned vif, unsigned event)
	{
		VifRegisters& regs = vifRegsOf(vif);
		VifState& state = vifStateOf(vif);
		// Sampled before the next line clears bits 8-13, which include these stop bits.
		const bool wasStopped = (regs.stat & (VifStat_VSS | VifStat_VFS | VifStat_VIS)) != 0;
		regs.stat &= ~0x3F00u;
		// Only a stop made by FBRST while the channel ran is resumed; otherwise the status bits
		// are cleared and nothing is scheduled.
		if (!wasStopped || !state.stalled || state.stallReason != VifStallReason_Fbrst)
			return;
		(vif ? vif1Cycles : vif0Cycles) = 0;
		if (eeHwReg32(vif ? VIF1_CHCR : VIF0_CHCR) & DmaChcr_STR)
			eeScheduleEvent(event, EmuConfig.Gamefixes.EETimingHack ? 8 : 0);
	}

	void vifStop(unsigned vif, uint32_t statBit)
	{
		VifRegisters& regs = vifRegsOf(vif);
		regs.stat = (regs.stat | statBit) & ~VifStat_VPS;
	}

	// One write may set several bits, handled in the order RST, FBK, STP, STC. With 0xF the reset
	// clears STR, so break and stop record stalled as false, and the cancel clears their status
	// bits without scheduling anything.
	void vif1Fbrst(uint32_t value)
	{
		constexpr uint32_t vif1Events = (1u << EeEvent_Vif1Dma) | (1u << EeEvent_Vif1Mfifo);
		if (value & Fbrst_RST)
		{
			vifClearStateKeepingRowColumn(1);
			cancelEvents(vif1Events);
			eeHwReg16(VIF1_QWC) = 0;
			std::memset(&eeHwImage[VIF1_FIFO & 0xFFFF], 0, 16);
			vif1State.transferDone = true;
			eeHwReg32(VIF1_CHCR) &= ~DmaChcr_STR;

			GifPath& path2 = gifUnit.path[1];
			if (!path2.IsDone())
			{
				if (DevConsoleEnabled)
					DevConsole.WriteLn("VIF1 FBRST While GIF Path2 is waiting for data!");
				// Drops the bytes path 2 has not read yet.
				path2.dataEnd = path2.readPos;
				path2.state = GifPathState::Idle;
				// If path 2 held the GIF, it is released and paths 1 and 3 (indexes 0 and 2) get
				// their turn; otherwise APATH names another path and stays.
				if (((eeHwReg32(GIF_STAT) >> 10) & 3) == 2)
				{
					eeHwReg32(GIF_STAT) &= ~(GifStat_APATH | GifStat_OPH);
					vif1Regs.stat &= ~VifStat_VGW;
					if (!gifUnit.path[0].IsDone() || !gifUnit.path[2].IsDone())
						gifUnit.ProcessPaths(false, true);
				}
			}

			eeHwReg32(VIF1_UNNAMED_CF0) = 0;
			eeHwReg32(GIF_STAT) &= ~GifStat_M3P;
			vif1Regs.err = 0;
			vif1Regs.stat &= ~(VifStat_VPS | 0xF00u | VifStat_FDR | VifStat_FQC);
		}
		if (value & Fbrst_FBK)
		{
			vifStop(1, VifStat_VFS);
			cancelEvents(vif1Events);
			vif1State.stallReason = VifStallReason_Fbrst;
			// Remembers whether the channel was running, which vifStallCancel checks before it
			// resumes the transfer.
			vif1State.stalled = (eeHwReg32(VIF1_CHCR) & DmaChcr_STR) != 0;
			Console.WriteLn("vif1 force break");
		}
		if (value & Fbrst_STP)
		{
			vifStop(1, VifStat_VSS);
			cancelEvents(vif1Events);
			vif1State.stallReason = VifStallReason_Fbrst;
			vif1State.stalled = (eeHwReg32(VIF1_CHCR) & DmaChcr_STR) != 0;
		}
		// When DMAC_CTRL.MFD is 2 the MFIFO drains to VIF1, so the transfer resumes through the
		// MFIFO event.
		if (value & Fbrst_STC)
			vifStallCancel(1, ((eeHwReg32(DMAC_CTRL) >> 2) & 3) == 2 ? EeEvent_Vif1Mfifo : EeEvent_Vif1Dma);
	}

	void vif0Fbrst(uint32_t value)
	{
		if (value & Fbrst_RST)
		{
			vifClearStateKeepingRowColumn(0);
			eeHwReg16(VIF0_QWC) = 0;
			cancelEvents(1u << EeEvent_Vif0Dma);
			std::memset(&eeHwImage[VIF0_FIFO & 0xFFFF], 0, 16);
			vif0State.transferDone = true;
			eeHwReg32(VIF0_CHCR) &= ~DmaChcr_STR;
			vif0Regs.err = 0;
			vif0Regs.stat &= ~(VifStat_VPS | 0xF00u | 0x0F000000u);
		}
		if (value & Fbrst_FBK)
		{
			// Unlike VIF1, the stall flag and reason stay as they are.
			cancelEvents(1u << EeEvent_Vif0Dma);
			vifStop(0, VifStat_VFS);
			Console.WriteLn("vif0 force break");
		}
		if (value & Fbrst_STP)
		{
			// Unlike on VIF1, a DMA event already pending is not cancelled here.
			vifStop(0, VifStat_VSS);
			vif0State.stallReason = VifStallReason_Fbrst;
			vif0State.stalled = (eeHwReg32(VIF0_CHCR) & DmaChcr_STR) != 0;
		}
		if (value & Fbrst_STC)
			vifStallCancel(0, EeEvent_Vif0Dma);
	}

	void vifRowColumnWrite(unsigned vif, uint32_t addr, uint32_t* reg, uint32_t value)
	{
		*reg = value;
		if (vif == 0 || !MtvuThread::IsInUse())
			return;
		// The thread keeps its own copy: the whole row or column goes to it.
		if (addr < VIF1_COL0)
			mtvuThread.WriteRow(vif1State.row);
		else
			mtvuThread.WriteCol(vif1State.column);
	}
} // namespace

uint32_t eeHwGifVifRead32(uint32_t addr)
{
	if (addr < VIF0_STAT)
		return addr == GIF_STAT ? gifStatRead() : eeHwReg32(addr);
	const unsigned vif = addr >= VIF1_STAT ? 1 : 0;
	if (uint32_t* reg = vifRowColumn(vif, addr))
	{
		// The wait lets the VU thread finish its queued work before its copy is read. For
		// 0x10003D40 the offset is 4 * 4 = 16, the first column word.
		if (vif == 1 && MtvuThread::IsInUse())
		{
			// The thread's copy: row words, then column words.
			mtvuThread.WaitForVu();
			uint32_t word;
			std::memcpy(&word, mtvuThread.vifCopy + 4 * ((addr - VIF1_ROW0) >> 4), 4);
			return word;
		}
		return *reg;
	}
	return eeHwReg32(addr);
}

void eeHwGifVifWrite32(uint32_t addr, uint32_t value)
{
	switch (addr)
	{
		case GIF_CTRL: gifCtrlWrite(value); return;
		case GIF_MODE: gifModeWrite(value); return;
		case VIF0_STAT: return;
		case VIF1_STAT: vif1StatWrite(value); return;
		case VIF0_FBRST: vif0Fbrst(value); return;
		case VIF1_FBRST: vif1Fbrst(value); return;
		case VIF0_MARK:
		case VIF1_MARK:
			// The comparison yields the VIF number, 0 or 1.
			vifRegsOf(addr == VIF1_MARK).stat &= ~VifStat_MRK;
			eeHwReg32(addr) = value;
			return;
	}
	if (addr >= VIF0_STAT)
	{
		const unsigned vif = addr >= VIF1_STAT ? 1 : 0;
		// Row and column words live in the VIF state, so such a write does not reach the image.
		if (uint32_t* reg = vifRowColumn(vif, addr))
		{
			vifRowColumnWrite(vif, addr, reg, value);
			return;
		}
	}
	eeHwReg32(addr) = value;
}
