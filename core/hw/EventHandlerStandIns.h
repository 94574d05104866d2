#pragma once

#include "ipu/IpuDma.h" // EE events 3 and 4

// Handlers of the EE event sources whose units are not written yet (the
// scratch-pad channels), and the SIF0/SIF1 completions. The stand-ins do nothing: no transfer continues.

void spr0DmaEvent();
void spr1DmaEvent();

// EE events 5 and 6: the channel's DMAC interrupt, then STR cleared.
void sif0DmaEvent();
void sif1DmaEvent();
