/*
 * Works out what the disassembly view shows and how its keys and mouse move it, using plain values
 * and no window calls. The free functions turn a line, its row state and the symbols into columns,
 * colours, texts and arrow segments. DisassemblyViewCursor holds the window start, cursor and
 * selection, and steps through the line cache because lines differ in size. Its movements snap an
 * address to its line start, set the cursor and selection, then scroll if needed. The breakpoint
 * functions at the end work on the global BreakpointList instead.
 */
#include "gui/debugger/DisassemblyViewRules.h"

#include "debugger/Breakpoints.h"
#include "debugger/DebugInterface.h"
#include "debugger/DisassemblyLineCache.h"
#include "debugger/SymbolMap.h"

#include <algorithm>
#include <cstdio>

namespace
{
	template <typename... Args>
	std::string Format(const char* format, Args... args)
	{
		// Longer text is cut to 127 characters, which a long label in the status text can reach.
		char text[128];
		std::snprintf(text, sizeof(text), format, args...);
		return text;
	}

	int ScaleChannel(int value, float factor)
	{
		return std::clamp(int(value * factor), 0, 255);
	}
} // namespace

DisasmColor ScaleColor(DisasmColor color, float factor)
{
	return {ScaleChannel(color.red, factor), ScaleChannel(color.green, factor), ScaleChannel(color.blue, factor),
		color.alpha};
}

DisasmColor GetFunctionBackgroundColor(int functionNumber)
{
	static const DisasmColor bands[6] = {
		{255, 255, 224}, {224, 224, 255}, {255, 232, 232}, {255, 224, 255}, {224, 255, 224}, {224, 255, 255}};
	// Must come before the modulo: a negative number would give a negative index.
	if (functionNumber < 0)
		return {255, 255, 255};
	return bands[functionNumber % 6];
}

DisassemblyColumns CalculatePixelPositions(int charWidth)
{
	// With 8 pixel characters the columns start at 16, 160, 232 and 472. The address column's 18
	// characters just hold an abbreviated label with its colon.
	return {16, 16 + 18 * charWidth, 16 + 27 * charWidth, 16 + 57 * charWidth};
}

int BreakpointMarkY(int rowY, int rowHeight)
{
	// The lower bound of -1 cancels the +1, so in a very low row the mark starts at the row's top,
	// not above it. A 17 pixel row puts it at rowY + 3.
	return rowY + 1 + std::max((rowHeight - 13) / 2, -1);
}

DisassemblyRowColors GetRowColors(const DisassemblyRowState& row)
{
	// Later rules override earlier ones: a selection replaces the band and its pc tint, and an
	// enabled breakpoint's red replaces even the white text of a focused selection.
	DisassemblyRowColors colors{GetFunctionBackgroundColor(row.functionNumber), {0, 0, 0}};
	if (row.containsPc)
		colors.background = ScaleColor(colors.background, 1.05f);
	if (row.selected)
	{
		if (row.focused)
		{
			colors.background = row.cursorRow ? DisasmColor{34, 136, 255} : DisasmColor{51, 153, 255};
			colors.text = {255, 255, 255};
		}
		else
			colors.background = {192, 192, 192};
	}
	if (row.enabledBreakpoint)
		colors.text = {255, 0, 0};
	return colors;
}

std::string GetAddressText(DebugInterface& cpu, const SymbolMap& symbols, uint32_t address, bool displaySymbols,
	bool abbreviate, bool showData, bool* isLabel)
{
	if (isLabel)
		*isLabel = false;
	// showData matters only here; with symbols on it is ignored.
	if (!displaySymbols)
		return showData ? Format("%08X %08X", address, cpu.Read32(address)) : Format("%08X", address);
	std::string label = symbols.GetLabelText(address);
	if (label.empty())
		return Format("    %08X", address);
	if (isLabel)
		*isLabel = true;
	// A label of 17 characters stays whole; one of 18 becomes 16 and a "+", so neither exceeds 17
	// before the colon.
	if (abbreviate && label.size() > 17)
		label = label.substr(0, 16) + "+";
	return label + ":";
}

