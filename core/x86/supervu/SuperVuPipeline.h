#pragma once

// The pipeline model that times each instruction pair while a block is
// analysed: the cycle it issues on (stalls on VF and VI dependencies and
// busy units) and which flags, Q and P it reads and writes. The queues are
// SuperVU's own compile state, never the unit's live registers, so a
// compile changes nothing a savestate or another provider reads.

#include "vu/VUmicro.h"
#include "x86/supervu/SuperVuProgram.h"

#include <cstdint>

struct IaluPipeEntry
{
	uint32_t busy;
	int32_t reg; // VI 1-15
	uint32_t startCycle;
	uint32_t latency;
};

constexpr unsigned SvuPipeEntries = 8;

struct SuperVuPipeState
{
	FmacPipeEntry fmac[SvuPipeEntries];
	FdivPipeEntry fdiv;
	EfuPipeEntry efu;
	IaluPipeEntry ialu[SvuPipeEntries];
};

// svuBlockEnd bits.
constexpr uint32_t SvuEndBranch = 1u << 0;
constexpr uint32_t SvuEndProgram = 1u << 3; // E bit, or the end of micro memory

extern SuperVuPipeState svuPipes;
extern uint32_t svuAnalysisCycle; // simulated cycle of the next pair, 0 at a block's start
extern uint32_t svuCurPc;         // byte pc of the next pair
extern uint32_t svuBlockEnd;
extern unsigned svuCurUnit;

// Latencies of the Q and P operations, stored as latency - 1.
extern const uint32_t svuQLatencyTable[2];
extern const uint32_t svuPLatencyTable[7];
// Which entry of the tables an FDIV or EFU lower word uses.
uint16_t svuQTableIndex(uint32_t lowerWord);
uint16_t svuPTableIndex(uint32_t lowerWord);

// The register usage of one half of a pair of the unit.
VuInstructionRegUsage svuUsageOf(unsigned unit, uint32_t word, bool upper);
// Whether an upper op writes MAC and status.
bool svuUpperWritesFlags(uint32_t upperWord);

// Times the pair at svuCurPc of the current unit into `pair` and advances.
void svuSimulatePair(SuperVuInstr& pair);
