/*
 * Keeps the rows of the card list: eight slot entries, a placeholder for the separator row, and
 * the card files found in the folder. LoadSlotsFromSettings fills the slots, then probes their
 * files and scans the folder; ApplySlotsToSettings carries the slots back into the settings. The
 * scan leaves out files shown in visible slots, so it depends on the slot names and the multitap
 * flags and has to be repeated when either changes. Row numbers shift with the same flags, and
 * GetPort translates them into slots.
 */
#include "gui/settings/MemoryCardList.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/McdProbe.h"
#include "gui/settings/MemoryCardFile.h"

#include "iop/Sio.h"
#include "system/CoreThreadScope.h"

#include "Utilities/Console.h"

#include <wx/dir.h>

#include <stdexcept>

namespace
{
	// The card files the manager lists, in this order.
	const wxChar* const CardExtensions[] = {wxT("ps2"), wxT("mcd"), wxT("mcr")};

	bool SameName(const wxFileName& left, const wxFileName& right)
	{
		// Exact text: names on this host differ by letter case.
		return left.GetFullName() == right.GetFullName();
	}

	void ClearEntry(McdListItem& entry)
	{
		entry.IsEnabled = false;
		entry.IsPresent = false;
		entry.Filename.Clear();
	}
} // namespace

MemoryCardList::MemoryCardList()
	: m_multitapEnabled{false, false}
{
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
		m_slots[slot].Slot = int(slot);
}

int MemoryCardList::CountVisibleSlots() const
{
	return 2 + (m_multitapEnabled[0] ? 3 : 0) + (m_multitapEnabled[1] ? 3 : 0);
}

bool MemoryCardList::IsSlotVisible(int slot) const
{
	if (slot == 0 || slot == 1)
		return true;
	if (slot >= 2 && slot <= 4)
		return m_multitapEnabled[0];
	if (slot >= 5 && slot <= 7)
		return m_multitapEnabled[1];
	return false;
}

// Turns a row into a slot number, in an order that must agree with CountVisibleSlots and
// IsSlotVisible. With the first multitap on, rows 0 to 4 show slots 0, 2, 3, 4, 1 and later rows
// keep their number; with only the second on, rows 0 to 4 show slots 0, 1, 5, 6, 7.
int MemoryCardList::GetPort(int idx) const
{
	// Port 1's multitap slots come right after port 1, before port 2.
	if (m_multitapEnabled[0])
	{
		if (idx >= 1 && idx <= 3)
			return idx + 1;
		if (idx == 4)
			return 1;
	}
	else if (idx >= 2 && idx <= 4)
		return idx + 3;
	return idx;
}

int MemoryCardList::GetLength() const
{
	return CountVisibleSlots() + 1 + CountFolderCards();
}

McdListItem& MemoryCardList::GetFolderCard(int i)
{
	if (i < 0 || size_t(i) >= m_folderCards.size())
		throw std::out_of_range("invalid vector<T> subscript");
	return m_folderCards[size_t(i)];
}

McdListItem& MemoryCardList::GetCard(int idx)
{
	const int visible = CountVisibleSlots();
	if (idx >= 0 && idx < visible)
		return m_slots[GetPort(idx)];
	if (idx == -1 || idx == visible)
		return m_placeholder;
	// With both multitaps off, rows 0 and 1 are slots, row 2 is the separator, and row 3 gives
	// folder card 3 - 2 - 1 = 0.
	return GetFolderCard(idx - visible - 1);
}

// Hidden slots count too, and an empty name matches a slot without a file name.
bool MemoryCardList::IsFileInPort(const wxFileName& filename) const
{
	for (const McdListItem& slot : m_slots)
		if (SameName(slot.Filename, filename))
			return true;
	return false;
}

void MemoryCardList::UnassignFile(const wxFileName& filename)
{
	for (McdListItem& slot : m_slots)
		if (SameName(slot.Filename, filename))
			ClearEntry(slot);
}

// Used by the folder scan: a card held only by a hidden slot is still listed among the unused
// ones.
bool MemoryCardList::IsFileInVisibleSlot(const wxFileName& file) const
{
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
		if (IsSlotVisible(int(slot)) && SameName(m_slots[slot].Filename, file))
			return true;
	return false;
}

wxFileName MemoryCardList::CardPath(const McdListItem& entry) const
{
	return GetMcdPath().Combine(wxFileName(entry.Filename.GetFullName()));
}

