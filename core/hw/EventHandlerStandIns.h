#pragma once

// Handlers of the EE event sources whose units are not written yet (IPU
// DMA, the scratch-pad channels), and the SIF0/SIF1
// completions. The stand-ins do nothing: no transfer continues.

void ipu0DmaTransfer();
void spr0DmaEvent();
void spr1DmaEvent();

// EE events 5 and 6: the channel's DMAC interrupt, then STR cleared.
void sif0DmaEvent();
void sif1DmaEvent();
