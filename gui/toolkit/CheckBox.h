#pragma once

// The check boxes of the settings panels: one with an optional explanatory
// line under it, and one that switches the group box below it on and off.

#include "gui/toolkit/PanelWithHelpers.h"

class kvStaticText;
class wxCheckBox;
class wxCommandEvent;
class wxSizerItem;
class wxStaticBoxSizer;

// A check box (window name "check") with an optional description indented
// under it. Owners see its clicks as coming from the panel.
class kvCheckBox : public wxPanelWithHelpers
{
public:
	// style: the check box's own (wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER
	// for a three-state box); an empty subtext gives no description.
	kvCheckBox(wxWindow* parent, const wxString& label, const wxString& subtext, int style);
	kvCheckBox(wxWindow* parent, const wxString& label, const wxString& subtext = wxEmptyString);
	~kvCheckBox() override = default;

	// Wrapped for the panel, on the check box and on the description.
	kvCheckBox& SetToolTip(const wxString& text);
	kvCheckBox& SetValue(bool val);
	bool GetValue() const;
	// The third state on a three-state box; elsewhere the box is cleared.
	kvCheckBox& SetIndeterminate();
	kvCheckBox& SetSubMargin(int margin);

	wxCheckBox* GetCheckBox() const { return m_checkbox; }
	// Null without a description.
	kvStaticText* GetSubText() const { return m_subtext; }

protected:
	void OnCheckpartCommand(wxCommandEvent& evt);

	wxCheckBox* m_checkbox;
	kvStaticText* m_subtext;
	int m_subPadding;
	wxSizerItem* m_subItem;
};

// A check box over a group box: unticked, every other control of the panel
// (the group box and what the owner put in it) is disabled.
class kvCheckedStaticBox : public wxPanelWithHelpers
{
public:
	kvCheckedStaticBox(wxWindow* parent, const wxString& label, int style = 0);
	~kvCheckedStaticBox() override = default;

	void SetValue(bool val);
	bool GetValue() const;
	// The library's enabling first; the other controls follow the check box
	// only while the panel itself is enabled.
	bool Enable(bool enable = true) override;

	// The group box's sizer, for the owner to fill.
	wxStaticBoxSizer& GetBoxSizer() const { return *m_boxSizer; }
	wxCheckBox* GetCheckBox() const { return m_checkbox; }

protected:
	void OnCheckpartCommand(wxCommandEvent& evt);
	void EnableContents(bool enable);

	wxStaticBoxSizer* m_boxSizer;
	wxCheckBox* m_checkbox;
};
