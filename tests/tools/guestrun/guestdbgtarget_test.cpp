// The debugger's target program through the runner's debugger, on both EE
// cores: dbgtarget.elf on a disc with the ".sym" file written from its
// symbol table beside it, so its function and data labels name the stops.

#include "support/DiscImageFiles.h"
#include "support/GuestRun.h"
#include "support/IsoImageBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace
{
	const std::string Roms = std::string(KV_BUILD_DIR) + "/roms/";

	std::string FileText(const std::string& path)
	{
		const std::vector<uint8_t> bytes = KvTest::ReadWholeFile(path);
		return std::string(bytes.begin(), bytes.end());
	}

	// The address the symbol file gives a name; 0 when it has none.
	uint32_t SymbolAddress(const std::string& symbols, const std::string& name)
	{
		std::istringstream lines(symbols);
		std::string address, rest;
		while (lines >> address >> rest)
			if (rest.substr(0, rest.find(',')) == name)
				return uint32_t(std::stoul(address, nullptr, 16));
		return 0;
	}

	std::string StopLine(uint32_t pc)
	{
		char text[32];
		std::snprintf(text, sizeof(text), "debugger stop at %08X", pc);
		return text;
	}

	// The low word of a register in --regs' dump ("a0   <32 hex digits>").
	uint32_t DumpedRegister(const std::string& dump, const std::string& name)
	{
		std::istringstream lines(dump);
		std::string line;
		while (std::getline(lines, line))
		{
			std::istringstream words(line);
			std::string key, value, more;
			if (words >> key >> value && !(words >> more) && key == name && value.size() >= 8)
				return uint32_t(std::stoul(value.substr(value.size() - 8), nullptr, 16));
		}
		return 0xFFFFFFFF;
	}

	class GuestDbgTarget : public ::testing::TestWithParam<const char*>
	{
	protected:
		void SetUp() override
		{
			if (!KvTest::GuestRomBuilt("osdboot") || FileText(Roms + "dbgtarget.elf").empty() ||
				FileText(Roms + "dbgtarget.sym").empty())
				GTEST_SKIP() << "osdboot.rom or dbgtarget is not built";
			symbols = FileText(Roms + "dbgtarget.sym");
			KvTest::IsoImageBuilder builder;
			builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\DBG.ELF;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
			builder.AddFile("DBG.ELF;1", FileText(Roms + "dbgtarget.elf"));
			disc = folder.Write("dbg.iso", builder.Build());
			folder.Write("dbg.sym", KvTest::ReadWholeFile(Roms + "dbgtarget.sym"));
		}

		KvTest::GuestRunResult Run(const std::string& options)
		{
			return RunAsWritten("--cycles 2000000000 --debugger " + std::string(GetParam()) + " " + options);
		}

		// Without the test's own cycle bound.
		KvTest::GuestRunResult RunAsWritten(const std::string& options)
		{
			return KvTest::GuestRunnerRun("--bios " + KvTest::GuestRomPath("osdboot") + " --disc '" + disc + "' " + options);
		}

		KvTest::TempFolder folder;
		std::string disc;
		std::string symbols;
	};
} // namespace

TEST_P(GuestDbgTarget, TheSymbolFileNamesFunctionsAndData)
{
	for (const char* name : {"main", "dbg_add", "dbg_check", "dbg_round_done", "dbg_counter", "dbg_rounds"})
		EXPECT_NE(SymbolAddress(symbols, name), 0u) << name;
	EXPECT_NE(symbols.find(" dbg_add,"), std::string::npos) << "functions carry their size";
	EXPECT_EQ(symbols.find(" dbg_counter,"), std::string::npos) << "data is a plain label";

	const KvTest::GuestRunResult r = Run("--break main");
	EXPECT_EQ(r.exitCode, 3) << r.err;
	EXPECT_NE(r.err.find(StopLine(SymbolAddress(symbols, "main"))), std::string::npos) << r.err;
}

// The README's lines: a disc boot fits in the default cycle limit.
TEST_P(GuestDbgTarget, TheReadmeDiscLinesRunAsWritten)
{
	KvTest::GuestRunResult r = RunAsWritten(std::string(GetParam()) + " --debugger --break main");
	EXPECT_EQ(r.exitCode, 3) << r.err;
	EXPECT_NE(r.err.find(StopLine(SymbolAddress(symbols, "main"))), std::string::npos) << r.err;

	r = RunAsWritten(std::string(GetParam()) + " --until 'dbgtarget running'");
	EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A condition on the argument stops at the call that passes 3.
TEST_P(GuestDbgTarget, ABreakpointAtAFunctionLabelWithAConditionStopsThere)
{
	const KvTest::GuestRunResult r = Run("--regs --break dbg_add --if a0==3");
	ASSERT_EQ(r.exitCode, 3) << r.err;
	EXPECT_NE(r.err.find(StopLine(SymbolAddress(symbols, "dbg_add"))), std::string::npos) << r.err;
	EXPECT_EQ(DumpedRegister(r.out + r.err, "a0"), 3u) << r.out << r.err;
}

// A memory check on the counter's word stops where it is written: first
// in the boot ROM (which clears the program's data), then only at the
// store inside dbg_add.
TEST_P(GuestDbgTarget, AWriteCheckOnTheCounterStopsAtItsStore)
{
	const uint32_t add = SymbolAddress(symbols, "dbg_add");
	const KvTest::GuestRunResult r = Run("--memcheck dbg_counter,dbg_counter+4,w,break --resume 12");
	ASSERT_EQ(r.exitCode, 3) << r.err;
	int inProgram = 0;
	for (size_t at = r.err.find("debugger stop at "); at != std::string::npos; at = r.err.find("debugger stop at ", at + 1))
	{
		const uint32_t pc = uint32_t(std::stoul(r.err.substr(at + 17, 8), nullptr, 16));
		if (pc >= 0xBFC00000)
		{
			EXPECT_EQ(inProgram, 0) << "the boot ROM writes before the program runs";
			continue;
		}
		inProgram++;
		EXPECT_GE(pc, add);
		EXPECT_LT(pc, add + 0x18) << std::hex << pc;
	}
	EXPECT_GE(inProgram, 2) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cores, GuestDbgTarget, ::testing::Values("--ee=interp", "--ee=rec"),
	[](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param + 5); });
