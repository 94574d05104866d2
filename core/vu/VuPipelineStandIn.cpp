// Stands in for the pipeline model until it is written: nothing is pending.

#include "vu/VUmicro.h"

void vuFlushPipelines(VuRegisters&)
{
}
