#pragma once

// Handlers of the EE event sources whose units are not written yet (VIF,
// GIF and IPU DMA, the MFIFOs, VIF waiting for its VU, the scratch-pad
// channels), and the SIF0/SIF1 completions. The stand-ins do nothing: no
// transfer continues.

void vif0DmaEvent();
void vif1DmaEvent();
void ipu0DmaTransfer();
void vifMFIFOInterrupt();
void gifMFIFOInterrupt();
void vif0VuFinishEvent();
void vif1VuFinishEvent();
void spr0DmaEvent();
void spr1DmaEvent();

// EE events 5 and 6: the channel's DMAC interrupt, then STR cleared.
void sif0DmaEvent();
void sif1DmaEvent();