std::string GetParamsText(const DisassemblyLineInfo& line, uint32_t address, uint32_t pc)
{
	if (line.info.isConditional && pc == address)
		return line.params + (line.info.conditionMet ? "  ; true" : "  ; false");
	return line.params;
}

std::string GetStatusBarText(DebugInterface& cpu, const SymbolMap& symbols, const DisassemblyLineInfo& line,
	uint32_t curAddress)
{
	std::string text;
	if (line.type == DISTYPE_OPCODE || line.type == DISTYPE_MACRO)
	{
		const MipsOpcodeInfo& info = line.info;
		if (info.isDataAccess)
		{
			const uint32_t a = info.dataAddress;
			// Checked before any read below, so an invalid address is reported and not read.
			if (!cpu.IsValidAddress(a))
				text = Format("Invalid address %08X", a);
			else
				switch (info.dataSize)
				{
					case 1: text = Format("[%08X] = %02X", a, cpu.Read8(a)); break;
					case 2: text = Format("[%08X] = %04X", a, cpu.Read16(a)); break;
					case 4:
					{
						const uint32_t value = cpu.Read32(a);
						// The label looked up is that of the loaded value, not of the address
						// read, so a pointer to a named place shows the name.
						const std::string label = symbols.GetLabelText(value);
						text = label.empty() ? Format("[%08X] = %08X", a, value)
											 : Format("[%08X] = %s (%08X)", a, label.c_str(), value);
						break;
					}
					case 8: text = Format("[%08X] = %016llX", a, (unsigned long long)cpu.Read64(a)); break;
					case 16:
					{
						const u128 value = cpu.Read128(a);
						// UD[1] is the high half and goes first, so the 32 digits read as one
						// number.
						text = Format("[%08X] = %016llX%016llX", a, (unsigned long long)value.UD[1],
							(unsigned long long)value.UD[0]);
						break;
					}
					default: break;
				}
		}
		// Comes after the data access, so a line that is both shows its branch target.
		if (info.isBranch)
		{
			const std::string label = symbols.GetLabelText(info.branchTarget);
			text = label.empty() ? Format("%08X", info.branchTarget)
								 : Format("%08X = %s", info.branchTarget, label.c_str());
		}
	}
	else if (line.type == DISTYPE_DATA)
	{
		// A cursor inside a data block is shown relative to its start: 00200010 in a block at
		// 00200000 labelled "table" gives "00200000 (table) + 00000010". Outside any block the
		// offset is 0.
		uint32_t start = symbols.GetDataStart(curAddress);
		if (start == SymbolMap::None)
			start = curAddress;
		const std::string label = symbols.GetLabelText(start);
		const uint32_t offset = curAddress - start;
		if (!label.empty())
			text = offset == 0 ? Format("%08X (%s)", start, label.c_str())
							   : Format("%08X (%s) + %08X", start, label.c_str(), offset);
		else
			text = offset == 0 ? Format("%08X", start) : Format("%08X + %08X", start, offset);
	}
	return text;
}

