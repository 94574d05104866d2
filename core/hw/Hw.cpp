// The EE hardware register image and its reset.

#include "hw/Hw.h"

#include "cdvd/Cdvd.h"
#include "gs/Gs.h"
#include "iop/IopHw.h"
#include "pluginhost/PluginDefaults.h"
#include "pluginhost/PluginTables.h"
#include "vif/Vif.h"

#include <cstring>

alignas(16) uint8_t eeHwImage[EeHwSize];

void eeHwReset()
{
	std::memset(eeHwImage, 0, sizeof(eeHwImage));
	eeSioResetLine();
	gsResetRegisters();
	iopHwReset();
	cdvdRegistersReset();
	vif0Reset();
	vif1Reset();
	// The default reset writes through SPU2write: only with a bound SPU2.
	if (SPU2reset)
		SPU2reset();
	else if (SPU2write)
		PluginDefaults::SPU2reset();
}
