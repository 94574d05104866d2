#include "gui/settings/FramelimiterPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/SettingsSpinCtrl.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/GuiUtilities.h"
#include "gui/toolkit/WindowSizing.h"

#include "Utilities/Exceptions.h"

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

void FramelimiterValues::Load(const AppConfig& config, int flags)
{
	const GsSettings& gs = config.EmuSettings.Gs;
	if (!(flags & BaseApplicableConfigPanel_WithConfig::LoadEmuSettingsOnly))
	{
		DisableLimiting = !gs.FrameLimitEnable;
		TurboPercent = config.Framerate.TurboScalar.Raw;
		SlomoPercent = config.Framerate.SlomoScalar.Raw;
	}
	NtscText = gs.FramerateNTSC.ToString();
	PalText = gs.FrameratePAL.ToString();
	NominalPercent = config.Framerate.NominalScalar.Raw;
	NominalEnabled = !config.EnablePresets;
}

void FramelimiterValues::Store(AppConfig& config, BaseApplicableConfigPanel* panel) const
{
	GsSettings& gs = config.EmuSettings.Gs;
	gs.FrameLimitEnable = !DisableLimiting;
	config.Framerate.NominalScalar = FixedInt::FromRaw(NominalPercent);
	config.Framerate.TurboScalar = FixedInt::FromRaw(TurboPercent);
	config.Framerate.SlomoScalar = FixedInt::FromRaw(SlomoPercent);
	try
	{
		gs.FramerateNTSC = FixedInt::FromString(NtscText);
		gs.FrameratePAL = FixedInt::FromString(PalText);
		config.Framerate.SanityCheck();
	}
	catch (Exception::ParseError&)
	{
		throw Exception::CannotApplySettings(panel)
			.SetDiagnosticMessage(wxString::Format(
				wxT("Error while parsing either NTSC or PAL framerate settings.\n\tNTSC Input = %s\n\tPAL Input  = %s"),
				NtscText, PalText))
			.SetUserMessage(kvGetTranslation(wxT("Error while parsing either NTSC or PAL framerate settings.  ")
					wxT("Settings must be valid floating point numerics.")));
	}
}

namespace
{
	// label, spacer, control, unit, spacer: one row of a five-column grid.
	void AddRow(wxFlexGridSizer& grid, wxPanelWithHelpers& panel, const wxChar* label, wxWindow* control,
		const wxChar* unit)
	{
		const wxSizerFlags text = wxSizerFlags().Expand().Border(wxALL, 4);
		grid.Add(panel.NewStaticText(kvGetTranslation(label)), text);
		grid.AddSpacer(5);
		grid.Add(control, wxSizerFlags().Border(wxTOP, 3));
		grid.Add(panel.NewStaticText(kvGetTranslation(unit)), text);
		grid.AddSpacer(5);
	}
} // namespace

FramelimiterPanel::FramelimiterPanel(wxWindow* parent)
	: BaseApplicableConfigPanel_WithConfig(parent, wxVERTICAL)
{
	AddStaticBox(kvGetTranslation(wxT("Framelimiter")));
	m_check_LimiterDisable = new kvCheckBox(this, kvGetTranslation(wxT("Disable Framelimiting")),
		kvGetTranslation(wxT("Useful for running benchmarks. Toggle this option in-game by pressing F4.")));
	m_check_LimiterDisable->SetToolTip(kvGetTranslation(
		wxT("Note that when Framelimiting is disabled, Turbo and SlowMotion modes will not be available either.")));

	m_spin_NominalPct = kvNewSettingsSpinCtrl(this, 10, 1000);
	m_spin_SlomoPct = kvNewSettingsSpinCtrl(this, 1, 1000);
	m_spin_TurboPct = kvNewSettingsSpinCtrl(this, 10, 1000);

	m_text_BaseNtsc = kvNewNumericTextCtrl(this, 7, wxTE_RIGHT);
	m_text_BasePal = kvNewNumericTextCtrl(this, 7, wxTE_RIGHT);

	wxFlexGridSizer* scalars = new wxFlexGridSizer(5);
	scalars->AddGrowableCol(0);
	AddRow(*scalars, *this, wxT("Base Framerate Adjust:"), m_spin_NominalPct, wxT("%"));
	AddRow(*scalars, *this, wxT("Slow Motion Adjust:"), m_spin_SlomoPct, wxT("%"));
	AddRow(*scalars, *this, wxT("Turbo Adjust:"), m_spin_TurboPct, wxT("%"));
	for (int i = 0; i < 5; ++i)
		scalars->AddSpacer(15);

	wxFlexGridSizer* rates = new wxFlexGridSizer(5);
	rates->AddGrowableCol(0);
	AddRow(*rates, *this, wxT("NTSC Framerate:"), m_text_BaseNtsc, wxT("FPS"));
	AddRow(*rates, *this, wxT("PAL Framerate:"), m_text_BasePal, wxT("FPS"));

	wxSizer& sizer = *GetSizer();
	sizer.Add(m_check_LimiterDisable, wxSizerFlags().Expand());
	sizer.Add(scalars, wxSizerFlags().Expand());
	sizer.Add(rates, wxSizerFlags().Expand());
	kvSetMinWidth(*this, 280);

	LoadFromConfig(*g_AppConfig, 0);
}

FramelimiterValues FramelimiterPanel::ReadControls() const
{
	FramelimiterValues values;
	values.DisableLimiting = m_check_LimiterDisable->GetValue();
	values.NominalPercent = m_spin_NominalPct->GetValue();
	values.SlomoPercent = m_spin_SlomoPct->GetValue();
	values.TurboPercent = m_spin_TurboPct->GetValue();
	values.NominalEnabled = m_spin_NominalPct->IsEnabled();
	values.NtscText = m_text_BaseNtsc->GetValue();
	values.PalText = m_text_BasePal->GetValue();
	return values;
}

void FramelimiterPanel::ShowValues(const FramelimiterValues& values)
{
	m_check_LimiterDisable->SetValue(values.DisableLimiting);
	m_spin_TurboPct->SetValue(values.TurboPercent);
	m_spin_SlomoPct->SetValue(values.SlomoPercent);
	m_spin_TurboPct->Enable();
	m_spin_SlomoPct->Enable();

	m_text_BaseNtsc->ChangeValue(values.NtscText);
	m_text_BasePal->ChangeValue(values.PalText);

	m_spin_NominalPct->SetValue(values.NominalPercent);
	m_spin_NominalPct->Enable(values.NominalEnabled);

	// Shown for reference; the rates are edited in the settings file only.
	m_text_BaseNtsc->Disable();
	m_text_BasePal->Disable();
}

void FramelimiterPanel::Apply() { ReadControls().Store(*g_AppConfig, this); }

void FramelimiterPanel::LoadFromConfig(const AppConfig& configToLoad, int flags)
{
	FramelimiterValues values = ReadControls();
	values.Load(configToLoad, flags);
	ShowValues(values);
}
