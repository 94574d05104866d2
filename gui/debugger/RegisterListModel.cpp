/*
 * Keeps a snapshot of the registers to find changed words, and works out the layout, menu and
 * edits for the current category. The constructor fills changeRecords, valueStart and currentRows
 * in parallel, one entry per category, and later code indexes them without checks.
 * RefreshChangedRegisters has to run before ValueLayout for the marks to match the current pc.
 * ChangeValue asks through a callback, then writes with the CPU paused.
 */
#include "gui/debugger/RegisterListModel.h"

#include <algorithm>
#include <cstring>

namespace
{
	bool WordDiffers(const u128& a, const u128& b, int word) { return a.UL[word] != b.UL[word]; }

	wxString Word(uint32_t value) { return wxString::Format(L"%08X", value); }

	// Joins two neighbouring words, the one at low being the lower half: 0 gives the lower 64 bits
	// of the register and 2 the upper.
	uint64_t Words64(const u128& v, int low) { return (static_cast<uint64_t>(v.UL[low + 1]) << 32) | v.UL[low]; }
} // namespace

RegisterListModel::RegisterListModel(DebugInterface& debug, int cw, int rh)
	: cpu(debug)
	, charWidth(cw)
	, rowHeight(rh)
{
	// A negative count is taken as zero, since it would otherwise become a huge vector size below.
	const int categories = std::max(cpu.GetRegisterCategoryCount(), 0);
	for (int c = 0; c < categories; c++)
	{
		const int count = std::max(cpu.GetRegisterCount(c), 0);
		size_t longest = 0;
		for (int i = 0; i < count; i++)
			longest = std::max(longest, std::strlen(cpu.GetRegisterName(c, i)));
		changeRecords.emplace_back(count);
		// Values start after the 17 pixel name margin, the longest name and three spare
		// characters. A longest name of 4 with characters 8 wide gives 73.
		valueStart.push_back((static_cast<int>(longest) + 3) * charWidth + 17);
		currentRows.push_back(0);
	}
	// A CPU without categories still gets one empty tab, so that every
	// current-category lookup stays in range.
	if (changeRecords.empty())
	{
		changeRecords.emplace_back();
		valueStart.push_back(3 * charWidth + 17);
		currentRows.push_back(0);
	}
}

void RegisterListModel::RefreshChangedRegisters()
{
	const uint32_t pc = cpu.GetPc();
	// lastPc is empty at first, so the first call goes through and compares with zeroed snapshots,
	// marking registers that are not zero. Later calls at the same pc keep the marks, so
	// repainting does not clear them.
	if (lastPc == pc)
		return;

	for (int c = 0; c < CategoryCount(); c++)
	{
		const int size = cpu.GetRegisterSize(c);
		for (size_t i = 0; i < changeRecords[c].size(); i++)
		{
			ChangedRegister& record = changeRecords[c][i];
			// Marks last for one pc step: a register that stayed the same since the previous
			// snapshot loses its own here.
			std::fill(std::begin(record.changedWords), std::end(record.changedWords), false);
			const u128 v = cpu.GetRegister(c, static_cast<uint32_t>(i));
			const u128& old = record.previousValue;
			if (std::memcmp(&v, &old, sizeof(v)) != 0)
			{
				// An upper word's change marks the lower words too.
				bool changed = false;
				// If only word 2 of a 128 bit register differs, all four words end up marked. If
				// only word 1 differs, words 1 and 0 do. Words beyond the register's size are not
				// compared.
				if (size >= 128 && (WordDiffers(v, old, 3) || WordDiffers(v, old, 2)))
					record.changedWords[2] = record.changedWords[3] = changed = true;
				if (size >= 64 && (WordDiffers(v, old, 1) || changed))
					record.changedWords[1] = changed = true;
				if (WordDiffers(v, old, 0) || changed)
					record.changedWords[0] = true;
			}
			// The snapshot is replaced even when nothing is marked, so the next comparison covers
			// one pc change only.
			record.previousValue = v;
		}
	}
	lastPc = pc;
}

