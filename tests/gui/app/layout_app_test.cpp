// Every window of the program as drawn on a 1280x1024 display: each dialog
// and each of its pages, reached from the main window as a user reaches
// them, is checked control by control (inside its parent, no smaller than
// its best size, no two siblings on top of each other), and GTK logs no
// warning or critical while they open.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/CommandLineMessageOutput.h"
#include "gui/debugger/BreakpointDialog.h"
#include "gui/debugger/DebuggerFrame.h"
#include "gui/frames/MainMenuIds.h"
#include "gui/settings/AboutBoxDialog.h"
#include "gui/settings/BiosSelectorDialog.h"
#include "gui/settings/CreateMemoryCardDialog.h"
#include "gui/settings/GameDatabaseDialog.h"
#include "gui/settings/ImportSettingsDialog.h"
#include "gui/settings/McdConfigDialog.h"
#include "gui/settings/PagedSettingsDialog.h"
#include "gui/settings/SettingsDialogs.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/StaticText.h"

#include "debugger/DebugInterface.h"

#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/LayoutCheck.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <wx/checkbox.h>
#include <wx/listbook.h>
#include <wx/slider.h>
#include <wx/wizard.h>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// A window checked once it has had its fill and been drawn.
	void ExpectLaidOut(wxWindow& window, const wxString& what)
	{
		PumpFor(150);
		const std::string faults = DescribeLayoutFaults(window, what);
		EXPECT_TRUE(faults.empty()) << faults;
	}

	// Every page of a paged dialog, each shown in turn.
	void ExpectPagesLaidOut(PagedSettingsDialog& dialog, const wxString& what)
	{
		wxListbook& book = *dialog.GetPageBook();
		for (size_t i = 0; i < book.GetPageCount(); ++i)
		{
			book.SetSelection(i);
			ExpectLaidOut(dialog, what + wxT(", page ") + book.GetPageText(i));
		}
	}

	void ExpectNoGtkWarnings(GtkWarningCatcher& catcher, const char* when)
	{
		std::string text;
		for (const std::string& line : catcher.Take())
			text += "\n  " + line;
		EXPECT_TRUE(text.empty()) << "GTK warned while " << when << ":" << text;
	}

	wxWindow* OpenDialogNamed(const wxString& name)
	{
		wxWindow* found = wxWindow::FindWindowByName(wxT("Dialog:") + name);
		return found && !found->IsBeingDeleted() ? found : nullptr;
	}

	// The dialog a menu command opened, checked page by page and closed.
	void ExpectMenuDialogLaidOut(KolvoApp& app, int menuId, const wxString& name,
		const std::function<void(wxWindow&)>& alsoExpect = {})
	{
		wxCommandEvent command(wxEVT_MENU, menuId);
		app.GetMainFrame()->GetEventHandler()->ProcessEvent(command);
		ASSERT_TRUE(PumpUntil([&] { return OpenDialogNamed(name) != nullptr; })) << name;
		wxWindow& dialog = *OpenDialogNamed(name);
		if (auto* paged = dynamic_cast<PagedSettingsDialog*>(&dialog); paged && paged->GetPageBook())
			ExpectPagesLaidOut(*paged, name);
		else
			ExpectLaidOut(dialog, name);
		if (alsoExpect)
			alsoExpect(dialog);
		dialog.Close(true);
		ASSERT_TRUE(PumpUntil([&] { return OpenDialogNamed(name) == nullptr; })) << name;
	}

	// The presets row is one row beside the dialog's buttons: the check box,
	// the slider and the preset's name left of OK, each across OK's height.
	void ExpectPresetsRowBesideTheButtons(wxWindow& window)
	{
		auto& dialog = dynamic_cast<EmulationSettingsDialog&>(window);
		wxWindow* ok = dialog.FindWindow(wxID_OK);
		ASSERT_NE(ok, nullptr);
		const wxRect okRect = ok->GetScreenRect();
		wxWindow* check = dialog.GetPresetsBox()->GetCheckBox();
		wxWindow* slider = dialog.GetPresetsSlider();
		EXPECT_GE(slider->GetSize().GetWidth(), 100);
		EXPECT_GE(slider->GetSize().GetHeight(), 25);
		for (wxWindow* control : {check, slider})
		{
			const wxRect rect = control->GetScreenRect();
			const int middle = rect.y + rect.height / 2;
			EXPECT_TRUE(middle >= okRect.y && middle <= okRect.GetBottom())
				<< control->GetName() << " at y " << rect.y << "+" << rect.height << ", OK at y " << okRect.y << "+" << okRect.height;
			EXPECT_LT(rect.GetRight(), okRect.x) << control->GetName();
		}
		// The check box comes first, then the slider.
		EXPECT_LT(check->GetScreenRect().GetRight(), slider->GetScreenRect().x);
	}

	// A dialog built by the test as its window would build it, shown, checked and closed.
	void ExpectShownLaidOut(wxDialog& dialog, const wxString& what)
	{
		dialog.Show();
		ExpectLaidOut(dialog, what);
		dialog.Hide();
	}
} // namespace

