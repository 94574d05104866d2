#pragma once

// A panel of radio buttons, each with an optional explanation under it and a
// tool tip, one of them marked as the recommended choice (bold, green). Items
// are appended first; Realize creates the controls once.

#include "gui/toolkit/PanelWithHelpers.h"

#include <vector>

class kvStaticText;
class wxRadioButton;

struct RadioPanelItem
{
	wxString Label;
	wxString SubText;
	wxString ToolTip;

	RadioPanelItem(const wxString& label, const wxString& subtext = wxEmptyString, const wxString& tooltip = wxEmptyString)
		: Label(label)
		, SubText(subtext)
		, ToolTip(tooltip)
	{
	}

	RadioPanelItem& SetSubText(const wxString& text)
	{
		SubText = text;
		return *this;
	}
	RadioPanelItem& SetToolTip(const wxString& text)
	{
		ToolTip = text;
		return *this;
	}
};

// The controls made for one item.
struct RadioPanelObjects
{
	wxRadioButton* Button = nullptr;
	kvStaticText* SubText = nullptr; // null when the item has no sub text
};

class kvRadioPanel : public wxPanelWithHelpers
{
public:
	explicit kvRadioPanel(wxWindow* parent);
	template <size_t N>
	kvRadioPanel(wxWindow* parent, const RadioPanelItem (&items)[N])
		: kvRadioPanel(parent)
	{
		for (const RadioPanelItem& item : items)
			Append(item);
	}
	~kvRadioPanel() override = default;

	// Before Realize only.
	kvRadioPanel& Append(const RadioPanelItem& item);
	// Creates the controls; nothing without items or when done already.
	void Realize();

	// Indices out of range do nothing (or answer null).
	kvRadioPanel& SetSelection(int idx);
	// The first ticked item; 0 when none is or before Realize.
	int GetSelection() const;
	kvRadioPanel& SetDefaultItem(int idx);
	kvRadioPanel& EnableItem(int idx, bool enable = true);
	kvRadioPanel& SetToolTip(int idx, const wxString& tip);

	const RadioPanelItem& GetItem(int idx) const { return m_items.at(idx); }
	RadioPanelItem& GetItem(int idx) { return m_items.at(idx); }
	wxRadioButton* GetButton(int idx) const;
	kvStaticText* GetSubText(int idx) const;
	int GetItemCount() const { return static_cast<int>(m_items.size()); }
	bool IsRealized() const { return m_realized; }

protected:
	bool IsValidObject(int idx) const { return idx >= 0 && idx < static_cast<int>(m_objects.size()); }
	void ApplyToolTip(int idx, const wxString& tip);
	void ApplyDefaultItemMark();

	std::vector<RadioPanelItem> m_items;
	std::vector<RadioPanelObjects> m_objects;
	bool m_realized;
	int m_extraSpacing; // below each sub text, beyond the standard 9 pixels
	int m_indentation;  // of sub texts
	int m_defaultIdx;   // -1 for none
};
