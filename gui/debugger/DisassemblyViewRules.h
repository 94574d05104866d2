#pragma once

// The disassembly view without a window: its columns, the colours of a row,
// the address and status texts, the segments of a branch arrow, and the
// cursor, selection and scrolling rules of its keys, mouse and scroll bar.
// The view feeds it sizes, clicks and keys and draws what it says.

#include "debugger/DisassemblyEntry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DebugInterface;
class DisassemblyLineCache;
class SymbolMap;

struct DisasmColor
{
	int red, green, blue, alpha = 255;
	bool operator==(const DisasmColor& o) const
	{
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
};

// Each channel times the factor, truncated and clamped to 0..255.
DisasmColor ScaleColor(DisasmColor color, float factor);
// The band colour of a function number, white for -1 (no function).
DisasmColor GetFunctionBackgroundColor(int functionNumber);

struct DisassemblyColumns
{
	int addressStart, opcodeStart, argumentsStart, arrowsStart;
};
DisassemblyColumns CalculatePixelPositions(int charWidth);

// The y of the breakpoint mark in a row.
int BreakpointMarkY(int rowY, int rowHeight);

struct DisassemblyRowState
{
	int functionNumber = -1;
	bool containsPc = false;
	bool selected = false;
	bool cursorRow = false;
	bool focused = false;
	bool enabledBreakpoint = false;
};
struct DisassemblyRowColors
{
	DisasmColor background, text;
};
DisassemblyRowColors GetRowColors(const DisassemblyRowState& row);

// The address column's text; isLabel (may be null) says whether it is a label.
std::string GetAddressText(DebugInterface& cpu, const SymbolMap& symbols, uint32_t address, bool displaySymbols,
	bool abbreviate, bool showData, bool* isLabel = nullptr);

// The parameter column of a line: on the pc's conditional branch it says
// whether the branch will be taken.
std::string GetParamsText(const DisassemblyLineInfo& line, uint32_t address, uint32_t pc);

// The status line's text for the cursor line at curAddress.
std::string GetStatusBarText(DebugInterface& cpu, const SymbolMap& symbols, const DisassemblyLineInfo& line,
	uint32_t curAddress);

// One straight line of an arrow.
struct LineSegment
{
	int x1, y1, x2, y2;
	bool operator==(const LineSegment& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};
struct BranchArrow
{
	DisasmColor color;
	std::vector<LineSegment> segments; // empty: nothing to draw
};
// rowY maps the drawn line addresses to their row tops; windowEnd is the
// address after the last whole row and height the window's outer height.
BranchArrow GetBranchArrow(const BranchLine& line, const std::map<uint32_t, int>& rowY, uint32_t windowStart,
	uint32_t windowEnd, int height, int rowHeight, int arrowsStart, uint32_t curAddress);

// The keys the cursor rules know.
enum class DisasmKey
{
	Up,
	Down,
	PageUp,
	PageDown,
	Left,
};

// The view's position, cursor and selection over its line cache.
class DisassemblyViewCursor
{
public:
	static constexpr uint32_t InitialAddress = 0x00100000;

	DisassemblyViewCursor(DisassemblyLineCache& lines, int rowHeight);

	const int rowHeight;
	uint32_t windowStart = InitialAddress;
	uint32_t curAddress = InitialAddress;
	uint32_t selectRangeStart = InitialAddress;
	uint32_t selectRangeEnd = InitialAddress;
	int visibleRows = 1;
	std::vector<uint32_t> jumpStack;

	uint32_t WindowEnd() const;
	uint32_t YToAddress(int y) const;
	bool CurAddressIsVisible() const;
	bool InSelection(uint32_t address) const { return address >= selectRangeStart && address < selectRangeEnd; }

	// Puts the cursor on the line, centring it when it is not visible.
	void GotoAddress(uint32_t address);
	void ScrollStepping(uint32_t address);
	void SetCurAddress(uint32_t address, bool extend);
	void ScrollAddressIntoView();
	// Up, Down, Page Up, Page Down and Left (pc is where Left goes with an empty jumpStack).
	void OnKey(DisasmKey key, bool shift, uint32_t pc);
	// A left or right press at y; returns whether it hit the cursor line (the
	// view toggles a breakpoint there first when focused and left).
	bool PressHitsCursor(int y) const { return YToAddress(y) == curAddress; }
	void OnPress(int y, bool right, bool shift);
	void OnWheel(int rotation);
	// A scroll bar's line (1) or page (visibleRows) step, up when negative.
	void OnScrollLines(int lines);
	// The window's new height (its outer one, as the size event gives it).
	void OnClientHeight(int height) { visibleRows = height / rowHeight; }

private:
	DisassemblyLineCache& m_lines;
};

// The breakpoint rules of a left click (toggleEnabled false) and Ctrl+D (true).
void ToggleBreakpointAt(uint32_t address, bool toggleEnabled);
// Whether an execution breakpoint is there, and whether it is enabled.
bool FindExecBreakpoint(uint32_t address, bool* enabled);
