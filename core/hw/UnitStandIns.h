#pragma once

// What the DMA controller and the hardware reset reach of units that are
// not written yet: the GIF DMA start. It stands in under its unit's name
// for the unit to replace in place.

#include <cstdint>

// DMA channel starts (CHCR.STR written with the DMAC enabled, or a queued
// start replayed).
void gifDmaStart();

// The IPU's DMA state and channel starts.
#include "ipu/IpuDma.h"
