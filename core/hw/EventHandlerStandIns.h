#pragma once

// Handlers of the EE event sources whose units are not written yet (VIF,
// GIF and IPU DMA, the MFIFOs, VIF waiting for its VU). Each stands in under
// its unit's name and does nothing: no transfer continues.

void vif0DmaEvent();
void vif1DmaEvent();
void gifDmaEvent();
void ipu0DmaTransfer();
void ipu1DmaEvent();
void vifMFIFOInterrupt();
void gifMFIFOInterrupt();
void vif0VuFinishEvent();
void vif1VuFinishEvent();
