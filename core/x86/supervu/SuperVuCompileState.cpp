// SuperVU's compile-time state.

#include "x86/supervu/SuperVuCompileState.h"

SuperVuBlock* svuCurBlock = nullptr;
SuperVuInstr* svuCurInstr = nullptr;
uint32_t* svuStatusRead = nullptr;
uint32_t* svuMacRead = nullptr;
uint32_t* svuClipRead = nullptr;
uint32_t* svuStatusLast = nullptr;
uint32_t* svuMacLast = nullptr;
uint32_t* svuClipLast = nullptr;
uint32_t* svuISource = nullptr;
bool svuQWriteDirect = false;
uint32_t svuViBackupSlot = 0;
