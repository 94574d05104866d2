// The video page and its frame-limiter and frame-skip panels inside a
// settings dialog: their controls, what an apply writes or refuses, and
// how presets show.
#include "SettingsFixture.h"

#include "gui/settings/FrameSkipPanel.h"
#include "gui/settings/FramelimiterPanel.h"
#include "gui/settings/PagedSettingsDialog.h"
#include "gui/settings/VideoPanel.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/RadioPanel.h"

#include "support/gui/GuiTestMain.h"
#include "support/gui/ModalAnswerer.h"

#include "Utilities/Exceptions.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

// Opens a paged settings dialog with a single video page, drives its controls as a user would, and
// checks what reaches g_AppConfig when the panels are applied. The limiter and frame-skip panels
// sit inside that page but register with the dialog's apply list themselves, so one ApplyAll
// covers the page and both panels. Control values and configuration are separate: edits stay in
// the controls until an apply, and an apply is followed by a deferred reload that can change what
// the controls show. Tests therefore pump the event loop after opening or applying before they
// read such a value.
KV_GUI_TEST_APP(SettingsTest::SettingsTestApp);

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	class VideoTestDialog : public PagedSettingsDialog
	{
	public:
		VideoTestDialog()
			: PagedSettingsDialog(nullptr, wxT("Video test settings"), 600)
		{
			// The book has to exist before a page is added to it, and the page before the book is
			// laid out in the dialog.
			CreatePageBook(nullptr);
			AddSettingsPage<VideoPanel>(wxT("GS"), 0);
			AddPageBookToSizer();
			AddDialogButtons();
		}

		wxString GetDialogName() const override { return wxT("VideoTest"); }
		// The cast is unchecked and relies on the constructor adding the VideoPanel as page 0.
		VideoPanel& Video() { return *static_cast<VideoPanel*>(PageBook->GetPage(0)); }
		FramelimiterPanel& Limiter() { return *Video().GetFramelimiter(); }
		FrameSkipPanel& Skip() { return *Video().GetFrameSkip(); }

		// What the settings dialog's presets slider does with a preset record.
		void ShowPreset(const AppConfig& preset)
		{
			// TakesConfigCopy has to be asked before the static_cast, which would be undefined
			// behaviour on a panel of another type. Panels that answer false are passed over.
			for (BaseApplicableConfigPanel* panel : GetApplyList().Panels)
				if (panel->TakesConfigCopy())
					static_cast<BaseApplicableConfigPanel_WithConfig*>(panel)->LoadFromConfig(preset, 3);
		}

	protected:
		// The remembered page lives in the dialog itself, so one test's page choice cannot carry
		// over into the next dialog.
		wxString& GetRememberedPageSetting() override { return m_page; }

	private:
		wxString m_page;
	};

	class VideoPanelTest : public SettingsFixture
	{
	protected:
		// Show is modeless, so the test keeps control while the dialog is up. Any configuration
		// the first fill should see must be in g_AppConfig before this call.
		VideoTestDialog& Open()
		{
			auto* dialog = new VideoTestDialog();
			dialog->Show();
			PumpFor(50); // the panels' deferred first fill
			return *dialog;
		}
	};
} // namespace

