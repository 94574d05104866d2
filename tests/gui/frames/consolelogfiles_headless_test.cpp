// What the program log keeps outside its window: the log file's line ends,
// the log-source switches in the UI settings file, and where the window
// snaps beside the main frame.
#include "gui/frames/ConsoleLogFrame.h"
#include "gui/frames/ConsoleLogSources.h"

#include "settings/TraceLog.h"

#include "Utilities/Console.h"
#include "Utilities/IniInterface.h"
#include "Utilities/kvThread.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <wx/fileconf.h>
#include <wx/sstream.h>

namespace
{
	using KvTest::TempDir;

	TEST(ConsoleLogFileWriter, WritesEveryLineEndAsCrLfOnce)
	{
		struct Case
		{
			const wchar_t* text;
			bool asLine;
			const char* expect;
		};
		const Case cases[] = {
			{L"a\nb", false, "a\r\nb"},
			{L"a\r\nb", false, "a\r\nb"},
			{L"a\r\n\nb", false, "a\r\n\r\nb"},
			{L"\n", false, "\r\n"},
			{L"line", true, "line\r\n"},
			{L"two\nlines", true, "two\r\nlines\r\n"},
			{L"\u00e9t\u00e9", false, "\xc3\xa9t\xc3\xa9"},
		};
		TempDir dir;
		for (const Case& c : cases)
		{
			const std::string path = dir / "emuLog.txt";
			emuLog = std::fopen(path.c_str(), "wb");
			ASSERT_NE(emuLog, nullptr);
			if (c.asLine)
				ConsoleWriter_File.DoWriteLn(c.text);
			else
				ConsoleWriter_File.DoWrite(c.text);
			std::fclose(emuLog);
			emuLog = nullptr;
			EXPECT_EQ(TempDir::read(path), c.expect) << wxString(c.text).utf8_str().data();
		}
		// No file open: nothing happens.
		ConsoleWriter_File.DoWriteLn(L"dropped");
	}

	TEST(ConsoleLogSources, KeysStartWithADotAndDevelIsStored)
	{
		const bool devBefore = DevConsoleEnabled;
		DevConsoleEnabled = true;
		ConsoleLogs.EEout.Enabled = false;
		ConsoleLogs.IOPout.Enabled = true;
		ConsoleLogs.ELF.Enabled = true;
		ConLog_Threading.Enabled = true;

		wxFileConfig config(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, wxCONFIG_USE_RELATIVE_PATH);
		{
			IniSaver saver(config);
			LoadSaveConsoleLogSources(saver);
		}
		wxStringOutputStream out;
		config.Save(out);
		const wxString text = out.GetString();
		for (const wchar_t* line : {L"[ConsoleLogSources]", L"Devel=enabled", L".EEout=disabled", L".IOPout=enabled",
				 L".EErecPerf=disabled", L".ELF=enabled", L".SysEvents=disabled", L".kvThread=enabled"})
			EXPECT_NE(text.Find(line), wxNOT_FOUND) << line << " in\n"
													<< text.utf8_str().data();

		// Loaded back from a file that lacks some keys: those take their defaults.
		wxStringInputStream in(L"[ConsoleLogSources]\nDevel=disabled\n.IOPout=disabled\n.ELF=enabled\n");
		wxFileConfig loaded(in);
		{
			IniLoader loader(loaded);
			LoadSaveConsoleLogSources(loader);
		}
		EXPECT_FALSE(DevConsoleEnabled);
		EXPECT_TRUE(ConsoleLogs.EEout.Enabled);
		EXPECT_FALSE(ConsoleLogs.IOPout.Enabled);
		EXPECT_TRUE(ConsoleLogs.ELF.Enabled);
		EXPECT_FALSE(ConLog_Threading.Enabled);

		DevConsoleEnabled = devBefore;
		ConLog_Threading.Enabled = false;
		ConsoleLogs.ELF.Enabled = false;
	}

	TEST(ConsoleLogDocking, SnapsWithinTheSquareAroundTheMainFramesCorner)
	{
		const wxRect main(100, 50, 640, 480); // corner (740, 50)
		EXPECT_EQ(MainFrameCorner(main), wxPoint(740, 50));
		const struct
		{
			wxPoint position;
			bool snaps;
		} cases[] = {
			{{740, 50}, true},
			{{731, 42}, true},  // the square's top-left
			{{746, 57}, true},  // its bottom-right pixel
			{{747, 50}, false}, // one past on the right
			{{740, 58}, false}, // one below
			{{730, 50}, false}, // one left of it
			{{740, 41}, false}, // one above
			{{0, 0}, false},
		};
		for (const auto& c : cases)
			EXPECT_EQ(SnapToMainFrameCorner(main, c.position), c.snaps) << c.position.x << "," << c.position.y;
	}
} // namespace
