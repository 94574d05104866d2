#pragma once

// The memory-card manager's list: a virtual report list whose rows come from
// an IMcdList, with its column widths kept in an ini group of the caller's.

#include "gui/settings/McdListItem.h"

#include <wx/listctrl.h>

#include <functional>

class IniInterface;

struct ListViewColumnInfo
{
	const wxChar* Name; // untranslated
	int Width;
	wxListColumnFormat Align;
};

class BaseMcdListView : public wxListView
{
public:
	explicit BaseMcdListView(wxWindow* parent);
	~BaseMcdListView() override = default;

	virtual void SetCardCount(int length) = 0;
	// Null for none; the row count follows the interface's length.
	virtual void SetInterface(IMcdList* face);
	// "ColumnWidth_%s" with each column's translated name.
	virtual void LoadSaveColumns(IniInterface& ini);
	virtual const ListViewColumnInfo& GetColumnInfo(int idx) const = 0;
	virtual IMcdList& GetInterface();
	// The row under a drag, -1 for none: both it and the previous one repaint.
	virtual void SetTargetedItem(int sel);

	bool HasInterface() const { return m_CardProvider != nullptr; }
	int GetTargetedItem() const { return m_TargetedItem; }
	// Called on a left-button release over the list before it goes on.
	void SetLeftUpCallback(std::function<void(wxMouseEvent&)> callback) { m_LeftUpCallback = std::move(callback); }

protected:
	void OnLeftUp(wxMouseEvent& evt);

	IMcdList* m_CardProvider;
	int m_TargetedItem;
	std::function<void(wxMouseEvent&)> m_LeftUpCallback;
	// The columns the control accepted; they bound LoadSaveColumns.
	int m_ColumnCount;
};

// Seven columns: port, file, size, formatted, type, modified, created.
class McdSimpleListView : public BaseMcdListView
{
public:
	enum
	{
		ColumnCount = 7
	};

	explicit McdSimpleListView(wxWindow* parent);
	~McdSimpleListView() override = default;

	void SetCardCount(int length) override;
	const ListViewColumnInfo& GetColumnInfo(int idx) const override;

	wxString OnGetItemText(long item, long column) const override;
	int OnGetItemImage(long item) const override;
	int OnGetItemColumnImage(long item, long column) const override;
	wxItemAttr* OnGetItemAttr(long item) const override;

protected:
	void CreateColumns();

	// Shared by every row, reset for each.
	mutable wxItemAttr m_ItemAttr;
};
