// The GS window page: its fill, the window size and zoom it refuses or
// stores, and the two vsync boxes that alone follow presets.
#include "EmulationPagesTestDialog.h"
#include "SettingsFixture.h"

#include "gui/toolkit/CheckBox.h"

#include "support/gui/ModalAnswerer.h"

#include "Utilities/Exceptions.h"

#include <wx/combobox.h>
#include <wx/textctrl.h>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// Checks the GS window page in both directions: settings into controls by OpenFilled or
	// LoadFromConfig, and controls into settings by ApplyAll. A bad window size makes ApplyAll
	// return false after a message box, while a bad zoom leaves it as an exception; either way the
	// settings text must equal the copy taken beforehand. The last test separates the vsync boxes,
	// which presets take over, from the other controls on the page.
	typedef SettingsFixture GsWindowTest;

	const wxChar* const SizeMessage = wxT("Invalid window dimensions specified: Size cannot contain non-numeric digits! >_<");
} // namespace

TEST_F(GsWindowTest, FillsFromTheSettingsWithoutCountingAsAChange)
{
	GSWindowOptions& window = g_AppConfig->GSWindow;
	// The raw value counts hundredths, so 12550 must read "125.50" in the box.
	window.Zoom = FixedInt::FromRaw(12550);
	window.WindowSize = wxSize(800, 600);
	window.AspectRatio = AspectRatio_16_9;
	window.CloseOnEsc = false;
	g_AppConfig->EmuSettings.Gs.ManagedVsync = true;
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GsWindowPanel& page = dialog.GsWindow();
	EXPECT_EQ(page.GetZoomText()->GetValue(), wxT("125.50"));
	EXPECT_EQ(page.GetWidthText()->GetValue(), wxT("800"));
	EXPECT_EQ(page.GetHeightText()->GetValue(), wxT("600"));
	// The combo's index is the enum value itself, so reordering one without the other would select
	// the wrong ratio.
	EXPECT_EQ(page.GetAspectRatioCombo()->GetSelection(), int(AspectRatio_16_9));
	EXPECT_EQ(page.GetAspectRatioCombo()->GetString(AspectRatio_16_9), wxT("Widescreen (16:9)"));
	EXPECT_FALSE(page.GetCloseOnEscCheck()->GetValue());
	EXPECT_TRUE(page.GetManagedVsyncCheck()->GetValue());
	EXPECT_FALSE(ApplyEnabled(dialog));

	// SetValue sends a text event as typing does, so it counts as an edit; ChangeValue would send
	// none.
	page.GetZoomText()->SetValue(wxT("90"));
	EXPECT_TRUE(ApplyEnabled(dialog));
}

TEST_F(GsWindowTest, AWindowSizeThatIsNotTwoWholeNumbersRefusesAndChangesNothing)
{
	struct Row
	{
		const wxChar* width;
		const wxChar* height;
	};
	// Each row has one bad half and a valid "480" or "640" beside it: a trailing letter, a word,
	// nothing at all, and a fraction.
	const Row refused[] = {{wxT("640"), wxT("480x")}, {wxT("wide"), wxT("480")}, {wxT(""), wxT("480")}, {wxT("6.5"), wxT("480")}};

	g_AppConfig->GSWindow.WindowSize = wxSize(640, 480);
	const wxString before = SettingsText(*g_AppConfig);
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GsWindowPanel& page = dialog.GsWindow();
	for (const Row& row : refused)
	{
		SCOPED_TRACE(wxString(row.width) + wxT(" x ") + row.height);
		// The previous round ended on the page at index 3. Going back to page 0 makes the later
		// check prove that the refusal itself brings that page forward.
		dialog.GetPageBook()->SetSelection(0);
		page.GetWidthText()->SetValue(row.width);
		page.GetHeightText()->SetValue(row.height);
		// Changes made before the size is read are undone with the rest.
		Click(*page.GetCloseOnEscCheck()->GetCheckBox(), !page.GetCloseOnEscCheck()->GetValue());
		// The zoom is valid, so only the size can be the cause of the refusal.
		page.GetZoomText()->SetValue(wxT("150"));

		wxString shown;
		{
			ModalAnswerer answerer;
			answerer.Answer(wxT("Cannot apply settings..."), wxID_OK, [&](wxDialog& box) { shown = DialogTexts(box); });
			EXPECT_FALSE(dialog.GetApplyList().ApplyAll());
		}
		EXPECT_TRUE(shown.Contains(SizeMessage)) << shown;
		EXPECT_EQ(dialog.GetPageBook()->GetSelection(), 3);
		// The full settings text is compared, so a single field stored before the refusal would
		// show.
		EXPECT_EQ(SettingsText(*g_AppConfig), before);
	}
}

