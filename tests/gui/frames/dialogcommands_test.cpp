// The dialogs the Config and Misc menus open, reached from the main window of
// the running application: each opens once and is found again by its name.
#include "gui/app/App.h"
#include "gui/frames/MainMenuIds.h"

#include "support/gui/KolvoAppDriver.h"
#include "support/gui/TempHome.h"

#include <wx/window.h>

#include <gtest/gtest.h>

using namespace KvTest;

TEST(MainMenuDialogs, EachItemOpensItsDialogOnce)
{
	const struct
	{
		int id;
		const wchar_t* name;
	} items[] = {
		{ID_CONFIG_MEMCARDS, L"Dialog:McdConfig"},
		{ID_CONFIG_GAMEDB, L"Dialog:GameDatabase"},
		{wxID_ABOUT, L"Dialog:AboutBox"},
	};
	TempHome home;
	wxWindow* first[3] = {};
	wxWindow* second[3] = {};
	KolvoAppDriver driver;
	for (int i = 0; i < 3; ++i)
	{
		driver.PostMenuCommand(items[i].id)
			.Step([&, i](KolvoApp&) { first[i] = wxWindow::FindWindowByName(items[i].name); })
			.PostMenuCommand(items[i].id)
			.Step([&, i](KolvoApp&) {
				second[i] = wxWindow::FindWindowByName(items[i].name);
				if (second[i])
				{
					EXPECT_TRUE(second[i]->IsShown());
					second[i]->Close();
				}
			});
	}
	driver.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_NE(first[i], nullptr) << "no dialog named " << wxString(items[i].name).utf8_str().data();
		EXPECT_EQ(first[i], second[i]) << wxString(items[i].name).utf8_str().data();
	}
}
