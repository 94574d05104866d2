// Files dropped on the main window, through its drop target's OnDropFiles
// (the toolkit's drag and drop cannot be driven on a virtual display): what
// each kind of file does without a machine, then with a game running.
#include "MenuFixture.h"

#include "gui/frames/BootFileDropTarget.h"

#include "support/ConsoleCapture.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	bool Drop(KolvoApp& app, const std::vector<wxString>& paths)
	{
		wxDropTarget* target = Frame(app).GetDropTarget();
		wxFileDropTarget* files = dynamic_cast<wxFileDropTarget*>(target);
		EXPECT_NE(files, nullptr) << "the main window takes dropped files";
		if (!files)
			return false;
		wxArrayString list;
		for (const wxString& path : paths)
			list.Add(path);
		return files->OnDropFiles(10, 10, list);
	}
} // namespace

TEST(DropFiles, EachKindOfFileWithoutAndWithAMachine)
{
	if (!GuestProgramsBuilt())
		GTEST_SKIP() << "the guest programs are not built";
	MenuFixture fixture;
	const wxString text = Wx(fixture.home.write("notes.txt", "just some words\n"));
	const wxString shortElf = Wx(fixture.home.write("short.elf", std::string("\x7F\x45\x4C", 3)));
	const wxString missing = Wx(fixture.home / "gone.elf");
	const wxString game = Wx(fixture.WriteDemoIso("game.iso"));
	const wxString other = Wx(fixture.WriteDemoIso("other.iso"));
	const wxString elf = Wx(RomsFolder() + "/demo.elf");

	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(CDVDsrc_Iso);
			g_AppConfig->CurrentIso = game;
			g_AppConfig->EmuSettings.UseFastBoot = false;
			ConsoleCapture capture;

			// Neither an ELF nor an image: refused, only the received line.
			struct Refused
			{
				const wxString& path;
				const char* what;
			};
			for (const Refused& row : {Refused{text, "a text file"}, Refused{shortElf, "three bytes of the signature"}})
			{
				ModalAnswerer none;
				capture.clear();
				EXPECT_FALSE(Drop(app, {row.path})) << row.what;
				PumpFor(200);
				EXPECT_EQ(capture.count(L"(Drag&Drop) Received filename: " + row.path), 1) << row.what << capture.text();
				EXPECT_FALSE(capture.saw(L"Found ELF")) << row.what;
				EXPECT_EQ(g_AppConfig->CurrentIso, game) << row.what;
			}

			// A file that cannot be opened: refused and reported.
			{
				ModalAnswerer answers;
				bool namesTheFile = false;
				answers.Answer(L"KOLVO Message", wxID_OK, [&](wxDialog& dialog) {
					namesTheFile = FindWindowWhere(&dialog, [](wxWindow& w) { return w.GetLabel().Contains(L"gone.elf"); }) != nullptr;
				});
				EXPECT_FALSE(Drop(app, {missing}));
				EXPECT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }));
				EXPECT_TRUE(namesTheFile);
			}

			// The current image again: accepted, nothing changes.
			{
				ModalAnswerer none;
				capture.clear();
				EXPECT_TRUE(Drop(app, {game}));
				PumpFor(300);
				EXPECT_FALSE(capture.saw(L"HotSwapping")) << capture.text();
				EXPECT_FALSE(VmCoreThread.HasActiveMachine());

				// Another image without a machine is swapped in at once.
				EXPECT_TRUE(Drop(app, {other}));
				EXPECT_TRUE(PumpUntil([&] { return capture.saw(L"HotSwapping to new ISO src image!"); })) << capture.text();
				EXPECT_EQ(g_AppConfig->CurrentIso, other);
				EXPECT_FALSE(VmCoreThread.HasActiveMachine());
			}

			// An ELF without a machine boots at once, with fast boot.
			{
				ModalAnswerer none;
				capture.clear();
				EXPECT_TRUE(Drop(app, {elf}));
				EXPECT_TRUE(capture.saw(L"(Drag&Drop) Found ELF file type!"));
				EXPECT_EQ(g_AppConfig->CurrentELF, elf);
				EXPECT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();
				EXPECT_TRUE(g_AppConfig->EmuSettings.UseFastBoot);
				ASSERT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
			}

			// Two files: nothing is opened; the error shows with the game stopped.
			{
				ModalAnswerer answers;
				bool stoppedWhileShown = false;
				answers.Answer(L"Drag and Drop Error", wxID_CANCEL, [&](wxDialog&) { stoppedWhileShown = !MachineRuns(); });
				capture.clear();
				EXPECT_FALSE(Drop(app, {elf, game}));
				EXPECT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }));
				EXPECT_TRUE(stoppedWhileShown);
				EXPECT_FALSE(capture.saw(L"Received filename"));
				EXPECT_TRUE(VmCoreThread.HasActiveMachine());
				ASSERT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000));
			}

			// An ELF with a machine asks; Cancel lets the game go on.
			{
				ModalAnswerer answers;
				bool namesTheElf = false;
				answers.Answer(L"Confirm PS2 Reset", wxID_CANCEL, [&](wxDialog& dialog) {
					namesTheElf = FindWindowWhere(&dialog, [](wxWindow& w) { return w.GetLabel().Contains(L"demo.elf"); }) != nullptr;
				});
				capture.clear();
				EXPECT_TRUE(Drop(app, {elf}));
				EXPECT_TRUE(PumpUntil([&] { return answers.Pending() == 0; }));
				EXPECT_TRUE(namesTheElf);
				EXPECT_TRUE(PumpUntil([] { return MachineRuns(); }, 30000)) << "Cancel resumes the game";
				EXPECT_FALSE(capture.saw(L"Hello from the KOLVO demo ROM")) << capture.text();
			}

			// A stored Reset boots it without asking.
			{
				ModalAnswerer none;
				StoreDisablerAnswer(L"DragDrop.BootELF", L"reset");
				capture.clear();
				EXPECT_TRUE(Drop(app, {elf}));
				EXPECT_TRUE(PumpUntil([&] { return capture.saw(L"Hello from the KOLVO demo ROM"); }, 30000)) << capture.text();
			}
			VmCoreThread.Cancel();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(100000), 0);
}