void MemoryCardList::ScanCardFolder()
{
	// References to folder entries handed out by GetCard are invalid from here on.
	m_folderCards.clear();
	m_placeholder = McdListItem();

	const wxDirName folder = GetMcdPath();
	wxDir dir(folder.ToString());
	if (!folder.DirExists() || !dir.IsOpened())
		return;

	// One pass per extension, so the kinds come in their order; the
	// extension is matched in any letter case.
	for (const wxChar* extension : CardExtensions)
	{
		wxString name;
		for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); found; found = dir.GetNext(&name))
		{
			if (!wxFileName(name).GetExt().IsSameAs(extension, false))
				continue;
			McdListItem entry;
			if (ProbeCardFile(entry, folder.Combine(wxFileName(name)), folder) && !IsFileInVisibleSlot(entry.Filename))
			{
				entry.IsEnabled = false;
				entry.Slot = -1;
				m_folderCards.push_back(entry);
			}
		}
	}
}

// The slots come first because the folder scan compares its files with the slots' names.
void MemoryCardList::ProbeSlotsAndFolder()
{
	const wxDirName folder = GetMcdPath();
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
	{
		// Only the folder is looked in: a full path in the settings counts by its name.
		ProbeCardFile(m_slots[slot], CardPath(m_slots[slot]), folder);
		m_slots[slot].Slot = int(slot);
	}
	ScanCardFolder();
}

void MemoryCardList::LoadSlotsFromSettings(const AppConfig& config)
{
	const wxDirName folder = GetMcdPath();
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
	{
		McdListItem& entry = m_slots[slot];
		entry.IsEnabled = config.McdSlots[slot].Enabled;
		entry.Filename = config.McdSlots[slot].Filename;

		const wxString name = entry.Filename.GetFullName();
		const wxString path = CardPath(entry).GetFullPath();
		if (entry.IsEnabled && !wxFileName::FileExists(path))
		{
			const std::pair<bool, wxString> check = CheckNewMcdFilename(std::string(folder.ToString().utf8_str()), std::string(name.utf8_str()), 5);
			if (check.first)
			{
				// 8 MB is 8 x 1,081,344 = 8,650,752 bytes.
				if (CreateMemoryCardFile(path, 8))
					Console.WriteLn(wxT("memcard created: '%s'."), path.wc_str());
				else
					Console.Error(wxT("Automatic createion of MCD '%s' failed. Hope for the best..."), path.wc_str());
			}
			else
				Console.Error(wxT("memcard was enabled but had an invalid file name. Aborting automatic creation. Hope for the best... (%s)"), check.second.wc_str());
		}
		// Tested again after the attempt to create the file. A slot keeps its card only when it is
		// switched on and the file exists, so a switched-off slot comes up empty.
		if (!entry.IsEnabled || !wxFileName::FileExists(path))
			ClearEntry(entry);
	}
	ProbeSlotsAndFolder();
}

// True only when a flag changed, so the caller can tell whether the rows and their numbering
// moved.
bool MemoryCardList::TakeMultitapSettings(const AppConfig& config)
{
	const bool port1 = config.EmuSettings.MultitapPort0_Enabled;
	const bool port2 = config.EmuSettings.MultitapPort1_Enabled;
	if (port1 == m_multitapEnabled[0] && port2 == m_multitapEnabled[1])
		return false;
	m_multitapEnabled[0] = port1;
	m_multitapEnabled[1] = port2;
	return true;
}

void MemoryCardList::ApplySlotsToSettings(AppConfig& config)
{
	// The card plug-in is closed while the records change, so it opens
	// the new cards when the machine resumes.
	const std::unique_ptr<ICoreThreadScope> closed = CloseCoreThread();

	Console.WriteLn(wxT("Apply Memory cards:"));
	int active = 0;
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
	{
		const McdListItem& entry = m_slots[slot];
		McdSlotOptions& record = config.McdSlots[slot];
		// Hidden slots are written like the others, and a slot without a card is saved as off even
		// if its switch is on.
		record.Enabled = entry.IsEnabled && entry.IsPresent;
		record.Filename = entry.IsPresent ? entry.Filename : wxFileName();
		if (record.Enabled)
		{
			++active;
			Console.WriteLn(wxT("slot[%d]='%s'"), int(slot), record.Filename.GetFullName().wc_str());
		}
	}
	if (active == 0)
		Console.WriteLn(wxT("No active slots"));

	// A running game sees every card leave and come back, and reads it anew.
	mcdForceEjectAll();
	// Resuming is allowed only once the records are written and the cards ejected.
	if (closed)
		closed->AllowResume();
}
