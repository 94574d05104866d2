/*
 * Tests when a log source is active, how its line prefix is built, which names and settings keys
 * it has, and how its lines reach the console or the log file. The sources, EmuConfig.Trace, the
 * CPU registers and emuLog are globals shared by the whole test program. Tests that change them
 * therefore save the old values and put them back, and the checks of the default switches rely on
 * that. The activity and prefix tests use a fixture for this, while the file test handles emuLog
 * itself.
 */
#include "settings/TraceLog.h"

#include "settings/Config.h"
#include "iop/R3000A.h"
#include "ee/R5900.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
	// Restores the trace switches and the CPUs' pc and cycle after each test.
	class TraceLogTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_trace = EmuConfig.Trace;
			m_ee = {cpuRegs.pc, cpuRegs.cycle};
			m_iop = {iopRegs.pc, iopRegs.cycle};
			// The switches are saved in list order, because TearDown restores them by index.
			for (TraceLogSource* src : TraceLogSourceList)
				m_enabled.push_back(src->Enabled);
		}
		void TearDown() override
		{
			EmuConfig.Trace = m_trace;
			cpuRegs.pc = m_ee.pc;
			cpuRegs.cycle = m_ee.cycle;
			iopRegs.pc = m_iop.pc;
			iopRegs.cycle = m_iop.cycle;
			for (int i = 0; i < TraceLogSourceCount; ++i)
				TraceLogSourceList[i]->Enabled = m_enabled[i];
		}

	private:
		// An aggregate, so SetUp can fill it with a braced pc and cycle pair.
		struct Position
		{
			uint32_t pc, cycle;
		};
		TraceSettings m_trace;
		Position m_ee, m_iop;
		// GoogleTest creates a new fixture object for each test, so this starts empty and gets one
		// entry per source.
		std::vector<bool> m_enabled;
	};

	// Formats into a fresh buffer, so the result holds the prefix alone, without message text.
	std::string Prefix(const TraceLogSource& src)
	{
		FastFormatNarrowString buf;
		src.FormatPrefix(buf);
		return buf.c_str();
	}
} // namespace

