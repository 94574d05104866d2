/*
 * Carries out the disassembly view's commands on the CPU, the symbol map and the line cache, and
 * returns results as text or small structs for the view to use. DisassembleRange first collects
 * the branch targets without a label, then walks the lines and gives those targets made-up names.
 * The two function edits share one closing order: change the map, renumber, sort, then clear the
 * line cache.
 */
#include "gui/debugger/DisassemblyCommands.h"

#include "gui/debugger/CpuRunControl.h"
#include "gui/debugger/DisassemblyViewRules.h"

#include "debugger/DebugInterface.h"
#include "debugger/DisassemblyLineCache.h"
#include "debugger/MipsAnalysis.h"
#include "debugger/SymbolMap.h"

#include <cstdio>
#include <set>

namespace
{
	// prefix, the value as eight hexadecimal digits, suffix.
	std::string Hex8(const char* prefix, uint32_t value, const char* suffix = "")
	{
		// Eight digits and the terminator take 9 of the 16 bytes.
		char text[16];
		std::snprintf(text, sizeof(text), "%08X", value);
		return prefix + std::string(text) + suffix;
	}

	bool IsInstructionLine(const DisassemblyLineInfo& line)
	{
		return line.type == DISTYPE_OPCODE || line.type == DISTYPE_MACRO;
	}

	// The branch targets in [start, end) that have no label, also those
	// that lie outside the range.
	std::set<uint32_t> UnlabelledBranchTargets(DebugInterface& cpu, const SymbolMap& symbols, uint64_t start,
		uint64_t end)
	{
		std::set<uint32_t> targets;
		// Counting in 64 bits lets a range end at 0x100000000; a 32-bit address would wrap to 0
		// and never reach the end.
		for (uint64_t address = start; address < end; address += 4)
		{
			const MipsOpcodeInfo info = AnalyzeMipsOpcode(&cpu, static_cast<uint32_t>(address));
			if (info.isBranch && symbols.GetLabelText(info.branchTarget).empty())
				targets.insert(info.branchTarget);
		}
		return targets;
	}

	constexpr const char* FunctionNamePrefix = "u_un_";
} // namespace

std::string DisassembleRange(DisassemblyLineCache& lines, DebugInterface& cpu, const SymbolMap& symbols,
	uint32_t start, uint32_t size, bool displaySymbols)
{
	const uint64_t end = uint64_t(start) + size;
	const std::set<uint32_t> targets = UnlabelledBranchTargets(cpu, symbols, start, end);

	std::string text;
	// No empty line before the first heading, nor before one that directly
	// follows a line under a symbol heading.
	bool previousHadLabel = true;
	for (uint64_t pos = start; pos < end;)
	{
		const uint32_t address = static_cast<uint32_t>(pos);
		DisassemblyLineInfo line{};
		lines.GetLine(address, line, displaySymbols);

		bool hasLabel = false;
		const std::string addressText =
			GetAddressText(cpu, symbols, address, displaySymbols, false, line.type == DISTYPE_OPCODE, &hasLabel);
		if (hasLabel || targets.count(address))
		{
			if (!previousHadLabel)
				text += "\r\n";
			text += (hasLabel ? addressText : Hex8("pos_", address, ":")) + "\r\n\r\n";
		}

		std::string params = line.params;
		// The text is kept up to its first "0x" and the target's name put in place of the rest, so
		// "v0,0x00101000" becomes "v0,pos_00101000". Jumps through a register keep their text.
		if (IsInstructionLine(line) && line.info.isBranch && !line.info.isBranchToRegister &&
			targets.count(line.info.branchTarget))
			params = params.substr(0, params.find("0x")) + Hex8("pos_", line.info.branchTarget);
		text += "\t" + line.name + "\t" + params + "\r\n";

		// The cache never answers an empty line; a zero would loop for ever.
		pos += line.totalSize ? line.totalSize : 4;
		previousHadLabel = hasLabel;
	}
	return text;
}

std::string InstructionWordsText(DebugInterface& cpu, uint32_t start, uint32_t end)
{
	std::string text;
	for (uint64_t word = start; word < end; word += 4)
	{
		if (word != start)
			text += "\r\n";
		text += Hex8("", cpu.Read32(static_cast<uint32_t>(word)));
	}
	return text;
}

BranchFollow GetBranchFollow(const DisassemblyLineInfo& line, uint32_t curAddress)
{
	if (IsInstructionLine(line))
	{
		// A branch is tested first, so a line with both a target and a data address jumps.
		if (line.info.isBranch)
			return {BranchFollow::Jump, line.info.branchTarget};
		if (line.info.hasRelevantAddress)
			return {BranchFollow::ShowInMemory, line.info.relevantAddress};
	}
	else if (line.type == DISTYPE_DATA)
		return {BranchFollow::ShowInMemory, curAddress};
	return {};
}

FunctionEdit RemoveFunctionAt(SymbolMap& symbols, DisassemblyLineCache& lines, uint32_t curAddress)
{
	const uint32_t start = symbols.GetFunctionStart(curAddress);
	if (start == SymbolMap::None)
		return {false, "WARNING: unable to find function symbol here"};

	// Looking up start - 1 finds only a function that reaches right up to this one. A start of 0
	// has nothing before it, and the subtraction would wrap to 0xFFFFFFFF.
	const uint32_t previous = start > 0 ? symbols.GetFunctionStart(start - 1) : SymbolMap::None;
	// With functions at 0x1000 (size 0x20) and 0x1020 (size 0x10), removing the second leaves the
	// first with 0x30 bytes. The removed function's size must be read before RemoveFunction.
	if (previous != SymbolMap::None)
		symbols.SetFunctionSize(previous, symbols.GetFunctionSize(previous) + symbols.GetFunctionSize(start));
	symbols.RemoveFunction(start);
	symbols.UpdateFunctionNumbers();
	symbols.SortSymbols();
	lines.Clear();
	return {true, ""};
}

FunctionEdit AddFunctionHere(SymbolMap& symbols, DisassemblyLineCache& lines, uint32_t curAddress,
	uint32_t selectRangeStart, uint32_t selectRangeEnd)
{
	const uint32_t enclosing = symbols.GetFunctionStart(curAddress);
	if (enclosing == SymbolMap::None)
	{
		// The end is exclusive: a selection from 0x1000 to 0x1010 makes a function of 0x10 bytes.
		symbols.AddFunction(Hex8(FunctionNamePrefix, selectRangeStart).c_str(), selectRangeStart,
			selectRangeEnd - selectRangeStart, -1);
	}
	else if (enclosing == curAddress)
		return {false, "WARNING: There's already a function entry point at this adress"};
	else
	{
		// Splitting a function at 0x1000 of 0x40 bytes at 0x1010 leaves it 0x10 bytes and gives
		// the new one the other 0x30. The old size is read first, since shrinking overwrites it.
		const uint32_t oldSize = symbols.GetFunctionSize(enclosing);
		const uint32_t newSize = curAddress - enclosing;
		symbols.SetFunctionSize(enclosing, newSize);
		symbols.AddFunction(Hex8(FunctionNamePrefix, curAddress).c_str(), curAddress, oldSize - newSize, -1);
	}
	symbols.UpdateFunctionNumbers();
	symbols.SortSymbols();
	// Also for a new function outside any other: the cached lines show the old symbols.
	lines.Clear();
	return {true, ""};
}

void JumpToCursor(DebugInterface& cpu, CpuRunControl& run, uint32_t address)
{
	const ScopedCpuPause pause(run);
	cpu.SetPc(address);
}