TEST_F(VideoPanelTest, ControlsHaveTheirRangesAndWidths)
{
	VideoTestDialog& dialog = Open();
	// All three pages apply themselves.
	EXPECT_EQ(dialog.GetApplyList().Panels.size(), 3u);

	struct Spin
	{
		wxSpinCtrl* spin;
		int min, max;
	} spins[] = {
		{dialog.Limiter().GetNominalSpin(), 10, 1000},
		{dialog.Limiter().GetSlomoSpin(), 1, 1000},
		{dialog.Limiter().GetTurboSpin(), 10, 1000},
		{dialog.Skip().GetDrawSpin(), 0, 100},
		{dialog.Skip().GetSkipSpin(), 0, 100},
	};
	for (const Spin& s : spins)
	{
		EXPECT_EQ(s.spin->GetName(), wxT("wxSpinCtrl"));
		EXPECT_EQ(s.spin->GetMin(), s.min);
		EXPECT_EQ(s.spin->GetMax(), s.max);
		// Values out of range are clamped, not ignored: for the nominal spin 1050 reads back as
		// 1000, and then -40 as 10.
		s.spin->SetValue(s.max + 50);
		EXPECT_EQ(s.spin->GetValue(), s.max);
		s.spin->SetValue(s.min - 50);
		EXPECT_EQ(s.spin->GetValue(), s.min);
	}
	EXPECT_FALSE(dialog.Limiter().GetNtscText()->IsEnabled());
	EXPECT_FALSE(dialog.Limiter().GetPalText()->IsEnabled());
	// The expected text comes from the current configuration, so the check holds whichever NTSC
	// rate the fixture starts with.
	EXPECT_EQ(dialog.Limiter().GetNtscText()->GetValue(), g_AppConfig->EmuSettings.Gs.FramerateNTSC.ToString());

	EXPECT_EQ(dialog.Limiter().GetMinWidth(), 280);
	EXPECT_EQ(dialog.Skip().GetMinWidth(), 350);
	EXPECT_GE(dialog.Limiter().GetSize().GetWidth(), 280);
	EXPECT_GE(dialog.Skip().GetSize().GetWidth(), 350);

	kvRadioPanel& modes = *dialog.Skip().GetModeRadio();
	ASSERT_EQ(modes.GetItemCount(), 3);
	EXPECT_EQ(modes.GetButton(2)->GetLabel(), wxT("Constant skipping"));
	EXPECT_TRUE(modes.GetItem(2).ToolTip.StartsWith(wxT("Normal and Turbo limit rates skip frames.")));
	// The first fill changed nothing the user could apply.
	EXPECT_FALSE(dialog.ReportApplyState());
}

TEST_F(VideoPanelTest, ApplyWritesEveryPageAndAParseFailureRestores)
{
	VideoTestDialog& dialog = Open();
	dialog.Limiter().GetTurboSpin()->SetValue(300);
	// The spin accepts 1, but the apply raises it to 5, so the written value differs from the one
	// typed.
	dialog.Limiter().GetSlomoSpin()->SetValue(1);
	dialog.Video().GetDisableOutputBox()->SetValue(true);
	dialog.Skip().GetModeRadio()->SetSelection(FrameSkipValues::Constant);
	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_EQ(g_AppConfig->Framerate.TurboScalar.Raw, 300);
	EXPECT_EQ(g_AppConfig->Framerate.SlomoScalar.Raw, 5);
	EXPECT_TRUE(g_AppConfig->EmuSettings.Gs.DisableOutput);
	// One radio choice sets two settings: constant skipping needs skipping enabled and also
	// allowed at the normal limit rate.
	EXPECT_TRUE(g_AppConfig->Framerate.SkipOnLimit);
	EXPECT_TRUE(g_AppConfig->EmuSettings.Gs.FrameSkipEnable);
	// Until this reload runs the slow-motion spin still shows the typed 1; the raised 5 arrives
	// with the deferred event.
	PumpFor(50); // the reload after the apply
	EXPECT_EQ(dialog.Limiter().GetSlomoSpin()->GetValue(), 5);

	const AppConfig before = *g_AppConfig;
	// A valid turbo value goes in beside the bad text, so that a partial write would be visible in
	// the configuration.
	dialog.Limiter().GetTurboSpin()->SetValue(700);
	// ChangeValue, unlike SetValue, sends no text event, so no handler reacts before the apply.
	dialog.Limiter().GetNtscText()->ChangeValue(wxT("abc"));
	try
	{
		// Applying the panel directly bypasses the list's error handling: the exception reaches
		// the caller and names the refusing panel. Values written before the throw may remain,
		// which is why the snapshot is put back before the next step.
		dialog.Limiter().Apply();
		ADD_FAILURE() << "letters accepted as a frame rate";
	}
	catch (Exception::CannotApplySettings& refusal)
	{
		EXPECT_EQ(refusal.Panel, &dialog.Limiter());
	}
	*g_AppConfig = before;

	wxString shown;
	{
		// The alert is modal inside ApplyAll, so its answer must be scripted beforehand; the
		// callback copies the texts while the dialog still exists.
		ModalAnswerer answerer;
		answerer.Answer(wxT("Cannot apply settings..."), wxID_OK, [&](wxDialog& alert) { shown = DialogTexts(alert); });
		EXPECT_FALSE(dialog.GetApplyList().ApplyAll());
	}
	EXPECT_TRUE(shown.Contains(wxT("Settings must be valid floating point numerics."))) << shown;
	// The turbo value written before the failing text is undone.
	EXPECT_EQ(g_AppConfig->Framerate.TurboScalar.Raw, before.Framerate.TurboScalar.Raw);
	// The whole Gs block is compared, so a leftover change in any setting its equality covers
	// shows up too.
	EXPECT_EQ(g_AppConfig->EmuSettings.Gs, before.EmuSettings.Gs);
}

