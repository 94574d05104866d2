/*
 * Collects items first and turns them into a column of controls in Realize; from then on m_objects
 * runs parallel to m_items. Methods that touch controls check IsValidObject, which fails for every
 * index until Realize has run. Tool tips and the default index set earlier are remembered and
 * applied there, while an earlier selection or enabling is lost.
 */
#include "gui/toolkit/RadioPanel.h"

#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/ToolTips.h"

#include <wx/radiobut.h>

namespace
{
	const wxColour DefaultItemColour(20, 128, 40);
} // namespace

kvRadioPanel::kvRadioPanel(wxWindow* parent)
	: wxPanelWithHelpers(parent, wxVERTICAL)
	, m_realized(false)
	, m_extraSpacing(0)
	, m_indentation(23)
	, m_defaultIdx(-1)
{
}

kvRadioPanel& kvRadioPanel::Append(const RadioPanelItem& item)
{
	// A later item is dropped silently, which keeps both vectors the same length.
	if (!m_realized)
		m_items.push_back(item);
	return *this;
}

void kvRadioPanel::Realize()
{
	if (m_items.empty() || m_realized)
		return;
	m_realized = true;

	const size_t count = m_items.size();
	m_objects.resize(count);
	for (size_t i = 0; i < count; ++i)
	{
		// wxRB_GROUP on the first button starts the group and the others join it, so ticking one
		// clears the rest.
		m_objects[i].Button = new wxRadioButton(this, wxID_ANY, m_items[i].Label, wxDefaultPosition,
			wxDefaultSize, i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, L"radioButton");
		if (!m_items[i].SubText.IsEmpty())
			m_objects[i].SubText = new kvStaticText(this, m_items[i].SubText, wxALIGN_LEFT);
	}

	wxSizer& sizer = *GetSizer();
	for (size_t i = 0; i < count; ++i)
	{
		sizer.Add(m_objects[i].Button, kvSizerFlags::StdExpand(&sizer));
		if (kvStaticText* subtext = m_objects[i].SubText)
		{
			sizer.Add(subtext, wxSizerFlags().Expand().Border(wxLEFT, m_indentation));
			SizerAddSpacer(sizer, 9 + m_extraSpacing);
		}
		if (!m_items[i].ToolTip.IsEmpty())
			ApplyToolTip(static_cast<int>(i), m_items[i].ToolTip);
	}

	ApplyDefaultItemMark();
}

kvRadioPanel& kvRadioPanel::SetSelection(int idx)
{
	if (IsValidObject(idx))
		m_objects[idx].Button->SetValue(true);
	return *this;
}

int kvRadioPanel::GetSelection() const
{
	for (size_t i = 0; i < m_objects.size(); ++i)
	{
		// An answer of 0 can also mean that nothing is ticked; callers who must tell the two apart
		// should ask the button.
		if (m_objects[i].Button->GetValue())
			return static_cast<int>(i);
	}
	return 0;
}

void kvRadioPanel::ApplyDefaultItemMark()
{
	if (!IsValidObject(m_defaultIdx))
		return;
	wxRadioButton* button = m_objects[m_defaultIdx].Button;
	button->SetFont(GetFont().Bold());
	button->SetForegroundColour(DefaultItemColour);
}

kvRadioPanel& kvRadioPanel::SetDefaultItem(int idx)
{
	if (idx == m_defaultIdx)
		return *this;
	// The old mark has to go while m_defaultIdx still names it. Moving from 0 to 2 gives button 0
	// the panel's own font and colour back, then marks button 2; moving to -1 only clears.
	if (IsValidObject(m_defaultIdx))
	{
		wxRadioButton* previous = m_objects[m_defaultIdx].Button;
		previous->SetFont(GetFont());
		previous->SetForegroundColour(GetForegroundColour());
	}
	m_defaultIdx = idx;
	ApplyDefaultItemMark();
	return *this;
}

kvRadioPanel& kvRadioPanel::EnableItem(int idx, bool enable)
{
	if (!IsValidObject(idx))
		return *this;
	m_objects[idx].Button->Enable(enable);
	if (kvStaticText* subtext = m_objects[idx].SubText)
		subtext->Enable(enable);
	return *this;
}

void kvRadioPanel::ApplyToolTip(int idx, const wxString& tip)
{
	// The index must be valid, as it is not checked here. The item keeps the unwrapped text.
	const wxString wrapped = kvWrapToolTipText(this, tip);
	kvSetToolTip(m_objects[idx].Button, wrapped);
	kvSetToolTip(m_objects[idx].SubText, wrapped);
}

kvRadioPanel& kvRadioPanel::SetToolTip(int idx, const wxString& tip)
{
	// Item and control are tested separately, because before Realize only the item exists.
	if (idx >= 0 && idx < GetItemCount())
		m_items[idx].ToolTip = tip;
	if (IsValidObject(idx))
		ApplyToolTip(idx, tip);
	return *this;
}

wxRadioButton* kvRadioPanel::GetButton(int idx) const { return IsValidObject(idx) ? m_objects[idx].Button : nullptr; }

kvStaticText* kvRadioPanel::GetSubText(int idx) const { return IsValidObject(idx) ? m_objects[idx].SubText : nullptr; }
