/*
 * Two composite panels are built here around a native check box, each reacting to the box's click
 * event. The first sends the click on in its own name, so owners deal with the panel and not the
 * box inside it. The second uses the click to enable or disable its other child windows. In both,
 * the native box holds the ticked state and the panels keep no copy of it.
 */
#include "gui/toolkit/CheckBox.h"

#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/ToolTips.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace
{
	// The description sits under the label, past the box itself.
	const int SubTextIndent = 23;
} // namespace

// --------------------------------------------------------------------------------------
//  kvCheckBox
// --------------------------------------------------------------------------------------
kvCheckBox::kvCheckBox(wxWindow* parent, const wxString& label, const wxString& subtext, int style)
	: wxPanelWithHelpers(parent, wxVERTICAL)
	, m_subtext(nullptr)
	, m_subPadding(8)
	, m_subItem(nullptr)
{
	m_checkbox = new wxCheckBox(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, L"check");
	GetSizer()->Add(m_checkbox, kvSizerFlags::StdExpand(GetSizer()));

	if (!subtext.IsEmpty())
	{
		m_subtext = new kvStaticText(this, subtext, wxALIGN_LEFT);
		wxFlexGridSizer* grid = new wxFlexGridSizer(3);
		grid->AddGrowableCol(1);
		SizerAddSpacer(*grid, SubTextIndent);
		// The sizer item is kept because the border belongs to it, not to the text; SetSubMargin
		// changes it there later.
		m_subItem = grid->Add(m_subtext, wxSizerFlags().Expand().Border(wxBOTTOM, m_subPadding));
		GetSizer()->Add(grid, wxSizerFlags().Expand());
	}

	// Bound on the check box, not on the panel: the copy that the handler sends through the panel
	// would otherwise come back to the same handler.
	m_checkbox->Bind(wxEVT_CHECKBOX, &kvCheckBox::OnCheckpartCommand, this);
}

kvCheckBox::kvCheckBox(wxWindow* parent, const wxString& label, const wxString& subtext)
	: kvCheckBox(parent, label, subtext, 0)
{
}

kvCheckBox& kvCheckBox::SetToolTip(const wxString& text)
{
	const wxString wrapped = kvWrapToolTipText(this, text);
	kvSetToolTip(m_checkbox, wrapped);
	kvSetToolTip(m_subtext, wrapped);
	return *this;
}

kvCheckBox& kvCheckBox::SetValue(bool val)
{
	m_checkbox->SetValue(val);
	return *this;
}

bool kvCheckBox::GetValue() const { return m_checkbox->GetValue(); }

kvCheckBox& kvCheckBox::SetIndeterminate()
{
	// Set3StateValue is valid only on a box created with wxCHK_3STATE, hence the test.
	if (m_checkbox->Is3State())
		m_checkbox->Set3StateValue(wxCHK_UNDETERMINED);
	else
		m_checkbox->SetValue(false);
	return *this;
}

kvCheckBox& kvCheckBox::SetSubMargin(int margin)
{
	m_subPadding = margin;
	// Without a description there is no item, and the margin is only stored.
	if (m_subItem)
		m_subItem->SetBorder(margin);
	Layout();
	return *this;
}

void kvCheckBox::OnCheckpartCommand(wxCommandEvent& evt)
{
	evt.Skip();
	// The copy keeps the checked state but carries the panel's id and object. The skipped original
	// also travels on, with the box's own id.
	wxCommandEvent fromPanel(evt);
	fromPanel.SetId(GetId());
	fromPanel.SetEventObject(this);
	GetEventHandler()->ProcessEvent(fromPanel);
}

// --------------------------------------------------------------------------------------
//  kvCheckedStaticBox
// --------------------------------------------------------------------------------------
kvCheckedStaticBox::kvCheckedStaticBox(wxWindow* parent, const wxString& label, int style)
	: wxPanelWithHelpers(parent, wxVERTICAL)
{
	m_boxSizer = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
	// A plain check box (a tab stop like every check box here) above the box:
	// a native button drawn over the box's frame exists on Windows only.
	m_checkbox = new wxCheckBox(this, wxID_ANY, label, wxPoint(8, 0), wxDefaultSize, style);
	SizerAdd(*GetSizer(), m_checkbox);
	GetSizer()->Add(m_boxSizer, wxSizerFlags().Expand());

	// Keeps the panel wider than the label: a check box 150 pixels wide gives a minimum of 182.
	SetMinWidth(m_checkbox->GetSize().GetWidth() + 32);
	m_checkbox->Bind(wxEVT_CHECKBOX, &kvCheckedStaticBox::OnCheckpartCommand, this);
}

void kvCheckedStaticBox::EnableContents(bool enable)
{
	for (wxWindow* child : GetChildren())
	{
		// The check box stays enabled, or an unticked panel could never be ticked again.
		if (child != m_checkbox)
			child->Enable(enable);
	}
}

void kvCheckedStaticBox::SetValue(bool val)
{
	EnableContents(val);
	// Setting the value from code raises no wxEVT_CHECKBOX, so the click handler can call this
	// method without looping.
	m_checkbox->SetValue(val);
}

bool kvCheckedStaticBox::GetValue() const { return m_checkbox->GetValue(); }

bool kvCheckedStaticBox::Enable(bool enable)
{
	const bool changed = wxPanelWithHelpers::Enable(enable);
	// Enabling the panel again while the box is unticked gives true && false, so the contents stay
	// disabled.
	EnableContents(enable && m_checkbox->GetValue());
	return changed;
}

void kvCheckedStaticBox::OnCheckpartCommand(wxCommandEvent& evt) { SetValue(evt.IsChecked()); }
