#pragma once

// The GIF DMA channel's event handler.

// Ends an active PATH3 or lets a waiting one go idle, wakes VIF1 when it
// waits for the GIF, or goes on with the GIF DMA.
void gifDmaInterrupt();
