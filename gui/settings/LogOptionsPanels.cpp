/*
 * Shows the trace-log switches and copies them to and from the Trace settings and the entries of
 * TraceLogSourceList. The LogOptionsPanel constructor places a check box for each source in a
 * processor group, one of its sub-groups or the Misc row, going by the source's category text.
 * SourceChecks shares its index with TraceLogSourceList and holds null where there was no source,
 * and both copying loops rely on that. Clicks set IsDirty, without which Apply writes nothing, and
 * the master switch decides whether the two groups are enabled.
 */
#include "gui/settings/LogOptionsPanels.h"

#include "gui/app/AppConfig.h"
#include "gui/toolkit/ToolTips.h"

#include "settings/TraceLog.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/statline.h>

// --------------------------------------------------------------------------------------
//  BaseCpuLogGroup
// --------------------------------------------------------------------------------------

BaseCpuLogGroup::BaseCpuLogGroup(wxWindow* parent, const wxString& title)
	: kvCheckedStaticBox(parent, title)
{
	SetMinWidth(300);
	m_general = new wxStaticBoxSizer(wxVERTICAL, this, wxT("General"));
	m_disasm = new kvCheckedStaticBox(this, wxT("Disasm"));
	m_registers = new kvCheckedStaticBox(this, wxT("Registers"));
	m_events = new kvCheckedStaticBox(this, wxT("Events"));

	wxFlexGridSizer* grid = new wxFlexGridSizer(2, 5, 0);
	grid->AddGrowableCol(0);
	grid->AddGrowableCol(1);
	const wxSizerFlags cell = wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM, 2);
	grid->Add(m_general, cell);
	grid->Add(m_registers, cell);
	grid->Add(m_events, cell);
	grid->Add(m_disasm, cell);

	GetBoxSizer().AddSpacer(4);
	GetBoxSizer().Add(grid, wxSizerFlags().Expand());
	// All four boxes start ticked, which corresponds to trace bits of 15, until LoadBits sets the
	// stored ones.
	SetValue(true);
	m_disasm->SetValue(true);
	m_registers->SetValue(true);
	m_events->SetValue(true);
}

kvCheckedStaticBox* BaseCpuLogGroup::FindSubGroup(const wxString& name)
{
	if (name == wxT("Disasm"))
		return m_disasm;
	if (name == wxT("Registers"))
		return m_registers;
	if (name == wxT("Events"))
		return m_events;
	return nullptr;
}

void BaseCpuLogGroup::StoreBits(uint32_t& bits) const
{
	// The position in this array is the bit number, so the order must match the one in LoadBits.
	// With the group and Registers ticked and the other two clear, 0xF0 becomes 0xF5: bits 0 and 2
	// are set, bits 1 and 3 cleared, and the upper four stay as they were.
	const kvCheckedStaticBox* const boxes[4] = {this, m_disasm, m_registers, m_events};
	for (uint32_t bit = 0; bit < 4; ++bit)
	{
		if (boxes[bit]->GetValue())
			bits |= 1u << bit;
		else
			bits &= ~(1u << bit);
	}
}

void BaseCpuLogGroup::LoadBits(uint32_t bits)
{
	kvCheckedStaticBox* const boxes[4] = {this, m_disasm, m_registers, m_events};
	// Bits above 3 have no box here and are ignored: 5 ticks the group and Registers and clears
	// Disasm and Events.
	for (uint32_t bit = 0; bit < 4; ++bit)
		boxes[bit]->SetValue((bits >> bit) & 1);
}

// --------------------------------------------------------------------------------------
//  LogOptionsPanel
// --------------------------------------------------------------------------------------

