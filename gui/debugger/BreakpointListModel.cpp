/*
 * Maps list rows to entries of a copied breakpoint store and turns row actions into calls on the
 * store itself. GetRowEntry holds the numbering that texts, removal, toggling and editing share,
 * so they agree on what a row means. The actions write to the store and leave the copies alone;
 * rows and texts change when Reload copies the store again. BreakpointListKey keeps no state and
 * just translates a key and a selection into a decision for the view to carry out.
 */
#include "gui/debugger/BreakpointListModel.h"

#include "debugger/SymbolMap.h"

#include <wx/defs.h>

#include <algorithm>

// Indexed by BreakpointColumnIndex, so the order must match that enum. The fractions add up to 1,
// which makes the columns fill the window's width.
const BreakpointColumn BreakpointColumns[BreakpointColumn_Count] = {
	{L"Type", 0.12f},
	{L"Offset", 0.12f},
	{L"Size/Label", 0.18f},
	{L"Opcode", 0.28f},
	{L"Condition", 0.17f},
	{L"Hits", 0.05f},
	{L"Enabled", 0.08f},
};

namespace
{
	const wchar_t* const Invalid = L"Invalid";
	const wchar_t* const None = L"-";

	// By the condition bits read 1, write 2, on change 4. A check on change
	// without write (4, 5) is stored as given and shown as it reads.
	const wchar_t* MemCheckTypeText(uint32_t cond)
	{
		static const wchar_t* const texts[8] = {L"-", L"Read", L"Write", L"Read/Write", L"Change", L"Read/Change",
			L"Write Change", L"Read/Write Change"};
		// The bound keeps an unexpected value from reading past the eight texts. For example, 3
		// (read and write) gives "Read/Write" and 8 gives "Invalid".
		return cond < 8 ? texts[cond] : Invalid;
	}

	const wchar_t* BoolText(bool value) { return value ? L"true" : L"false"; }

	wxString Hex(uint32_t value) { return wxString::Format(L"0x%08X", value); }

	wxString MemCheckText(const MemoryCheck& mc, int column)
	{
		switch (column)
		{
			case BreakpointColumn_Type: return MemCheckTypeText(mc.cond);
			case BreakpointColumn_Offset: return Hex(mc.start);
			// The end is exclusive: 0x1000 to 0x1010 shows 0x00000010. An end of 0 shows size 1
			// instead of the difference.
			case BreakpointColumn_SizeLabel: return Hex(mc.end == 0 ? 1 : mc.end - mc.start);
			case BreakpointColumn_Opcode:
			case BreakpointColumn_Condition: return None;
			case BreakpointColumn_Hits: return wxString::Format(L"%d", static_cast<int>(mc.hits));
			// Enabled means that a hit breaks; a check that merely logs shows "false".
			case BreakpointColumn_Enabled: return BoolText((mc.result & MEMCHECK_BREAK) != 0);
			default: return Invalid;
		}
	}

	wxString BreakpointText(const ExecBreakpoint& bp, int column, const OpcodeTextSource& opcodeText)
	{
		switch (column)
		{
			case BreakpointColumn_Type: return L"Execute";
			case BreakpointColumn_Offset: return Hex(bp.address);
			case BreakpointColumn_SizeLabel:
			{
				const std::string label = symbolMap.GetLabelText(bp.address);
				return label.empty() ? wxString(None) : wxString::FromUTF8(label);
			}
			// An empty source is tested first, because calling an empty std::function throws.
			case BreakpointColumn_Opcode: return opcodeText ? wxString::FromUTF8(opcodeText(bp.address)) : wxString(None);
			case BreakpointColumn_Condition:
				return bp.hasCondition ? wxString::FromUTF8(bp.condition.expressionString) : wxString(None);
			case BreakpointColumn_Hits: return None;
			case BreakpointColumn_Enabled: return BoolText(bp.enabled);
			default: return Invalid;
		}
	}
} // namespace

int BreakpointColumnWidth(int column, int windowWidth)
{
	// Truncation example: 0.28 of a 333 pixel window is 93.24, so the column gets 93. The column
	// is not checked and must be below BreakpointColumn_Count.
	return static_cast<int>(windowWidth * BreakpointColumns[column].widthFraction);
}

