// SuperVU's compile-time state and the words its generated code keeps.

#include "x86/supervu/SuperVuCompileState.h"

// Defines the one set of globals that the op emitters and the block compiler share during a
// compile, then the words generated code uses at run time; with a single copy, two compiles cannot
// overlap.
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
uint32_t svuQLanding = 0;
uint32_t svuPLanding = 0;
uint32_t svuPendingMask = 0;
int svuNextCodeReg = -1;
bool svuNextCodeStored = false;
uint32_t svuPatchIndex = 0;
uint32_t svuLowerInfo = 0;
uint32_t svuXgkickCountdown = 0;
int svuXgkickReg = -1;
bool svuCompileFailed = false;

// Emitted code carries this word's address, so it needs static storage.
uint32_t svuViBackupSlot = 0;
uint32_t svuLastBlockPc = 0;
uint32_t svuNextCodeHome = 0;
uint32_t svuJumpPc = 0;
uint32_t svuBranchTaken = 0;
uint32_t svuSecondBranchTaken = 0;
uint32_t svuSecondBranchTarget = 0;
