/*
 * Splits guest memory into entries on demand and answers line questions by counting lines inside
 * them. A question looks up the entry holding its address; when none does, Analyze steps through a
 * chunk and FileEntryAt adds what the symbol map says belongs there. The walks move by line index
 * within an entry, then hop to its neighbour. All of them share the entry map, and positions that
 * may reach the top of memory are 64-bit, since 0x100000000 does not fit in 32.
 */
#include "debugger/DisassemblyLineCache.h"

#include "debugger/DebugInterface.h"
#include "debugger/SymbolMap.h"

#include <algorithm>

namespace
{
	constexpr uint64_t AddressSpaceEnd = 0x100000000ull;
	constexpr uint32_t LastAddress = 0xFFFFFFFF;
	// A run to the top from address 0 would be 4 GB; its last word is then
	// filed as a run of its own.
	constexpr uint32_t MaxRunCount = 0x3FFFFFFF;
	// How much one question analyses: down (or for one line) and up.
	constexpr uint32_t ChunkDown = 1024;
	constexpr uint32_t ChunkUp = 128;

	// Works in 64 bits so that 0xFFFFFFFD rounds up to 0x100000000 instead of wrapping to 0.
	uint64_t AlignUp4(uint64_t address) { return (address + 3) & ~uint64_t(3); }

	uint32_t ClampedAdd(uint64_t address, uint64_t bytes) { return uint32_t(std::min<uint64_t>(address + bytes, LastAddress)); }
	uint32_t ClampedSub(uint64_t address, uint64_t bytes) { return address > bytes ? uint32_t(address - bytes) : 0; }
} // namespace

DisassemblyLineCache::DisassemblyLineCache(DebugInterface* cpu)
	: m_cpu(cpu)
{
}

void DisassemblyLineCache::Clear()
{
	m_entries.clear();
}

DisassemblyEntry* DisassemblyLineCache::FindEntryContaining(uint32_t address)
{
	return ::FindEntryContaining(m_entries, address);
}

DisassemblyEntry* DisassemblyLineCache::FindOrAnalyze(uint32_t address)
{
	if (DisassemblyEntry* entry = FindEntryContaining(address))
		return entry;
	// Files nothing while the VM is not alive, so the result can still be null and callers must
	// check it.
	Analyze(address, ChunkDown);
	return FindEntryContaining(address);
}

void DisassemblyLineCache::Analyze(uint32_t address, uint32_t size)
{
	if (!m_cpu->IsAlive())
		return;
	const uint64_t end = std::min(uint64_t(address) + size, AddressSpaceEnd);
	// Begins at the word holding the address. If an entry ends inside that word, the loop steps
	// over it first and files the rest from its odd end.
	uint64_t pos = address & ~3u;
	while (pos < end)
	{
		if (DisassemblyEntry* entry = FindEntryContaining(uint32_t(pos)))
		{
			entry->Recheck();
			pos = uint64_t(entry->LineAddress(0)) + entry->TotalSize();
		}
		else
			pos = FileEntryAt(uint32_t(pos));
	}
}

uint64_t DisassemblyLineCache::FileEntryAt(uint32_t pos)
{
	// The gap around pos that no entry covers: symbols that overlap each
	// other, or a symbol larger than MaxSymbolEntrySize, are filed in the
	// pieces that fit, so entries never overlap.
	const auto after = m_entries.upper_bound(pos);
	// No entry contains pos, so gapStart <= pos < gapEnd holds, and whatever is filed must stay
	// inside those two bounds.
	const uint64_t gapEnd = after == m_entries.end() ? AddressSpaceEnd : after->first;
	uint64_t gapStart = 0;
	if (after != m_entries.begin())
	{
		const auto before = std::prev(after);
		gapStart = uint64_t(before->first) + before->second->TotalSize();
	}
	const auto file = [&](uint64_t start, uint64_t end, std::unique_ptr<DisassemblyEntry> entry) {
		m_entries[uint32_t(start)] = std::move(entry);
		return end;
	};
	const auto pieceOf = [&](uint64_t symbolStart, uint64_t symbolEnd, uint64_t& start, uint64_t& end) {
		// Pieces are counted from the symbol's start, so the same cuts result whichever address is
		// asked first. With a symbol at 0x100000 of size 0x90000 and pos 0x150000, the piece is
		// [0x140000, 0x180000).
		const uint64_t piece = symbolStart + (pos - symbolStart) / MaxSymbolEntrySize * MaxSymbolEntrySize;
		start = std::max(piece, gapStart);
		end = std::min({piece + MaxSymbolEntrySize, symbolEnd, gapEnd});
	};

	uint64_t start, end;
	// Functions are looked up before data, so a function wins where both cover pos.
	const uint32_t function = symbolMap.GetFunctionStart(pos);
	if (function != SymbolMap::None)
	{
		pieceOf(function, uint64_t(function) + symbolMap.GetFunctionSize(function), start, end);
		return file(start, end, std::make_unique<DisassemblyFunctionEntry>(m_cpu, uint32_t(start), uint32_t(end - start)));
	}
	const uint32_t data = symbolMap.GetDataStart(pos);
	if (data != SymbolMap::None)
	{
		pieceOf(data, uint64_t(data) + symbolMap.GetDataSize(data), start, end);
		return file(start, end,
			std::make_unique<DisassemblyDataEntry>(m_cpu, uint32_t(start), uint32_t(end - start), symbolMap.GetDataType(data)));
	}

	const uint32_t symbol = symbolMap.GetNextSymbolAddress(pos, ST_ALL);
	const uint64_t next = std::min(symbol == SymbolMap::None ? AddressSpaceEnd : uint64_t(symbol), gapEnd);
	const auto bytes = [&](uint64_t from, uint64_t to) {
		return file(from, to, std::make_unique<DisassemblyDataEntry>(m_cpu, uint32_t(from), uint32_t(to - from), DATATYPE_BYTE));
	};
	const auto run = [&](uint64_t from, uint64_t to) {
		const uint32_t count = uint32_t(std::min<uint64_t>((to - from) / 4, MaxRunCount));
		return file(from, from + 4ull * count, std::make_unique<DisassemblyOpcodeEntry>(m_cpu, uint32_t(from), count));
	};
	// After an odd-sized block: bytes up to the next word.
	if (pos % 4 != 0)
		return bytes(pos, std::min(next, AlignUp4(pos)));
	// Before a symbol that starts inside a word: the words, then bytes.
	if (next % 4 != 0)
	{
		// With pos 0x1000 and next 0x100A, the run covers [0x1000, 0x1008) and the bytes [0x1008,
		// 0x100A). With next 0x1002 there is no whole word, and only bytes are filed.
		const uint64_t aligned = next & ~uint64_t(3);
		if (aligned > pos)
			run(pos, aligned);
		return bytes(aligned, next);
	}
	return run(pos, next);
}