// With no selection (-1) Down selects row 0, while Up, Delete, Enter and Space do nothing.
// Deleting a row other than the last sets no new selection, as the next entry moves up into the
// same row number. Deleting row 3 of 4 selects row 2 and still reports row 3 for removal.
BreakpointKeyResult BreakpointListKey(int keyCode, int sel, int rowCount)
{
	BreakpointKeyResult result;
	const bool onRow = sel >= 0 && sel < rowCount;
	switch (keyCode)
	{
		case WXK_UP:
			if (sel > 0)
				result.selectRow = sel - 1;
			break;
		case WXK_DOWN:
			if (sel + 1 < rowCount)
				result.selectRow = sel + 1;
			break;
		case WXK_DELETE:
		case WXK_NUMPAD_DELETE:
			if (!onRow)
				break;
			// The last row goes: the one above (if any) becomes the selection.
			if (sel + 1 == rowCount && sel > 0)
				result.selectRow = sel - 1;
			result.action = BreakpointKeyAction::Remove;
			break;
		case WXK_RETURN:
		case WXK_NUMPAD_ENTER:
			if (onRow)
				result.action = BreakpointKeyAction::Edit;
			break;
		case WXK_SPACE:
			if (onRow)
				result.action = BreakpointKeyAction::Toggle;
			break;
		default: break;
	}
	// The action refers to the row selected when the key was pressed, not to selectRow.
	if (result.action != BreakpointKeyAction::None)
		result.row = sel;
	return result;
}

void BreakpointListModel::Reload()
{
	displayedBreakpoints = BreakpointList::GetBreakpoints();
	displayedMemChecks = BreakpointList::GetMemChecks();
}

int BreakpointListModel::GetRowCount() const
{
	const auto shown = std::count_if(displayedBreakpoints.begin(), displayedBreakpoints.end(),
		[](const ExecBreakpoint& bp) { return !bp.temporary; });
	return static_cast<int>(displayedMemChecks.size() + shown);
}

// Temporary breakpoints take no row but do count in the returned index. With two checks and the
// breakpoints A, a temporary one and B, row 3 leaves 1 to count down: A uses it up, the temporary
// one is passed over, and B is returned as index 2.
BreakpointRowEntry BreakpointListModel::GetRowEntry(int row) const
{
	if (row < 0)
		return {-1, false};
	if (row < static_cast<int>(displayedMemChecks.size()))
		return {row, true};

	int left = row - static_cast<int>(displayedMemChecks.size());
	for (size_t i = 0; i < displayedBreakpoints.size(); i++)
	{
		if (displayedBreakpoints[i].temporary)
			continue;
		if (left-- == 0)
			return {static_cast<int>(i), false};
	}
	return {-1, false};
}

wxString BreakpointListModel::GetRowText(int row, int column, const OpcodeTextSource& opcodeText) const
{
	const BreakpointRowEntry entry = GetRowEntry(row);
	if (entry.index < 0)
		return Invalid;
	if (entry.isMemCheck)
		return MemCheckText(displayedMemChecks[entry.index], column);
	return BreakpointText(displayedBreakpoints[entry.index], column, opcodeText);
}

void BreakpointListModel::RemoveRow(int row) const
{
	const BreakpointRowEntry entry = GetRowEntry(row);
	if (entry.index < 0)
		return;
	if (entry.isMemCheck)
	{
		const MemoryCheck& mc = displayedMemChecks[entry.index];
		BreakpointList::RemoveMemCheck(mc.start, mc.end);
	}
	else
		BreakpointList::RemoveBreakpoint(displayedBreakpoints[entry.index].address);
}

void BreakpointListModel::ToggleEnabled(int row) const
{
	const BreakpointRowEntry entry = GetRowEntry(row);
	if (entry.index < 0)
		return;
	if (entry.isMemCheck)
	{
		const MemoryCheck& mc = displayedMemChecks[entry.index];
		// The exclusive or flips the break bit alone, so a check that breaks and logs turns into
		// one that just logs, and back.
		BreakpointList::ChangeMemCheck(mc.start, mc.end, mc.cond, mc.result ^ MEMCHECK_BREAK);
	}
	else
	{
		const ExecBreakpoint& bp = displayedBreakpoints[entry.index];
		BreakpointList::SetBreakpointEnabled(bp.address, !bp.enabled);
	}
}

bool BreakpointListModel::EditRow(int row, const BreakpointEditor& editor, DebugInterface& cpu) const
{
	const BreakpointRowEntry entry = GetRowEntry(row);
	if (entry.index < 0)
		return false;

	// The editor works on a copy, so cancelling leaves both the snapshot and the store as they
	// were.
	BreakpointValues values;
	if (entry.isMemCheck)
		values.LoadMemCheck(displayedMemChecks[entry.index]);
	else
		values.LoadBreakpoint(displayedBreakpoints[entry.index]);
	if (!editor(values))
		return false;

	// Removal looks up the old address or range in the snapshot, so it finds the entry even if the
	// user changed them. It must come before Apply: with an unchanged address, removing afterwards
	// would take out the new entry.
	RemoveRow(row);
	values.Apply(cpu);
	return true;
}
