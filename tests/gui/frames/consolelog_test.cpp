// The program-log window on the display: its themes, its close box, saving
// the log, docking beside the main frame, and text from many threads at once;
// then the program opening it at start-up and filling it with console lines.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/ConsoleLogSources.h"
#include "gui/frames/ConsoleLogTextCtrl.h"
#include "gui/frames/ConsoleLogWriters.h"
#include "gui/toolkit/FileChooser.h"

#include "hw/Hw.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"

#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/ModalAnswerer.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	void ChooseMenu(wxWindow& window, int id, bool checked = true)
	{
		wxCommandEvent evt(wxEVT_MENU, id);
		evt.SetEventObject(&window);
		evt.SetInt(checked ? 1 : 0);
		window.ProcessWindowEvent(evt);
	}

	// A log window beside a stand-in main frame.
	struct ConsoleLogWindowTest : ::testing::Test
	{
		ConsoleLogOptions options;
		wxFrame* main = nullptr;
		ConsoleLog* log = nullptr;

		void Open()
		{
			main = new wxFrame(nullptr, wxID_ANY, L"KOLVO", wxPoint(100, 50), wxSize(640, 480));
			main->Show();
			log = new ConsoleLog(main, L"KOLVO Program Log", options);
			PumpFor(50);
		}
		void TearDown() override
		{
			SetFileChooser(FileChooserFn());
			if (main)
				main->Destroy();
			PumpFor(20);
		}
		wxString Text() const { return log->GetTextCtrl().GetValue(); }
		void Write(const wxString& text)
		{
			log->QueueText(-1, text);
			log->FlushPending(false);
		}
	};

	wxColour DefaultStyleColour(const ConsoleLog& log) { return log.GetTextCtrl().GetDefaultStyle().GetTextColour(); }

	TEST_F(ConsoleLogWindowTest, ChoosingTheStoredThemeAgainReappliesItsColoursOnly)
	{
		options.Theme = L"Dark";
		Open();
		EXPECT_EQ(log->GetTextCtrl().GetBackgroundColour(), wxColour(0, 0, 0)) << "built dark";
		EXPECT_EQ(log->GetColorTable()[20].GetTextColour(), wxColour(208, 208, 208));
		EXPECT_TRUE(log->GetMenuBar()->IsChecked(ConsoleLog::MenuId_ThemeDark));
		EXPECT_TRUE(log->GetColorTable()[11].GetFont().GetWeight() == wxFONTWEIGHT_BOLD);
		EXPECT_EQ(log->GetColorTable()[11].GetFont().GetPointSize(), options.FontSize + 1);
		const wxColour defaultStyle = DefaultStyleColour(*log);
		EXPECT_EQ(defaultStyle, wxColour(208, 208, 208));

		// The same theme again: colours and background only, the rest as it was.
		ChooseMenu(*log, ConsoleLog::MenuId_ThemeDark);
		EXPECT_EQ(log->GetTextCtrl().GetBackgroundColour(), wxColour(24, 24, 24));
		EXPECT_EQ(DefaultStyleColour(*log), defaultStyle);
		EXPECT_EQ(options.Theme, L"Dark");

		// Another theme rebuilds the table and takes entry 9 as the default style.
		ChooseMenu(*log, ConsoleLog::MenuId_ThemeLight);
		EXPECT_EQ(options.Theme, L"Default");
		EXPECT_EQ(log->GetTextCtrl().GetBackgroundColour(), wxColour(230, 235, 242));
		EXPECT_EQ(log->GetColorTable()[11].GetTextColour(), wxColour(128, 0, 0));
		EXPECT_EQ(DefaultStyleColour(*log), wxColour(160, 160, 160));

		ChooseMenu(*log, ConsoleLog::MenuId_FontHuge);
		EXPECT_EQ(options.FontSize, 12);
		EXPECT_EQ(log->GetColorTable()[0].GetFont().GetPointSize(), 12);
		EXPECT_EQ(log->GetColorTable()[1].GetTextColour(), wxColour(0, 128, 0)) << "the light scheme stays";
	}

	TEST_F(ConsoleLogWindowTest, TheSourcesMenuSwitchesTheLogSources)
	{
		const bool eeBefore = ConsoleLogs.EEout.Enabled;
		ConsoleLogs.EEout.Enabled = true;
		ConsoleLogs.ELF.Enabled = false;
		Open();
		wxMenuBar& bar = *log->GetMenuBar();
		EXPECT_TRUE(bar.IsChecked(ConsoleLogSourceMenuBase + 0));
		EXPECT_EQ(bar.FindItem(ConsoleLogSourceMenuBase + 3), nullptr) << "slot 3 is a separator";
		EXPECT_EQ(bar.FindItem(ConsoleLogSourceMenuBase + 4)->GetItemLabelText(), L"ELF");

		ChooseMenu(*log, ConsoleLogSourceMenuBase + 0, false);
		EXPECT_FALSE(ConsoleLogs.EEout.Enabled);
		ChooseMenu(*log, ConsoleLog::MenuId_LogSource_EnableAll);
		EXPECT_TRUE(ConsoleLogs.EEout.Enabled);
		EXPECT_TRUE(ConsoleLogs.ELF.Enabled);
		EXPECT_TRUE(bar.IsChecked(ConsoleLogSourceMenuBase + 4));
		ChooseMenu(*log, ConsoleLog::MenuId_LogSource_DisableAll);
		EXPECT_FALSE(ConsoleLogs.ELF.Enabled);
		EXPECT_FALSE(bar.IsChecked(ConsoleLogSourceMenuBase + 0));
		ConsoleLogs.EEout.Enabled = eeBefore;
	}

	TEST_F(ConsoleLogWindowTest, TheCloseBoxOnlyHidesAndTheTextStays)
	{
		Open();
		ASSERT_TRUE(log->IsShown());
		Write(L"kept line\n");
		const wxWindowID id = log->GetId();

		log->Close(false);
		EXPECT_TRUE(PumpUntil([&] { return !log->IsShown(); }, 5000));
		PumpFor(50);
		ASSERT_EQ(wxWindow::FindWindowById(id), log) << "not destroyed";
		EXPECT_FALSE(options.Visible);

		ChooseMenu(*log, wxID_OPEN);
		EXPECT_TRUE(log->IsShown());
		EXPECT_EQ(Text(), L"kept line\n");
	}

	// Through the running program, whose message boxes need its event loop.
	TEST(ConsoleLogSave, AppendsOrOverwritesWithCrLfLines)
	{
		TempDir dir;
		const std::string path = dir / "saved.txt";
		// The control's last line is the empty one after the final line feed.
		const std::string saved = "first line\r\nzweite Zeile \xc3\xbc\r\n\r\n";
		std::vector<std::string> files;
		KolvoAppDriver driver;
		driver
			.Step([&](KolvoApp& app) {
				ConsoleLog* log = app.GetProgramLog();
				ASSERT_NE(log, nullptr);
				// What start-up wrote is still queued, the plug-ins' load among
				// it: move it in before clearing.
				EXPECT_TRUE(PumpUntil([&] {
					log->FlushPending(false);
					return log->GetTextCtrl().GetValue().Contains(L"Plugins loaded successfully.");
				}));
				log->GetTextCtrl().Clear();
				log->QueueText(-1, L"first line\nzweite Zeile \u00fc\n");
				log->FlushPending(false);
				SetFileChooser([&](const FileChooserRequest& request) {
					EXPECT_EQ(request.kind, FileChooserKind::SaveFile);
					EXPECT_EQ(request.defaultFile, L"log.txt");
					return wxString::FromUTF8(path);
				});
				ChooseMenu(*log, wxID_SAVE);
				files.push_back(TempDir::read(path));
				for (int answer : {wxID_YES, wxID_NO, wxID_CANCEL})
				{
					if (answer == wxID_CANCEL)
						dir.write("saved.txt", "untouched");
					ModalAnswerer answers;
					answers.Answer(L"Save log question", answer);
					ChooseMenu(*log, wxID_SAVE);
					files.push_back(TempDir::read(path));
				}
				SetFileChooser(FileChooserFn());
			})
			.CloseMainWindow();
		EXPECT_EQ(driver.Run(), 0);
		ASSERT_EQ(files.size(), 4u);
		EXPECT_EQ(files[0], saved) << "a new file";
		EXPECT_EQ(files[1], saved + saved) << "appended";
		EXPECT_EQ(files[2], saved) << "overwritten";
		EXPECT_EQ(files[3], "untouched") << "cancelled";
	}

	TEST_F(ConsoleLogWindowTest, DroppedNearTheMainFramesCornerItDocks)
	{
		Open();
		log->Move(wxPoint(20, 20));
		PumpUntil([&] { return log->GetScreenPosition() == wxPoint(20, 20); }, 2000);
		EXPECT_FALSE(options.AutoDock);

		const wxPoint corner = MainFrameCorner(main->GetScreenRect());
		log->Move(corner + wxPoint(4, -3));
		EXPECT_TRUE(PumpUntil([&] { return log->GetScreenPosition() == corner; }, 2000));
		EXPECT_TRUE(options.AutoDock);
		EXPECT_EQ(options.DisplayPosition, log->GetPosition());
	}

	// Writers on four threads and the GUI thread at once, with colours that
	// make many sections so the writers are held back: nothing deadlocks and
	// every line arrives once.
	TEST(ConsoleLogUnderLoad, FourWritersAndTheGuiLoseNoLine)
	{
		constexpr int Writers = 4;
		constexpr int Lines = 2000;
		std::atomic<int> done{0};
		wxString text;
		KolvoAppDriver driver;
		driver
			.Step([&](KolvoApp& app) {
				ASSERT_NE(app.GetProgramLog(), nullptr);
				std::vector<std::thread> threads;
				for (int w = 0; w < Writers; ++w)
					threads.emplace_back([w, &done] {
						for (int i = 0; i < Lines; ++i)
							Console.WriteLn(i % 2 ? ConsoleColor::Green : ConsoleColor::Blue, "w%d-%05d", w, i);
						++done;
					});
				for (int i = 0; i < 200; ++i)
					Console.WriteLn(ConsoleColor::Red, "gui-%05d", i);
				EXPECT_TRUE(PumpUntil([&] { return done == Writers; }, 60000));
				for (std::thread& t : threads)
					t.join();
				// Start-up's own lines count too, so a line count cannot tell
				// when the last flush is in: wait for each writer's last line.
				ConsoleLog* log = app.GetProgramLog();
				EXPECT_TRUE(PumpUntil(
					[&] {
						const wxString value = log->GetTextCtrl().GetValue();
						for (int w = 0; w < Writers; ++w)
							if (!value.Contains(wxString::Format(L"w%d-%05d", w, Lines - 1)))
								return false;
						return value.Contains(L"gui-00199");
					},
					10000));
				text = log->GetTextCtrl().GetValue();
			})
			.CloseMainWindow();
		EXPECT_EQ(driver.Run(90000), 0);

		std::map<wxString, int> seen;
		// Only the writers' lines: start-up writes its own before them.
		for (const wxString& line : wxSplit(text, L'\n', 0))
			if (line.StartsWith(L"gui-") || (line.StartsWith(L"w") && line.Find(L'-') == 2))
				++seen[line];
		EXPECT_EQ(seen.size(), static_cast<size_t>(Writers * Lines + 200));
		for (const auto& entry : seen)
			EXPECT_EQ(entry.second, 1) << entry.first;
		int previous = -1;
		for (int i = 0; i < Lines; ++i)
		{
			const int at = text.Find(wxString::Format(L"w2-%05d", i));
			ASSERT_GT(at, previous) << "one writer's lines keep their order";
			previous = at;
		}
	}

	// Start-up opens the log; the guest's console lines from the machine's
	// thread fill it in order, in the console's colour, and reach the log file.
	TEST(ConsoleLogProgram, FillsWithTheGuestsConsoleLinesAndTheLogFile)
	{
		TempDir dir;
		const char* lines[] = {"hello from the guest", "second line", "third: \x82\xa0 done"};
		wxString text, title;
		bool visible = false;
		KolvoAppDriver driver;
		driver
			.Step([&](KolvoApp& app) {
				ConsoleLog* log = app.GetProgramLog();
				ASSERT_NE(log, nullptr);
				visible = log->IsShown();
				EXPECT_EQ(FindWindowByNameOrLabel(nullptr, L"KOLVO Program Log"), log);
				// It opens before the main window, so it stands on its own.
				EXPECT_EQ(log->GetParent(), nullptr);

				g_AppConfig->Folders.Logs = wxDirName(wxString::FromUTF8(dir.path()));
				RelocateLogfile();
				ASSERT_NE(emuLog, nullptr);

				std::thread guest([&] {
					for (const char* line : lines)
					{
						for (const char* p = line; *p; ++p)
							eeSioTxByte(static_cast<uint8_t>(*p));
						eeSioTxByte('\n');
					}
				});
				guest.join();
				// The toolkit's own messages and a title from another thread.
				wxLogError(L"an error of the toolkit");
				std::thread([] { Console.SetTitle(L"KOLVO Program Log - busy"); }).join();
				PumpUntil([&] { return log->GetTextCtrl().GetValue().Contains(L"third") && log->GetTitle().EndsWith(L"busy"); }, 5000);
				text = log->GetTextCtrl().GetValue();
				title = log->GetTitle();
			})
			.CloseMainWindow();
		EXPECT_EQ(driver.Run(), 0);
		EXPECT_TRUE(visible);

		const int first = text.Find(L"hello from the guest\n");
		const int second = text.Find(L"second line\n");
		const int third = text.Find(L"third: \u3042 done\n");
		EXPECT_NE(first, wxNOT_FOUND) << text.utf8_str().data();
		EXPECT_LT(first, second);
		EXPECT_LT(second, third);
		EXPECT_NE(text.Find(L"[wx] an error of the toolkit\n"), wxNOT_FOUND);
		EXPECT_EQ(title, L"KOLVO Program Log - busy");

		// The exit's clean-up hands the console back to the debugger output.
		EXPECT_EQ(Console.DoWrite, ConsoleWriter_Debugger.DoWrite);
		Console_SetActiveHandler(ConsoleWriter_Debugger);
		ASSERT_NE(emuLog, nullptr);
		std::fclose(emuLog);
		emuLog = nullptr;
		const std::string file = TempDir::read(dir / "emuLog.txt");
		EXPECT_NE(file.find("hello from the guest\r\nsecond line\r\nthird: \xe3\x81\x82 done\r\n"), std::string::npos) << file;
	}

	TEST(ConsoleLogProgram, TheProgramOpensItsLogWindowAtStartUp)
	{
		ScratchSettings settings;
		KolvoRun run;
		run.args = {settings.CfgPathArg()};
		run.waitForWindow = "KOLVO Program Log";
		const KolvoRunResult result = RunKolvo(run);
		ASSERT_TRUE(result.started);
		EXPECT_TRUE(result.appeared) << result.err;
		EXPECT_EQ(result.exitCode, 0) << result.err;
	}
} // namespace
