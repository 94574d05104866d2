#pragma once

// What the analysis pass records for one instruction pair of a zavedER block:
// the registers it reads and writes, how long it stalls, which Q/P and flag
// instances it uses, and the marks that change how the pair is emitted.

#include <cstdint>

// A VF register and its lanes. Read records: lane byte 1 when read; write
// records: the latency written.
struct MicroVfUse
{
	uint8_t reg; // 1-31; 0 none
	uint8_t x, y, z, w;
};

// A VI register: latency 1 for a read; for a write the latency written.
struct MicroViUse
{
	uint8_t reg; // 1-15; 0 none
	uint8_t latency;
};

// One flag kind's use by a pair.
struct MicroFlagUse
{
	uint8_t used;          // status: computed; MAC: stored; clip: an instance written
	uint8_t nonStickyUsed; // status only
	uint8_t writeInstance; // 0-3; 4 = the VU's own flag register (macro mode)
	uint8_t lastWriteInstance;
	uint8_t readInstance;
};

// Branch kinds of the lower op.
enum MicroBranchKind : uint32_t
{
	MicroBranch_None = 0,
	MicroBranch_B = 1,
	MicroBranch_BAL = 2,
	MicroBranch_IBEQ = 3,
	MicroBranch_IBGEZ = 4,
	MicroBranch_IBGTZ = 5,
	MicroBranch_IBLEZ = 6,
	MicroBranch_IBLTZ = 7,
	MicroBranch_IBNE = 8,
	MicroBranch_JR = 9,
	MicroBranch_JALR = 10,
};

struct MicroInstrInfo
{
	uint8_t stallCycles;
	uint8_t illegalOp;
	uint8_t endsBlock;
	uint8_t inDelaySlot;
	uint8_t lowerFirst;
	uint8_t keepVfForUpper;
	uint8_t xgkickHere;
	uint32_t kickPairAddress;
	uint8_t divFlagHere;
	uint32_t qReadInstance;
	uint32_t qWriteInstance;
	uint32_t pReadInstance;
	uint32_t pWriteInstance;
	MicroFlagUse statusFlag;
	MicroFlagUse macFlag;
	MicroFlagUse clipFlag;
	uint8_t eBit;
	uint8_t iBit;
	uint8_t mBit;
	uint8_t tBit;
	uint8_t dBit;
	MicroVfUse upperWrite;
	MicroVfUse upperRead[2];
	MicroVfUse lowerWrite;
	MicroVfUse lowerRead[2];
	MicroViUse viWrite;
	MicroViUse viRead[2];
	uint32_t branchKind; // MicroBranchKind
	uint8_t hasBranchInDelaySlot;
	uint8_t inOtherDelaySlot;
	uint8_t lowerIsNop;
	uint8_t fssetHere;
	uint8_t lowerSkipsVfWrite;
	uint8_t saveViBeforeWrite;
	uint8_t branchUsesSavedIs;
	uint8_t branchUsesSavedIt;
	uint8_t flagReader;
};
