/*
 * Turns ranges of guest memory into the lines a disassembly view shows. A function entry cuts its
 * range into child entries (instruction runs, two-instruction macros, data blocks and alignment
 * gaps), keyed by start address, and hands a request for a line to the child that holds it.
 * Function and data entries keep a sum over their memory, and Recheck rebuilds their contents when
 * it differs. Line addresses are collected in ascending order, which the binary searches for a
 * line index rely on. Positions are mostly held in 64 bits, because a range may end at
 * 0x100000000.
 */
#include "debugger/DisassemblyEntry.h"

#include "debugger/DebugInterface.h"
#include "ee/R5900OpcodeTables.h"

#include "Utilities/StdStringFormat.h"

#include <algorithm>
#include <set>

namespace
{
	// One past the last address, which 32 bits can't hold. It also stands for "no further data
	// block" in the function scan.
	constexpr uint64_t AddressSpaceEnd = 0x100000000ull;

	uint32_t Rs(uint32_t op) { return (op >> 21) & 31; }
	uint32_t Rt(uint32_t op) { return (op >> 16) & 31; }
	// 0xFFFC becomes 0xFFFFFFFC, so adding it to an address with 32-bit wraparound subtracts 4.
	uint32_t SignedImm(uint32_t op) { return uint32_t(int32_t(int16_t(op & 0xFFFF))); }

	// 0x1001 gives 0x1004, and a multiple of 4 stays as it is. In 64 bits 0xFFFFFFFD gives
	// 0x100000000 rather than wrapping to 0.
	uint64_t AlignUp4(uint64_t address) { return (address + 3) & ~uint64_t(3); }

	int HexDigit(char c)
	{
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		return -1;
	}

	// Unaligned values are put together from bytes, so no unaligned access
	// (which could cross into the next page) reaches the memory map.
	uint32_t ReadWord(DebugInterface* cpu, uint32_t address)
	{
		// The lowest address holds the lowest byte: 78 56 34 12 gives 0x12345678. A byte that
		// can't be read counts as 0xFF because of the mask.
		if ((address & 3) == 0)
			return cpu->Read32(address);
		uint32_t value = 0;
		for (uint32_t i = 0; i < 4; ++i)
			value |= (cpu->Read8(address + i) & 0xFF) << (8 * i);
		return value;
	}

	uint32_t ReadHalf(DebugInterface* cpu, uint32_t address)
	{
		// The mask cuts the failure value 0xFFFFFFFF down to 0xFFFF, so it still prints as four
		// digits.
		if ((address & 1) == 0)
			return cpu->Read16(address) & 0xFFFF;
		return (cpu->Read8(address) & 0xFF) | ((cpu->Read8(address + 1) & 0xFF) << 8);
	}

	std::string Hex32(uint32_t value)
	{
		std::string text;
		FormatToStdString(text, "0x%08X", value);
		return text;
	}

	// The label at the address when symbols are wanted and there is one.
	std::string AddressText(uint32_t address, bool insertSymbols)
	{
		if (insertSymbols)
		{
			std::string label = symbolMap.GetLabelText(address);
			if (!label.empty())
				return label;
		}
		return Hex32(address);
	}

	// The plain branches (neither linked nor to a register) give arrows.
	bool IsPlainBranch(const MipsOpcodeInfo& info)
	{
		return info.isBranch && !info.isLinkedBranch && !info.isBranchToRegister;
	}

	BranchLine LineOfBranch(const MipsOpcodeInfo& info)
	{
		BranchLine line;
		// The ends are ordered by address, so the direction tells which one is the target. A
		// branch at 0x1010 to 0x1000 gives first 0x1000, second 0x1010 and LINE_UP; a branch to
		// itself counts as LINE_DOWN.
		line.first = std::min(info.branchTarget, info.address);
		line.second = std::max(info.branchTarget, info.address);
		line.direction = info.branchTarget < info.address ? LINE_UP : LINE_DOWN;
		line.lane = 0;
		return line;
	}

