#pragma once

// The records of the zavedER VU recompiler: one ZavedErState per unit owns
// the code cache, the generated dispatchers, the cached programs with their
// compiled blocks, the register allocator and the block being compiled.
// Generated code addresses the state's fields by absolute address, so the two
// states are globals that never move.
//
// The prefix dOV_ marks zavedER's global functions: its op functions (one per
// VU instruction, see ZavedErOpTables.h) and the passes and services they use.

#include "x86/zaveder/MicroInstrInfo.h"
#include "x86/zaveder/MicroRegAllocator.h"

#include "x86/DispatcherPage.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/RecompiledCodeReserve.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct MicroProgram;

// The pipeline state at a block's entry; with the start address it identifies
// a compiled block. Every latency counts the cycles still to wait.
struct alignas(16) MicroPipelineState
{
	uint8_t exactMatchFlags; // bit 0 status, 1 MAC, 2 clip: lookups compare every byte
	uint8_t flagInstances;   // bits 2-3 last status instance, 6-7 last clip instance
	uint8_t qLatency;
	uint8_t pLatency;
	uint8_t xgkickLatency;
	uint8_t delaySlotViReg; // VI written in a branch delay slot
	uint8_t blockKind;      // 0 normal, 1 after an E bit in a delay slot, 2 one-pair delay slot
	uint8_t rLatency;
	uint32_t reserved0; // zeroed at the start of every compiled block
	uint8_t reserved1;
	uint8_t vi15Known;
	uint16_t vi15Const;
	uint8_t viLatency[16];
	uint8_t vfLatency[32][4]; // lanes x, y, z, w
};
static_assert(sizeof(MicroPipelineState) == 160, "the comparator compares 160 bytes");
static_assert(offsetof(MicroPipelineState, viLatency) == 16, "layout");

// The first eight bytes, as two words: the quick identity of a state.
struct MicroQuickKey
{
	uint32_t low, high;
};

struct MicroJumpTable;

// A block as the compiler builds it (everything but the list link).
struct MicroCodeBlockImage
{
	MicroPipelineState entryState;
	MicroPipelineState exitState; // kept for blocks that end in JR/JALR
	uint8_t* codeEntry;
	MicroJumpTable* jumpTable; // null unless the block ends in JR/JALR
};

struct alignas(16) MicroCodeBlock : MicroCodeBlockImage
{
	MicroCodeBlock* next;
};

// The blocks compiled from one start pair of one program: a quick list
// (looked up by the quick key) and an exact list (every byte compared).
// Pipeline-state comparator: the two states in ECX and EDX; 15 when equal.
typedef uint32_t(__attribute__((fastcall)) * MicroStateComparator)(const MicroPipelineState* a, const MicroPipelineState* b);

struct MicroCodeBlockList
{
	MicroCodeBlock* quickHead;
	MicroCodeBlock* quickTail;
	MicroCodeBlock* exactHead;
	MicroCodeBlock* exactTail;
	int quickCount;
	int exactCount;

	// The block for entry state S: by every byte when S depends on the exact
	// flag history, else by its quick key. Null when none.
	MicroCodeBlock* Find(const MicroPipelineState& s, MicroStateComparator compare) const;
	// The block for the image's entry state; a new one (a copy of the image)
	// at the tail of its list when none exists.
	MicroCodeBlock* FindOrAdd(const MicroCodeBlockImage& image, MicroStateComparator compare);
	// Frees every block (with its jump table) of both lists.
	void Clear();
};

// Per target pair of a JR/JALR: the program and code last jumped to.
struct MicroJumpTable
{
	struct Entry
	{
		MicroProgram* program;
		uint8_t* code;
	};
	Entry entries[2048];
};

// A stretch of micro memory a program's code was compiled from.
struct MicroProgramRange
{
	int32_t startByte;
	int32_t endByte; // -1 while open
};

struct alignas(64) MicroProgram
{
	uint8_t microMem[16384]; // micro memory when the program was created (VU0: first 4 KB)
	MicroCodeBlockList* blockLists[2048];
	std::vector<MicroProgramRange> rangeList;
	int startPair;
	int number; // programCount at its creation
};

// The programs that start at one pair, the most recently found first.
using MicroProgramList = std::deque<MicroProgram*>;

struct MicroQuickEntry
{
	MicroCodeBlockList* blockList;
	MicroProgram* program;
};

struct MicroViConstant
{
	uint8_t valid;
	uint32_t value;
};

