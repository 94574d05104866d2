/*
 * Defines the state shared while one block is translated, and turns the block's accumulated
 * eighths into the whole cycles it is charged.
 */
#include "x86/ee/EeRecCompileState.h"

#include "settings/Config.h"

#include <algorithm>

uint32_t eeRecPc = 0;
uint32_t eeRecBlockEnd = 0xFFFFFFFF;
uint32_t eeRecBranchTarget = 0xFFFFFFFF;
bool eeRecIdleLoop = false;
bool eeRecBlockSplit = false;
int32_t eeRecBranchState = 0;
uint32_t eeRecBlockCycles = 0;
RecBlockEntry* eeRecCurBlock = nullptr;
RecRegUsage* eeRecCurUsage = nullptr;
bool eeRecPcFlushed = false;
bool eeRecCodeFlushed = false;
bool eeRecMaySignalException = false;
bool eeRecInDelaySlot = false;
bool eeRecInNotTakenSlot = false;
bool eeRecTrySpill = true;

uint32_t recScaleBlockCycles()
{
	const uint32_t c = eeRecBlockCycles;
	const uint32_t rate = EmuConfig.Speedhacks.EECycleRate;
	if (c <= 40 || rate == 0)
		return c >> 3;
	// At rate 1, 80 eighths cost 80 * 5 >> 5 = 12 cycles instead of 10; 81 take the middle factor,
	// 81 * 7 >> 5 = 17.
	const bool middle = c > 80 && c <= 168;
	const uint32_t scalar = rate == 1 ? (middle ? 7 : 5) : (middle ? 9 : 7);
	return (c * scalar) >> 5;
}

uint32_t recBlockCyclesAtLeastOne()
{
	// Fewer than 8 eighths shift down to 0.
	return std::max(1u, recScaleBlockCycles());
}
