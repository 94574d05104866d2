/*
 * Sets up a micro program start without running it: clears the unit's byte in VU0's shared
 * VPU_STAT and, unless told otherwise, sets TPC.
 */
#include "vu/VuMicroStandIns.h"

#include "vu/VUmicro.h"

namespace
{
	void vuStart(VuRegisters& vu, uint32_t unitByteShift, uint32_t address)
	{
		VU0.VI[REG_VPU_STAT].UL &= ~(0xFFu << unitByteShift);
		if (address != 0xFFFFFFFFu)
			vu.VI[REG_TPC].UL = address;
	}
} // namespace

void vu0ExecMicro(uint32_t address) { vuStart(VU0, 0, address); }
void vu1ExecMicro(uint32_t address) { vuStart(VU1, 8, address); }
void vu0WaitIdle() {}
void vu1WaitIdle() {}
