// The unpack units. Unpacks run through the interpreter loops; there is no
// program cache yet, so its reset has nothing to empty.

#include "vif/newVif.h"

#include "vif/VifUnpack.h"

#include <algorithm>
#include <cstring>

nVifUnit nVif[2];

uint32_t nVifUnit::Append(const void* data, uint32_t bytes)
{
	const uint32_t taken = std::min(bytes, nVifBufferSize - std::min(bufferBytes, nVifBufferSize));
	std::memcpy(buffer + bufferBytes, data, taken);
	bufferBytes += taken;
	std::memset(buffer + bufferBytes, 0, nVifBufferSlack);
	return taken;
}

void nVifUnit::Clear()
{
	std::memset(buffer, 0, sizeof(buffer));
	bufferBytes = 0;
}

void nVifUnpackDynarec(unsigned vif, const uint8_t* source, uint32_t sourceBytes)
{
	vif &= 1;
	vifUnpackLoopFor(vif, vifUnpackRegs(vif))(source, sourceBytes);
}

void nVifDynarecReset(unsigned)
{
}
