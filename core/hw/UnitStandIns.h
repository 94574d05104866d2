#pragma once

// What the DMA controller and the hardware reset reach of units that are
// not written yet: GIF, SIF and scratch-pad DMA starts and the unit
// resets. Each stands in under its unit's name, one small function apiece,
// for the unit to replace in place.

#include <cstdint>

// DMA channel starts (CHCR.STR written with the DMAC enabled, or a queued
// start replayed).
void sif0DmaStart();
void sif1DmaStart();
void sif2DmaStart();
void spr0DmaStart();
void spr1DmaStart();

// Unit resets called by eeHwReset.
void sifReset();

// The IPU's DMA state and channel starts.
#include "ipu/IpuDma.h"
