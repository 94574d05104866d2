/*
 * Carries a row index through a wxWidgets drag and turns the drop into a change of the card list.
 * While the drag hovers, the row under it is marked. On release OnDrop accepts, OnData fetches the
 * index and finds the row under the pointer, and the two OnDropMcd overloads check the indexes and
 * then copy, move or swap. A move changes only the row entries, so the list is refreshed
 * afterwards to read the remaining fields from the files again.
 */
#include "gui/settings/McdDragDrop.h"

#include "gui/settings/McdListItem.h"
#include "gui/settings/McdListView.h"

#include <cstring>

McdDataObject::McdDataObject(int viewIndex)
	: wxDataObjectSimple(GetFormat())
	, m_viewIndex(viewIndex)
{
}

const wxDataFormat& McdDataObject::GetFormat()
{
	static const wxDataFormat format(wxT("application/x-kolvo-memory-card-row"));
	return format;
}

bool McdDataObject::GetDataHere(void* buf) const
{
	std::memcpy(buf, &m_viewIndex, sizeof(m_viewIndex));
	return true;
}

bool McdDataObject::SetData(size_t len, const void* buf)
{
	if (len != sizeof(m_viewIndex))
		return false;
	std::memcpy(&m_viewIndex, buf, sizeof(m_viewIndex));
	return true;
}

// --------------------------------------------------------------------------------------
//  McdDropTarget
// --------------------------------------------------------------------------------------

McdDropTarget::McdDropTarget(BaseMcdListView* listview)
	: m_listview(listview)
	, m_data(new McdDataObject())
{
	SetDataObject(m_data);
}

int McdDropTarget::HitTestRow(wxCoord x, wxCoord y) const
{
	// HitTest gives -1 where no row lies, which SetTargetedItem takes as none and OnDropMcd
	// refuses.
	int flags = 0;
	return int(m_listview->HitTest(wxPoint(x, y), flags));
}

IMcdList& McdDropTarget::GetList() const
{
	return m_listview->GetInterface();
}

wxDragResult McdDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def)
{
	m_listview->SetTargetedItem(HitTestRow(x, y));
	return def;
}

void McdDropTarget::OnLeave()
{
	m_listview->SetTargetedItem(-1);
}

bool McdDropTarget::OnDrop(wxCoord, wxCoord)
{
	return true;
}

wxDragResult McdDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def)
{
	m_listview->SetTargetedItem(-1);
	const int destRow = HitTestRow(x, y);
	if (!GetData())
		return wxDragNone;

	const wxDragResult result = OnDropMcd(m_data->GetViewIndex(), destRow, def);
	if (result != wxDragNone)
		GetList().RefreshMcds();
	return result;
}

wxDragResult McdDropTarget::OnDropMcd(int srcRow, int destRow, wxDragResult result)
{
	if (!m_listview->HasInterface())
		return wxDragNone;
	IMcdList& list = GetList();
	const int length = list.GetLength();
	if (srcRow < 0 || srcRow >= length || destRow < 0 || destRow >= length)
		return wxDragNone;
	return OnDropMcd(list.GetCard(srcRow), list.GetCard(destRow), result);
}

wxDragResult McdDropTarget::OnDropMcd(McdListItem& src, McdListItem& dest, wxDragResult result)
{
	// Folder cards and the separator row all have slot -1, so a drop among them ends here too.
	if (src.Slot == dest.Slot)
		return wxDragNone;

	IMcdList& list = GetList();
	if (result == wxDragCopy)
		return list.DuplicateCard(src, dest) ? result : wxDragNone;

	if (result != wxDragMove || !src.IsPresent)
		return result;

	// Kept before dest is overwritten, since a swap hands them back to src.
	const wxFileName destFile = dest.Filename;
	const bool destPresent = dest.IsPresent;

	// A folder card already in a slot leaves that slot first, so one file
	// never sits in two slots.
	if (src.Slot == -1 && list.IsFileInPort(src.Filename))
		list.UnassignFile(src.Filename);

	dest.Filename = src.Filename;
	if (!destPresent)
		dest.IsEnabled = true;
	dest.IsPresent = src.IsPresent;

	// Dropping a.ps2 from slot 0 on b.ps2 in slot 1 leaves b.ps2 in slot 0; a drop on a row in no
	// slot just empties the source.
	if (dest.Slot >= 0)
	{
		src.Filename = destFile;
		src.IsPresent = destPresent;
	}
	else
	{
		src.Filename.Clear();
		src.IsPresent = false;
		src.IsEnabled = false;
	}
	return result;
}
