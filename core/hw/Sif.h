#pragma once

// The SIF links' entry points used by the IOP side: the transfer loops run
// by the IOP channel starts, the SIF2 IOP-side step of IOP event 2, and the
// SIF2 FIFO fed by the IOP's PS1 GPU data port. The SIF DMA itself is not
// written yet: the loops move nothing and the IOP side counts as finished.

#include <cstdint>

struct SifFifo
{
	uint32_t data[128];
	uint32_t readPos;
	uint32_t writePos;
	uint32_t count;
};

extern SifFifo sif2Fifo;

void sif0Transfer();
void sif1Transfer();
void sif2Transfer();

// The SIF2 IOP side has reached its end and has no words left.
bool sif2IopSideFinished();
void sif2IopStep();

// Appends up to `count` words, as many as there is room for.
void sifFifoWrite(SifFifo& fifo, const uint32_t* words, uint32_t count);