BranchArrow GetBranchArrow(const BranchLine& line, const std::map<uint32_t, int>& rowY, uint32_t windowStart,
	uint32_t windowEnd, int height, int rowHeight, int arrowsStart, uint32_t curAddress)
{
	// Gives the centre of the address's row, or a value just outside the window, -1 above and
	// height + 1 below, which the tests further down rely on.
	const auto endY = [&](uint32_t address) {
		if (address < windowStart)
			return -1;
		if (address >= windowEnd)
			return height + 1;
		const auto it = rowY.find(address);
		return (it == rowY.end() ? 0 : it->second) + rowHeight / 2;
	};
	const int topY = endY(line.first);
	const int bottomY = endY(line.second);

	BranchArrow arrow;
	arrow.color = curAddress == line.first || curAddress == line.second ? DisasmColor{250, 122, 37}
																		: DisasmColor{32, 48, 255};
	if ((topY < 0 && bottomY < 0) || (topY > height && bottomY > height))
		return arrow;

	const int x = arrowsStart + 8 * line.lane;
	const bool up = line.direction == LINE_UP;
	auto& s = arrow.segments;
	// Two strokes meeting at the tip (x - 4, r). The second runs one pixel further because
	// wxDC::DrawLine leaves out the end point, which makes both halves look equal.
	const auto head = [&](int r) {
		s.push_back({x, r - 4, x - 4, r});
		s.push_back({x - 4, r, x + 1, r + 5});
	};
	// The upper end is out of view, so the vertical runs to the top edge. The head is drawn only
	// for a downward branch, whose target is the lower end. If the lower end is out of view too,
	// the vertical spans the whole window.
	if (topY < 0)
	{
		s = {{x - 2, bottomY, x + 2, bottomY}, {x + 2, bottomY, x + 2, 0}};
		if (!up)
			head(bottomY);
	}
	else if (bottomY > height)
	{
		s = {{x - 2, topY, x + 2, topY}, {x + 2, topY, x + 2, height}};
		if (up)
			head(topY);
	}
	else
	{
		// From the branch's row out to x + 2, along to the target's row r, and back left to the
		// head.
		const int from = up ? bottomY : topY;
		const int r = up ? topY : bottomY;
		s = {{x - 2, from, x + 2, from}, {x + 2, from, x + 2, r}, {x + 2, r, x - 4, r}};
		head(r);
	}
	return arrow;
}

// Keeps a reference to the lines, which must outlive the cursor. rowHeight must not be 0, as it
// divides mouse positions and window heights.
DisassemblyViewCursor::DisassemblyViewCursor(DisassemblyLineCache& lines, int rowHeight)
	: rowHeight(rowHeight)
	, m_lines(lines)
{
	curAddress = selectRangeStart = m_lines.LineStartAddress(InitialAddress);
	selectRangeEnd = m_lines.NextLineAddress(curAddress, 1);
}

uint32_t DisassemblyViewCursor::WindowEnd() const
{
	return m_lines.NextLineAddress(windowStart, visibleRows);
}

uint32_t DisassemblyViewCursor::YToAddress(int y) const
{
	return m_lines.NextLineAddress(windowStart, y / rowHeight);
}

bool DisassemblyViewCursor::CurAddressIsVisible() const
{
	return curAddress >= windowStart && curAddress < WindowEnd();
}

void DisassemblyViewCursor::GotoAddress(uint32_t address)
{
	const uint32_t windowEnd = WindowEnd();
	const uint32_t start = m_lines.LineStartAddress(address);
	// A visible line leaves the window where it is; otherwise, with 30 rows, the window starts 15
	// lines above it.
	if (start < windowStart || start >= windowEnd)
		windowStart = m_lines.PreviousLineAddress(start, visibleRows / 2);
	curAddress = selectRangeStart = start;
	selectRangeEnd = m_lines.NextLineAddress(start, 1);
}

void DisassemblyViewCursor::ScrollStepping(uint32_t address)
{
	const uint32_t windowEnd = WindowEnd();
	const uint32_t start = m_lines.LineStartAddress(address);
	// Scrolls once the line reaches the last whole row, and leaves one row below it so the next
	// instruction can be seen. Cursor and selection stay as they are.
	if (start >= windowEnd || start >= m_lines.PreviousLineAddress(windowEnd, 1))
		windowStart = m_lines.PreviousLineAddress(start, visibleRows - 2);
}

void DisassemblyViewCursor::SetCurAddress(uint32_t address, bool extend)
{
	const uint32_t start = m_lines.LineStartAddress(address);
	const uint32_t next = m_lines.NextLineAddress(start, 1);
	curAddress = start;
	if (extend)
	{
		// Extending only grows the range: moving back with shift held does not shrink it.
		selectRangeStart = std::min(start, selectRangeStart);
		selectRangeEnd = std::max(selectRangeEnd, next);
	}
	else
	{
		selectRangeStart = start;
		selectRangeEnd = next;
	}
}

