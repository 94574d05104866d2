// IOP module calls served by the emulator, reached through import stubs run
// by the interpreter: the formatted print with its format subset, console
// output through descriptor 1, the "IOPout" switch, the diagnostic hooks and
// the matching of library names.

#include "support/ConsoleCapture.h"
#include "support/IopImportStubs.h"

#include "iop/IopHle.h"
#include "settings/TraceLog.h"

#include <string>
#include <vector>

namespace
{
	using namespace IopTest;

	constexpr uint32_t TextArea = 0x80020000;
	constexpr uint32_t StringArg = 0x80021000;

	class IopHleTest : public IopImportMachine
	{
	protected:
		bool m_savedIopOut = false;

		void SetUp() override
		{
			IopImportMachine::SetUp();
			m_savedIopOut = ConsoleLogs.IOPout.Enabled;
			ConsoleLogs.IOPout.Enabled = true;
		}

		void TearDown() override
		{
			ConsoleLogs.IOPout.Enabled = m_savedIopOut;
			IopImportMachine::TearDown();
		}

		// Kprintf with a0 = the format and the words after it as a1-a3 and then the stack.
		bool kprintf(const std::string& format, const std::vector<uint32_t>& args = {})
		{
			std::vector<uint32_t> a(args);
			a.resize(std::max<size_t>(a.size(), 3));
			for (size_t i = 3; i < a.size(); ++i)
				setRam32((StackTop & IopRamMask) + 16 + 4 * uint32_t(i - 3), a[i]);
			return call("sysmem", 14, putString(TextArea, format), a[0], a[1], a[2]);
		}
	};
} // namespace

TEST_F(IopHleTest, KprintfFormats)
{
	putString(StringArg, "ab");
	struct Case
	{
		const char* format;
		std::vector<uint32_t> args;
		const char* expected;
	} cases[] = {
		{"x=%d y=%s\n", {5, StringArg}, "x=5 y=ab\n"},
		{"[%5.2lx]", {0xA}, "[   0a]"},
		{"[%-5d]", {7}, "[5d]"}, // '-' ends the conversion: dropped with it, no argument taken
		{"100%%", {}, "100%"},
		{"%c%c", {0x141, 0x42}, "AB"}, // the low byte of each word
		{"%08X|%o|%i", {0xBEEF, 8, 0xFFFFFFFF}, "0000BEEF|10|-1"},
		{"%D %O", {12, 8}, "12 10"},
		{"[%4s][%.1s]", {StringArg, StringArg}, "[  ab][a]"},
		{"[%s]", {0x00800000}, "[]"}, // an unmapped string reads as empty
		{"%q%d", {3}, "3"},           // an unknown conversion takes no argument
		{"%f %g", {3, 100}, "3.000000 100"},
		{"%d %d %d %d %d", {1, 2, 3, 4, 5}, "1 2 3 4 5"}, // the fourth and fifth from the stack
		{"tail %", {}, "tail "},
	};
	for (const Case& c : cases)
	{
		KvTest::ConsoleCapture capture;
		EXPECT_TRUE(kprintf(c.format, c.args)) << c.format;
		EXPECT_EQ(capture.text(), wxString(c.expected)) << c.format;
		for (const auto& line : capture.lines())
			EXPECT_EQ(line.color, ConsoleColor::Yellow) << c.format << ": IOP text goes out in colour 8";
	}
}

TEST_F(IopHleTest, KprintfStoresItsArgumentsAndResumesAtRa)
{
	iopRegs.gpr[2] = 0x1234;
	ConsoleLogs.IOPout.Enabled = false;
	KvTest::ConsoleCapture capture;
	EXPECT_TRUE(kprintf("x=%d\n", {1, 2, 3}));
	EXPECT_TRUE(capture.lines().empty()) << "\"IOPout\" off: no output";
	EXPECT_EQ(v0(), 0x1234u) << "r2 is not changed";
	const uint32_t sp = StackTop & IopRamMask;
	EXPECT_EQ(ram32(sp), TextArea);
	EXPECT_EQ(ram32(sp + 4), 1u);
	EXPECT_EQ(ram32(sp + 12), 3u);
}

TEST_F(IopHleTest, KprintfOutputIsBounded)
{
	KvTest::ConsoleCapture capture;
	EXPECT_TRUE(kprintf("%99999999d|%.99999999d", {1, 2}));
	EXPECT_EQ(capture.text().size(), 1023u) << "huge widths are cut to the output's capacity";

	// A format without its end runs to the end of RAM and stops there.
	capture.clear();
	std::memcpy(iopMem->Main + IopRamSize - 4, "abcd", 4);
	iopMem->P[0] = 'X';
	EXPECT_TRUE(call("sysmem", 14, 0x80000000 + IopRamSize - 4));
	EXPECT_EQ(capture.text(), wxString("abcd"));

	capture.clear();
	std::memset(iopMem->Main + (StringArg & IopRamMask), 'z', 2000);
	EXPECT_TRUE(kprintf("%s", {StringArg}));
	EXPECT_EQ(capture.text(), wxString(std::string(1023, 'z')));
}

