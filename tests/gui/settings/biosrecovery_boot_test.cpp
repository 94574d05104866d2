// Error recovery as a user without a usable BIOS meets it: the program
// started with the demo asks about the BIOS, the BIOS selector lists the one
// good image of the BIOS folder, and choosing it boots the demo, whose lines
// fill the program log.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/ConsoleLogTextCtrl.h"

#include "support/gui/DemoProgram.h"
#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/listbox.h>

using namespace KvTest;

namespace
{
	// The settings name another BIOS folder and file.
	void NameBios(const ScratchSettings& settings, const std::string& folder, const std::string& file)
	{
		ASSERT_TRUE(settings.SetUiSetting("Bios", folder));
		ASSERT_TRUE(settings.SetUiSetting("BIOS", file));
	}
} // namespace

TEST(BiosRecoveryBoot, ChoosingOsdbootInTheSelectorBootsTheDemo)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	// The configured BIOS is no BIOS image; the folder's only good one is osdboot.
	TempDir bios("kv_bios_recovery");
	bios.write("broken.rom", "not a BIOS image");
	const std::string osdboot = bios.write("osdboot.rom", TempDir::read(GuestRomsFolder() + "/osdboot.rom"));
	TempHome home;
	ScratchSettings settings;
	NameBios(settings, bios.path(), "broken.rom");

	wxString question;
	int listed = -1;
	ModalAnswerer answers;
	answers.Answer(L"PS2 BIOS Error", wxID_OK, [&](wxDialog& box) { question = DialogTexts(box); });
	answers.Answer(L"BIOS Selector", wxID_OK, [&](wxDialog& dialog) {
		wxListBox* list = FindControl<wxListBox>(&dialog, L"listBox");
		ASSERT_NE(list, nullptr);
		listed = int(list->GetCount());
		list->SetSelection(0);
	});
	std::string shown;
	KolvoAppDriver driver({settings.CfgPathArg(), "--elf", DemoElfPath()});
	driver
		.Step([&](KolvoApp& app) {
			EXPECT_TRUE(PumpUntil(
				[&] {
					return app.GetProgramLog() &&
						app.GetProgramLog()->GetTextCtrl().GetValue().Contains(wxString::FromUTF8(DemoLastLine));
				},
				30000));
			shown = app.GetProgramLog() ? app.GetProgramLog()->GetTextCtrl().GetValue().utf8_string() : std::string();
			EXPECT_EQ(g_AppConfig->GetBiosFilePath().GetFullPath(), wxString::FromUTF8(osdboot));
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
	EXPECT_EQ(answers.Pending(), 0u);
	EXPECT_TRUE(question.Contains(L"requires a PS2 BIOS")) << question.utf8_string();
	EXPECT_EQ(listed, 1) << "only the good image is listed";
	EXPECT_TRUE(HasDemoLinesInOrder(shown)) << shown;
}
