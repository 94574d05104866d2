#pragma once

// The DMAC's MFIFO-empty interrupt.

// Raises DMAC interrupt 14 and clears bits 24-28 of the CHCR of the channel
// the MFIFO drains to (DMAC_CTRL.MFD 2: VIF1, 3: GIF).
void dmacMfifoEmptyInterrupt();