// Latencies written by the pair being analysed; merged into the pipeline
// state by a per-field maximum.
struct MicroTempLatencies
{
	uint8_t vfLatency0[4];
	uint8_t vfLatency1[4];
	uint8_t vfReg0;
	uint8_t vfReg1;
	uint8_t viLatency;
	uint8_t viReg;
	uint8_t qLatency;
	uint8_t pLatency;
	uint8_t rLatency;
	uint8_t xgkickLatency;
};

// The block being compiled.
struct MicroCompileState
{
	MicroCodeBlockImage blockImage;
	MicroCodeBlock* targetBlock;
	MicroTempLatencies pairLatencies;
	MicroInstrInfo pairInfo[2048]; // by word index / 2
	MicroViConstant viConst[16];
	uint8_t pendingBranchKind; // MicroBranchKind
	uint32_t blockCycles;
	uint32_t pairCount;
	uint32_t wordIndex;
	uint32_t startWord;
	uint32_t skipStatusUpdates; // "vuFlagHack"
	// The flag instances' cycle stamps (-1 none) and next instance after the
	// flag-instance pass: status, MAC, clip. The block's ending reads them.
	int32_t flagStamps[3][4];
	uint32_t flagNext[3];
	uint32_t linkDepth; // block compiles nested through block endings
};

struct ZavedErState;

// Compiles the block at startPc for entry state `entry` at xWritePtr and
// returns its code (the block compiler; tests put a builder of their own).
typedef uint8_t* (*MicroBlockBuilder)(ZavedErState& state, uint32_t startPc, const MicroPipelineState& entry);

struct alignas(16) ZavedErState
{
	uint32_t statusFlagSave[4];
	alignas(16) uint32_t macInstances[4];
	alignas(16) uint32_t clipInstances[4];
	alignas(16) uint32_t clampTemp[4];
	alignas(16) uint32_t xmmSaveSlots[8][4]; // slot 7: the P/Q register across calls
	uint32_t unitIndex;
	uint32_t cop2Mode;
	uint32_t dataMemBytes;
	uint32_t microMemBytes;
	uint32_t progWords;
	uint32_t progWordMask;
	uint32_t cacheSizeMb;
	MicroCompileState compileState;
	MicroProgramList* programLists[2048]; // by start pair
	MicroQuickEntry quickTable[2048];
	MicroProgram* currentProgram;
	int programCount;
	int matchesMemory; // -1 unknown, 0 no, 1 yes
	int needsSearch;
	uint8_t* codeWritePtr;
	uint8_t* codeStart;
	uint8_t* codeEnd; // codeStart + (cacheSizeMb - 3) MB
	MicroPipelineState lastPipelineState;
	std::unique_ptr<MicroRegAllocator> regAlloc;
	std::unique_ptr<RecompiledCodeReserve> codeReserve;
	uint8_t* cacheBase;
	// The page of the generated routines, sealed read + execute once written.
	std::unique_ptr<DispatcherPage> dispatcherBuffer;
	// Entered through the gate with the start address and cycles in
	// entryStart and entryCycles; leaves through the gate's exit.
	uint8_t* entryDispatcher;
	uint8_t* exitDispatcher;
	uint8_t* xgkickResume; // never generated: nothing suspends a run at an XGKICK
	uint8_t* xgkickExit;
	uint8_t* xgkickResumeAddr;
	MicroStateComparator stateComparator; // on the dispatcher page
	std::unique_ptr<GeneratedCodeGate> gate;
	MicroBlockBuilder blockBuilder;
	uint32_t entryStart;
	uint32_t entryCycles;
	int restartPending; // the next Execute restarts the unit first
	uint32_t currentWord;
	uint32_t divStatusBits;
	uint32_t savedVi;
	uint32_t xgkickVi;
	uint32_t branchValue;
	uint32_t delaySlotBranchReturn;
	uint32_t delaySlotBranchTarget;
	uint32_t pInstance;
	uint32_t qInstance;
	uint32_t runCycles;
	uint32_t cycleBudget;
	uint32_t leftAtBudget; // the last run stopped at its budget, the program still running
};

// The two units' states.
extern ZavedErState zavedErUnits[2];

constexpr uint32_t ZavedErDefaultCacheMb = 64;
constexpr uint32_t ZavedErMinCacheMb = 4;
// Past this many programs the unit restarts as on a full cache.
constexpr int ZavedErMaxPrograms = 256;
