/*
 * Builds a two-column settings page and moves two GS switches between its checkboxes and the
 * configuration. The constructor creates the controls, lays them out and ends by loading the
 * global configuration; Apply writes the two boxes back to it. The frame panels sit in the page,
 * but LoadFromConfig passes a record on to them only when the caller's flags ask for it.
 */
#include "gui/settings/VideoPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/FrameSkipPanel.h"
#include "gui/settings/FramelimiterPanel.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/GuiUtilities.h"

#include <wx/sizer.h>

VideoPanel::VideoPanel(wxWindow* parent)
	: BaseApplicableConfigPanel_WithConfig(parent, wxVERTICAL)
{
	// Each column is a panel with its own sizer, so the controls below take left or right as
	// parent: a sizer arranges children of the window it belongs to.
	wxPanelWithHelpers* left = new wxPanelWithHelpers(this, wxVERTICAL);
	wxPanelWithHelpers* right = new wxPanelWithHelpers(this, wxVERTICAL);

	m_span = new FramelimiterPanel(left);
	m_fpan = new FrameSkipPanel(right);

	m_check_SynchronousGS = new kvCheckBox(left, kvGetTranslation(wxT("Use Synchronized MTGS")),
		kvGetTranslation(wxT("For troubleshooting potential bugs in the MTGS only, as it is potentially very slow.")));
	m_check_SynchronousGS->SetToolTip(
		kvGetTranslation(wxT("Enable this if you think MTGS thread sync is causing crashes or graphical errors.")));

	m_check_DisableOutput = new kvCheckBox(left, kvGetTranslation(wxT("Disable all GS output")),
		kvGetTranslation(wxT("Completely disables all GS plugin activity; ideal for benchmarking EEcore components.")));
	m_check_DisableOutput->SetToolTip(kvGetTranslation(
		wxT("Removes any benchmark noise caused by the MTGS thread or GPU overhead.  This option is best used in ")
			wxT("conjunction with savestates: save a state at an ideal scene, enable this option, and re-load the ")
				wxT("savestate.\n\nWarning: This option can be enabled on-the-fly but typically cannot be disabled ")
					wxT("on-the-fly (video will typically be garbage).")));

	const wxSizerFlags expand = wxSizerFlags().Expand();
	wxSizer& leftSizer = *left->GetSizer();
	leftSizer.Add(m_span, expand);
	leftSizer.AddSpacer(5);
	leftSizer.Add(m_check_SynchronousGS, expand);
	leftSizer.Add(m_check_DisableOutput, expand);

	wxSizer& rightSizer = *right->GetSizer();
	rightSizer.Add(m_fpan, expand);
	rightSizer.AddSpacer(5);

	wxFlexGridSizer* columns = new wxFlexGridSizer(2);
	// Equal proportions share spare width evenly: 100 extra pixels give 50 to each column.
	columns->AddGrowableCol(0, 1);
	columns->AddGrowableCol(1, 1);
	columns->Add(left, wxSizerFlags().Expand().Border(wxALL, 4));
	columns->Add(right, wxSizerFlags().Expand().Border(wxALL, 4));
	GetSizer()->Add(columns, expand);

	// Runs last because it dereferences both checkboxes. Flags 0 leaves LoadSubPanels clear, so
	// the frame panels are not loaded from here.
	LoadFromConfig(*g_AppConfig, 0);
}

void VideoPanel::Apply()
{
	GsSettings& gs = g_AppConfig->EmuSettings.Gs;
	gs.SynchronousMTGS = m_check_SynchronousGS->GetValue();
	gs.DisableOutput = m_check_DisableOutput->GetValue();
}

void VideoPanel::LoadFromConfig(const AppConfig& configToLoad, int flags)
{
	const GsSettings& gs = configToLoad.EmuSettings.Gs;
	// While presets are enabled both boxes are greyed, yet they still show the record's values.
	const bool editable = !configToLoad.EnablePresets;
	m_check_SynchronousGS->SetValue(gs.SynchronousMTGS).Enable(editable);
	m_check_DisableOutput->SetValue(gs.DisableOutput).Enable(editable);

	if (flags & LoadSubPanels)
	{
		m_fpan->LoadFromConfig(configToLoad, LoadEmuSettingsOnly);
		m_span->LoadFromConfig(configToLoad, LoadEmuSettingsOnly);
	}
}
