// Stand-in interpret routines. Each family's list is replaced by its real
// routines as that family is written: take its line out of this file and
// define the routines in the family's own file.

#include "ee/R5900OpcodeTables.h"

namespace EeInterp
{
#define KV_EE_STUB_OP(name) void name() {}


#undef KV_EE_STUB_OP
} // namespace EeInterp
