// The recent disc-image list inside the running application: its menu items,
// its keys in the UI settings and the choice of an entry from the main window.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/RecentIsoList.h"
#include "gui/frames/MainMenuIds.h"

#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/TempHome.h"
#include "support/WxText.h"

#include "Utilities/IniInterface.h"

#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/sstream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// The menu's items after "Browse...": "-" for a separator, else
	// "id|label|help|on or off|checked or not".
	std::vector<std::string> MenuRows(const wxMenu& menu)
	{
		std::vector<std::string> rows;
		for (const wxMenuItem* item : menu.GetMenuItems())
		{
			if (item->GetId() == ID_ISO_BROWSE)
				continue;
			if (item->IsSeparator())
			{
				rows.push_back("-");
				continue;
			}
			EXPECT_EQ(item->GetKind(), wxITEM_RADIO);
			rows.push_back(std::to_string(item->GetId()) + "|" + item->GetItemLabel().utf8_string() + "|" +
				item->GetHelp().utf8_string() + "|" + (item->IsEnabled() ? "on" : "off") + "|" +
				(item->IsChecked() ? "checked" : ""));
		}
		return rows;
	}

	struct ListFixture
	{
		TempDir dir{"kv_recent"};
		wxMenu menu;
		std::unique_ptr<RecentIsoList> list;

		ListFixture()
		{
			menu.Append(ID_ISO_BROWSE, L"Browse...");
			g_AppConfig->CurrentIso.clear();
			list.reset(new RecentIsoList(&menu));
		}
		wxString Image(const std::string& name) { return Wx(dir.write(name, "image")); }

		// count image files named prefix0.iso, prefix1.iso, ..., added in that order.
		std::vector<wxString> AddImages(int count, const std::string& prefix)
		{
			std::vector<wxString> images;
			for (int i = 0; i < count; ++i)
				images.push_back(Image(prefix + std::to_string(i) + ".iso"));
			for (const wxString& image : images)
				list->Add(image);
			return images;
		}
	};

	std::unique_ptr<wxFileConfig> EmptyFileConfig()
	{
		wxStringInputStream empty(wxEmptyString);
		return std::unique_ptr<wxFileConfig>(new wxFileConfig(empty));
	}

	std::vector<std::string> EntryKeys(wxFileConfig& config)
	{
		std::vector<std::string> keys;
		config.SetPath(L"/RecentIso");
		wxString key;
		long cookie;
		for (bool more = config.GetFirstEntry(key, cookie); more; more = config.GetNextEntry(key, cookie))
			keys.push_back(key.utf8_string());
		config.SetPath(L"/");
		return keys;
	}

	int RunInApp(const KolvoAppDriver::StepFn& step) { return RunStepInTempHome(step); }
} // namespace

// The list's behaviour, one case after the other on fresh lists.
TEST(RecentIsoList, KeepsTheNewestAndShowsThemNewestFirst)
{
	EXPECT_EQ(RunInApp([](KolvoApp&) {
		g_AppConfig->RecentIsoCount = 12;
		ListFixture fx;
		const std::vector<wxString> images = fx.AddImages(13, "disc");

		ASSERT_EQ(fx.list->GetCount(), 12u);
		for (size_t i = 0; i < 12; ++i)
			EXPECT_EQ(fx.list->GetPath(i), images[i + 1]);
		std::vector<std::string> expected{"-"};
		for (int i = 11; i >= 0; --i)
			expected.push_back(std::to_string(27 + i) + "|disc" + std::to_string(i + 1) + ".iso|" +
				images[i + 1].utf8_string() + "|on|" + (i == 11 ? "checked" : ""));
		EXPECT_EQ(MenuRows(fx.menu), expected);

		// A re-add moves only the check mark.
		fx.list->Add(images[4]);
		EXPECT_EQ(fx.list->GetCurrentIndex(), 3);
		EXPECT_EQ(fx.list->GetPath(3), images[4]);
		EXPECT_TRUE(fx.menu.FindItem(27 + 3)->IsChecked());
		EXPECT_FALSE(fx.menu.FindItem(27 + 11)->IsChecked());
		EXPECT_EQ(fx.list->GetCount(), 12u);

		// An empty path is no image; a path with "." parts is the same image.
		fx.list->Add(wxEmptyString);
		fx.list->Add(Wx(fx.dir.path() + "/./disc5.iso"));
		EXPECT_EQ(fx.list->GetCount(), 12u);
		EXPECT_EQ(fx.list->GetCurrentIndex(), 4);
	}),
		0);
}

