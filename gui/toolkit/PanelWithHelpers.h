#pragma once

// The base of every settings panel: a box sizer or a labelled static box as
// its sizer, and helpers for the program's texts.

#include <wx/panel.h>

class kvStaticText;
class kvStaticHeading;
class wxStaticText;

class wxPanelWithHelpers : public wxPanel
{
	wxDECLARE_DYNAMIC_CLASS_NO_COPY(wxPanelWithHelpers);

public:
	wxPanelWithHelpers(wxWindow* parent, wxOrientation orient);
	wxPanelWithHelpers(wxWindow* parent, const wxString& staticBoxLabel);
	wxPanelWithHelpers(); // unparented, for dynamic creation
	~wxPanelWithHelpers() override = default;

	// Wraps the current sizer in a vertical static box with the label.
	wxPanelWithHelpers* AddStaticBox(const wxString& label);

	wxStaticText* NewStaticText(const wxString& label);
	kvStaticText* NewText(const wxString& label);
	kvStaticHeading* NewHeading(const wxString& label);

	virtual wxPanelWithHelpers& SetMinWidth(int newWidth);

protected:
	explicit wxPanelWithHelpers(wxWindow* parent);
};
