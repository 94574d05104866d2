// The FIFO windows of VIF0, VIF1 and the GIF.

#include "hw/Fifo.h"

#include "hw/Hw.h"
#include "gs/Gif.h"
#include "gs/MTGS.h"
#include "pluginhost/PluginTables.h"
#include "vif/Vif.h"
#include "vif/VifCommands.h"
#include "vif/VifDma.h"
#include "vif/VifHw.h"

#include "Utilities/Console.h"

#include <algorithm>
#include <cstring>

namespace
{
	constexpr uint32_t VifStat_FDR = 1u << 23;
	constexpr uint32_t VifStat_Stalls = 0xF00; // bits 8-11
	constexpr uint32_t GifStat_OPH = 1u << 9;
	constexpr uint32_t GifStat_APATH = 3u << 10;

	unsigned gifActivePath() { return (eeHwReg32(GIF_STAT) >> 10) & 3; }
	bool gifPathPending(unsigned index) { return !gifUnit.path[index].IsDone(); }

	void devWarning(const char* text)
	{
		if (DevConsoleEnabled)
			DevConsole.Warning(text);
	}

	// A guest may read the empty FIFO in a loop: that is its own doing, not a
	// host fault. The reads are counted; the 1st, 2nd, 4th, 8th ... say so.
	uint32_t emptyVif1Reads = 0;

	void reportEmptyVif1Read()
	{
		++emptyVif1Reads;
		if ((emptyVif1Reads & (emptyVif1Reads - 1)) == 0)
			Console.Warning("VIF1 FIFO read while FQC = 0 (%u times so far)", emptyVif1Reads);
	}

	// VPS after a FIFO quadword: idle without a command, waiting for data
	// when the command is in its data phase and the channel has nothing left.
	void vifUpdateVps(unsigned vif)
	{
		VifRegisters& regs = vifRegsOf(vif);
		const VifState& state = vifStateOf(vif);
		if (state.command == 0)
			regs.stat &= ~VifStat_VPS;
		else if (state.commandPhase == 1 && vifQwc(vif) == 0)
			regs.stat = (regs.stat & ~VifStat_VPS) | 1;
	}

	void vifFifoWrite(unsigned vif, const uint32_t* value)
	{
		const VifState& state = vifStateOf(vif);
		// A command that waited for the VU finishes first: without DMA no
		// VU-finish event comes to resume it.
		if (state.waitingForVu)
			(vif ? vif1VuFinishEvent : vif0VuFinishEvent)();
		++vifQwc(vif);
		if (state.vifoffset != 0 && state.progressFlags == 1)
			devWarning(vif ? "Offset on VIF1 FIFO start!" : "Offset on VIF0 FIFO start!");
		// A VU still running holds the quadword behind the waiting command.
		if (state.waitingForVu)
			vifKeepFifoWords(vif, value, 4);
		else
			vifTransferFifoWords(vif, value, 4);
		vifUpdateVps(vif);
	}
} // namespace

void WriteFIFO_VIF0(const uint32_t* value)
{
	vifFifoWrite(0, value);
}

void WriteFIFO_VIF1(const uint32_t* value)
{
	if (vif1Regs.stat & VifStat_FDR)
		devWarning("writing to fifo when fdr is set!");
	if (vif1Regs.stat & VifStat_Stalls)
		devWarning("writing to vif1 fifo when stalled");
	vifFifoWrite(1, value);

	if (gifActivePath() == 2 && !gifPathPending(1))
	{
		eeHwReg32(GIF_STAT) &= ~(GifStat_APATH | GifStat_OPH);
		vif1Regs.stat &= ~VifStat_VGW;
		if (gifPathPending(0) || gifPathPending(2))
			gifUnit.ProcessPaths(false, true);
	}
}

void WriteFIFO_GIF(const uint32_t* value)
{
	gifUnit.TransferPathData(GifTransferType::Fifo, reinterpret_cast<const uint8_t*>(value), 16, true);
	GifPath& path3 = gifUnit.path[2];
	if (path3.state == GifPathState::Wait)
		path3.state = GifPathState::Idle;
	if (gifActivePath() == 3)
	{
		eeHwReg32(GIF_STAT) &= ~(GifStat_APATH | GifStat_OPH);
		if (path3.state == GifPathState::Idle && (gifPathPending(0) || gifPathPending(1)))
			gifUnit.ProcessPaths(false, true);
	}
}

void ReadFIFO_VIF1(uint32_t* destination)
{
	if (vif1Regs.stat & VifStat_Stalls)
		devWarning("Reading from vif1 fifo when stalled");
	std::memset(destination, 0, 16);

	uint32_t fqc = (vif1Regs.stat & VifStat_FQC) >> VifStat_FQCShift;
	if (fqc == 0)
		reportEmptyVif1Read();
	if (!(vif1Regs.stat & VifStat_FDR))
		return;
	if (fqc > vif1State.downloadQwords)
		devWarning("Warning! GS Download size < FIFO count!");
	if (fqc == 0)
		return;

	MtgsThread& mtgs = GetMtgs();
	mtgs.WaitForGs();
	// The ring entry carries a pointer to the destination: it is queued only
	// while the GS thread runs and will take it before the wait returns.
	if (GSinitReadFIFO && mtgs.IsRunning())
	{
		mtgs.SendPointerPacket(GsRingReadFifo, 0, destination);
		mtgs.WaitForGs(false);
	}
	if (GSreadFIFO)
		GSreadFIFO(reinterpret_cast<uint64_t*>(destination));

	if (vif1State.downloadQwords > 0)
		--vif1State.downloadQwords;
	if (vif1State.downloadQwords <= 16)
		eeHwReg32(GIF_STAT) &= ~GifStat_OPH;
	fqc = std::min<uint32_t>(vif1State.downloadQwords, 16);
	vif1Regs.stat = (vif1Regs.stat & ~VifStat_FQC) | (fqc << VifStat_FQCShift);
}