	// The index of the last of the ordered addresses at or before the
	// address; 0 before the first.
	int LastAtOrBefore(const std::vector<uint32_t>& addresses, uint32_t address)
	{
		// With addresses 0x100 and 0x108, asking for 0x104 finds 0x108 as the first one beyond it
		// and gives index 0. An empty list gives 0 as well.
		const auto it = std::upper_bound(addresses.begin(), addresses.end(), address);
		return it == addresses.begin() ? 0 : int(it - addresses.begin()) - 1;
	}
} // namespace

uint32_t ComputeMemoryHash(DebugInterface* cpu, uint32_t start, uint32_t size)
{
	uint32_t hash = 0xBACD7814;
	// Stopping at the end of the address space keeps the cast below from wrapping round to address
	// 0.
	const uint64_t end = std::min(uint64_t(start) + size, AddressSpaceEnd);
	// Whole words are summed, so a size that isn't a multiple of 4 takes in up to three bytes past
	// the end: size 6 reads the words at +0 and +4.
	for (uint64_t address = start; address < end; address += 4)
		hash += ReadWord(cpu, uint32_t(address));
	return hash;
}

// Expects an optional group in parentheses, the mnemonic, a tab and the operands. "beq", tab, "a0,
// v0, ->$0x00101000" gives "beq" and "a0,v0,0x00101000", or the label in place of the number. Text
// without a tab is all mnemonic and leaves the operands empty.
void SplitInstructionText(const std::string& text, bool insertSymbols, std::string& mnemonic, std::string& operands)
{
	static const char Marker[] = "->$";
	size_t pos = 0;
	// A group that is never closed swallows the whole text, which leaves both results empty.
	if (!text.empty() && text[0] == '(')
	{
		const size_t close = text.find(')');
		pos = close == std::string::npos ? text.size() : close + 1;
	}
	const size_t tab = text.find('\t', pos);
	mnemonic = text.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos);
	operands.clear();
	if (tab == std::string::npos)
		return;

	bool replaced = false;
	for (size_t i = tab + 1; i < text.size();)
	{
		// The label is appended in one piece, past the space filter below, so spaces inside it
		// survive. Just the first marker is treated this way; a later one is copied as text.
		if (!replaced && text.compare(i, 3, Marker) == 0)
		{
			// "->$" then "0x" and eight hex digits: the target's 13 characters.
			size_t digits = i + 3;
			if (text.compare(digits, 2, "0x") == 0)
				digits += 2;
			uint32_t target = 0;
			size_t end = digits;
			// Stops at the first character that is no hex digit, and after eight digits at the
			// latest, so the target fits in 32 bits.
			for (int digit; end < text.size() && end < digits + 8 && (digit = HexDigit(text[end])) >= 0; ++end)
				target = (target << 4) | uint32_t(digit);
			operands += AddressText(target, insertSymbols);
			replaced = true;
			i = end;
			continue;
		}
		if (text[i] != ' ')
			operands += text[i];
		++i;
	}
}

// An entry kind that doesn't override this adds no arrows.
void DisassemblyEntry::GetBranchLines(uint32_t, uint32_t, std::vector<BranchLine>&)
{
}

DisassemblyEntry* FindEntryContaining(const DisassemblyEntryMap& entries, uint32_t address)
{
	// Only the last entry starting at or before the address can hold it.
	auto it = entries.upper_bound(address);
	// The address lies before the first entry, so stepping back would leave the map.
	if (it == entries.begin())
		return nullptr;
	--it;
	// The end is worked out in 64 bits, so an entry that reaches the top of the address space
	// still contains its last bytes. An address in a gap between entries gives null.
	if (uint64_t(address) >= uint64_t(it->first) + it->second->TotalSize())
		return nullptr;
	return it->second.get();
}