RegisterListSize RegisterListModel::GetOptimalSize() const
{
	int widest = 0, names = 0, rows = 0;
	for (int c = 0; c < CategoryCount(); c++)
	{
		// A register narrower than the chosen display width takes only its own width.
		const int bits = std::min(cpu.GetRegisterSize(c), displayBits);
		// One character per four bits, plus two pixels between words. For 128 bits, characters 8
		// wide and a value start of 73, this is 256 + 73 + 6 = 335.
		int w = (bits / 4) * charWidth + valueStart[c];
		if (bits > 32)
			w += (bits / 32) * 2 - 2;
		widest = std::max(widest, w);
		names += static_cast<int>(std::strlen(cpu.GetRegisterCategoryName(c))) + 1;
		rows = std::max(rows, static_cast<int>(changeRecords[c].size()));
	}
	// The tab names can need more width than the values, and the extra row is the tab row.
	return {std::max(widest + 4, charWidth * names), (rows + 1) * rowHeight};
}

wxString RegisterListModel::StatusText(int row) const
{
	// The row is not checked here, so callers must pass one that exists in the current category.
	const wxString name(cpu.GetRegisterName(currentCategory, row));
	// Floating-point registers show the CPU's own text instead of raw words.
	if (cpu.GetRegisterType(currentCategory) == REGTYPE_FLOAT)
		return name + L" = " + cpu.GetRegisterString(currentCategory, row);

	const u128 v = cpu.GetRegister(currentCategory, row);
	switch (CurrentSize())
	{
		case 128: return wxString::Format(L"%s = 0x%08X%08X%08X%08X", name, v.UL[3], v.UL[2], v.UL[1], v.UL[0]);
		case 64: return wxString::Format(L"%s = 0x%08X%08X", name, v.UL[1], v.UL[0]);
		default: return wxString::Format(L"%s = 0x%08X", name, v.UL[0]);
	}
}

wxString RegisterListModel::SetCurrentRow(int row)
{
	currentRows[currentCategory] = row;
	return StatusText(row);
}

void RegisterListModel::NextCategory()
{
	// There is at least one category, so the remainder is defined and the last tab wraps to the
	// first.
	currentCategory = (currentCategory + 1) % CategoryCount();
}

int RegisterListModel::StepRow(int delta) const
{
	// The inner maximum keeps the upper bound from falling to -1 in an empty category, as clamp
	// needs ordered bounds. The result is then 0.
	return std::clamp(CurrentRow() + delta, 0, std::max(RowCount() - 1, 0));
}

int RegisterListModel::RowAt(int y) const
{
	// The first row height belongs to the tabs. With rows of 16, y 40 is register row 1.
	if (y < rowHeight || rowHeight <= 0)
		return -1;
	const int row = (y - rowHeight) / rowHeight;
	return row < RowCount() ? row : -1;
}

int RegisterListModel::TabAt(int x, int windowWidth) const
{
	const int tabWidth = windowWidth / CategoryCount();
	// A window narrower than its number of tabs gives a width of zero, which must not reach the
	// division below.
	if (tabWidth <= 0)
		return CategoryCount() - 1;
	// Four tabs in 300 pixels are 75 wide, so x 310 gives 4 and is brought back to 3.
	return std::clamp(x / tabWidth, 0, CategoryCount() - 1);
}

RegisterTab RegisterListModel::TabLayout(int category, int windowWidth) const
{
	const int tabWidth = windowWidth / CategoryCount();
	const int x = category * tabWidth;
	const int nameWidth = static_cast<int>(std::strlen(cpu.GetRegisterCategoryName(category))) * charWidth;
	// Half the space left over goes before the name, which centres it.
	return {x, tabWidth, x + ((tabWidth - nameWidth) >> 1)};
}

std::vector<RegisterValueText> RegisterListModel::ValueLayout(int row, int windowWidth) const
{
	const ChangedRegister& record = Record(row);
	const int start = valueStart[currentCategory];
	std::vector<RegisterValueText> texts;

	if (cpu.GetRegisterType(currentCategory) == REGTYPE_FLOAT)
	{
		// The text cannot be split into words, so one changed word colours all of it.
		const bool changed = std::any_of(std::begin(record.changedWords), std::end(record.changedWords), [](bool b) { return b; });
		texts.push_back({start, cpu.GetRegisterString(currentCategory, row), changed});
		return texts;
	}

	// The shown words, highest first, from x; a "+" before them when a
	// hidden word above them changed.
	const u128 v = cpu.GetRegister(currentCategory, row);
	const int wordWidth = charWidth * 8 + 2;
	auto words = [&](int first, int x) {
		// Looks only at words above the highest shown one. For first 3 the range is empty, so a
		// full 128 bit display gets no plus sign.
		if (std::any_of(record.changedWords + first + 1, record.changedWords + 4, [](bool b) { return b; }))
			texts.push_back({x - charWidth, L"+", true});
		for (int w = first; w >= 0; w--, x += wordWidth)
			texts.push_back({x, Word(v.UL[w]), record.changedWords[w]});
	};

	const int size = CurrentSize();
	if (size >= 128)
	{
		// The index of the highest shown word: 3 for 128 display bits, 1 for 64 and 0 for 32.
		const int first = std::clamp(displayBits / 32 - 1, 0, 3);
		// Wide values are aligned to the right edge, but never left of the value column. With
		// words 66 wide and a window of 400, four words start at 132 and two at 264.
		words(first, std::max(windowWidth - 4 - wordWidth * (first + 1), start));
	}
	else if (size >= 64)
		words(displayBits < 64 ? 0 : 1, start);
	else
		words(0, start);
	return texts;
}

