#pragma once

// Handlers of the EE event sources whose units are not written yet (GIF
// and IPU DMA, the GIF MFIFO). Each stands in under
// its unit's name and does nothing: no transfer continues.

void gifDmaEvent();
void ipu0DmaTransfer();
void ipu1DmaEvent();
void gifMFIFOInterrupt();