// --------------------------------------------------------------------------------------
//  Ranges rebuilt when their memory changed
// --------------------------------------------------------------------------------------
DisassemblyHashedEntry::DisassemblyHashedEntry(DebugInterface* cpu, uint32_t start, uint32_t size)
	: m_cpu(cpu)
	, m_start(start)
	, m_size(size)
	, m_hash(ComputeMemoryHash(cpu, start, size))
{
}

void DisassemblyHashedEntry::Recheck()
{
	const uint32_t hash = ComputeMemoryHash(m_cpu, m_start, m_size);
	if (hash == m_hash)
		return;
	// The new sum is stored so that the next call compares against the memory this rebuild reads,
	// and does nothing while it stays the same.
	m_hash = hash;
	Rebuild();
}

uint32_t DisassemblyHashedEntry::LineAddress(int index)
{
	// The index after the last line gives the end of the range, so a caller can find where the
	// last line stops just as it does for the others. A negative index gives the first line.
	const uint32_t end = m_start + m_size;
	if (index < 0)
		return m_lineAddresses.empty() ? end : m_lineAddresses.front();
	return size_t(index) < m_lineAddresses.size() ? m_lineAddresses[size_t(index)] : end;
}

// --------------------------------------------------------------------------------------
//  Instruction runs
// --------------------------------------------------------------------------------------
DisassemblyOpcodeEntry::DisassemblyOpcodeEntry(DebugInterface* cpu, uint32_t start, uint32_t count)
	: m_cpu(cpu)
	, m_start(start)
	, m_count(count)
{
}

int DisassemblyOpcodeEntry::LineIndexOf(uint32_t address, bool)
{
	// An empty run has to leave here, because m_count - 1 would wrap round to a huge index.
	// Otherwise the index is rounded down and held to the last line: in a run of 4 from 0x1000,
	// 0x1006 gives 1 and 0x2000 gives 3.
	if (address < m_start || m_count == 0)
		return 0;
	return int(std::min((address - m_start) / 4, m_count - 1));
}

uint32_t DisassemblyOpcodeEntry::LineAddress(int index)
{
	return m_start + 4 * uint32_t(std::max(index, 0));
}

bool DisassemblyOpcodeEntry::Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols)
{
	// The lower bound is tested first so that the subtractions can't wrap. An address inside an
	// instruction is refused rather than rounded down.
	if (address < m_start || (address - m_start) / 4 >= m_count || (address - m_start) % 4 != 0)
		return false;
	line.type = DISTYPE_OPCODE;
	SplitInstructionText(m_cpu->Disassemble(address), insertSymbols, line.name, line.params);
	line.totalSize = 4;
	line.info = AnalyzeMipsOpcode(m_cpu, address);
	return true;
}

void DisassemblyOpcodeEntry::GetBranchLines(uint32_t start, uint32_t size, std::vector<BranchLine>& lines)
{
	const uint64_t runEnd = uint64_t(m_start) + TotalSize();
	uint64_t first = std::max<uint64_t>(start, m_start);
	const uint64_t end = std::min(uint64_t(start) + size, runEnd);
	// Aligned relative to the run's start, as its instructions are counted from there: for a run
	// at 0x1000 a request from 0x1006 begins at 0x1008.
	first = m_start + AlignUp4(first - m_start);
	int lane = 0;
	for (uint64_t address = first; address < end; address += 4)
	{
		const MipsOpcodeInfo info = AnalyzeMipsOpcode(m_cpu, uint32_t(address));
		if (!IsPlainBranch(info))
			continue;
		BranchLine line = LineOfBranch(info);
		// Lanes are simply numbered in the order found in this request; sharing a lane between
		// arrows is worked out in the function entry.
		line.lane = lane++;
		lines.push_back(line);
	}
}

// --------------------------------------------------------------------------------------
//  Macros
// --------------------------------------------------------------------------------------
DisassemblyMacroEntry::DisassemblyMacroEntry(DebugInterface* cpu, uint32_t address, MacroKind kind, const char* name,
	uint32_t value, uint32_t rt, uint32_t dataSize)
	: m_cpu(cpu)
	, m_address(address)
	, m_kind(kind)
	, m_name(name)
	, m_value(value)
	, m_rt(rt)
	, m_dataSize(dataSize)
{
}

