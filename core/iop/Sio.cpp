#include "iop/Sio.h"

SioState sio;

void sioInit()
{
	sio = SioState{};
	sio.status = 5; // transmit ready and empty
}

void sioWrite8(uint8_t) {}

uint8_t sioRead8()
{
	return 0xFF;
}