TEST(RecentIsoList, CaseMissingFilesAndFoldersAndTheLargestCount)
{
	EXPECT_EQ(RunInApp([](KolvoApp&) {
		ListFixture fx;
		const wxString lower = fx.Image("game.iso");
		const wxString upper = fx.Image("GAME.iso");
		fx.list->Add(lower);
		fx.list->Add(upper);
		EXPECT_EQ(fx.list->GetCount(), 2u);

		// The label is the file name as it stands.
		const wxString ampersand = fx.Image("Tom & Jerry.iso");
		fx.list->Add(ampersand);
		EXPECT_EQ(fx.menu.FindItem(27 + 2)->GetItemLabelText(), L"Tom & Jerry.iso");
		fx.list->Clear();
		fx.list->Add(lower);
		fx.list->Add(upper);

		// Gone files and folders are greyed out and never carry the mark.
		const wxString gone = Wx(fx.dir / "gone.iso");
		fx.list->Add(gone);
		fx.list->Add(Wx(fx.dir.path()));
		EXPECT_FALSE(fx.menu.FindItem(27 + 2)->IsEnabled());
		EXPECT_FALSE(fx.menu.FindItem(27 + 3)->IsEnabled());
		EXPECT_TRUE(fx.menu.FindItem(27 + 0)->IsEnabled());
		fx.list->Add(gone);
		EXPECT_EQ(fx.list->GetCurrentIndex(), 2);
		// GTK keeps one mark in a radio group: it stays on the group's first
		// item (the newest, 3) when the current image has none to take.
		for (int i = 0; i < 3; ++i)
			EXPECT_FALSE(fx.menu.FindItem(27 + i)->IsChecked()) << i;

		// A settings file's count is held within the ids below the menu commands.
		const int counts[][2] = {{-5, 0}, {0, 0}, {1000, RecentIsoList::LargestCount}, {7, 7}};
		for (const auto& count : counts)
		{
			g_AppConfig->RecentIsoCount = count[0];
			std::unique_ptr<wxFileConfig> config(EmptyFileConfig());
			IniLoader loader(*config);
			fx.list->LoadFromIni(loader);
			EXPECT_EQ(fx.list->GetMaxCount(), count[1]) << count[0];
			fx.list->Add(lower);
			EXPECT_EQ(fx.list->GetCount(), count[1] ? 1u : 0u) << count[0];
		}
	}),
		0);
}

