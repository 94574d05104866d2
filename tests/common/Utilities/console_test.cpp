/*
 * Checks the console front end and the log file writer. The console tests install a ConsoleWriter
 * made of static recorders, write through Console and DevConsole, and compare the lines and colour
 * calls that arrive. Colour and indent belong to the calling thread, and scope objects change and
 * restore them. The log file tests point the global emuLog at a temporary file and read back its
 * bytes. The active writer and emuLog are global, so the fixtures set them before a test and reset
 * them after it.
 */
#include "Utilities/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Pins colour numbers at compile time, so that reordering the enum breaks the build.
static_assert(static_cast<int>(ConsoleColor::Green) == 1 && static_cast<int>(ConsoleColor::Red) == 2, "plain ids");
static_assert(static_cast<int>(ConsoleColor::BoldRed) == 11 && static_cast<int>(ConsoleColor::BoldGreen) == 12,
	"bold ids swap red and green");
static_assert(static_cast<int>(ConsoleColor::BoldOrange) == 15 && static_cast<int>(ConsoleColor::BoldYellow) == 18,
	"warning ids");
static_assert(static_cast<int>(ConsoleColor::Default) == 20, "default id");

namespace
{
	// A writer that records what reaches it.
	struct Capture
	{
		static std::vector<std::wstring> lines;
		static std::vector<ConsoleColor> colors;
		static bool throwOnWrite;

		// The prefix keeps text written without a line end apart from DoWriteLn lines in the
		// shared list.
		static void DoWrite(const wxString& text) { lines.push_back(L"W:" + text.ToStdWstring()); }
		static void DoWriteLn(const wxString& text)
		{
			// Recorded before the throw, so a failing write still leaves its line.
			lines.push_back(text.ToStdWstring());
			if (throwOnWrite)
				throw std::runtime_error("writer failed");
		}
		static void DoSetColor(ConsoleColor color) { colors.push_back(color); }
		static void Newline() {}
		static void SetTitle(const wxString&) {}
	};
	std::vector<std::wstring> Capture::lines;
	std::vector<ConsoleColor> Capture::colors;
	bool Capture::throwOnWrite = false;

	// The entries are positional. DoWrite fills two of them, so text through either one is
	// recorded with "W:".
	const ConsoleWriter CaptureWriter = {
		Capture::DoWrite,
		Capture::DoWriteLn,
		Capture::DoSetColor,
		Capture::DoWrite,
		Capture::Newline,
		Capture::SetTitle,
		0,
	};

