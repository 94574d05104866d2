#include "hw/Sif.h"

SifFifo sif2Fifo;

void sif0Transfer() {}
void sif1Transfer() {}
void sif2Transfer() {}

bool sif2IopSideFinished() { return true; }
void sif2IopStep() {}

void sifFifoWrite(SifFifo& fifo, const uint32_t* words, uint32_t count)
{
	const uint32_t capacity = sizeof(fifo.data) / sizeof(fifo.data[0]);
	for (uint32_t i = 0; i < count && fifo.count < capacity; ++i)
	{
		fifo.data[fifo.writePos] = words[i];
		fifo.writePos = (fifo.writePos + 1) % capacity;
		++fifo.count;
	}
}