uint32_t DisassemblyLineCache::LineStartAddress(uint32_t address)
{
	DisassemblyEntry* entry = FindOrAnalyze(address);
	if (!entry)
		return address;
	return entry->LineAddress(entry->LineIndexOf(address, true));
}

uint32_t DisassemblyLineCache::NextLineAddress(uint32_t address, int n)
{
	// A negative n counts as 0, which gives the start of the line holding the address.
	uint64_t remaining = uint64_t(std::max(n, 0));
	if (!m_cpu->IsValidAddress(address))
		return ClampedAdd(address, 4 * remaining);
	uint64_t pos = address;
	while (pos < AddressSpaceEnd)
	{
		DisassemblyEntry* entry = FindEntryContaining(uint32_t(pos));
		if (!entry && m_cpu->IsValidAddress(uint32_t(pos)))
		{
			Analyze(uint32_t(pos), ChunkDown);
			entry = FindEntryContaining(uint32_t(pos));
		}
		// Without an entry the walk falls back to plain four-byte steps for the lines still to go.
		if (!entry)
			return ClampedAdd(pos, 4 * remaining);
		const uint64_t index = uint64_t(entry->LineIndexOf(uint32_t(pos), true));
		const uint64_t count = uint64_t(entry->LineCount());
		if (index + remaining < count)
			return entry->LineAddress(int(index + remaining));
		remaining -= count - std::min(index, count);
		pos = uint64_t(entry->LineAddress(0)) + entry->TotalSize();
	}
	return LastAddress;
}

uint32_t DisassemblyLineCache::PreviousLineAddress(uint32_t address, int n)
{
	uint64_t remaining = uint64_t(std::max(n, 0));
	if (!m_cpu->IsValidAddress(address))
		return ClampedSub(address, 4 * remaining);
	uint32_t pos = address;
	while (true)
	{
		DisassemblyEntry* entry = FindEntryContaining(pos);
		if (!entry && m_cpu->IsValidAddress(pos))
		{
			// Analyses the 128 bytes that end with pos, because an upward walk needs the lines
			// before it.
			const uint32_t from = pos >= ChunkUp - 1 ? pos - (ChunkUp - 1) : 0;
			Analyze(from, pos - from + 1);
			entry = FindEntryContaining(pos);
		}
		if (!entry)
			return ClampedSub(pos, 4 * remaining);
		const uint64_t index = uint64_t(entry->LineIndexOf(pos, true));
		if (index >= remaining)
			return entry->LineAddress(int(index - remaining));
		// Uses the lines above this one plus the step onto the previous entry's last line. At
		// index 2 with 5 to go, 2 remain to be counted up from that last line.
		remaining -= index + 1;
		const uint32_t first = entry->LineAddress(0);
		// Stops here because first - 1 would wrap to the top of memory.
		if (first == 0)
			return 0;
		pos = first - 1;
	}
}

void DisassemblyLineCache::GetLine(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols)
{
	DisassemblyEntry* entry = FindOrAnalyze(address);
	if (entry && entry->Disassemble(address, line, insertSymbols))
		return;
	line.type = DISTYPE_OTHER;
	line.info = MipsOpcodeInfo();
	line.name = "ERROR";
	line.params = "Disassembly failure";
	// Ends at the next word so that stepping by totalSize gets back into alignment: at 0x1002 the
	// size is 2.
	line.totalSize = 4 - (address & 3);
}

std::vector<BranchLine> DisassemblyLineCache::CollectBranchLines(uint32_t start, uint32_t size)
{
	std::vector<BranchLine> lines;
	// This never analyses; it only reads entries already filed. The check also guarantees an entry
	// starting at or before start, which the std::prev below relies on.
	if (!FindEntryContaining(start))
		return lines;
	const uint64_t end = uint64_t(start) + size;
	for (auto it = std::prev(m_entries.upper_bound(start)); it != m_entries.end() && (it->first <= start || it->first < end); ++it)
		it->second->GetBranchLines(start, size, lines);
	return lines;
}
