#pragma once

// The disassembly view's memory, split into display lines lazily: a map
// from start address to entries (functions, data blocks, instruction runs)
// that never overlap. Questions that reach an address no entry covers
// analyse memory in small chunks along the symbol map; entries passed over
// again are rechecked against their memory. One cache per view, on the GUI
// thread.
//
// Walks never wrap round the address space: they stop at 0 and 0xFFFFFFFF.

#include "debugger/DisassemblyEntry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class DebugInterface;

class DisassemblyLineCache
{
public:
	explicit DisassemblyLineCache(DebugInterface* cpu);

	// Drops every entry (after the symbol map changed).
	void Clear();
	// Files entries for [address, address + size); nothing unless the VM is alive.
	void Analyze(uint32_t address, uint32_t size);
	DisassemblyEntry* FindEntryContaining(uint32_t address);
	// The start of the line holding the address.
	uint32_t LineStartAddress(uint32_t address);
	// The start of the line n lines below (above) the one holding the address.
	uint32_t NextLineAddress(uint32_t address, int n);
	uint32_t PreviousLineAddress(uint32_t address, int n);
	// The line at the address, or an "ERROR" line up to the next word.
	void GetLine(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols);
	// The branch arrows touching [start, start + size].
	std::vector<BranchLine> CollectBranchLines(uint32_t start, uint32_t size);

	// No function or data entry covers more: a huge symbol is filed in
	// pieces, so one question never analyses more than this at once.
	static constexpr uint32_t MaxSymbolEntrySize = 0x40000;

private:
	// Files the entry for pos, which no entry contains; returns its end.
	uint64_t FileEntryAt(uint32_t pos);
	DisassemblyEntry* FindOrAnalyze(uint32_t address);

	DebugInterface* m_cpu;
	DisassemblyEntryMap m_entries;
};
