#include "hw/UnitStandIns.h"

// No transfer is written yet for these channels: a start leaves the channel
// running and nothing completes it.
void gifDmaStart() {}
void sif0DmaStart() {}
void sif1DmaStart() {}
void sif2DmaStart() {}
void spr0DmaStart() {}
void spr1DmaStart() {}

// The SIF records do not exist yet.
void sifReset() {}