std::vector<RegisterMenuItem> RegisterListModel::MenuItems() const
{
	std::vector<RegisterMenuItem> items = {
		{RegisterMenu_Display32, L"Display 32 bit", true, displayBits == 32},
		{RegisterMenu_Display64, L"Display 64 bit", true, displayBits == 64},
		{RegisterMenu_Display128, L"Display 128 bit", true, displayBits == 128},
		{0, L"", false, false},
	};
	if (CurrentSize() >= 64)
	{
		items.push_back({RegisterMenu_ChangeLower64, L"Change lower 64 bit", false, false});
		items.push_back({RegisterMenu_ChangeUpper64, L"Change upper 64 bit", false, false});
	}
	else
		items.push_back({RegisterMenu_ChangeValue, L"Change value", false, false});
	return items;
}

bool RegisterListModel::SetDisplayBits(int menuId)
{
	switch (menuId)
	{
		case RegisterMenu_Display32: displayBits = 32; return true;
		case RegisterMenu_Display64: displayBits = 64; return true;
		case RegisterMenu_Display128: displayBits = 128; return true;
		// False leaves the width alone and lets the caller try the id as another command.
		default: return false;
	}
}

int RegisterListModel::PartOfCommand(int menuId) const
{
	switch (menuId)
	{
		case RegisterMenu_ChangeLower64: return RegisterPart_Lower64;
		case RegisterMenu_ChangeUpper64: return RegisterPart_Upper64;
		case RegisterMenu_ChangeValue: return CurrentSize() == 32 ? RegisterPart_Low32 : RegisterPart_Lower64;
		default: return -1;
	}
}

bool RegisterListModel::ChangeValue(int part, const RegisterValuePrompt& prompt, CpuRunControl& run)
{
	// Category and row are fixed before the prompt opens, so the write goes to the register that
	// was asked about even if the selection changes meanwhile.
	const uint32_t category = currentCategory;
	const uint32_t row = CurrentRow();
	const u128 shown = cpu.GetRegister(category, row);

	wxString initial;
	switch (part)
	{
		case RegisterPart_Lower64: initial = wxString::Format(L"0x%016llX", static_cast<unsigned long long>(Words64(shown, 0))); break;
		case RegisterPart_Upper64: initial = wxString::Format(L"0x%016llX", static_cast<unsigned long long>(Words64(shown, 2))); break;
		case RegisterPart_Low32: initial = wxString::Format(L"0x%08X", shown.UL[0]); break;
		default: return false;
	}

	uint64_t result = 0;
	if (!prompt(initial, result))
		return false;

	// Read again with the CPU stopped, so the words kept are the current ones.
	{
		const ScopedCpuPause pause(run);
		u128 v = cpu.GetRegister(category, row);
		// An entered 0x1122334455667788 splits into low 0x55667788 and high 0x11223344. The 32 bit
		// part uses only the low half.
		const uint32_t low = static_cast<uint32_t>(result), high = static_cast<uint32_t>(result >> 32);
		switch (part)
		{
			case RegisterPart_Lower64: v.UL[0] = low, v.UL[1] = high; break;
			case RegisterPart_Upper64: v.UL[2] = low, v.UL[3] = high; break;
			default: v.UL[0] = low; break;
		}
		// The whole register is written back, including the words just read. The snapshot is left
		// alone, so the edit counts as a change when the pc next moves, if the value still
		// differs.
		cpu.SetRegister(category, row, v);
	}
	return true;
}