	class ConsoleTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Console_SetActiveHandler(CaptureWriter);
			// Cleared after the writer is installed, because installing one can hand it text that
			// was buffered earlier.
			Capture::lines.clear();
			Capture::colors.clear();
			Capture::throwOnWrite = false;
			ASSERT_EQ(ConsoleColor::Default, Console.GetColor());
		}
		void TearDown() override
		{
			Console_SetActiveHandler(ConsoleWriter_Debugger);
			EXPECT_EQ(ConsoleColor::Default, Console.GetColor()) << "a scope leaked its colour";
		}
	};

	// threadIndent is set by a scope and lasts as long as it does; recordIndent applies to the one
	// write made through Indent(). The two add up.
	struct IndentCase
	{
		int threadIndent;
		int recordIndent;
		const wchar_t* text;
		const wchar_t* expected;
	};

	class ConsoleIndentTest : public ConsoleTest, public ::testing::WithParamInterface<IndentCase>
	{
	};

	TEST_P(ConsoleIndentTest, TabsBeforeEveryLine)
	{
		const IndentCase& c = GetParam();
		ConsoleIndentScope indent(c.threadIndent);
		Console.Indent(c.recordIndent).WriteLn(L"%s", c.text);
		ASSERT_EQ(1u, Capture::lines.size());
		EXPECT_EQ(std::wstring(c.expected), Capture::lines[0]);
	}

	// Tabs go to the start of the text and after each line feed, even a trailing one: with an
	// indent of 1, "a\n" becomes "\ta\n\t". Indents of 1 and 1 give two tabs, and an empty text
	// still gets its tabs.
	INSTANTIATE_TEST_SUITE_P(Texts, ConsoleIndentTest,
		::testing::Values(IndentCase{0, 0, L"a\nb", L"a\nb"},
			IndentCase{2, 0, L"a\nb", L"\t\ta\n\t\tb"},
			IndentCase{1, 0, L"a\n", L"\ta\n\t"},
			IndentCase{1, 1, L"a", L"\t\ta"},
			IndentCase{0, 2, L"", L"\t\t"}));

	// Narrow text is read as UTF-8, so the bytes C3 A9 arrive as U+00E9. A wxString is passed on
	// without formatting, which keeps its percent sign.
	TEST_F(ConsoleTest, FormatsWideAndNarrowAndReturnsFalse)
	{
		EXPECT_FALSE(Console.WriteLn(L"%s=%d", L"w", 1));
		EXPECT_FALSE(Console.WriteLn("%s=%d", "caf\xC3\xA9", 2));
		EXPECT_FALSE(Console.WriteLn(wxString(L"100% literal")));
		EXPECT_FALSE(Console.Error(L"e%d", 3));
		EXPECT_FALSE(Console.Warning("w%d", 4));
		const std::vector<std::wstring> expected = {L"w=1", L"caf\u00E9=2", L"100% literal", L"e3", L"w4"};
		EXPECT_EQ(expected, Capture::lines);
	}

	// A coloured line sets its colour and then restores the earlier one, which makes two calls.
	// Unchanged makes none, so these four lines leave six calls.
	TEST_F(ConsoleTest, ColouredLinesSwitchAndRestore)
	{
		Console.Error(L"e");
		Console.Warning(L"w");
		Console.WriteLn(ConsoleColor::Cyan, L"c");
		Console.WriteLn(ConsoleColor::Unchanged, L"u");
		const std::vector<ConsoleColor> expected = {ConsoleColor::BoldRed, ConsoleColor::Default,
			ConsoleColor::BoldOrange, ConsoleColor::Default, ConsoleColor::Cyan, ConsoleColor::Default};
		EXPECT_EQ(expected, Capture::colors);
	}

	TEST_F(ConsoleTest, WarningInItsOwnColourMakesNoColourCall)
	{
		Console.SetColor(ConsoleColor::BoldOrange);
		// Drops the call made by SetColor itself, so that only calls made by Warning would show.
		Capture::colors.clear();
		Console.Warning(L"w");
		EXPECT_TRUE(Capture::colors.empty());
		EXPECT_EQ(ConsoleColor::BoldOrange, Console.GetColor());
		// No scope restores this colour, and TearDown expects Default.
		Console.SetColor(ConsoleColor::Default);
	}

	TEST_F(ConsoleTest, SetColorUnchangedDoesNothing)
	{
		// SetColor returns Console even when called through DevConsole. Neither call reaches the
		// writer: Unchanged asks for nothing, and Default is already the current colour.
		EXPECT_EQ(&Console, &DevConsole.SetColor(ConsoleColor::Unchanged));
		EXPECT_EQ(&Console, &Console.SetColor(ConsoleColor::Default));
		EXPECT_TRUE(Capture::colors.empty());
		EXPECT_EQ(ConsoleColor::Default, Console.GetColor());
	}

	TEST_F(ConsoleTest, ColourIsRestoredWhenTheWriterThrows)
	{
		// The writer throws after Error has switched to its own colour, so only unwinding can
		// bring Default back.
		Capture::throwOnWrite = true;
		EXPECT_THROW(Console.Error(L"boom"), std::runtime_error);
		EXPECT_EQ(ConsoleColor::Default, Console.GetColor());
	}

	TEST_F(ConsoleTest, ColourScopeCanBeLeftAndEnteredAgain)
	{
		ConsoleColorScope scope(ConsoleColor::Blue);
		EXPECT_EQ(ConsoleColor::Blue, Console.GetColor());
		scope.LeaveScope();
		EXPECT_EQ(ConsoleColor::Default, Console.GetColor());
		scope.EnterScope();
		EXPECT_EQ(ConsoleColor::Blue, Console.GetColor());
		scope.LeaveScope();
		// The scope is still alive here, so these four calls come from its constructor and the
		// three explicit calls, not from its destructor.
		const std::vector<ConsoleColor> expected = {
			ConsoleColor::Blue, ConsoleColor::Default, ConsoleColor::Blue, ConsoleColor::Default};
		EXPECT_EQ(expected, Capture::colors);
	}

	TEST_F(ConsoleTest, IndentScopeLeftEarlyLowersOnce)
	{
		{
			ConsoleIndentScope outer(1);
			{
				ConsoleIndentScope inner(1);
				// The destructor of inner still runs after this. If it lowered the indent a second
				// time, "y" would lose the tab that outer provides.
				inner.LeaveScope();
				Console.WriteLn(L"x");
			}
			Console.WriteLn(L"y");
		}
		Console.WriteLn(L"z");
		const std::vector<std::wstring> expected = {L"\tx", L"\ty", L"z"};
		EXPECT_EQ(expected, Capture::lines);
	}

	TEST_F(ConsoleTest, AttrScopeRestoresColourAndIndent)
	{
		{
			// Colour and indent both go back at the closing brace: "a" gets two tabs and "b" none,
			// while TearDown checks the colour.
			ConsoleAttrScope attr(ConsoleColor::Gray, 2);
			EXPECT_EQ(ConsoleColor::Gray, Console.GetColor());
			Console.WriteLn(L"a");
		}
		Console.WriteLn(L"b");
		const std::vector<std::wstring> expected = {L"\t\ta", L"b"};
		EXPECT_EQ(expected, Capture::lines);
	}

	TEST_F(ConsoleTest, NewThreadStartsWithDefaultColourAndNoIndent)
	{
		ConsoleColorScope colour(ConsoleColor::Red);
		ConsoleIndentScope indent(3);
		// Starts with a value other than the expected one, so the check fails if the worker never
		// stores its colour.
		ConsoleColor seen = ConsoleColor::Unchanged;
		std::thread worker([&] {
			seen = Console.GetColor();
			Console.WriteLn(L"t");
		});
		// The worker writes seen and the unguarded Capture lists, so they are read only after the
		// join.
		worker.join();
		EXPECT_EQ(ConsoleColor::Default, seen);
		ASSERT_EQ(1u, Capture::lines.size());
		EXPECT_EQ(L"t", Capture::lines[0]);
	}

	TEST_F(ConsoleTest, BufferedTextIsPassedOnOnce)
	{
		Console_SetActiveHandler(ConsoleWriter_Buffered);
		Console.WriteLn(L"early 1");
		DevConsole.WriteLn(L"early 2");
		EXPECT_TRUE(Capture::lines.empty());

		Console_SetActiveHandler(ConsoleWriter_Buffered); // does not touch the buffer
		EXPECT_EQ(L"early 1\nearly 2\n", GetConsoleBufferedText());

		// Installing another writer hands it the whole buffer in one DoWriteLn call, so two early
		// lines arrive as a single record, each still ending in its line feed. The buffer is empty
		// afterwards.
		Console_SetActiveHandler(CaptureWriter);
		ASSERT_EQ(1u, Capture::lines.size());
		EXPECT_EQ(L"early 1\nearly 2\n", Capture::lines[0]);

		// Going through the buffered writer again must not repeat the old text.
		Console_SetActiveHandler(ConsoleWriter_Buffered);
		Console_SetActiveHandler(CaptureWriter);
		EXPECT_EQ(1u, Capture::lines.size());
		EXPECT_TRUE(GetConsoleBufferedText().IsEmpty());
	}

	TEST_F(ConsoleTest, DevConsoleIsReplacedTogether)
	{
		DevConsole.WriteLn(L"dev");
		ASSERT_EQ(1u, Capture::lines.size());
		EXPECT_EQ(L"dev", Capture::lines[0]);
		// The text above arrived although this flag is false, so the flag does not hold back
		// direct writes to DevConsole.
		EXPECT_FALSE(DevConsoleEnabled);
	}

	// --------------------------------------------------------------------------------------
	//  Log file
	// --------------------------------------------------------------------------------------
	class LogFileTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// A temporary file is open for both writing and reading and is removed when closed.
			emuLog = std::tmpfile();
			ASSERT_NE(nullptr, emuLog);
		}
		void TearDown() override
		{
			std::fclose(emuLog);
			// Null means that no log is open, which the test without a file relies on.
			emuLog = nullptr;
		}

		std::string Contents()
		{
			// The C library requires a flush or a reposition between writing to a stream and
			// reading from it.
			std::fflush(emuLog);
			std::rewind(emuLog);
			std::string out;
			// An int, because EOF must stay distinct from every byte value.
			int ch;
			while ((ch = std::fgetc(emuLog)) != EOF)
				out += static_cast<char>(ch);
			return out;
		}
	};

	struct LineEndCase
	{
		const char* text;
		const char* written;
	};

	class LogFileLineEndTest : public LogFileTest, public ::testing::WithParamInterface<LineEndCase>
	{
	};

	TEST_P(LogFileLineEndTest, LoneLineFeedsBecomeCrLf)
	{
		WriteToLogFile(GetParam().text);
		EXPECT_EQ(std::string(GetParam().written), Contents());
	}

	// A line feed gains a carriage return only if it has none beside it: "a\r\nb" and "a\n\rb"
	// stay as they are, while "\n\n" gains two. A lone carriage return is left alone.
	INSTANTIATE_TEST_SUITE_P(Texts, LogFileLineEndTest,
		::testing::Values(LineEndCase{"a\nb", "a\r\nb"},
			LineEndCase{"a\r\nb", "a\r\nb"},
			LineEndCase{"a\rb", "a\rb"},
			LineEndCase{"a\n\rb", "a\n\rb"},
			LineEndCase{"\n\n", "\r\n\r\n"},
			LineEndCase{"end\n", "end\r\n"},
			LineEndCase{"x\r", "x\r"},
			LineEndCase{"", ""}));

	TEST_F(LogFileTest, FileWriterEndsLinesWithCrLfInUtf8)
	{
		// Both the line feed inside the text and the added line end become CR LF. DoWrite adds no
		// line end, so "part" ends only at Newline().
		ConsoleWriter_File.DoWriteLn(L"caf\u00E9\nnext");
		ConsoleWriter_File.DoWrite(L"part");
		ConsoleWriter_File.Newline();
		EXPECT_EQ("caf\xC3\xA9\r\nnext\r\npart\r\n", Contents());
	}

	// Uses no fixture, so emuLog stays null. The test passes if the calls simply return.
	TEST(LogFile, NothingHappensWithoutAnOpenFile)
	{
		ASSERT_EQ(nullptr, emuLog);
		WriteToLogFile("text\n");
		ConsoleWriter_File.DoWriteLn(L"text");
		ConsoleWriter_File.Newline();
		SUCCEED();
	}
} // namespace