TEST_F(IopHleTest, WriteToDescriptorOne)
{
	putString(TextArea, "hello\nworld");
	for (bool iopOut : {true, false})
	{
		ConsoleLogs.IOPout.Enabled = iopOut;
		KvTest::ConsoleCapture capture;
		EXPECT_TRUE(call("ioman", 7, 1, TextArea, 6));
		EXPECT_EQ(v0(), 6u);
		EXPECT_EQ(capture.text(), wxString(iopOut ? "hello\n" : ""));
	}

	// A count past the end of RAM takes what is there; the result is the count asked for.
	ConsoleLogs.IOPout.Enabled = true;
	KvTest::ConsoleCapture capture;
	std::memcpy(iopMem->Main + IopRamSize - 3, "xyz", 3);
	iopMem->P[0] = 'P';
	EXPECT_TRUE(call("ioman", 7, 1, 0x80000000 + IopRamSize - 3, 0x7FFFFFFF));
	EXPECT_EQ(v0(), 0x7FFFFFFFu);
	EXPECT_EQ(capture.text(), wxString("xyz"));

	// Other descriptors are not the console; with no host file open they stay with the module.
	EXPECT_FALSE(call("ioman", 7, 2, TextArea, 6));
}

TEST_F(IopHleTest, DiagnosticHooksReportAndLeaveTheCall)
{
	KvTest::ConsoleCapture capture(true);
	putString(TextArea + 12, "mylib123xyz");
	struct Case
	{
		const char* lib;
		uint16_t index;
		uint32_t a0, a1, a2;
		const char* line;
	} cases[] = {
		{"intrman", 4, 9, 0, 0x1234, "RegisterIntrHandler: intr INT_SPU, handler 1234"},
		{"intrman", 4, 40, 0, 1, "RegisterIntrHandler: intr INT_??, handler 1"},
		{"loadcore", 6, TextArea, 0, 0, "RegisterLibraryEntries: mylib123"},
		{"sifcmd", 17, 0, 0x80000601, 0, "sifcmd sceSifRegisterRpc: rpc_id 80000601"},
	};
	for (const Case& c : cases)
	{
		capture.clear();
		EXPECT_FALSE(call(c.lib, c.index, c.a0, c.a1, c.a2)) << c.line << ": the call runs normally";
		EXPECT_EQ(capture.count(c.line, ConsoleColor::Gray), 1) << c.line;
	}

	DevConsoleEnabled = false;
	capture.clear();
	EXPECT_FALSE(call("intrman", 4, 9));
	EXPECT_TRUE(capture.lines().empty()) << "developer messages off: no line";
}

TEST_F(IopHleTest, LibraryNamesAndTables)
{
	EXPECT_EQ(iopImportHle("sysmem", 14), &iopHleKprintf);
	EXPECT_EQ(iopImportHle("sysmem", 13), nullptr);
	EXPECT_EQ(iopImportHle("iomanx", 4), nullptr) << "\"iomanx\" is another library";
	EXPECT_EQ(iopImportHle("ioma", 4), nullptr);
	EXPECT_NE(iopImportHle("ioman", 8), nullptr);
	EXPECT_EQ(iopImportHle("ioman", 9), nullptr);
	EXPECT_NE(iopImportDebugHook("loadcore", 6), nullptr);
	EXPECT_EQ(iopImportDebugHook("sysmem", 14), nullptr);
	EXPECT_STREQ(iopInterruptName(0), "INT_VBLANK");
	EXPECT_STREQ(iopInterruptName(17), "INT_SIO2");
	EXPECT_STREQ(iopInterruptName(31), "INT_1F");

	// A library name of the table's full 8 characters is read without a terminator.
	EXPECT_FALSE(call("loadcore", 6));
	const char* lib = iopImportLibName(stub("loadcore", 6) + 4);
	ASSERT_NE(lib, nullptr);
	EXPECT_EQ(std::string(lib, 8), "loadcore");

	// An export that is not served runs the emulated function.
	EXPECT_FALSE(call("sysmem", 13));
	EXPECT_FALSE(call("ioman", 9));
}

TEST_F(IopHleTest, ConsoleWriteKeepsTheCallersColour)
{
	KvTest::ConsoleCapture capture;
	Console.SetColor(ConsoleColor::Blue);
	iopConsoleWrite(L"text");
	EXPECT_EQ(capture.count(L"text", ConsoleColor::Yellow), 1);
	EXPECT_EQ(Console.GetColor(), ConsoleColor::Blue);
	Console.SetColor(ConsoleColor::Yellow);
	capture.clear();
	iopConsoleWrite(L"more");
	EXPECT_TRUE(capture.colorSwitches().empty()) << "already colour 8: no switch";
	Console.SetColor(ConsoleColor::Default);
}
