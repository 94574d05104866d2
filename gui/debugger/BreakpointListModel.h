#pragma once

// The breakpoint list without a window: a snapshot of the breakpoint store
// (memory checks first, then the execution breakpoints that are not
// temporary), the texts of its rows, what its keys do, and the removal,
// enabling and editing of an entry through the store. The view asks it for
// texts and routes keys to it.

#include "gui/debugger/BreakpointValues.h"

#include "debugger/Breakpoints.h"

#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

class DebugInterface;

struct BreakpointColumn
{
	const wchar_t* title;
	float widthFraction; // of the window's width
};

enum BreakpointColumnIndex : int
{
	BreakpointColumn_Type,
	BreakpointColumn_Offset,
	BreakpointColumn_SizeLabel,
	BreakpointColumn_Opcode,
	BreakpointColumn_Condition,
	BreakpointColumn_Hits,
	BreakpointColumn_Enabled,
	BreakpointColumn_Count,
};

extern const BreakpointColumn BreakpointColumns[BreakpointColumn_Count];
// The width of a column in a window this wide, truncated.
int BreakpointColumnWidth(int column, int windowWidth);

// Where a row points: an index into the copied checks or breakpoints;
// index -1 when the row matches nothing.
struct BreakpointRowEntry
{
	int index;
	bool isMemCheck;
};

enum class BreakpointKeyAction
{
	None,
	Remove,
	Edit,
	Toggle,
};

// What a key does to a list with this selection (-1: none): a row to select
// first (-1: leave the selection) and an action on a row.
struct BreakpointKeyResult
{
	int selectRow = -1;
	BreakpointKeyAction action = BreakpointKeyAction::None;
	int row = -1;
};
BreakpointKeyResult BreakpointListKey(int keyCode, int selectedRow, int rowCount);

// The opcode text of the disassembly line holding an address.
using OpcodeTextSource = std::function<std::string(uint32_t address)>;
// Shows the breakpoint dialog with these values; true on OK, the values then
// those the user gave.
using BreakpointEditor = std::function<bool(BreakpointValues& values)>;

class BreakpointListModel
{
public:
	std::vector<ExecBreakpoint> displayedBreakpoints;
	std::vector<MemoryCheck> displayedMemChecks;

	// Copies the store.
	void Reload();
	int GetRowCount() const;
	BreakpointRowEntry GetRowEntry(int row) const;
	// "Invalid" for a row that matches nothing and for a column past the last.
	wxString GetRowText(int row, int column, const OpcodeTextSource& opcodeText) const;

	// Each does nothing for a row that matches nothing.
	void RemoveRow(int row) const;
	// Flips a check's break bit (its log bit kept), or a breakpoint's enabled flag.
	void ToggleEnabled(int row) const;
	// Edits a copy of the entry; on OK the old entry is removed, then the
	// edited one added. False when nothing changed.
	bool EditRow(int row, const BreakpointEditor& editor, DebugInterface& cpu) const;
};
