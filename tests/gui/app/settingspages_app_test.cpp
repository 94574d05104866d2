// A settings page inside the running application: the GS window page in a
// paged dialog applies a changed zoom into the UI settings file, and a
// refused window size leaves the settings and the file as they were.
#include "../settings/EmulationPagesTestDialog.h"

#include "gui/app/App.h"
#include "gui/app/AppSettingsFiles.h"

#include "support/gui/ModalAnswerer.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/textctrl.h>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	bool PagesDialogOpen()
	{
		wxWindow* dialog = wxWindow::FindWindowByName(wxT("Dialog:CoreSettings"));
		return dialog && !dialog->IsBeingDeleted() && dialog->IsShown();
	}

	// A closed dialog is hidden first and deleted a little later.
	bool PagesDialogGone() { return !wxWindow::FindWindowByName(wxT("Dialog:CoreSettings")); }
} // namespace

TEST(SettingsPagesApp, OkStoresAChangedZoomAndARefusedSizeChangesNothing)
{
	TempHome home;
	KolvoAppDriver driver;
	driver
		.Step([](KolvoApp&) {
			// The settings files open, as start-up opens them.
			OnSettingsFolderChanged(false);
			EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
			dialog.GsWindow().GetZoomText()->SetValue(wxT("150"));
			ASSERT_TRUE(PressButton(dialog, wxID_OK));
			ASSERT_TRUE(PumpUntil(PagesDialogGone));

			wxFileConfig ui(wxEmptyString, wxEmptyString, GetUiSettingsFilename(), wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
			EXPECT_EQ(ui.Read(wxT("GSWindow/Zoom"), wxEmptyString), wxT("150.00"));
		})
		.Step([](KolvoApp&) {
			const wxString settingsBefore = SettingsText(*g_AppConfig);
			const wxString fileBefore = FileText(GetUiSettingsFilename());
			EXPECT_FALSE(fileBefore.empty());

			EmulationPagesTestDialog& dialog = EmulationPagesTestDialog::OpenFilled();
			GsWindowPanel& page = dialog.GsWindow();
			EXPECT_EQ(page.GetZoomText()->GetValue(), wxT("150.00"));
			page.GetZoomText()->SetValue(wxT("75"));
			page.GetHeightText()->SetValue(wxT("480x"));
			{
				ModalAnswerer answerer;
				answerer.Answer(wxT("Cannot apply settings..."), wxID_OK);
				ASSERT_TRUE(PressButton(dialog, wxID_OK));
			}
			PumpFor(50);
			EXPECT_TRUE(PagesDialogOpen());
			EXPECT_EQ(SettingsText(*g_AppConfig), settingsBefore);
			EXPECT_EQ(FileText(GetUiSettingsFilename()), fileBefore);
			ASSERT_TRUE(PressButton(dialog, wxID_CANCEL));
			ASSERT_TRUE(PumpUntil(PagesDialogGone));
			delete wxConfigBase::Set(nullptr);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}