// Except for SIF, a source is active only when the global switch, its own switch and the mask bits
// of its group are all set. SIF follows its own switch alone.
TEST_F(TraceLogTest, ActivityNeedsGlobalSwitchOwnSwitchAndMaskBits)
{
	struct Case
	{
		const char* what;
		// A reference to the live source, so that setting its switch in the loop changes the real
		// object.
		TraceLogSource& src;
		bool traceEnabled;
		// Bit 0 enables the CPU's general group. Bits 1, 2 and 3 add disassembly, registers and
		// events, and each of these needs bit 0 as well. For example, 0x5 (bits 0 and 2) activates
		// registers, while 0x3 lacks bit 2 and does not. Each CPU's sources look only at their own
		// mask.
		uint32_t eeMask, iopMask;
		bool own;
		bool active;
	};
	TraceLogSourceSet& t = TraceLogs;
	const Case cases[] = {
		{"SIF ignores the global switch and masks", t.SIF, false, 0, 0, true, true},
		{"SIF follows its own switch", t.SIF, true, 0xF, 0xF, false, false},
		{"EE general, all on", t.EE.Bios, true, 0x1, 0, true, true},
		{"EE general, global switch off", t.EE.Bios, false, 0xF, 0xF, true, false},
		{"EE general, own switch off", t.EE.Bios, true, 0xF, 0xF, false, false},
		{"EE general, EE bit 0 off", t.EE.Bios, true, 0xE, 0xF, true, false},
		{"EE general ignores the IOP mask", t.EE.Memory, true, 0x1, 0x0, true, true},
		{"VIFcodes acts as EE general", t.EE.VIFcodes, true, 0x1, 0, true, true},
		{"MSKPATH3 acts as EE general", t.EE.MSKPATH3, true, 0x1, 0, true, true},
		{"EE disasm needs bit 1", t.EE.R5900, true, 0x1, 0xF, true, false},
		{"EE disasm bit 1 without bit 0", t.EE.R5900, true, 0x2, 0xF, true, false},
		{"EE disasm bits 0 and 1", t.EE.COP0, true, 0x3, 0, true, true},
		{"EE disasm, global switch off", t.EE.COP0, false, 0x3, 0, true, false},
		{"EE registers need bit 2", t.EE.HwRegs, true, 0x3, 0, true, false},
		{"EE registers bits 0 and 2", t.EE.IPU, true, 0x5, 0, true, true},
		{"EE events need bit 3", t.EE.Counters, true, 0x7, 0, true, false},
		{"EE events bits 0 and 3", t.EE.Counters, true, 0x9, 0, true, true},
		{"EE bits above 3 mean nothing", t.EE.Counters, true, 0xFFFFFFF0, 0, true, false},
		{"EE all bits", t.EE.GIF, true, 0xFFFFFFFF, 0, true, true},
		{"IOP general, all on", t.IOP.Bios, true, 0, 0x1, true, true},
		{"IOP general ignores the EE mask", t.IOP.Pad, true, 0xF, 0x0, true, false},
		{"IOP general, global switch off", t.IOP.Memorycards, false, 0, 0xF, true, false},
		{"IOP disasm bit 1 without bit 0", t.IOP.R3000A, true, 0, 0x2, true, false},
		{"IOP disasm bits 0 and 1", t.IOP.Memory, true, 0, 0x3, true, true},
		{"IOP registers need bit 2", t.IOP.DmaRegs, true, 0, 0x3, true, false},
		{"IOP registers bits 0 and 2", t.IOP.HwRegs, true, 0, 0x5, true, true},
		{"IOP events need bit 3", t.IOP.CDVD, true, 0, 0x7, true, false},
		{"IOP events bits 0 and 3", t.IOP.DmaCtrl, true, 0, 0x9, true, true},
		{"IOP events, own switch off", t.IOP.DmaCtrl, true, 0, 0xF, false, false},
	};
	for (const Case& c : cases)
	{
		// Each case sets all four inputs, so nothing carries over from the case before it.
		EmuConfig.Trace.Enabled = c.traceEnabled;
		EmuConfig.Trace.EE = c.eeMask;
		EmuConfig.Trace.IOP = c.iopMask;
		c.src.Enabled = c.own;
		EXPECT_EQ(c.src.IsActive(), c.active) << c.what;
	}
}

