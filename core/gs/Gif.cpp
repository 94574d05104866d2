// The GIF unit's SIGNAL state. Path arbitration is not written yet.

#include "gs/Gif.h"

#include "hw/Hw.h"

GifUnit gifUnit;

void GifUnit::ProcessPaths()
{
	++processCount;
}

void GifUnit::Reset(bool full)
{
	eeHwReg32(GIF_STAT) = 0;
	eeHwReg32(GIF_CTRL) = 0;
	eeHwReg32(GIF_MODE) = 0;
	signal = SignalState{};
	// The three paths come with the path arbitration.
	if (full)
		lastTransferType = 0;
}