// Recognises a LUI followed by an instruction that completes its value, and returns null for
// anything else. The caller has to make sure that the second word belongs to the same stretch of
// code.
std::unique_ptr<DisassemblyMacroEntry> DisassemblyMacroEntry::Match(DebugInterface* cpu, uint32_t address)
{
	const uint32_t lui = cpu->Read32(address);
	const uint32_t next = cpu->Read32(address + 4);
	const uint32_t rt = Rt(lui);
	// Both words must name one register throughout. For a constant or a load, the second
	// instruction then overwrites the upper half, so one line can state the whole result; with a
	// different destination the half-built value would remain and go unmentioned.
	if (eeOpOf(lui) != EeOp::LUI || Rs(next) != rt || Rt(next) != rt)
		return nullptr;
	const uint32_t high = (lui & 0xFFFF) << 16;
	struct Form
	{
		EeOp op;
		const char* name;
		uint32_t dataSize; // 0: "li"
	};
	static const Form forms[] = {
		{EeOp::ADDIU, "li", 0},
		{EeOp::ORI, "li", 0},
		{EeOp::LB, "lb", 1},
		{EeOp::LH, "lh", 2},
		{EeOp::LW, "lw", 4},
		{EeOp::LBU, "lbu", 1},
		{EeOp::LHU, "lhu", 2},
		{EeOp::SB, "sb", 1},
		{EeOp::SH, "sh", 2},
		{EeOp::SW, "sw", 4},
	};
	const EeOp nextOp = eeOpOf(next);
	for (const Form& form : forms)
	{
		// LUI 0x0013 followed by LW with 0xFFF0 gives 0x00130000 - 0x10 = 0x0012FFF0, while ORI
		// with the same immediate gives 0x0013FFF0.
		if (form.op != nextOp)
			continue;
		// ORI takes its immediate unsigned; the others add it sign-extended.
		const uint32_t value = form.op == EeOp::ORI ? high | (next & 0xFFFF) : high + SignedImm(next);
		const MacroKind kind = form.dataSize == 0 ? MACRO_LI : MACRO_MEMORY;
		return std::unique_ptr<DisassemblyMacroEntry>(
			new DisassemblyMacroEntry(cpu, address, kind, form.name, value, rt, form.dataSize));
	}
	return nullptr;
}

bool DisassemblyMacroEntry::Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols)
{
	// The macro is one line, so the address of its second instruction has no line of its own.
	if (address != m_address)
		return false;
	line.type = DISTYPE_MACRO;
	// The analysis sees just the LUI; the fields set below add the address that the pair produces,
	// and for loads and stores the size of the access.
	line.info = AnalyzeMipsOpcode(m_cpu, address);
	line.name = m_name;
	line.params = std::string(m_cpu->GetRegisterName(0, m_rt)) + "," + AddressText(m_value, insertSymbols);
	line.info.hasRelevantAddress = true;
	line.info.relevantAddress = m_value;
	if (m_kind == MACRO_MEMORY)
	{
		line.info.isDataAccess = true;
		line.info.dataAddress = m_value;
		line.info.dataSize = m_dataSize;
	}
	line.totalSize = TotalSize();
	return true;
}

// --------------------------------------------------------------------------------------
//  Data blocks
// --------------------------------------------------------------------------------------

// Collects the elements of a block into lines of about LineWidth characters.
class DisassemblyDataEntry::LineBuilder
{
public:
	// Elements must arrive in ascending address order, and the caller has to finish with Close at
	// the end of the block, or the last line is never stored.
	explicit LineBuilder(DisassemblyDataEntry& entry)
		: m_entry(entry)
		, m_lineStart(entry.m_start)
	{
	}

