#include "x86/ee/EeRecCompileState.h"

uint32_t eeRecPc = 0;
uint32_t eeRecBlockEnd = 0xFFFFFFFF;
uint32_t eeRecBranchTarget = 0xFFFFFFFF;
bool eeRecIdleLoop = false;
int32_t eeRecBranchState = 0;
uint32_t eeRecBlockCycles = 0;
RecBlockEntry* eeRecCurBlock = nullptr;
RecRegUsage* eeRecCurUsage = nullptr;
bool eeRecPcFlushed = false;
bool eeRecCodeFlushed = false;
bool eeRecMaySignalException = false;
bool eeRecInDelaySlot = false;
bool eeRecTrySpill = true;
