#pragma once

// The pieces the disassembly line cache files memory as. Each covers one
// contiguous range and knows how to split it into display lines: a run of
// plain instructions, a LUI pair shown as one macro line, a data block shown
// as directives, an alignment gap, and a whole function, which is itself a
// small ordered collection of the other kinds plus the branch arrows inside
// it. Entries read memory only through their debug interface, so analysing
// unmapped or hardware pages never raises a guest exception.

#include "debugger/MipsAnalysis.h"
#include "debugger/SymbolMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DebugInterface;

enum DisassemblyLineType : uint32_t
{
	DISTYPE_OPCODE = 0,
	DISTYPE_MACRO = 1,
	DISTYPE_DATA = 2,
	DISTYPE_OTHER = 3,
};

// One display line.
struct DisassemblyLineInfo
{
	DisassemblyLineType type;
	MipsOpcodeInfo info; // opcode and macro lines
	std::string name;    // mnemonic or directive
	std::string params;  // operands
	uint32_t totalSize;  // bytes the line covers
};

enum BranchLineDirection : uint32_t
{
	LINE_UP = 0,   // the branch jumps back: its target is `first`
	LINE_DOWN = 1, // its target is `second`
};

// A branch arrow between a branch and its target; first <= second.
struct BranchLine
{
	uint32_t first;
	uint32_t second;
	BranchLineDirection direction;
	int lane;
};

class DisassemblyEntry
{
public:
	virtual ~DisassemblyEntry() = default;
	// Rebuilds the lines when the memory under them changed.
	virtual void Recheck() = 0;
	virtual int LineCount() = 0;
	// The line holding the address (containing) or starting exactly there;
	// the rules differ per kind.
	virtual int LineIndexOf(uint32_t address, bool containing) = 0;
	// LineAddress(0) is the entry's start.
	virtual uint32_t LineAddress(int index) = 0;
	virtual uint32_t TotalSize() = 0;
	// Fills the line that starts at the address; false when none does.
	virtual bool Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols) = 0;
	virtual void GetBranchLines(uint32_t start, uint32_t size, std::vector<BranchLine>& lines);
};

// Entries by start address; they never overlap.
using DisassemblyEntryMap = std::map<uint32_t, std::unique_ptr<DisassemblyEntry>>;
// The entry whose [start, start + size) holds the address, or null.
DisassemblyEntry* FindEntryContaining(const DisassemblyEntryMap& entries, uint32_t address);

// A run of plain instructions, kept as a count: a run up to the top of the
// address space is arithmetic, never built line by line.
class DisassemblyOpcodeEntry : public DisassemblyEntry
{
public:
	DisassemblyOpcodeEntry(DebugInterface* cpu, uint32_t start, uint32_t count);
	void Recheck() override {}
	int LineCount() override { return int(m_count); }
	int LineIndexOf(uint32_t address, bool containing) override;
	uint32_t LineAddress(int index) override;
	uint32_t TotalSize() override { return m_count * 4; }
	bool Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols) override;
	// Every plain branch in the asked part of the run, on lanes 0, 1, 2 ...
	void GetBranchLines(uint32_t start, uint32_t size, std::vector<BranchLine>& lines) override;

private:
	DebugInterface* m_cpu;
	uint32_t m_start;
	uint32_t m_count;
};

// LUI rt, hi followed by an ADDIU/ORI ("li") or a load or store through rt
// into rt, shown as one line.
class DisassemblyMacroEntry : public DisassemblyEntry
{
public:
	enum MacroKind
	{
		MACRO_LI = 0,
		MACRO_MEMORY = 1,
	};

	// The macro that the words at address and address + 4 form, or null.
	static std::unique_ptr<DisassemblyMacroEntry> Match(DebugInterface* cpu, uint32_t address);

	void Recheck() override {}
	int LineCount() override { return 1; }
	int LineIndexOf(uint32_t, bool) override { return 0; }
	uint32_t LineAddress(int) override { return m_address; }
	uint32_t TotalSize() override { return m_instructionCount * 4; }
	bool Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols) override;

