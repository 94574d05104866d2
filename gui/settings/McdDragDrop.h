#pragma once

// Dragging cards between the rows of the memory-card list: the drag carries
// the dragged row's index; the drop swaps, moves or copies cards through the
// list's IMcdList.

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <cstdint>

class BaseMcdListView;
class IMcdList;
struct McdListItem;

// The view index of the dragged row (-1 when empty), 4 bytes of the
// program's private format.
class McdDataObject : public wxDataObjectSimple
{
public:
	explicit McdDataObject(int viewIndex = -1);
	~McdDataObject() override = default;

	int GetViewIndex() const { return m_viewIndex; }

	size_t GetDataSize() const override { return sizeof(int32_t); }
	bool GetDataHere(void* buf) const override;
	// Only exactly 4 bytes are taken.
	bool SetData(size_t len, const void* buf) override;

	// The private format shared by every card drag.
	static const wxDataFormat& GetFormat();

protected:
	int32_t m_viewIndex;
};

class McdDropTarget : public wxDropTarget
{
public:
	explicit McdDropTarget(BaseMcdListView* listview);
	~McdDropTarget() override = default;

	wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
	void OnLeave() override;
	bool OnDrop(wxCoord x, wxCoord y) override;
	wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

	// Rows by index: no drop unless both lie within the list (a drag from
	// another program may carry any index).
	wxDragResult OnDropMcd(int srcRow, int destRow, wxDragResult result);
	wxDragResult OnDropMcd(McdListItem& src, McdListItem& dest, wxDragResult result);

protected:
	int HitTestRow(wxCoord x, wxCoord y) const;
	IMcdList& GetList() const;

	BaseMcdListView* m_listview;
	McdDataObject* m_data; // owned by the target
};
