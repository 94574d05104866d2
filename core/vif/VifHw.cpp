// The VIF's side of the GIF unit and of event scheduling.

#include "vif/VifHw.h"

#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "gs/GifDma.h"
#include "settings/Config.h"

unsigned vifGifActivePath()
{
	return gifUnit.stat->APATH;
}

bool vifGifPathDone(unsigned path)
{
	// The modulo keeps the index inside the path array. Callers pass 0-2 here, not the 1-3 that
	// vifGifActivePath returns: 3 would wrap to PATH1.
	return gifUnit.path[path % 3].IsDone();
}

uint32_t vifGifPath2Transfer(bool directHl, const uint8_t* data, uint32_t bytes)
{
	return gifUnit.TransferPathData(directHl ? GifTransferType::DirectHl : GifTransferType::Direct, data, bytes, false);
}

void vifGifMaskPath3(bool masked)
{
	// M3P is written before the GIF DMA step runs, so that step already finds PATH3 unmasked.
	gifUnit.stat->M3P = masked;
	if (!masked)
		gifDmaInterrupt();
}

bool vifGifCanDoPath2(bool directHl)
{
	return directHl ? gifUnit.CanDoPath2HL() : gifUnit.CanDoPath2();
}

bool vifGifPath3Idle()
{
	return gifUnit.path[2].state == GifPathState::Idle;
}

void vifGifEndActivePath()
{
	gifUnit.stat->OPH = 0;
	gifUnit.stat->APATH = 0;
}

void vifGifClearOutputFlag()
{
	gifUnit.stat->OPH = 0;
}

void vifGifProcessPaths()
{
	gifUnit.ProcessPaths(false, false);
}

void vifScheduleEvent(unsigned source, uint32_t cycles)
{
	// With the fix on, `cycles` is ignored altogether, so a delay shorter than 8 grows to 8.
	eeScheduleEvent(source, EmuConfig.Gamefixes.EETimingHack ? 8 : cycles);
}
