#pragma once

// The least of VIF1's run-time record that the GIF unit writes: what it saw
// of the GS download set-up (BITBLTBUF, TRXREG, and the quadwords the next
// GS-to-memory transfer delivers).

#include <cstdint>

struct VifState
{
	uint64_t bitbltbufCopy;
	uint64_t trxregCopy;
	uint32_t downloadQwords;
};

extern VifState vif1State;
