/*
 * Builds panels, two of the constructors setting a sizer at once, and makes text controls as
 * children of the panel. The text helpers do not add the control to the sizer; the caller has to
 * place it.
 */
#include "gui/toolkit/PanelWithHelpers.h"

#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/WindowSizing.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(wxPanelWithHelpers, wxPanel);

wxPanelWithHelpers::wxPanelWithHelpers(wxWindow* parent)
	: wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, wxT("panel"))
{
}

wxPanelWithHelpers::wxPanelWithHelpers(wxWindow* parent, wxOrientation orient)
	: wxPanelWithHelpers(parent)
{
	SetSizer(new wxBoxSizer(orient));
}

wxPanelWithHelpers::wxPanelWithHelpers(wxWindow* parent, const wxString& staticBoxLabel)
	: wxPanelWithHelpers(parent)
{
	SetSizer(new wxStaticBoxSizer(wxVERTICAL, this, staticBoxLabel));
}

// Neither the window nor a sizer exists yet, so Create must run before the panel is used.
wxPanelWithHelpers::wxPanelWithHelpers() {}

wxPanelWithHelpers* wxPanelWithHelpers::AddStaticBox(const wxString& label)
{
	// Each call nests the layout one box deeper; a panel without a sizer gets an empty box.
	wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, this, label);
	if (wxSizer* old = GetSizer())
		box->Add(old, wxSizerFlags().Expand());
	// By default SetSizer deletes the previous sizer, which would leave the box with a dangling
	// child.
	SetSizer(box, false); // the old sizer now belongs to the box
	return this;
}

wxStaticText* wxPanelWithHelpers::NewStaticText(const wxString& label)
{
	return new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxT("staticText"));
}

kvStaticText* wxPanelWithHelpers::NewText(const wxString& label)
{
	return new kvStaticText(this, label, wxALIGN_CENTRE_HORIZONTAL);
}

kvStaticHeading* wxPanelWithHelpers::NewHeading(const wxString& label) { return new kvStaticHeading(this, label); }

wxPanelWithHelpers& wxPanelWithHelpers::SetMinWidth(int newWidth)
{
	kvSetMinWidth(*this, newWidth);
	return *this;
}