	// A number or label; the line is closed first when it does not fit
	// (the separating comma is not counted).
	void AddElement(uint32_t address, const std::string& element)
	{
		// The address of the new element is where the old line ends. An element wider than
		// LineWidth still goes on an empty line, so there is progress in any case.
		if (!m_text.empty() && m_text.size() + element.size() > LineWidth)
			Close(address);
		// The quote has to end before the comma, or the comma would become part of the text.
		CloseQuote();
		if (!m_text.empty())
			m_text += ',';
		m_text += element;
	}

	// A character of a text block, inside a quoted run.
	void AddCharacter(uint32_t address, char c)
	{
		if (!m_text.empty() && m_text.size() + (m_quoted ? 1 : 2) > LineWidth)
			Close(address);
		if (!m_quoted)
			m_text += '"', m_quoted = true;
		m_text += c;
	}

	// Ends the line before the byte at the address.
	void Close(uint32_t address)
	{
		CloseQuote();
		// No bytes since the last line, as in an empty block: storing one would create a line of
		// size 0.
		if (address == m_lineStart)
			return;
		// Taken before the push, so it is the position this line gets in m_lineAddresses.
		const int index = int(m_entry.m_lineAddresses.size());
		m_entry.m_lines[m_lineStart] = {m_text, address - m_lineStart, index};
		m_entry.m_lineAddresses.push_back(m_lineStart);
		m_text.clear();
		m_lineStart = address;
	}

private:
	void CloseQuote()
	{
		if (m_quoted)
			m_text += '"', m_quoted = false;
	}

	DisassemblyDataEntry& m_entry;
	// Address of the first byte that no stored line covers yet.
	uint32_t m_lineStart;
	std::string m_text;
	bool m_quoted = false;
};

DisassemblyDataEntry::DisassemblyDataEntry(DebugInterface* cpu, uint32_t start, uint32_t size, DataType type)
	: DisassemblyHashedEntry(cpu, start, size)
	, m_type(type)
{
	// Called here because a virtual call from the base constructor would not reach this class.
	CreateLines();
}

void DisassemblyDataEntry::CreateLines()
{
	m_lines.clear();
	m_lineAddresses.clear();
	LineBuilder builder(*this);
	const uint64_t end = uint64_t(m_start) + m_size;
	uint64_t pos = m_start;
	if (m_type == DATATYPE_ASCII)
	{
		// The bytes 41 42 00 show as "AB",0: a zero at the very end is written as a plain 0, while
		// one earlier in the block appears as 0x00.
		for (; pos < end; ++pos)
		{
			const uint32_t address = uint32_t(pos);
			const uint32_t byte = m_cpu->Read8(address) & 0xFF;
			if (byte >= 0x20 && byte <= 0x7F)
				builder.AddCharacter(address, char(byte));
			else if (byte == 0 && pos + 1 == end)
				builder.AddElement(address, "0");
			else
			{
				std::string element;
				FormatToStdString(element, "0x%02X", byte);
				builder.AddElement(address, element);
			}
		}
	}
	else
	{
		// Halfwords and words while whole ones fit; a shorter tail (or a block
		// of no known type) shows as bytes, so the lines never pass the end.
		const uint32_t elementSize = m_type == DATATYPE_HALFWORD ? 2 : m_type == DATATYPE_WORD ? 4
																							   : 1;
		for (; pos < end;)
		{
			const uint32_t address = uint32_t(pos);
			// Decided anew for each element: a word block of 7 bytes gives one word and then three
			// single bytes.
			const uint32_t size = pos + elementSize <= end ? elementSize : 1;
			std::string element;
			// Words are looked up as labels here, when the lines are built, so the symbol flag
			// given to Disassemble has no effect on data.
			if (size == 4)
				element = AddressText(ReadWord(m_cpu, address), true);
			else if (size == 2)
				FormatToStdString(element, "0x%04X", ReadHalf(m_cpu, address));
			else
				FormatToStdString(element, "0x%02X", m_cpu->Read8(address) & 0xFF);
			builder.AddElement(address, element);
			pos += size;
		}
	}
	// An end of 0x100000000 is cast to 0, but the unsigned subtraction in Close still gives the
	// right size: 0 - 0xFFFFFFF0 = 0x10.
	builder.Close(uint32_t(end));
}