TEST(Layout, TheSettingsDialogsAndEveryPage)
{
	TempHome home;
	ScratchSettings settings;
	GtkWarningCatcher catcher;
	ModalAnswerer answers(20000);
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			ExpectLaidOut(*app.GetMainFrame(), wxT("main window"));
			ExpectMenuDialogLaidOut(app, ID_CONFIG_EMULATION, EmulationSettingsDialog::GetNameStatic(), ExpectPresetsRowBesideTheButtons);
			// With the null plug-ins named on the command line, the components
			// dialog warns of the override first.
			answers.Answer(wxT("Components Overrides Warning"), wxID_OK, [](wxDialog& dialog) { ExpectLaidOut(dialog, wxT("components warning")); });
			ExpectMenuDialogLaidOut(app, ID_CONFIG_COMPONENTS, ComponentsDialog::GetNameStatic());
			EXPECT_EQ(answers.Pending(), 0u);
			ExpectMenuDialogLaidOut(app, ID_DEBUG_LOGGING, TraceLogSettingsDialog::GetNameStatic());
			ExpectMenuDialogLaidOut(app, ID_CONFIG_GAMEDB, GameDatabaseDialog::GetNameStatic());
			// The appearance dialog runs modally.
			answers.Answer(wxT("Appearance/Themes*"), wxID_CANCEL, [](wxDialog& dialog) { ExpectLaidOut(dialog, wxT("Appearance")); });
			wxCommandEvent appearance(wxEVT_MENU, ID_CONFIG_APPEARANCE);
			app.GetMainFrame()->GetEventHandler()->ProcessEvent(appearance);
			EXPECT_EQ(answers.Pending(), 0u);
			ExpectNoGtkWarnings(catcher, "the settings dialogs opened");
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
}

