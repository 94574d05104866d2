#pragma once

// A micro program as SuperVU analyses it: basic blocks of instruction pairs,
// with marker pairs at the moments results become visible, and the results
// still pending when one block hands over to the next.

#include "vu/VuRegUsage.h"

#include <cstdint>
#include <list>
#include <vector>

// pairFlags bits.
enum SuperVuPairFlag : uint16_t
{
	SvuPairReadsQ = 0x0001,
	SvuPairReadsP = 0x0002,
	SvuPairInDelaySlot = 0x0004,
	SvuMarkClip = 0x0040,
	SvuMarkStatus = 0x0080,
	SvuMarkMac = 0x0100,
	SvuMarkQ = 0x0200,
	SvuPairBacksUpVi = 0x0400,
	SvuMarkEnd = 0x8000,
	SvuMarkerBits = 0x83C0,
};

// blockFlags bits.
enum SuperVuBlockFlag : uint16_t
{
	SvuBlockEndsJr = 0x0001, // ends with JR, or ends the program
	SvuBlockEntry = 0x0002,
	SvuBlockEndsProgram = 0x0004,
	SvuBlockFlagsCross = 0x0008, // flag results cross the block's boundary
	SvuBlockVisited = 0x0040,
};

// The flag and Q bits of the VI mask layout that results are tracked by.
constexpr uint32_t SvuFlagBits = VuUsageStatus | VuUsageMacFlag | VuUsageClipFlag;

struct SuperVuInstr
{
	int32_t flagSourcePc = -1; // marker: the pair whose result becomes visible
	uint32_t issueCycle = 0;
	uint32_t pqLatency = 0;
	uint8_t statusUse = 0; // bit 1 reads, bit 2 writes
	uint8_t macUse = 0;
	uint8_t qUse = 0; // bit 1 reads, bit 2 starts a result, bits 0 and 3 an FDIV op writing none
	uint8_t pUse = 0;
	uint16_t pqTableIndex = 0;
	VuInstructionRegUsage lowerUsage{};
	VuInstructionRegUsage upperUsage{};

	uint32_t viLive = 0, vfLive = 0;
	uint32_t viRead = 0, vfRead = 0, viUsedAhead = 0, vfUsedAhead = 0, viKeep = 0, vfKeep = 0;

	uint16_t pqResultDelay = 0;
	uint16_t pairFlags = 0;
	uint32_t* clipCell = nullptr;
	uint32_t* macCell = nullptr;
	uint32_t* statusCell = nullptr;
	uint32_t tempRegs[2] = {0xFFFFFFFF, 0xFFFFFFFF};
	int8_t xmmDest[2] = {-1, -1}, xmmSrcS[2] = {-1, -1}, xmmSrcT[2] = {-1, -1}, xmmAcc[2] = {-1, -1},
		   xmmSpare[2] = {-1, -1};
	int8_t branchViBackup = -1;
	SuperVuInstr* previous = nullptr; // the previous real pair of the block

	bool IsMarker() const { return (pairFlags & SvuMarkerBits) != 0; }
};

// A result (flags or Q) that becomes visible at `visibleCycle`.
struct svuPendingResult
{
	uint32_t pc;
	int32_t visibleCycle;
	uint32_t lowerWrites, upperWrites;
	uint32_t lowerReads, upperReads;
};

using SuperVuPendingList = std::vector<svuPendingResult>;

struct SuperVuBlock
{
	uint16_t blockFlags = 0;
	uint16_t firstPc = 0;
	uint16_t limitPc = 0;
	void* codeStart = nullptr;
	int32_t cycleCount = 0;
	std::list<SuperVuInstr> pairs;
	std::vector<SuperVuBlock*> predecessors;
	std::vector<SuperVuBlock*> successors;
	uint32_t jumpPatchSites[4] = {};

	// The real pair at pc (8 bytes per real pair from firstPc); the first pair when none is.
	SuperVuInstr* PairAt(uint32_t pc);
};