int DisassemblyDataEntry::LineIndexOf(uint32_t address, bool)
{
	return LastAtOrBefore(m_lineAddresses, address);
}

bool DisassemblyDataEntry::Disassemble(uint32_t address, DisassemblyLineInfo& line, bool)
{
	// Indexed by DataType. Slot 0 has no directive, and the range check below keeps it from being
	// used.
	static const char* const directives[] = {nullptr, ".byte", ".half", ".word", ".ascii"};
	if (m_type < DATATYPE_BYTE || m_type > DATATYPE_ASCII)
		return false;
	const auto it = m_lines.find(address);
	if (it == m_lines.end())
		return false;
	line.type = DISTYPE_DATA;
	// Resets what an earlier instruction may have left in the caller's structure.
	line.info = MipsOpcodeInfo();
	line.name = directives[m_type];
	line.params = it->second.text;
	line.totalSize = it->second.size;
	return true;
}

// --------------------------------------------------------------------------------------
//  Gaps
// --------------------------------------------------------------------------------------
DisassemblyCommentEntry::DisassemblyCommentEntry(DebugInterface* cpu, uint32_t address, uint32_t size, std::string name,
	std::string params)
	: m_cpu(cpu)
	, m_address(address)
	, m_size(size)
	, m_name(std::move(name))
	, m_params(std::move(params))
{
}

bool DisassemblyCommentEntry::Disassemble(uint32_t address, DisassemblyLineInfo& line, bool)
{
	// The gap is a single line, so addresses inside it are refused.
	if (address != m_address)
		return false;
	line.type = DISTYPE_OTHER;
	line.info = MipsOpcodeInfo();
	line.name = m_name;
	line.params = m_params;
	line.totalSize = m_size;
	return true;
}

// --------------------------------------------------------------------------------------
//  Functions
// --------------------------------------------------------------------------------------
namespace
{
	// The first data block starting at or after the address (AddressSpaceEnd
	// when none).
	uint64_t NextDataStart(uint32_t address)
	{
		// The symbol search looks beyond the address it is given, so starting one lower includes a
		// block at the address itself. Address 0 has nothing below it, hence the separate question
		// about a block there.
		if (address > 0)
		{
			const uint32_t next = symbolMap.GetNextSymbolAddress(address - 1, ST_DATA);
			return next == SymbolMap::None ? AddressSpaceEnd : next;
		}
		if (symbolMap.GetDataSize(0) != SymbolMap::None)
			return 0;
		const uint32_t next = symbolMap.GetNextSymbolAddress(0, ST_DATA);
		return next == SymbolMap::None ? AddressSpaceEnd : next;
	}
} // namespace

DisassemblyFunctionEntry::DisassemblyFunctionEntry(DebugInterface* cpu, uint32_t start, uint32_t size)
	: DisassemblyHashedEntry(cpu, start, size)
{
	Load();
}

void DisassemblyFunctionEntry::Rebuild()
{
	// Load appends to these containers, so they have to be empty first, or old lines and arrows
	// would stay among the new ones.
	m_branchLines.clear();
	m_entries.clear();
	m_lineAddresses.clear();
	Load();
}

void DisassemblyFunctionEntry::AddEntry(uint32_t address, std::unique_ptr<DisassemblyEntry> entry)
{
	// The line addresses are read before the entry is moved into the map. Load adds entries in
	// address order, which keeps m_lineAddresses sorted.
	for (int i = 0; i < entry->LineCount(); ++i)
		m_lineAddresses.push_back(entry->LineAddress(i));
	m_entries[address] = std::move(entry);
}

