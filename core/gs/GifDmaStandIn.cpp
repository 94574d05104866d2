// Stands in for the GIF DMA until it is written: nothing goes on.

#include "gs/GifDma.h"

void gifDmaInterrupt()
{
}
