#include "hw/UnitStandIns.h"

#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "settings/Config.h"
#include "ee/R5900EventTest.h"

#include "Utilities/Console.h"

// No transfer is written yet for this channel: a start leaves the channel
// running and nothing completes it.
void gifDmaStart() {}

