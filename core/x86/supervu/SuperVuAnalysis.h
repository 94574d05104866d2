#pragma once

// The first stage of compiling a SuperVU program: splitting it into basic
// blocks of timed pairs, placing the markers at which MAC, status, clip and Q
// results become visible, finding branches that read a VI register still
// being written, and linking the blocks into a graph.

#include "x86/supervu/SuperVuPipeline.h"
#include "x86/supervu/SuperVuProgram.h"

#include <cstdint>
#include <memory>
#include <vector>

// What a block starts from: the queues and the results still pending.
struct SuperVuIncomingState
{
	SuperVuPipeState pipes{};
	SuperVuPendingList pending;
};

// Every block of the program being analysed, the entry block first.
extern std::vector<std::unique_ptr<SuperVuBlock>> svuBlocks;
extern uint32_t svuProgramStartPc;

// The most pairs a block takes before it is cut off as not terminating.
constexpr uint32_t SvuBlockPairLimit[2] = {514, 1946};

// Analyses the unit's program at startPc into svuBlocks, with predecessors
// filled and the entry block marked. Returns the entry block, or null when
// the unit has no micro memory.
SuperVuBlock* svuAnalyzeProgram(uint32_t startPc, unsigned unit);
// The block that starts at pc, found, split off or built; successors still
// to be analysed are queued for svuAnalyzeProgram.
SuperVuBlock* svuAnalyzeBlock(SuperVuBlock* requester, uint32_t pc, const SuperVuIncomingState& state);
// Destroys every block of the analysis.
void svuFreeBlocks();

// The pairs at pc: in `block` when it covers pc, else in every block that does.
void svuFindPairsAtPc(SuperVuBlock* block, uint32_t pc, std::vector<SuperVuInstr*>& result);
// The target of the branch at branchPc, inside micro memory.
uint32_t svuBranchTargetOf(uint32_t branchPc, uint32_t lowerWord);
// The target of the branch whose delay slot ends at svuCurPc.
uint32_t svuBranchTarget(uint32_t lowerWord);
// The last pair before `branch` whose VI write the branch would read too early; null when none.
SuperVuInstr* svuFindBranchHazard(const SuperVuInstr& branch);
