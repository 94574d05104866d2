#include "hw/UnitStandIns.h"

#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "settings/Config.h"
#include "ee/R5900EventTest.h"

#include "Utilities/Console.h"

// No transfer is written yet for these channels: a start leaves the channel
// running and nothing completes it.
void sif0DmaStart() {}
void sif1DmaStart() {}
void sif2DmaStart() {}
void spr0DmaStart() {}
void spr1DmaStart() {}

// The units' state does not exist yet; their registers are in the image,
// which the reset clears.
void sifReset() {}