void DisassemblyViewCursor::ScrollAddressIntoView()
{
	if (curAddress < windowStart)
		windowStart = curAddress;
	else if (curAddress >= WindowEnd())
		windowStart = m_lines.PreviousLineAddress(curAddress, visibleRows - 1);
}

void DisassemblyViewCursor::OnKey(DisasmKey key, bool shift, uint32_t pc)
{
	const uint32_t windowEnd = WindowEnd();
	switch (key)
	{
		// Undoes the jumps FollowBranch pushed, latest first. Returns early because GotoAddress
		// has already placed the window.
		case DisasmKey::Left:
			if (jumpStack.empty())
				GotoAddress(pc);
			else
			{
				const uint32_t back = jumpStack.back();
				jumpStack.pop_back();
				GotoAddress(back);
			}
			return;
		case DisasmKey::Up: SetCurAddress(m_lines.PreviousLineAddress(curAddress, 1), shift); break;
		case DisasmKey::Down: SetCurAddress(m_lines.NextLineAddress(curAddress, 1), shift); break;
		case DisasmKey::PageUp:
			// The first press goes to the top row; from there the next goes a full page up, and
			// the scroll below makes that line the new top.
			if (curAddress != windowStart && CurAddressIsVisible())
				SetCurAddress(windowStart, shift);
			else
				SetCurAddress(m_lines.PreviousLineAddress(windowStart, visibleRows), shift);
			break;
		case DisasmKey::PageDown:
			// Likewise to the last row first. With 30 rows the next press lands 29 lines past
			// windowEnd, and the scroll then makes the old windowEnd the new top.
			if (m_lines.NextLineAddress(curAddress, 1) != windowEnd && CurAddressIsVisible())
				SetCurAddress(m_lines.PreviousLineAddress(windowEnd, 1), shift);
			else
				SetCurAddress(m_lines.NextLineAddress(windowEnd, visibleRows - 1), shift);
			break;
	}
	ScrollAddressIntoView();
}

void DisassemblyViewCursor::OnPress(int y, bool right, bool shift)
{
	const uint32_t address = YToAddress(y);
	// A right press inside the selection counts as extending, which leaves the range unchanged, so
	// the context menu can act on all of it.
	SetCurAddress(address, shift || (right && InSelection(address)));
}

void DisassemblyViewCursor::OnWheel(int rotation)
{
	// Three lines per event, however large the rotation; the cursor may scroll out of view.
	if (rotation > 0)
		windowStart = m_lines.PreviousLineAddress(windowStart, 3);
	else if (rotation < 0)
		windowStart = m_lines.NextLineAddress(windowStart, 3);
}

void DisassemblyViewCursor::OnScrollLines(int lines)
{
	windowStart = lines < 0 ? m_lines.PreviousLineAddress(windowStart, -lines)
							: m_lines.NextLineAddress(windowStart, lines);
}

bool FindExecBreakpoint(uint32_t address, bool* enabled)
{
	const int index = BreakpointList::FindBreakpoint(address);
	if (index < 0)
		return false;
	const std::vector<ExecBreakpoint> all = BreakpointList::GetBreakpoints();
	// The index comes from a separate call, so it is checked against this list before use.
	if (size_t(index) >= all.size())
		return false;
	if (enabled)
		*enabled = all[index].enabled;
	return true;
}

void ToggleBreakpointAt(uint32_t address, bool toggleEnabled)
{
	// A disabled breakpoint is enabled either way. Only an enabled one depends on toggleEnabled:
	// true disables and keeps it, false removes it.
	bool enabled = false;
	if (!FindExecBreakpoint(address, &enabled))
		BreakpointList::AddBreakpoint(address);
	else if (!enabled)
		BreakpointList::SetBreakpointEnabled(address, true);
	else if (toggleEnabled)
		BreakpointList::SetBreakpointEnabled(address, false);
	else
		BreakpointList::RemoveBreakpoint(address);
}
