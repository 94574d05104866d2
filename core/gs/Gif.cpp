// The GIF unit's SIGNAL state. Path arbitration is not written yet.

#include "gs/Gif.h"

GifUnit gifUnit;

void GifUnit::ProcessPaths()
{
	++processCount;
}