TEST_F(VideoPanelTest, PresetsDisableTheBoxesWhichStillApplyUnchanged)
{
	// Both settings are made before the dialog opens, so the first fill already shows the preset
	// state and a ticked synchronous box.
	g_AppConfig->EnablePresets = true;
	g_AppConfig->EmuSettings.Gs.SynchronousMTGS = true;
	VideoTestDialog& dialog = Open();
	VideoPanel& video = dialog.Video();
	EXPECT_FALSE(video.GetSynchronousBox()->IsEnabled());
	EXPECT_FALSE(video.GetDisableOutputBox()->IsEnabled());
	EXPECT_FALSE(dialog.Skip().IsEnabled());
	EXPECT_FALSE(dialog.Limiter().GetNominalSpin()->IsEnabled());
	EXPECT_TRUE(dialog.Limiter().GetTurboSpin()->IsEnabled());

	// The configuration is changed behind the open dialog. Finding it true again after the apply
	// shows that the disabled box still wrote its own value.
	g_AppConfig->EmuSettings.Gs.SynchronousMTGS = false;
	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_TRUE(g_AppConfig->EmuSettings.Gs.SynchronousMTGS);
	EXPECT_FALSE(g_AppConfig->EmuSettings.Gs.DisableOutput);
}

TEST_F(VideoPanelTest, APresetReloadsThePageAndItsPanelsAsAPreset)
{
	VideoTestDialog& dialog = Open();
	// These two edits are never applied, so the copy of g_AppConfig below lacks them. The preset
	// then disagrees with both: limiting enabled against the ticked box, and 900 against 400.
	dialog.Limiter().GetDisableBox()->SetValue(true);
	dialog.Limiter().GetTurboSpin()->SetValue(400);

	AppConfig preset = *g_AppConfig;
	preset.EnablePresets = true;
	preset.EmuSettings.Gs.DisableOutput = true;
	preset.EmuSettings.Gs.FrameLimitEnable = true;
	// The raw value counts hundredths, so 5994 is shown as 59.94.
	preset.EmuSettings.Gs.FramerateNTSC = FixedInt::FromRaw(5994);
	preset.EmuSettings.Gs.FramesToDraw = 9;
	preset.Framerate.NominalScalar = FixedInt::FromRaw(150);
	preset.Framerate.TurboScalar = FixedInt::FromRaw(900);
	preset.Framerate.SkipOnTurbo = true;
	dialog.ShowPreset(preset);

	EXPECT_TRUE(dialog.Video().GetDisableOutputBox()->GetValue());
	EXPECT_FALSE(dialog.Video().GetDisableOutputBox()->IsEnabled());
	// The user's own limiter choices stay; what the preset governs is shown.
	EXPECT_TRUE(dialog.Limiter().GetDisableBox()->GetValue());
	EXPECT_EQ(dialog.Limiter().GetTurboSpin()->GetValue(), 400);
	EXPECT_EQ(dialog.Limiter().GetNominalSpin()->GetValue(), 150);
	EXPECT_EQ(dialog.Limiter().GetNtscText()->GetValue(), wxT("59.94"));
	EXPECT_EQ(dialog.Skip().GetDrawSpin()->GetValue(), 9);
	// The skip-on-turbo flag set above comes back as the turbo-only radio choice.
	EXPECT_EQ(dialog.Skip().GetModeRadio()->GetSelection(), FrameSkipValues::TurboOnly);
	EXPECT_FALSE(dialog.Skip().IsEnabled());
}