TEST_F(GsWindowTest, NegativeWholeNumbersAreStored)
{
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GsWindowPanel& page = dialog.GsWindow();
	page.GetWidthText()->SetValue(wxT("-5"));
	page.GetHeightText()->SetValue(wxT("-480"));
	page.GetZoomText()->SetValue(wxT("-5"));
	ASSERT_TRUE(dialog.GetApplyList().ApplyAll());
	EXPECT_EQ(g_AppConfig->GSWindow.WindowSize, wxSize(-5, -480));
	// Minus 5 is held in hundredths, hence -500.
	EXPECT_EQ(g_AppConfig->GSWindow.Zoom.Raw, -500);
}

TEST_F(GsWindowTest, AZoomOfLettersFailsWithTheParseErrorAndChangesNothing)
{
	const wxString before = SettingsText(*g_AppConfig);
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GsWindowPanel& page = dialog.GsWindow();
	page.GetZoomText()->SetValue(wxT("big"));
	// A valid change made beside the bad zoom must be dropped along with it.
	Click(*page.GetVsyncCheck()->GetCheckBox(), true);

	// No answer is queued, because this failure is expected as an exception and not as a message
	// box.
	ModalAnswerer nothingShown;
	try
	{
		dialog.GetApplyList().ApplyAll();
		// Reached whenever ApplyAll returns, with true or false; only a throw avoids it.
		ADD_FAILURE() << "the apply went through";
	}
	catch (const Exception::ParseError& error)
	{
		EXPECT_TRUE(error.FormatDiagnosticMessage().Contains(wxT("Parse error on FixedInt<100>::FromString")))
			<< error.FormatDiagnosticMessage();
	}
	EXPECT_EQ(SettingsText(*g_AppConfig), before);
}

TEST_F(GsWindowTest, PresetsGreyOnlyTheVsyncBoxesAndAPreviewChangesOnlyThem)
{
	g_AppConfig->EnablePresets = true;
	g_AppConfig->GSWindow.Zoom = FixedInt::FromRaw(10000);
	g_AppConfig->GSWindow.CloseOnEsc = true;
	g_AppConfig->EmuSettings.Gs.VsyncEnable = false;
	EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
	GsWindowPanel& page = dialog.GsWindow();
	EXPECT_TRUE(page.IsThisEnabled());
	EXPECT_TRUE(page.GetZoomText()->IsThisEnabled());
	EXPECT_TRUE(page.GetCloseOnEscCheck()->IsThisEnabled());
	EXPECT_FALSE(page.GetVsyncCheck()->IsThisEnabled());
	EXPECT_FALSE(page.GetManagedVsyncCheck()->IsThisEnabled());

	AppConfig preview(*g_AppConfig);
	// Every value here differs from what the page shows, so a control that wrongly follows the
	// preview gives itself away.
	preview.GSWindow.Zoom = FixedInt::FromRaw(5000);
	preview.GSWindow.CloseOnEsc = false;
	preview.GSWindow.WindowSize = wxSize(1, 1);
	preview.EmuSettings.Gs.VsyncEnable = true;
	preview.EmuSettings.Gs.ManagedVsync = true;
	page.LoadFromConfig(preview, 3);
	EXPECT_EQ(page.GetZoomText()->GetValue(), wxT("100.00"));
	EXPECT_TRUE(page.GetCloseOnEscCheck()->GetValue());
	// The test never sets a width of its own, so it only checks that the preview's was not taken.
	EXPECT_NE(page.GetWidthText()->GetValue(), wxT("1"));
	EXPECT_TRUE(page.GetVsyncCheck()->GetValue());
	EXPECT_TRUE(page.GetManagedVsyncCheck()->GetValue());

	// With presets off and a second argument of 0 the same preview fills the whole page: the raw
	// 5000 ignored above now reads "50.00".
	preview.EnablePresets = false;
	page.LoadFromConfig(preview, 0);
	EXPECT_EQ(page.GetZoomText()->GetValue(), wxT("50.00"));
	EXPECT_TRUE(page.GetVsyncCheck()->IsThisEnabled());
}
