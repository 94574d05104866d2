// The EE hardware register image and the hardware reset.

#include "hw/Hw.h"

#include "hw/Sif.h"
#include "hw/Vsync.h"
#include "hw/Spr.h"
#include "ipu/IpuDma.h"
#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "ipu/Ipu.h"
#include "pluginhost/PluginDefaults.h"
#include "pluginhost/PluginTables.h"

#include "vif/Vif.h"
#include "vif/newVif_UnpackSSE.h"

#include <cstring>

alignas(16) uint8_t eeHwImage[EeHwSize];

namespace
{
	bool eeHwFirstResetDone = false;

	void eeHwResetSpu2()
	{
		// The host's fallback writes through SPU2write: only with a bound SPU2.
		if (SPU2reset)
			SPU2reset();
		else if (SPU2write)
			PluginDefaults::SPU2reset();
	}
} // namespace

void eeHwReset()
{
	if (!eeHwFirstResetDone)
	{
		vifGenerateUnpackSSE();
		gsClearRegisters();
		sifReset();
		ipuReset();
		eeHwFirstResetDone = true;
	}

	std::memset(eeHwImage, 0, sizeof(eeHwImage));
	intcDropPostedInterrupts();
	eeHwReg32(SBUS_F260) = SbusF260_AfterReset;
	eeHwReg32(DMAC_ENABLEW) = DmacEnable_AfterReset;
	eeHwReg32(DMAC_ENABLER) = DmacEnable_AfterReset;

	eeHwResetSpu2();
	sifReset();
	GetMtgs().ResetGs();
	UpdateVSyncRate();
	// The GS thread and the vsync rate were reset just above: only the
	// privileged registers are left.
	gsClearRegisters();
	gsReg64(GsReg_CSR) = GsCsr_AfterReset;
	gsReg64(GsReg_IMR) = GsImr_AfterReset;
	gifUnit.Reset(false); // the full form
	ipuReset();
	vif0Reset();
	vif1Reset();
	ipuDmaReset();
}
