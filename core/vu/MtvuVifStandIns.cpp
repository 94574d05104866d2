// The VIF1 commands of the VU1 thread. With no thread yet, an unpack runs
// at once on the EE side's VIF1 state, and there is no copy of row and
// column to keep in step.

#include "vu/MTVU.h"

#include "vif/newVif.h"

void MtvuThread::WriteRow(const uint32_t*) {}
void MtvuThread::WriteCol(const uint32_t*) {}

void MtvuThread::QueueVifUnpack(const VifRegisters&, const void* data, uint32_t size)
{
	nVifUnpackDynarec(1, static_cast<const uint8_t*>(data), size);
}