private:
	DisassemblyMacroEntry(DebugInterface* cpu, uint32_t address, MacroKind kind, const char* name, uint32_t value,
		uint32_t rt, uint32_t dataSize);

	DebugInterface* m_cpu;
	uint32_t m_address;
	MacroKind m_kind;
	const char* m_name;
	uint32_t m_value;
	uint32_t m_rt;
	uint32_t m_dataSize;
	uint32_t m_instructionCount = 2;
};

// A range whose lines are rebuilt when the words under it change (their
// sum, ComputeMemoryHash): data blocks and functions.
class DisassemblyHashedEntry : public DisassemblyEntry
{
public:
	void Recheck() override;
	int LineCount() override { return int(m_lineAddresses.size()); }
	uint32_t LineAddress(int index) override;
	uint32_t TotalSize() override { return m_size; }

protected:
	DisassemblyHashedEntry(DebugInterface* cpu, uint32_t start, uint32_t size);
	// Drops the lines and builds them again from memory.
	virtual void Rebuild() = 0;

	DebugInterface* m_cpu;
	uint32_t m_start;
	uint32_t m_size;
	std::vector<uint32_t> m_lineAddresses; // in order

private:
	uint32_t m_hash;
};

// A data block as ".byte", ".half", ".word" or ".ascii" lines of at most
// about 28 characters.
class DisassemblyDataEntry : public DisassemblyHashedEntry
{
public:
	static constexpr size_t LineWidth = 28;

	DisassemblyDataEntry(DebugInterface* cpu, uint32_t start, uint32_t size, DataType type);
	// The last line starting at or before the address, either way.
	int LineIndexOf(uint32_t address, bool containing) override;
	bool Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols) override;

private:
	struct DataLine
	{
		std::string text;
		uint32_t size;
		int index;
	};
	class LineBuilder;

	void Rebuild() override { CreateLines(); }
	void CreateLines();

	DataType m_type;
	std::map<uint32_t, DataLine> m_lines;
};

// A line of its own, such as the ".align 4" gap after an odd-sized block.
class DisassemblyCommentEntry : public DisassemblyEntry
{
public:
	DisassemblyCommentEntry(DebugInterface* cpu, uint32_t address, uint32_t size, std::string name, std::string params);
	void Recheck() override {}
	int LineCount() override { return 1; }
	int LineIndexOf(uint32_t, bool) override { return 0; }
	uint32_t LineAddress(int) override { return m_address; }
	uint32_t TotalSize() override { return m_size; }
	bool Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols) override;

private:
	DebugInterface* m_cpu;
	uint32_t m_address;
	uint32_t m_size;
	std::string m_name;
	std::string m_params;
};

// A function split into instruction runs, macros, data blocks and gaps,
// with the arrows of the branches that stay inside it on sixteen lanes.
class DisassemblyFunctionEntry : public DisassemblyHashedEntry
{
public:
	static constexpr int LaneCount = 16;

	DisassemblyFunctionEntry(DebugInterface* cpu, uint32_t start, uint32_t size);
	int LineIndexOf(uint32_t address, bool containing) override;
	bool Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols) override;
	// Its arrows, less those wholly outside [start, start + size].
	void GetBranchLines(uint32_t start, uint32_t size, std::vector<BranchLine>& lines) override;

private:
	void Rebuild() override;
	void Load();
	void GenerateBranchLines();
	// Files the instructions of [runStart, end) as one run, when any.
	void AddOpcodeSequence(uint64_t runStart, uint64_t end);
	void AddEntry(uint32_t address, std::unique_ptr<DisassemblyEntry> entry);

	std::vector<BranchLine> m_branchLines;
	DisassemblyEntryMap m_entries;
};

// 0xBACD7814 plus every 32-bit word at start, start + 4, ... below
// start + size, with 32-bit wrap; read through the interface.
uint32_t ComputeMemoryHash(DebugInterface* cpu, uint32_t start, uint32_t size);

// Splits the disassembler's text into mnemonic and operands: a leading
// "(...)" is skipped, spaces are dropped from the operands, and the first
// "->$0x%08X" target becomes its label (insertSymbols) or "0x%08X".
void SplitInstructionText(const std::string& text, bool insertSymbols, std::string& mnemonic, std::string& operands);
