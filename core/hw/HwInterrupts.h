#pragma once

// What the interrupt raisers reach of the event test and the IOP.

#include "iop/R3000A.h"
#include "ee/R5900EventTest.h"

// After INTC_STAT/INTC_MASK (DMAC_STAT) changed: brings the next event test
// near when an interrupt is now pending and enabled.
void eeIntcTestPending();
void eeDmacTestPending();