LogOptionsPanel::LogOptionsPanel(wxWindow* parent)
	: BaseApplicableConfigPanel(parent, wxVERTICAL)
	, IsDirty(false)
{
	// Slots whose source is null are skipped below and stay null, so later loops can test for
	// them.
	SourceChecks.fill(nullptr);
	m_misc = new wxStaticBoxSizer(wxHORIZONTAL, this, wxT("Misc"));
	EeGroup = new EeLogOptionsPanel(this);
	IopGroup = new IopLogOptionsPanel(this);

	for (size_t i = 0; i < SourceCount; ++i)
	{
		TraceLogSource* source = TraceLogSourceList[i];
		if (!source)
			continue;
		const wxString category = source->GetCategory();
		// The category is split at its first dot: "EE.Disasm" goes to the Disasm box of the EE
		// group. An unknown second part, or none, falls back to the group's General sizer, and any
		// other first part goes to Misc.
		const wxString unit = category.BeforeFirst(L'.');
		BaseCpuLogGroup* group = unit == wxT("EE") ? EeGroup : unit == wxT("IOP") ? IopGroup
																				  : nullptr;

		// Parent and sizer are chosen together, so that a check box is a child of the same box it
		// is laid out in.
		wxWindow* owner = this;
		wxSizer* sizer = m_misc;
		if (group)
		{
			kvCheckedStaticBox* sub = group->FindSubGroup(category.AfterFirst(L'.'));
			owner = sub ? static_cast<wxWindow*>(sub) : group;
			sizer = sub ? static_cast<wxSizer*>(&sub->GetBoxSizer()) : &group->GetGeneralSizer();
		}
		kvCheckBox* box = new kvCheckBox(owner, source->GetName());
		SourceChecks[i] = box;
		sizer->Add(box, wxSizerFlags().Expand());
		if (source->HasDescription())
			box->SetToolTip(wxGetTranslation(source->GetDescription()));
	}

	MasterCheck = new kvCheckBox(this, _("Enable Trace Logging"),
		_("Trace logs are all written to emulog.txt.  Toggle trace logging at any time using F10."));
	MasterCheck->SetToolTip(_("Warning: Enabling trace logs is typically very slow, and is a leading cause of 'What happened to my FPS?' problems. :)"));

	wxFlexGridSizer* grid = new wxFlexGridSizer(2, 0, 0);
	grid->AddGrowableCol(0);
	grid->AddGrowableCol(1);
	grid->Add(EeGroup, wxSizerFlags().Expand().Border(wxALL, 4));
	grid->Add(IopGroup, wxSizerFlags().Expand().Border(wxALL, 4));

	wxSizer& sizer = *GetSizer();
	sizer.Add(MasterCheck, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, wxT("staticLine")),
		wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 20));
	sizer.AddSpacer(5);
	sizer.Add(grid, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(m_misc, wxSizerFlags().Border(wxALL, 4));

	Bind(wxEVT_CHECKBOX, &LogOptionsPanel::OnCheckBoxClicked, this);
	for (BaseCpuLogGroup* group : {EeGroup, IopGroup})
	{
		WatchGroupBox(*group);
		// These are exactly the names FindSubGroup knows, so the dereference does not meet null.
		for (const wxChar* name : {wxT("Disasm"), wxT("Registers"), wxT("Events")})
			WatchGroupBox(*group->FindSubGroup(name));
	}
}

void LogOptionsPanel::WatchGroupBox(kvCheckedStaticBox& box)
{
	// wxWidgets runs the handler bound last first, so this one comes ahead of those bound earlier
	// to the same check box. Skip then lets them see the click too.
	box.GetCheckBox()->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& evt) {
		IsDirty = true;
		evt.Skip();
	});
}

void LogOptionsPanel::OnCheckBoxClicked(wxCommandEvent& evt)
{
	IsDirty = true;
	const wxObject* from = evt.GetEventObject();
	// The event may name either the kvCheckBox or the control inside it, so both are compared.
	if (from == MasterCheck || from == MasterCheck->GetCheckBox())
	{
		const bool enabled = MasterCheck->GetValue();
		EeGroup->Enable(enabled);
		IopGroup->Enable(enabled);
	}
}

void LogOptionsPanel::ReloadFromSettings()
{
	const TraceSettings& trace = g_AppConfig->EmuSettings.Trace;
	MasterCheck->SetValue(trace.Enabled);
	EeGroup->LoadBits(trace.EE);
	IopGroup->LoadBits(trace.IOP);
	for (size_t i = 0; i < SourceCount; ++i)
		if (SourceChecks[i] && TraceLogSourceList[i])
			SourceChecks[i]->SetValue(TraceLogSourceList[i]->Enabled);
	// Filling the master box is not a click, so OnCheckBoxClicked does not run and the groups have
	// to be enabled or disabled here.
	EeGroup->Enable(trace.Enabled);
	IopGroup->Enable(trace.Enabled);
}

void LogOptionsPanel::Apply()
{
	if (!IsDirty)
		return;
	TraceSettings& trace = g_AppConfig->EmuSettings.Trace;
	trace.Enabled = MasterCheck->GetValue();
	EeGroup->StoreBits(trace.EE);
	IopGroup->StoreBits(trace.IOP);
	// A second Apply without another click in between then writes nothing.
	IsDirty = false;
	// The per-source flags live in the source objects rather than in g_AppConfig, so they need a
	// pass of their own.
	for (size_t i = 0; i < SourceCount; ++i)
		if (SourceChecks[i] && TraceLogSourceList[i])
			TraceLogSourceList[i]->Enabled = SourceChecks[i]->GetValue();
}
