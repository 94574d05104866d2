// SuperVU's op emitter tables. No op has its own emitter yet: every half is
// interpreted.

#include "x86/supervu/SuperVuOpTables.h"

const std::array<SvuOpEmitter, 64> svuUpperTable = {};
const std::array<SvuOpEmitter, 128> svuLowerTable = {};
