// The VIF's side of the GIF: GIF_STAT lives in the register image; PATH2
// takes every DIRECT packet at once and every path counts as done, since
// the GIF's paths do not run yet.

#include "vif/VifHw.h"

#include "ee/R5900EventTest.h"
#include "gs/GifDma.h"
#include "settings/Config.h"

namespace
{
	constexpr uint32_t GifStatAddress = 0x10003020;
	constexpr uint32_t GifStat_M3P = 1u << 1;
} // namespace

unsigned vifGifActivePath()
{
	return (eeHwReg32(GifStatAddress) >> 10) & 3;
}

bool vifGifPathDone(unsigned)
{
	return true;
}

uint32_t vifGifPath2Transfer(bool, const uint8_t*, uint32_t bytes)
{
	return bytes;
}

void vifGifMaskPath3(bool masked)
{
	uint32_t& stat = eeHwReg32(GifStatAddress);
	stat = masked ? stat | GifStat_M3P : stat & ~GifStat_M3P;
	if (!masked)
		gifDmaInterrupt();
}

void vifScheduleEvent(unsigned source, uint32_t cycles)
{
	eeScheduleEvent(source, EmuConfig.Gamefixes.EETimingHack ? 8 : cycles);
}
