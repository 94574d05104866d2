#pragma once

// The disassembly view's context-menu commands without a window: the menu's
// ids, the text of a disassembled selection (as copied or written to a
// file), the copied instruction words, where following a branch leads, the
// function edits on the symbol map, and setting the pc at the cursor.

#include "debugger/DisassemblyEntry.h"

#include <cstdint>
#include <string>

class CpuRunControl;
class DebugInterface;
class DisassemblyLineCache;
class SymbolMap;

// The context menu's command ids; 11 is not used.
enum DisassemblyMenuId : int
{
	DisasmMenu_CopyAddress = 1,
	DisasmMenu_CopyInstructionHex = 2,
	DisasmMenu_CopyInstructionDisasm = 3,
	DisasmMenu_DisassembleToFile = 4,
	DisasmMenu_AssembleOpcode = 5,
	DisasmMenu_RunToCursor = 6,
	DisasmMenu_JumpToCursor = 7,
	DisasmMenu_ToggleBreakpoint = 8,
	DisasmMenu_FollowBranch = 9,
	DisasmMenu_GotoInMemory = 10,
	DisasmMenu_RenameFunction = 12,
	DisasmMenu_RemoveFunction = 13,
	DisasmMenu_AddFunction = 14,
};

// The lines of [start, start + size) as assembler text with CR LF line
// ends: a heading above each labelled line (only with displaySymbols) and
// a "pos_XXXXXXXX" heading above each unlabelled branch target, whose
// branches name it so.
std::string DisassembleRange(DisassemblyLineCache& lines, DebugInterface& cpu, const SymbolMap& symbols,
	uint32_t start, uint32_t size, bool displaySymbols);

// The words of [start, end) in memory as "%08X", CR LF between them.
std::string InstructionWordsText(DebugInterface& cpu, uint32_t start, uint32_t end);

// Where Follow Branch leads from the cursor line.
struct BranchFollow
{
	enum Kind
	{
		Nothing,
		Jump,         // go to address in the disassembly, remembering where from
		ShowInMemory, // show address in the memory view
	} kind = Nothing;
	uint32_t address = 0;
};
BranchFollow GetBranchFollow(const DisassemblyLineInfo& line, uint32_t curAddress);

// What a function edit did: whether the symbols changed (the frame is told)
// and the status text to show (empty: none).
struct FunctionEdit
{
	bool symbolsChanged = false;
	std::string status;
};

// Removes the function holding the cursor; the function right before it
// grows over its bytes.
FunctionEdit RemoveFunctionAt(SymbolMap& symbols, DisassemblyLineCache& lines, uint32_t curAddress);
// Splits the function holding the cursor there, or makes the selection a
// function when no function holds it.
FunctionEdit AddFunctionHere(SymbolMap& symbols, DisassemblyLineCache& lines, uint32_t curAddress,
	uint32_t selectRangeStart, uint32_t selectRangeEnd);

// Sets the pc with a running CPU paused around the write.
void JumpToCursor(DebugInterface& cpu, CpuRunControl& run, uint32_t address);
