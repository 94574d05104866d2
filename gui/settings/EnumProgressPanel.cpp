/*
 * Shows the progress of a file enumeration that its caller drives, one AdvanceProgress call per
 * file. The count is kept apart from the gauge and may run past the gauge's range.
 */
#include "gui/settings/EnumProgressPanel.h"

#include "gui/toolkit/StaticText.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

EnumProgressPanel::EnumProgressPanel(wxWindow* parent)
	: wxPanelWithHelpers(parent, wxVERTICAL)
{
	// The range of 10 holds until SetGaugeLength replaces it.
	m_gauge = new wxGauge(this, wxID_ANY, 10, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL, wxDefaultValidator,
		wxT("gauge"));
	m_gauge->SetToolTip(_("I'm givin' her all she's got, Captain!"));
	// wxST_NO_AUTORESIZE keeps the label from shrinking to each new text, so the text stays
	// centred in the width the sizer gave.
	m_label = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
		wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, wxT("staticText"));

	wxSizer* sizer = GetSizer();
	sizer->Add(&NewHeading(_("Enumerating available plugins..."))->SetBold(), wxSizerFlags().Expand().Border(wxALL, 4));
	sizer->Add(m_gauge, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 32));
	sizer->Add(m_label, wxSizerFlags().Expand().Border(wxALL, 4));
	Fit();
}

void EnumProgressPanel::Reset()
{
	m_progress = 0;
	m_gauge->SetValue(0);
	m_label->SetLabel(wxEmptyString);
}

void EnumProgressPanel::AdvanceProgress(const wxString& text)
{
	m_label->SetLabel(text);
	// With a range of 10, the twelfth call makes the count 12 while the gauge stays at 10.
	++m_progress;
	// Past the range the gauge stays full: the range is a little short on purpose.
	m_gauge->SetValue(std::min(m_progress, m_gauge->GetRange()));
}

void EnumProgressPanel::SetGaugeLength(int length) { m_gauge->SetRange(length); }
