#pragma once

// The register list without a window: which category and row are current,
// which 32-bit words changed since the pc last moved, where tabs, names and
// words sit, the status texts, the context menu's items and the value
// changes. The view feeds it clicks and keys and draws what it says.

#include "gui/debugger/CpuRunControl.h"

#include "debugger/DebugInterface.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct ChangedRegister
{
	u128 previousValue = {};
	bool changedWords[4] = {}; // word 0 lowest
};

// The context menu's commands.
enum RegisterListMenuId : int
{
	RegisterMenu_Display32 = 1,
	RegisterMenu_Display64 = 2,
	RegisterMenu_Display128 = 3,
	RegisterMenu_ChangeLower64 = 4,
	RegisterMenu_ChangeUpper64 = 5,
	RegisterMenu_ChangeValue = 6,
};

struct RegisterMenuItem
{
	int id; // 0: a separator
	const wchar_t* label;
	bool radio;
	bool checked;
};

// What ChangeValue changes: the lower or upper 64 bits, or the low 32.
enum RegisterValuePart : int
{
	RegisterPart_Lower64 = 0,
	RegisterPart_Upper64 = 1,
	RegisterPart_Low32 = 2,
};

// Asks for a number with an initial text; false when nothing was given.
using RegisterValuePrompt = std::function<bool(const wxString& initialText, uint64_t& result)>;

struct RegisterListSize
{
	int width;
	int height;
};

// One piece of a row's value: the text, where it starts, and whether it is
// drawn as changed (red) or unchanged (dark green).
struct RegisterValueText
{
	int x;
	wxString text;
	bool changed;
};

// A category's tab: its box is (x - 1, -1, width + 1, rowHeight + 1).
struct RegisterTab
{
	int x;
	int width;
	int textX;
};

class RegisterListModel
{
public:
	static constexpr int NameX = 17;
	static constexpr int TextOffsetY = 2;

	RegisterListModel(DebugInterface& cpu, int charWidth, int rowHeight);

	DebugInterface& cpu;
	const int charWidth;
	const int rowHeight;
	std::vector<std::vector<ChangedRegister>> changeRecords;
	std::vector<int> valueStart;
	std::vector<int> currentRows;
	std::optional<uint32_t> lastPc;
	int currentCategory = 0;
	int displayBits = 128;

	int CategoryCount() const { return static_cast<int>(changeRecords.size()); }
	int CurrentRow() const { return currentRows[currentCategory]; }
	int RowCount() const { return static_cast<int>(changeRecords[currentCategory].size()); }

	// Marks the words that changed, once per pc.
	void RefreshChangedRegisters();
	RegisterListSize GetOptimalSize() const;

	// Makes the row current; its status text.
	wxString SetCurrentRow(int row);
	wxString StatusText(int row) const;
	void NextCategory();
	// The row delta rows from the current one, kept within the category.
	int StepRow(int delta) const;

	// The register row under y, or -1 (the tab row, past the last register).
	int RowAt(int y) const;
	// The tab under x; a press right of the last tab selects the last one.
	int TabAt(int x, int windowWidth) const;
	RegisterTab TabLayout(int category, int windowWidth) const;
	// The value of a register of the current category as drawn: its words
	// (or float text), preceded by a red "+" when a hidden word changed.
	std::vector<RegisterValueText> ValueLayout(int row, int windowWidth) const;

	std::vector<RegisterMenuItem> MenuItems() const;
	// Sets the display width for ids 1-3; false for other ids.
	bool SetDisplayBits(int menuId);
	// The part that a change command (ids 4-6) edits, or -1.
	int PartOfCommand(int menuId) const;

	// Asks for a new value of a part of the current register and writes it,
	// with a running CPU paused; the other words keep their values. False
	// when the prompt gave nothing.
	bool ChangeValue(int part, const RegisterValuePrompt& prompt, CpuRunControl& run);

private:
	int CurrentSize() const { return cpu.GetRegisterSize(currentCategory); }
	const ChangedRegister& Record(int row) const { return changeRecords[currentCategory][row]; }
};
