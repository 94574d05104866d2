// The memory-card manager inside the running application: a card created
// through the create dialog, dragged onto port 2 and applied with OK, is in
// the UI settings file for that slot when the program ends.
#include "../settings/McdTestListPanel.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/settings/CreateMemoryCardDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/OpenOrFocusDialog.h"

#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/textctrl.h>

#include <cstdlib>

using namespace KvTest;

TEST(McdManagerApp, ACreatedCardDraggedOntoPort2IsSavedForThatSlot)
{
	TempDir home("kv_app_home");
	// HOME and XDG_CONFIG_HOME are set before the driver runs, so paths the application derives
	// from them land in the temporary folder.
	setenv("HOME", home.path().c_str(), 1);
	setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
	TempDir cards("kv_cards");
	const std::string ui = home / "KOLVO_ui.ini";

	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			// Set hands back the previous global config without freeing it, hence the delete;
			// settings written through the global config now go to the scratch file.
			delete wxConfigBase::Set(OpenFileConfig(wxString::FromUTF8(ui)));
			g_AppConfig->Folders.MemoryCards = wxDirName(wxString::FromUTF8(cards.path()));
			// The factory has to be in place before the manager opens, because the unchecked
			// static_cast below relies on the panel being this type.
			SetMcdListPanelFactory([](wxWindow* parent) { return new SettingsTest::McdTestListPanel(parent); });

			McdConfigDialog* manager = OpenOrFocusDialog<McdConfigDialog>(app.GetMainFrame());
			auto& list = *static_cast<SettingsTest::McdTestListPanel*>(manager->GetListPanel());
			ASSERT_TRUE(PumpUntil([&list] { return list.Reloads > 0; }));

			CreateMemoryCardDialog create(manager, list.GetMcdPath(), wxT("my memory card"));
			ModalAnswerer answers;
			// The answer is queued first, since ShowModal blocks until the dialog is ended.
			answers.Answer(wxT("Create a new memory card"), wxID_OK, [&](wxDialog&) { create.GetNameBox()->ChangeValue(wxT("fresh")); });
			ASSERT_EQ(create.ShowModal(), wxID_OK);
			EXPECT_EQ(create.GetResultFilename(), wxT("fresh.ps2"));

			// The new card shows among the folder's cards, after the separator.
			list.RefreshMcds();
			ASSERT_EQ(list.GetLength(), 4);
			EXPECT_EQ(list.View->OnGetItemText(3, 1), wxT("  fresh.ps2"));
			// Rows count from zero: row 3, the new card, is dropped on row 1, which is port 2,
			// kept in McdSlots[1] and saved under Slot2_.
			EXPECT_EQ(list.Target->OnDropMcd(3, 1, wxDragMove), wxDragMove);
			list.RefreshMcds();
			EXPECT_TRUE(PressButton(*manager, wxID_OK));
			EXPECT_EQ(g_AppConfig->McdSlots[1].Filename.GetFullName(), wxT("fresh.ps2"));
			SetMcdListPanelFactory(nullptr);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);

	// Read only after Run returns, as wxFileConfig may hold changes in memory until it is flushed
	// or destroyed.
	const std::string saved = TempDir::read(ui);
	EXPECT_NE(saved.find("Slot2_Filename=fresh.ps2"), std::string::npos) << saved;
	EXPECT_NE(saved.find("Slot2_Enable=enabled"), std::string::npos) << saved;
}