TEST_F(TraceLogTest, PrefixShowsTagPcAndCycle)
{
	// The prefixes show the live register files of the two CPUs.
	cpuRegs.pc = 0x001000a0;
	// Shorter than eight digits on purpose: it must be padded to 00012345.
	cpuRegs.cycle = 0x12345;
	iopRegs.pc = 0xbfc00000;
	// The largest 32-bit value must come out as eight f digits, not as a negative number.
	iopRegs.cycle = 0xffffffff;
	struct Case
	{
		const TraceLogSource& src;
		const char* expected;
	};
	// EE sources must show the EE values and IOP sources the IOP values. The VIFcodes prefix ends
	// in "vifCode_", so the message continues that word. SIF has no prefix at all.
	const Case cases[] = {
		{TraceLogs.EE.R5900, "eDis(001000a0 00012345): "},
		{TraceLogs.EE.Bios, "EE  (001000a0 00012345): "},
		{TraceLogs.EE.VIFcodes, "VIF (001000a0 00012345): vifCode_"},
		{TraceLogs.EE.MSKPATH3, "MSKPATH3(001000a0 00012345): "},
		{TraceLogs.EE.DmaCtrl, "eDmaC(001000a0 00012345): "},
		{TraceLogs.IOP.CDVD, "CDVD(bfc00000 ffffffff): "},
		{TraceLogs.IOP.Bios, "IOP (bfc00000 ffffffff): "},
		{TraceLogs.SIF, ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Prefix(c.src), c.expected) << c.expected;
}

// The ini keys of the trace switches are stored in users' settings files:
// they must not change, odd spellings included.
TEST(TraceLogSources, IniKeysInListOrder)
{
	// The position in this array is the position in TraceLogSourceList, so a reordered list fails
	// as well as a renamed key.
	const char* const expected[TraceLogSourceCount] = {
		".SIF",
		"EE.Bios",
		"EE.Memory",
		"EE.Disasm.R5900",
		"EE.Disasm.COP0",
		"EE.Disasm.FPU",
		"EE.Disasm.VUmacro",
		"EE.Disasm.Cache",
		"EE.Registers.HwRegs",
		"EE.Registers.UnknownRegs",
		"EE.Registers.DmaRegs",
		"EE.Registers.IPU",
		"EE.GIFtags",
		"EE.VIFcodes",
		"EE.MSKPATH3",
		"EE.Events.DmaCtrl",
		"EE.Events.Counters",
		"EE.Events.MFIFO",
		"EE.Events.VIF",
		"EE.Events.GIF",
		"IOP.Bios",
		"IOP.Memorycards",
		"IOP.Pad",
		"IOP.Disasm.R3000A",
		"IOP.Disasm.COP2/GPU",
		"IOP.Disasm.Memory",
		"IOP.Registers.HwRegs",
		"IOP.Registers.UnknownRegs",
		"IOP.Registers.DmaRegs",
		"IOP.Events.DmaCrl",
		"IOP.Events.Counters",
		"IOP.Events.CDVD",
	};
	for (int i = 0; i < TraceLogSourceCount; ++i)
	{
		const TraceLogSource& src = *TraceLogSourceList[i];
		// The key is the category, a dot and the short name. SIF has an empty category, so its key
		// begins with the dot.
		EXPECT_EQ(src.GetCategory() + L"." + src.GetShortName(), wxString(expected[i])) << "entry " << i;
		// Sources start switched off. This test has no fixture, so it relies on earlier tests
		// having restored the switches.
		EXPECT_FALSE(src.Enabled) << "entry " << i;
	}
}

TEST(TraceLogSources, NamesAndDescriptions)
{
	// The fields are short name, name and description. The short name falls back to the name when
	// it is null, and to an empty string when both are null.
	const LogSourceDescriptor shortOnly = {L"Short", L"Name", nullptr};
	const LogSourceDescriptor nameOnly = {nullptr, L"Name", L"Text"};
	const LogSourceDescriptor nothing = {nullptr, nullptr, nullptr};
	const LogSource a(shortOnly), b(nameOnly), c(nothing);

	EXPECT_EQ(a.GetShortName(), L"Short");
	EXPECT_FALSE(a.HasDescription());
	// A null description reads as empty text, and only HasDescription tells it from a description
	// that is really empty.
	EXPECT_TRUE(a.GetDescription().empty());

	EXPECT_EQ(b.GetShortName(), L"Name");
	EXPECT_TRUE(b.HasDescription());
	EXPECT_EQ(b.GetDescription(), L"Text");

	EXPECT_EQ(c.GetShortName(), L"");
	// Unlike GetShortName, GetName hands out the null pointer itself, so callers must be ready for
	// it.
	EXPECT_EQ(c.GetName(), nullptr);
	EXPECT_FALSE(c.IsActive());
	EXPECT_EQ(c.GetCategory(), L"");

	// The SIF source has an empty description, which is still a description.
	EXPECT_TRUE(TraceLogs.SIF.HasDescription());
	EXPECT_EQ(wxString(TraceLogs.SIF.GetName()), L"SIF (EE <-> IOP)");
}

TEST(TraceLogSources, ConsoleSources)
{
	struct Case
	{
		const LogSource& src;
		const wxChar* shortName;
		const wxChar* name;
	};
	const Case cases[] = {
		{ConsoleLogs.ELF, L"ELF", L"ELF"},
		{ConsoleLogs.EErecPerf, L"EErecPerf", L"EErec Performance"},
		{ConsoleLogs.EEout, L"EEout", L"EE Console"},
		{ConsoleLogs.IOPout, L"IOPout", L"IOP Console"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.src.GetShortName(), c.shortName);
		// GetName returns a bare pointer. Wrapping it in wxString compares the text and not the
		// addresses.
		EXPECT_EQ(wxString(c.src.GetName()), c.name);
		EXPECT_FALSE(c.src.Enabled) << c.shortName;
		EXPECT_TRUE(c.src.HasDescription()) << c.shortName;
	}
	EXPECT_EQ(ConsoleLogs.ELF.Color, ConsoleColor::Gray);
	EXPECT_EQ(ConsoleLogs.EErecPerf.Color, ConsoleColor::Gray);
}

// --------------------------------------------------------------------------------------
//  Writing
// --------------------------------------------------------------------------------------
namespace
{
	class ConsoleSourceWriteTest : public ::testing::Test
	{
	protected:
		KvTest::ConsoleCapture console;
	};
} // namespace

// Source lines go out in the source's colour (warnings yellow, errors red),
// without the thread's indentation, and the colour is put back afterwards.
TEST_F(ConsoleSourceWriteTest, WritesInTheSourceColourWithoutIndentation)
{
	const LogSourceDescriptor desc = {L"Test", L"Test", nullptr};
	const ConsoleLogSource src(desc, ConsoleColor::Blue);
	const ConsoleColor start = Console.GetColor();
	// If the console were already blue, the switch to the source's colour could not be told from
	// the switch back.
	ASSERT_NE(start, ConsoleColor::Blue);

	struct Case
	{
		const char* what;
		// Lambdas without captures convert to plain function pointers, so each row can make its
		// own call with its own format arguments.
		bool (*write)(const ConsoleLogSource&);
		ConsoleColor color;
		const wxChar* text;
	};
	const Case cases[] = {
		{"WriteLn wide", [](const ConsoleLogSource& s) { return s.WriteLn(L"n=%d %s", 5, L"x"); }, ConsoleColor::Blue, L"n=5 x"},
		{"WriteLn narrow", [](const ConsoleLogSource& s) { return s.WriteLn("n=%d %s", 6, "y"); }, ConsoleColor::Blue, L"n=6 y"},
		{"Warning", [](const ConsoleLogSource& s) { return s.Warning(L"w%d", 1); }, ConsoleColor::BoldYellow, L"w1"},
		{"Error", [](const ConsoleLogSource& s) { return s.Error("e%d", 2); }, ConsoleColor::BoldRed, L"e2"},
	};
	// The indentation is in force during all cases, yet the expected texts have none, so a source
	// that applied it would fail.
	ConsoleIndentScope indent(2);
	for (const Case& c : cases)
	{
		// Drops the previous case's records, since the checks below compare the whole capture.
		console.clear();
		// The write functions return false even though the line was written.
		EXPECT_FALSE(c.write(src)) << c.what;
		EXPECT_EQ(console.texts(), std::vector<wxString>{c.text}) << c.what;
		// Exactly two switches are expected, first to the line's colour and then back. A warning
		// gives BoldYellow followed by the starting colour.
		EXPECT_EQ(console.colorSwitches(), (std::vector<ConsoleColor>{c.color, start})) << c.what;
		EXPECT_EQ(Console.GetColor(), start) << c.what;
	}
}

TEST(TraceLogWriteLine, WritesLineAndNewlineOnlyWhileLogIsOpen)
{
	FILE* const saved = emuLog;

	emuLog = nullptr;
	TraceLogs.EE.Counters.WriteLine("dropped"); // nothing to write to, nothing reported

	FILE* file = tmpfile();
	ASSERT_NE(file, nullptr);
	emuLog = file;
	// The text goes out as given: WriteLine adds the newline but no prefix. Neither source is
	// switched on here, so it does not depend on IsActive.
	TraceLogs.EE.Counters.WriteLine("eCnt(00000000 00000000): vsync");
	TraceLogs.SIF.WriteLine("second");
	// Put back before the file is closed, so that emuLog never points to a closed stream.
	emuLog = saved;

	// A stream that was just written must be repositioned before it can be read, and this also
	// flushes the pending output.
	rewind(file);
	// The expected text is 38 bytes, so the buffer leaves room for unwanted extra output to show
	// up in the comparison.
	char contents[128] = {};
	const size_t got = fread(contents, 1, sizeof(contents) - 1, file);
	fclose(file);
	EXPECT_EQ(std::string(contents, got), "eCnt(00000000 00000000): vsync\nsecond\n");
}
