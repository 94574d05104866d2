/*
 * Draws the card list without storing any row: the control asks for text and colour by row number,
 * and McdSimpleListView answers from the IMcdList behind m_CardProvider. Rows appear once
 * SetInterface has been given a provider. SetCardCount must be called again when the provider's
 * length changes, because the control asks only for rows within the count it was last given. The
 * base class also tracks the target row of a drag and loads or saves the column widths.
 */
#include "gui/settings/McdListView.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/MemoryCardList.h"

#include "Utilities/IniInterface.h"

#include <wx/intl.h>
#include <wx/settings.h>

#include <stdexcept>

BaseMcdListView::BaseMcdListView(wxWindow* parent)
	: wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL, wxDefaultValidator, wxT("listCtrl"))
	, m_CardProvider(nullptr)
	, m_TargetedItem(-1)
	, m_ColumnCount(0)
{
	Bind(wxEVT_LEFT_UP, &BaseMcdListView::OnLeftUp, this);
}

void BaseMcdListView::SetInterface(IMcdList* face)
{
	m_CardProvider = face;
	SetCardCount(m_CardProvider ? m_CardProvider->GetLength() : 0);
}

IMcdList& BaseMcdListView::GetInterface()
{
	if (!m_CardProvider)
		throw std::logic_error("memory-card list view without a row interface");
	return *m_CardProvider;
}

void BaseMcdListView::SetTargetedItem(int sel)
{
	if (m_TargetedItem == sel)
		return;
	// The row count may have shrunk since the old target was set, so its index is checked again
	// before the repaint.
	if (m_TargetedItem >= 0 && m_TargetedItem < GetItemCount())
		RefreshItem(m_TargetedItem);
	m_TargetedItem = sel;
	if (sel >= 0 && sel < GetItemCount())
		RefreshItem(sel);
}

void BaseMcdListView::LoadSaveColumns(IniInterface& ini)
{
	for (int col = 0; col < m_ColumnCount; ++col)
	{
		const ListViewColumnInfo& info = GetColumnInfo(col);
		// The translated name is part of the key, so widths saved in one language are not found in
		// another where the names differ.
		const wxString key = wxString::Format(wxT("ColumnWidth_%s"), wxGetTranslation(info.Name));
		uint32_t width = uint32_t(GetColumnWidth(col));
		ini.Entry(key, width, uint32_t(info.Width));
		if (ini.IsLoading())
			SetColumnWidth(col, int(width));
	}
}

void BaseMcdListView::OnLeftUp(wxMouseEvent& evt)
{
	if (m_LeftUpCallback)
		m_LeftUpCallback(evt);
	// Without Skip the event would stop here and the control's own handling of the release would
	// not run.
	evt.Skip();
}

// --------------------------------------------------------------------------------------
//  McdSimpleListView
// --------------------------------------------------------------------------------------

namespace
{
	// The order must match the column numbers that OnGetItemText switches on.
	const ListViewColumnInfo SimpleColumns[McdSimpleListView::ColumnCount] = {
		{wxT("PS2 Port"), 170, wxLIST_FORMAT_LEFT},
		{wxT("Card (file) name"), 145, wxLIST_FORMAT_LEFT},
		{wxT("Card size"), 65, wxLIST_FORMAT_LEFT},
		{wxT("Formatted"), 80, wxLIST_FORMAT_LEFT},
		{wxT("Type"), 60, wxLIST_FORMAT_LEFT},
		{wxT("Last Modified"), 90, wxLIST_FORMAT_LEFT},
		{wxT("Created on"), 90, wxLIST_FORMAT_LEFT},
	};

	wxString PortText(int slot)
	{
		return slot < 0 ? wxString() : MemoryCardList::PortLabel(slot);
	}

	// The bare name for a card in the card folder, else the full path.
	wxString CardFileText(const wxFileName& file)
	{
		if (!file.HasVolume() && file.GetPath().IsEmpty())
			return file.GetFullName();
		if (g_AppConfig && wxDirName(file.GetPath()) == g_AppConfig->Folders.MemoryCards)
			return file.GetFullName();
		return file.GetFullPath();
	}

	wxString DateText(const wxDateTime& date)
	{
		return date.IsValid() ? date.FormatDate() : wxString();
	}
} // namespace

McdSimpleListView::McdSimpleListView(wxWindow* parent)
	: BaseMcdListView(parent)
{
	CreateColumns();
}

void McdSimpleListView::CreateColumns()
{
	for (int col = 0; col < ColumnCount; ++col)
	{
		const ListViewColumnInfo& info = SimpleColumns[col];
		if (InsertColumn(col, wxGetTranslation(info.Name), info.Align, info.Width) != -1)
			++m_ColumnCount;
	}
}

const ListViewColumnInfo& McdSimpleListView::GetColumnInfo(int idx) const
{
	return SimpleColumns[idx];
}

void McdSimpleListView::SetCardCount(int length)
{
	if (!m_CardProvider)
		length = 0;
	// Refresh is needed even for an equal count, because the rows behind it may have changed.
	SetItemCount(length);
	Refresh();
}

wxString McdSimpleListView::OnGetItemText(long item, long column) const
{
	if (!m_CardProvider)
		return BaseMcdListView::OnGetItemText(item, column);

	const McdListItem& it = m_CardProvider->GetCard(int(item));
	// The port comes before the presence test, so an empty slot still shows its label.
	if (column == 0)
		return PortText(it.Slot);

	if (!it.IsPresent)
	{
		// A row that is in no slot and has no card is the separator, whose caption sits in the
		// file name column.
		if (column == 1 && it.Slot == -1)
			return m_CardProvider->HasUnusedCards() ? _("[-- Unused cards --]") : _("[-- No unused cards --]");
		return wxEmptyString;
	}

	switch (column)
	{
		case 1: return wxT("  ") + CardFileText(it.Filename);
		case 2: return wxT("  ") + wxString::Format(it.IsPSX ? wxT("%u MBit") : wxT("%u MiB"), it.SizeInMB);
		case 3: return wxT("  ") + (it.IsFormatted ? _("Yes") : _("No"));
		case 4: return wxT("  ") + (it.IsPSX ? _("PSX") : _("PS2"));
		case 5: return wxT("  ") + DateText(it.DateModified);
		case 6: return wxT("  ") + DateText(it.DateCreated);
		default: return wxEmptyString;
	}
}

int McdSimpleListView::OnGetItemImage(long) const
{
	return -1;
}

int McdSimpleListView::OnGetItemColumnImage(long item, long column) const
{
	return column == 0 ? OnGetItemImage(item) : -1;
}

wxItemAttr* McdSimpleListView::OnGetItemAttr(long item) const
{
	if (!m_CardProvider)
		return nullptr;

	m_ItemAttr = wxItemAttr();
	const McdListItem& it = m_CardProvider->GetCard(int(item));
	// Grey marks rows in no slot and cards whose slot is switched off; an empty slot keeps the
	// normal colour.
	if (it.Slot == -1 || (it.IsPresent && !it.IsEnabled))
		m_ItemAttr.SetTextColour(*wxLIGHT_GREY);
	// The control neither keeps nor deletes this pointer, so one shared member serves every row.
	return &m_ItemAttr;
}