void DisassemblyFunctionEntry::AddOpcodeSequence(uint64_t runStart, uint64_t end)
{
	// Load calls this ahead of each piece that isn't a plain instruction, even when no
	// instructions have gathered since the last one.
	if (end <= runStart)
		return;
	const uint32_t count = uint32_t((end - runStart) / 4);
	AddEntry(uint32_t(runStart), std::make_unique<DisassemblyOpcodeEntry>(m_cpu, uint32_t(runStart), count));
}

void DisassemblyFunctionEntry::Load()
{
	// Comes first because the branch targets decide below which pairs may be folded into a macro.
	GenerateBranchLines();
	std::set<uint32_t> branchTargets;
	for (const BranchLine& line : m_branchLines)
		branchTargets.insert(line.direction == LINE_UP ? line.first : line.second);

	const uint64_t end = uint64_t(m_start) + m_size;
	// An instruction begun inside the function is shown whole, but no line
	// reaches past the word holding its last byte.
	const uint64_t linesEnd = AlignUp4(end);
	// From runStart up to pos lie instructions that no entry holds yet. Each other kind of piece
	// first stores that run, then moves both to its own end.
	uint64_t pos = m_start, runStart = m_start;
	uint64_t nextData = NextDataStart(m_start);
	while (pos < end)
	{
		if (pos == nextData)
		{
			AddOpcodeSequence(runStart, pos);
			const uint32_t blockSize = symbolMap.GetDataSize(uint32_t(pos));
			// A block that reaches past the function is cut at the function's end.
			const uint32_t size = uint32_t(std::min<uint64_t>(blockSize == SymbolMap::None ? 0 : blockSize, end - pos));
			if (size > 0)
			{
				const DataType type = symbolMap.GetDataType(uint32_t(pos));
				AddEntry(uint32_t(pos), std::make_unique<DisassemblyDataEntry>(m_cpu, uint32_t(pos), size, type));
				pos += size;
				nextData = pos < AddressSpaceEnd ? NextDataStart(uint32_t(pos)) : AddressSpaceEnd;
			}
			else // a block of no bytes holds nothing to show
			{
				// pos doesn't move here, so nextData has to, or the loop would meet the same empty
				// block again without end.
				const uint32_t next = symbolMap.GetNextSymbolAddress(uint32_t(pos), ST_DATA);
				nextData = next == SymbolMap::None ? AddressSpaceEnd : next;
			}
			runStart = pos;
			continue;
		}
		if (pos % 4 != 0)
		{
			AddOpcodeSequence(runStart, pos);
			// From 0x1002 the gap runs to 0x1004, or less far when a data block or the function's
			// end comes first.
			const uint64_t aligned = std::min({AlignUp4(pos), nextData, end});
			AddEntry(uint32_t(pos),
				std::make_unique<DisassemblyCommentEntry>(m_cpu, uint32_t(pos), uint32_t(aligned - pos), ".align", "4"));
			pos = runStart = aligned;
			continue;
		}
		if (nextData < pos + 4)
		{
			// A block starting inside this word: the bytes before it are data.
			AddOpcodeSequence(runStart, pos);
			// With pos 0x1000 and a block at 0x1002, two bytes are shown as .byte and the block
			// follows.
			const uint64_t bytesEnd = std::min(nextData, end);
			AddEntry(uint32_t(pos), std::make_unique<DisassemblyDataEntry>(m_cpu, uint32_t(pos), uint32_t(bytesEnd - pos), DATATYPE_BYTE));
			pos = runStart = bytesEnd;
			continue;
		}

		const MipsOpcodeInfo info = AnalyzeMipsOpcode(m_cpu, uint32_t(pos));
		// Stepping over the slot as well also keeps a LUI in it from being folded with the
		// instruction after it, which doesn't follow it when the branch is taken.
		if (info.isBranch)
		{
			// The delay slot stays with its branch unless a data block starts there.
			pos += pos + 8 <= nextData ? 8 : 4;
			continue;
		}
		const uint64_t second = pos + 4;
		// The second word must lie inside the function and clear of the next data block. It must
		// not be the target of a branch found above either, because folding would hide the line
		// that branch lands on.
		if (eeOpOf(info.opcode) == EeOp::LUI && second < end && second + 4 <= nextData &&
			branchTargets.count(uint32_t(second)) == 0)
		{
			if (std::unique_ptr<DisassemblyMacroEntry> macro = DisassemblyMacroEntry::Match(m_cpu, uint32_t(pos)))
			{
				AddOpcodeSequence(runStart, pos);
				// Read before the move, which leaves macro null.
				const uint32_t size = macro->TotalSize();
				AddEntry(uint32_t(pos), std::move(macro));
				pos = runStart = pos + size;
				continue;
			}
		}
		pos += 4;
	}
	// A branch in the last word moves pos past the end: in a function from 0x1000 to 0x1010 a
	// branch at 0x100C gives 0x1014, and the run is cut back to 0x1010.
	AddOpcodeSequence(runStart, std::min(pos, linesEnd));
}

