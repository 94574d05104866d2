#pragma once

// The SIO port's registers as the IOP hardware pages reach them. The device
// protocol (controllers, memory cards, multitap) is not written yet: the
// data byte reads the fill byte and writes go nowhere.

#include <cstdint>

struct SioState
{
	uint16_t status;
	uint16_t mode;
	uint16_t control;
	uint16_t baud;
};

extern SioState sio;

void sioInit();
void sioWrite8(uint8_t value);
uint8_t sioRead8();