TEST(Layout, TheAboutBoxCardManagerAndItsDialogs)
{
	TempHome home;
	ScratchSettings settings;
	TempDir cards("kv_layout_cards");
	GtkWarningCatcher catcher;
	KolvoAppDriver driver({settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp& app) {
			ExpectMenuDialogLaidOut(app, wxID_ABOUT, AboutBoxDialog::GetNameStatic(), [](wxWindow& about) {
				// Headed with the program's name as every other window spells it.
				const wxString lines = wxT("\n") + DialogTexts(about) + wxT("\n");
				EXPECT_TRUE(lines.Contains(wxT("\nKOLVO\n"))) << lines;
				EXPECT_FALSE(lines.Contains(wxT("\nkolvo\n"))) << lines;
			});
			g_AppConfig->Folders.MemoryCards = wxDirName(wxString::FromUTF8(cards.path()));
			ExpectMenuDialogLaidOut(app, ID_CONFIG_MEMCARDS, McdConfigDialog::GetNameStatic());

			CreateMemoryCardDialog create(app.GetMainFrame(), wxDirName(wxString::FromUTF8(cards.path())), wxT("my memory card"));
			ExpectShownLaidOut(create, wxT("Create a new memory card"));
			ImportSettingsDialog import(app.GetMainFrame());
			ExpectShownLaidOut(import, wxT("Import Existing Settings?"));
			// The BIOS chooser that a boot without a usable BIOS brings up.
			BiosSelectorDialog& bios = *new BiosSelectorDialog(app.GetMainFrame());
			ExpectShownLaidOut(bios, wxT("BIOS Selector"));
			bios.Destroy();
			ExpectNoGtkWarnings(catcher, "the about box and the card manager opened");
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
}

TEST(Layout, TheDebuggerAndItsDialogs)
{
	TempHome home;
	TempDir folder("kv_layout_dbg");
	WriteRunnableSettings(folder.path());
	folder.write("KOLVO_vm.ini", "[EmuCore/Debugger]\nEnableDebugger=enabled\nShowDebuggerOnStart=disabled\n");
	GtkWarningCatcher catcher;
	KolvoAppDriver driver({"--cfgpath", folder.path()});
	driver
		.PostMenuCommand(ID_DEBUG_OPEN)
		.Step([&](KolvoApp& app) {
			auto* debugger = dynamic_cast<DebuggerFrame*>(app.GetDebuggerFrame());
			ASSERT_NE(debugger, nullptr);
			ASSERT_TRUE(PumpUntil([&] { return debugger->IsShown(); }));
			ExpectLaidOut(*debugger, wxT("debugger"));
			BreakpointDialog breakpoint(debugger, eeDebug);
			ExpectShownLaidOut(breakpoint, wxT("breakpoint dialog"));
			DebuggerHelpDialog help(debugger);
			ExpectShownLaidOut(help, wxT("debugger help"));
			ExpectNoGtkWarnings(catcher, "the debugger opened");
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
}

TEST(Layout, TheFirstTimeWizardsThreePages)
{
	TempHome home;
	GtkWarningCatcher catcher;
	ModalAnswerer answers(30000);
	answers.Answer(wxT("*First Time Configuration"), wxID_CANCEL, [&](wxDialog& dialog) {
		auto& wizard = dynamic_cast<wxWizard&>(dialog);
		// Paging through without applying: the pages are only looked at.
		wizard.Bind(wxEVT_WIZARD_PAGE_CHANGING, [](wxWizardEvent&) {});
		wxWizardPage* page = wizard.GetCurrentPage();
		for (int n = 1; page; ++n)
		{
			ExpectLaidOut(wizard, wxString::Format(wxT("wizard page %d"), n));
			page = page->GetNext();
			if (page)
				wizard.ShowPage(page);
		}
		ExpectNoGtkWarnings(catcher, "the wizard's pages opened");
	});
	KolvoAppDriver driver;
	driver.AsFirstRun();
	// Cancelled, the wizard ends start-up.
	EXPECT_EQ(driver.Run(60000), -1);
	EXPECT_EQ(answers.Pending(), 0u);
}

TEST(Layout, TheOverrideAndCommandLineDialogs)
{
	TempHome home;
	ScratchSettings settings;
	GtkWarningCatcher catcher;
	ModalAnswerer answers(20000);
	answers.Answer(wxT("Plugin Override Error - KOLVO"), wxID_OK, [&](wxDialog& dialog) {
		ExpectLaidOut(dialog, wxT("plug-in override"));
		// The path is centred under the centred message, one blank line below it.
		wxWindow* path = FindWindowWhere(&dialog, [](wxWindow& w) { return w.GetLabel() == wxT("/no/such/libgs.so"); });
		wxWindow* message = FindWindowWhere(&dialog, [](wxWindow& w) {
			return dynamic_cast<kvStaticHeading*>(&w) && w.GetLabel().Contains(wxT("Plugin Override Error!"));
		});
		ASSERT_NE(path, nullptr);
		ASSERT_NE(message, nullptr);
		// Drawn where its rectangle is (not stretched with the text at its left end).
		const wxRect pathRect = path->GetRect();
		EXPECT_LE(pathRect.width, path->GetBestSize().GetWidth() + 2);
		const int client = dialog.GetClientSize().GetWidth();
		EXPECT_LE(std::abs(pathRect.x - (client - pathRect.GetRight() - 1)), 2)
			<< "path at x " << pathRect.x << " width " << pathRect.width << " in " << client;
		// No blank lines of its own at the message's end besides the one between.
		EXPECT_FALSE(message->GetLabel().EndsWith(wxT("\n"))) << message->GetLabel();
		const int gap = pathRect.y - message->GetRect().GetBottom();
		EXPECT_LE(gap, 2 * dialog.GetCharHeight()) << "a gap of " << gap << " pixels above the path";
		ExpectNoGtkWarnings(catcher, "the override dialog opened");
	});
	KolvoAppDriver driver({"--gs", "/no/such/libgs.so", settings.CfgPathArg()});
	driver
		.Step([&](KolvoApp&) {
			answers.Answer(wxT("KOLVO Commandline Options"), wxID_CLOSE, [&](wxDialog& dialog) {
				ExpectLaidOut(dialog, wxT("command-line options"));
			});
			wxMessageOutput::Get()->Printf(wxT("Usage: kolvo [IsoFile]\n  [%s]  the image to boot\n"), _("IsoFile"));
			ExpectNoGtkWarnings(catcher, "the command-line options opened");
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_EQ(answers.Pending(), 0u);
}
