// Right after a boot, from each boot command of the menus and from the
// command line, the System menu and the debugger say what the machine does:
// "Pause", "Reboot CDVD (full)"/"(fast)", and the debugger's "Break" with
// its step buttons off, without a pause and resume first.
#include "MenuFixture.h"

#include "gui/debugger/DebuggerFrame.h"
#include "gui/frames/MainMenuIds.h"

#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"

#include <wx/button.h>

#include <gtest/gtest.h>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// The runnable settings with the debugger enabled (it is created at
	// start-up, hidden).
	struct DebuggerOnSettings : ScratchSettings
	{
		DebuggerOnSettings() { folder.write("KOLVO_vm.ini", "[EmuCore/Debugger]\nEnableDebugger=enabled\nShowDebuggerOnStart=disabled\n"); }
	};

	wxButton* DebuggerButton(KolvoApp& app, const wxString& label)
	{
		wxWindow* debugger = app.GetDebuggerFrame() ? dynamic_cast<wxWindow*>(app.GetDebuggerFrame()) : nullptr;
		if (!debugger)
			return nullptr;
		return dynamic_cast<wxButton*>(FindWindowWhere(debugger, [&](wxWindow& w) {
			return dynamic_cast<wxButton*>(&w) && (label.empty() || w.GetLabel() == label);
		}));
	}

	bool ShowsRunning(KolvoApp& app)
	{
		wxButton* breakButton = DebuggerButton(app, wxT("Break"));
		wxButton* stepInto = DebuggerButton(app, wxT("Step Into"));
		return Label(app, ID_SUSPEND_RESUME) == wxT("Pause") && Label(app, ID_BOOT_FULL) == wxT("Reboot CDVD (full)") &&
			Label(app, ID_BOOT_FAST) == wxT("Reboot CDVD (fast)") && breakButton && stepInto && !stepInto->IsEnabled();
	}

	std::string Shown(KolvoApp& app)
	{
		wxButton* run = DebuggerButton(app, wxT("Run"));
		return std::string((Label(app, ID_SUSPEND_RESUME) + wxT(" | ") + Label(app, ID_BOOT_FULL) + wxT(" | ") +
			Label(app, ID_BOOT_FAST) + (run ? wxT(" | debugger: Run") : wxT(" | debugger: Break")))
							   .utf8_str());
	}

	// The labels read right once the machine runs, with no pause between.
	void ExpectRunningLabels(KolvoApp& app)
	{
		ASSERT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
		EXPECT_TRUE(PumpUntil([&] { return ShowsRunning(app); }, 10000)) << Shown(app);
		EXPECT_TRUE(MachineRuns()) << "never paused on the way";
	}

	// A menu boot, with the chooser answering path when it asks.
	void BootFromMenu(int command, CdvdSourceType source, const wxString& path)
	{
		MenuFixture fixture;
		DebuggerOnSettings settings;
		const wxString iso = source == CDVDsrc_Iso ? Wx(fixture.WriteDemoIso("game.iso")) : wxString();
		KolvoAppDriver driver({settings.CfgPathArg()});
		driver
			.Step([&](KolvoApp& app) {
				fixture.Prepare(source);
				g_AppConfig->CurrentIso = iso;
				ScriptedChooser chooser;
				if (!path.empty())
					chooser.answers.push_back(path);
				Click(app, command);
				ExpectRunningLabels(app);
			})
			.CloseMainWindow();
		EXPECT_EQ(driver.Run(90000), 0);
	}
} // namespace

TEST(BootLabels, RunElfWithNoDisc)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	BootFromMenu(ID_RUN_ELF, CDVDsrc_NoDisc, Wx(RomsFolder() + "/demo.elf"));
}

TEST(BootLabels, BootCdvdFast)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	BootFromMenu(ID_BOOT_FAST, CDVDsrc_Iso, wxString());
}

TEST(BootLabels, BootCdvdFull)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	BootFromMenu(ID_BOOT_FULL, CDVDsrc_Iso, wxString());
}

TEST(BootLabels, TheImageOfTheCommandLine)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	MenuFixture fixture;
	DebuggerOnSettings settings;
	const std::string iso = fixture.WriteDemoIso("game.iso");
	KolvoAppDriver driver({settings.CfgPathArg(), iso});
	driver.Step(ExpectRunningLabels).CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
}

TEST(BootLabels, TheElfOfTheCommandLine)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	MenuFixture fixture;
	DebuggerOnSettings settings;
	KolvoAppDriver driver({settings.CfgPathArg(), "--nodisc", "--elf", RomsFolder() + "/demo.elf"});
	driver.Step(ExpectRunningLabels).CloseMainWindow();
	EXPECT_EQ(driver.Run(90000), 0);
}