// The group is written anew: keys of a longer list do not survive, and a
// reload gives every stored name its item back.
TEST(RecentIsoList, SavesOnlyItsEntriesAndReloadsThemAll)
{
	EXPECT_EQ(RunInApp([](KolvoApp&) {
		ListFixture fx;
		const std::vector<wxString> images = fx.AddImages(5, "d");

		std::unique_ptr<wxFileConfig> config(EmptyFileConfig());
		config->Write(L"/RecentIso/Stray", L"x");
		auto save = [&] {
			IniSaver saver(*config);
			fx.list->SaveToIni(saver);
		};
		save();
		EXPECT_EQ(EntryKeys(*config), (std::vector<std::string>{"Filename00", "Filename01", "Filename02", "Filename03", "Filename04"}));
		EXPECT_EQ(config->Read(L"/RecentIso/Filename00"), images[0]);

		fx.list->Clear();
		EXPECT_TRUE(MenuRows(fx.menu).empty());
		fx.list->Add(images[3]);
		fx.list->Add(images[1]);
		save();
		EXPECT_EQ(EntryKeys(*config), (std::vector<std::string>{"Filename00", "Filename01"}));

		// Reloaded while the same names are held: all of them are shown again,
		// and the current image ends checked.
		for (const wxString& image : images)
			fx.list->Add(image);
		save();
		g_AppConfig->CurrentIso = images[2];
		for (int reload = 0; reload < 2; ++reload)
		{
			IniLoader loader(*config);
			fx.list->LoadFromIni(loader);
			ASSERT_EQ(fx.list->GetCount(), 5u);
			EXPECT_EQ(MenuRows(fx.menu).size(), 6u);
			EXPECT_EQ(fx.list->GetPath(0), images[3]);
			EXPECT_EQ(fx.list->GetPath(fx.list->GetCurrentIndex()), images[2]);
		}
		// Reading wrote no defaults into the file.
		EXPECT_FALSE(config->HasEntry(L"/RecentIso/Filename05"));
	}),
		0);
}

// The application's list follows the UI settings load and save, and the
// saved image is in the "Iso Selector" menu after the settings are read again.
TEST(RecentIsoList, FollowsTheUiSettingsOfTheApplication)
{
	EXPECT_EQ(RunInApp([](KolvoApp& app) {
		TempDir images("kv_recent_app");
		const wxString booted = Wx(images.write("booted.iso", "image"));
		OnSettingsFolderChanged(false);
		g_AppConfig->CurrentIso = booted;
		AppSaveUiSettings();
		const wxString file = GetUiSettingsFilename();
		wxFileConfig* ui = OpenFileConfig(file);
		EXPECT_EQ(ui->Read(L"/RecentIso/Filename00"), booted);
		delete ui;

		app.GetRecentIsoList().Clear();
		AppLoadUiSettings();
		RecentIsoList& list = app.GetRecentIsoList();
		ASSERT_EQ(list.GetCount(), 1u);
		wxMenuItem* item = app.GetMainFrame()->GetMenuBar()->FindItem(RecentIsoList::FirstMenuId);
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(item->GetItemLabel(), L"booted.iso");
		EXPECT_TRUE(item->IsChecked());
	}),
		0);
}

// Chosen from the main window's menu, an entry becomes the current image;
// the current image chosen again with the image source changes nothing.
TEST(RecentIsoList, ChoosingAnEntrySwapsToItsImage)
{
	TempHome home;
	TempDir images("kv_recent_choose");
	const wxString first = Wx(images.write("first.iso", "image"));
	const wxString second = Wx(images.write("second.iso", "image"));
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			app.GetRecentIsoList().Add(first);
			app.GetRecentIsoList().Add(second);
			g_AppConfig->CdvdSource = CDVDsrc_NoDisc;
			g_AppConfig->CurrentIso = second;
		})
		.PostMenuCommand(RecentIsoList::FirstMenuId)
		.Step([&](KolvoApp& app) {
			EXPECT_EQ(g_AppConfig->CurrentIso, first);
			EXPECT_EQ(g_AppConfig->CdvdSource, CDVDsrc_Iso);
			EXPECT_TRUE(app.GetMainFrame()->GetMenuBar()->FindItem(ID_SRC_ISO)->IsChecked());
			EXPECT_EQ(app.GetRecentIsoList().GetCurrentIndex(), 0);
			g_AppConfig->CurrentIso = second;
			g_AppConfig->CdvdSource = CDVDsrc_Iso;
		})
		.PostMenuCommand(RecentIsoList::FirstMenuId + 1)
		.Step([&](KolvoApp& app) {
			EXPECT_EQ(g_AppConfig->CurrentIso, second);
			EXPECT_EQ(app.GetRecentIsoList().GetCurrentIndex(), 0);
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}