// Collects the arrows that stay inside the function and gives each a lane, so that arrows side by
// side don't cover one another while lanes last.
void DisassemblyFunctionEntry::GenerateBranchLines()
{
	const uint64_t end = uint64_t(m_start) + m_size;
	for (uint64_t address = AlignUp4(m_start); address < end; address += 4)
	{
		const MipsOpcodeInfo info = AnalyzeMipsOpcode(m_cpu, uint32_t(address));
		// A branch that leaves the function gets no arrow, nor does its target count in Load.
		if (IsPlainBranch(info) && info.branchTarget >= m_start && info.branchTarget < end)
			m_branchLines.push_back(LineOfBranch(info));
	}
	std::stable_sort(m_branchLines.begin(), m_branchLines.end(),
		[](const BranchLine& a, const BranchLine& b) { return a.first < b.first; });

	struct Lane
	{
		uint32_t end = 0;
		bool busy = false;
	} lanes[LaneCount];
	for (BranchLine& line : m_branchLines)
	{
		// A lane is freed when its line ends strictly before the new one starts, so two lines that
		// meet at one address get different lanes.
		for (Lane& lane : lanes)
			if (lane.busy && lane.end < line.first)
				lane.busy = false;
		line.lane = 0; // all sixteen busy: the line overlaps on the first
		for (int i = 0; i < LaneCount; ++i)
		{
			if (!lanes[i].busy)
			{
				lanes[i] = {line.second, true};
				line.lane = i;
				break;
			}
		}
	}
}

int DisassemblyFunctionEntry::LineIndexOf(uint32_t address, bool containing)
{
	// With lines at 0x1000, 0x1004 and 0x100C, the second being a macro, 0x1008 gives 1 when
	// containing is set and 0 otherwise. A result of 0 can thus mean the first line or no match.
	if (containing)
	{
		if (address < m_start || uint64_t(address) >= uint64_t(m_start) + m_size)
			return 0;
		return LastAtOrBefore(m_lineAddresses, address);
	}
	const auto it = std::lower_bound(m_lineAddresses.begin(), m_lineAddresses.end(), address);
	return it != m_lineAddresses.end() && *it == address ? int(it - m_lineAddresses.begin()) : 0;
}

bool DisassemblyFunctionEntry::Disassemble(uint32_t address, DisassemblyLineInfo& line, bool insertSymbols)
{
	DisassemblyEntry* entry = FindEntryContaining(m_entries, address);
	// The child makes the final decision: it refuses an address that doesn't start one of its
	// lines.
	return entry && entry->Disassemble(address, line, insertSymbols);
}

void DisassemblyFunctionEntry::GetBranchLines(uint32_t start, uint32_t size, std::vector<BranchLine>& lines)
{
	// Arrows that merely cross the requested range are included, as are those starting right at
	// its end. Their lanes were fixed for the whole function, so an arrow keeps its place
	// whichever part is asked for.
	const uint64_t end = uint64_t(start) + size;
	for (const BranchLine& line : m_branchLines)
		if (line.second >= start && line.first <= end)
			lines.push_back(line);
}
