#include "gui/settings/FrameSkipPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/SettingsSpinCtrl.h"
#include "gui/toolkit/GuiUtilities.h"
#include "gui/toolkit/RadioPanel.h"
#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/WindowSizing.h"

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

void FrameSkipValues::Load(const AppConfig& config)
{
	if (config.Framerate.SkipOnLimit)
		SkipMode = Constant;
	else if (config.Framerate.SkipOnTurbo)
		SkipMode = TurboOnly;
	else
		SkipMode = Disabled;
	FramesToDraw = config.EmuSettings.Gs.FramesToDraw;
	FramesToSkip = config.EmuSettings.Gs.FramesToSkip;
	Enabled = !config.EnablePresets;
}

void FrameSkipValues::Store(AppConfig& config) const
{
	GsSettings& gs = config.EmuSettings.Gs;
	gs.FramesToDraw = FramesToDraw;
	gs.FramesToSkip = FramesToSkip;
	switch (SkipMode)
	{
		case Disabled:
			config.Framerate.SkipOnLimit = false;
			config.Framerate.SkipOnTurbo = false;
			gs.FrameSkipEnable = false;
			break;
		case TurboOnly:
			config.Framerate.SkipOnLimit = false;
			config.Framerate.SkipOnTurbo = true;
			break;
		case Constant:
			config.Framerate.SkipOnLimit = true;
			config.Framerate.SkipOnTurbo = true;
			gs.FrameSkipEnable = true;
			break;
	}
	config.Framerate.SanityCheck();
}

FrameSkipPanel::FrameSkipPanel(wxWindow* parent)
	: BaseApplicableConfigPanel_WithConfig(parent, wxVERTICAL)
{
	AddStaticBox(kvGetTranslation(wxT("Frame Skipping")));

	const RadioPanelItem modes[] = {
		RadioPanelItem(kvGetTranslation(wxT("Disabled [default]"))),
		RadioPanelItem(kvGetTranslation(wxT("Skip when on Turbo only (TAB to enable)"))),
		RadioPanelItem(kvGetTranslation(wxT("Constant skipping")))
			.SetToolTip(kvGetTranslation(
				wxT("Normal and Turbo limit rates skip frames.  Slow motion mode will still disable frameskipping."))),
	};
	m_radio_SkipMode = new kvRadioPanel(this, modes);
	m_radio_SkipMode->Realize();

	m_spin_FramesToDraw = kvNewSettingsSpinCtrl(this, 0, 100);
	m_spin_FramesToSkip = kvNewSettingsSpinCtrl(this, 0, 100);

	wxFlexGridSizer* counts = new wxFlexGridSizer(4);
	const wxSizerFlags text = wxSizerFlags().Expand().Border(wxALL, 4);
	counts->Add(m_spin_FramesToDraw, wxSizerFlags().Border(wxTOP, 2));
	counts->AddSpacer(10);
	counts->Add(NewStaticText(kvGetTranslation(wxT("Frames to Draw"))), text);
	counts->AddSpacer(10);
	counts->Add(m_spin_FramesToSkip, wxSizerFlags().Border(wxTOP, 2));
	counts->AddSpacer(10);
	counts->Add(NewStaticText(kvGetTranslation(wxT("Frames to Skip"))), text);
	counts->AddSpacer(10);

	kvStaticText* notice = new kvStaticText(this, kvGetTranslation(wxT("Notice: Due to PS2 hardware design, precise frame skipping is ") wxT("impossible. Enabling it will cause severe graphical errors in ") wxT("some games.")),
		wxALIGN_CENTRE_HORIZONTAL);

	wxSizer& sizer = *GetSizer();
	sizer.Add(m_radio_SkipMode, wxSizerFlags().Expand());
	sizer.Add(counts, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(notice, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.AddSpacer(24);
	kvSetMinWidth(*this, 350);

	LoadFromConfig(*g_AppConfig, 0);
}

void FrameSkipPanel::Apply()
{
	FrameSkipValues values;
	values.SkipMode = m_radio_SkipMode->GetSelection();
	values.FramesToDraw = m_spin_FramesToDraw->GetValue();
	values.FramesToSkip = m_spin_FramesToSkip->GetValue();
	values.Store(*g_AppConfig);
}

void FrameSkipPanel::LoadFromConfig(const AppConfig& configToLoad, int)
{
	FrameSkipValues values;
	values.Load(configToLoad);
	m_radio_SkipMode->SetSelection(values.SkipMode);
	m_spin_FramesToDraw->SetValue(values.FramesToDraw);
	m_spin_FramesToSkip->SetValue(values.FramesToSkip);
	Enable(values.Enabled);
}
