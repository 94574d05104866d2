// The headless runner on self-made ROM images: its exit codes and output
// channels, and the instruction groups run as guest programs, whose printed
// results are recomputed here with plain integer arithmetic.

#include "support/DiscImageFiles.h"
#include "support/EeRecDivergences.h"
#include "support/FileSizeLimitRun.h"
#include "support/GuestRun.h"
#include "support/TempDir.h"

#include "ee/R5900.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	using RunResult = KvTest::GuestRunResult;

	std::string rom(const char* name) { return std::string(KV_BUILD_DIR) + "/roms/" + name + ".rom"; }

	using KvTest::GuestRunnerRun;
	RunResult runGuest(const std::string& args) { return GuestRunnerRun(args); }
	std::vector<std::string> lines(const std::string& text) { return KvTest::GuestOutputLines(text); }

	// "LABEL HEX" lines of the instruction programs.
	std::map<std::string, uint64_t> results(const std::string& text)
	{
		std::map<std::string, uint64_t> out;
		for (const std::string& l : lines(text))
		{
			const size_t space = l.find(' ');
			if (space != std::string::npos && l.size() == space + 17)
				out[l.substr(0, space)] = std::strtoull(l.c_str() + space + 1, nullptr, 16);
		}
		return out;
	}

	uint64_t sx(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }
} // namespace

TEST(GuestRun, PrintsOnlyGuestLinesAndStopsAtTheAwaitedLine)
{
	const RunResult r = runGuest(rom("hello") + " --until END");
	EXPECT_EQ(r.exitCode, 0) << r.err;
	EXPECT_EQ(lines(r.out), (std::vector<std::string>{"hello from the guest", "PRId 00002e20", "END"}));
}

// The interpreter looks at the bounds right after the instruction that
// printed the awaited line: the guest's next line never comes out.
TEST(GuestRun, StopsRightAfterTheAwaitedLine)
{
	const RunResult r = runGuest(rom("hello") + " --until 'PRId 00002e20'");
	EXPECT_EQ(r.exitCode, 0) << r.err;
	EXPECT_EQ(lines(r.out), (std::vector<std::string>{"hello from the guest", "PRId 00002e20"}));
}

TEST(GuestRun, AwaitedLineMustMatchAWholeLine)
{
	const RunResult r = runGuest(rom("hello") + " --until hello --cycles 2000000");
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_NE(r.err.find("cycles"), std::string::npos) << r.err;
}

TEST(GuestRun, RunningOutOfCyclesExitsWithTwo)
{
	const RunResult r = runGuest(rom("spin") + " --cycles 100000 --until never");
	EXPECT_EQ(r.exitCode, 2);
	EXPECT_EQ(lines(r.out), std::vector<std::string>{"spinning"});
	EXPECT_NE(r.err.find("100000 EE cycles"), std::string::npos) << r.err;
}

// Long enough for several vsyncs, whose exit checks must let the machine run on.
TEST(GuestRun, RunsOnAcrossVsyncs)
{
	const RunResult r = runGuest(rom("spin") + " --cycles 20000000");
	EXPECT_EQ(r.exitCode, 2) << r.err;
	EXPECT_EQ(lines(r.out), std::vector<std::string>{"spinning"});
	EXPECT_NE(r.err.find("20000000 EE cycles"), std::string::npos) << r.err;
}

TEST(GuestRun, HostSideFailuresExitWithOne)
{
	struct Case
	{
		const char* what;
		std::string args;
		const char* errText;
	} cases[] = {
		{"misaligned load", rom("misaligned") + " --until after", "addr=0x80100002"},
		{"missing image", std::string(KV_BUILD_DIR) + "/roms/none.rom", "none.rom"},
		{"no image", "", "no ROM image"},
		{"bad cycle count", rom("hello") + " --cycles x", "--cycles"},
		{"unknown option", rom("hello") + " --fast", "unknown option"},
		{"unknown IOP CPU", rom("hello") + " --iop=jit", "--iop="},
	};
	for (const Case& c : cases)
	{
		const RunResult r = runGuest(c.args);
		EXPECT_EQ(r.exitCode, 1) << c.what;
		EXPECT_NE(r.err.find(c.errText), std::string::npos) << c.what << ": " << r.err;
		if (std::string(c.what) == "misaligned load")
		{
			EXPECT_EQ(lines(r.out), std::vector<std::string>{"before"});
		}
	}
}

TEST(GuestRun, RegsPrintsAllRegistersAndPc)
{
	const RunResult r = runGuest(rom("hello") + " --until END --regs");
	ASSERT_EQ(r.exitCode, 0) << r.err;
	const std::vector<std::string> l = lines(r.out);
	ASSERT_EQ(l.size(), 3u + 33u);
	EXPECT_EQ(l[3], "zero 00000000000000000000000000000000");
	EXPECT_EQ(l[3 + 29].substr(0, 5), "sp   ");
	EXPECT_EQ(l[3 + 29].size(), 5u + 32u);
	EXPECT_EQ(l[35].substr(0, 5), "pc   ");
	EXPECT_EQ(l[35].size(), 5u + 8u);
}

TEST(GuestRun, DemoPrintsItsComputedLines)
{
	const RunResult r = runGuest(rom("demo") + " --until END");
	ASSERT_EQ(r.exitCode, 0) << r.err;
	std::string primes = "Primes below 100:";
	unsigned count = 0;
	for (unsigned n = 2; n < 100; ++n)
	{
		bool prime = true;
		for (unsigned d = 2; d * d <= n; ++d)
			prime = prime && n % d != 0;
		if (prime)
			primes += " " + std::to_string(n), ++count;
	}
	EXPECT_EQ(lines(r.out), (std::vector<std::string>{"Hello from the KOLVO demo ROM", "EE PRId: 0x00002e20", primes, "That makes " + std::to_string(count) + " primes.", "END"}));
}

TEST(GuestRun, IntegerInstructionsAsAGuestProgram)
{
	const RunResult r = runGuest(rom("alu") + " --until END");
	ASSERT_EQ(r.exitCode, 0) << r.err;
	const std::map<std::string, uint64_t> got = results(r.out);

	const int64_t mult = int64_t(-3) * 7;
	const uint64_t multu = uint64_t(0xFFFFFFFFu) * 0xFFFFFFFFu;
	const uint64_t madd = ((uint64_t(0) << 32) | 0xFFFFFFFFu) + 1;
	const std::map<std::string, uint64_t> want = {
		{"ADDU_MAX", sx(0x7FFFFFFFu + 1u)},
		{"ADD_OV_KEEP", 0x1234},
		{"ADD_OV_COUNT", 1},
		{"ADD_OV_CODE", 12},
		{"DSUB_OV_COUNT", 1},
		{"DSUB_OV_CODE", 12},
		{"DSUBU_MIN", 0x8000000000000000ull - 1},
		{"SRL_0", sx(0x80000000u)},
		{"SRA_4", uint64_t(int64_t(INT32_MIN) >> 4)},
		{"DSRA32_31", ~0ull},
		{"DSLLV_64", 0x1234},
		{"LUI_8000", sx(0x80000000u)},
		{"SLT_M1_1", 1},
		{"SLTU_M1_1", 0},
		{"SLTIU_1_M1", 1},
		{"ANDI_M1", 0x8001},
		{"MULTU_RD", sx(uint32_t(multu))},
		{"MULTU_HI", sx(uint32_t(multu >> 32))},
		{"MULT_LO", sx(uint32_t(mult))},
		{"MULT_HI", sx(uint32_t(uint64_t(mult) >> 32))},
		{"MADD_RD", sx(uint32_t(madd))},
		{"MADD_HI", sx(uint32_t(madd >> 32))},
		{"MULT1_LO1", sx(uint32_t(mult))},
		{"MULT1_LO_KEPT", sx(uint32_t(madd))},
		{"DIV_7_M2_LO", uint64_t(7 / -2)},
		{"DIV_7_M2_HI", uint64_t(7 % -2)},
		{"DIV_5_0_LO", ~0ull},
		{"DIV_5_0_HI", 5},
		{"DIV_MIN_M1_LO", sx(0x80000000u)},
		{"DIVU_MIN_1_LO", sx(0x80000000u)},
		{"MTSAB_5_3", (5 ^ 3) & 15},
		{"MTSAH_5_3", ((5 ^ 3) & 7) * 2},
		{"TEQ_COUNT", 1},
		{"TEQ_CODE", 13},
		{"TGEIU_COUNT", 0},
		{"TGEIU_CODE", 13}, // unchanged from the last exception
		{"SYSCALL_COUNT", 1},
		{"SYSCALL_CODE", 8},
		{"BREAK_COUNT", 1},
		{"BREAK_CODE", 9},
	};
	for (const auto& [label, value] : want)
	{
		ASSERT_TRUE(got.count(label)) << label << " missing in:\n"
									  << r.out;
		EXPECT_EQ(got.at(label), value) << label;
	}
}

TEST(GuestRun, LoadsAndStoresAsAGuestProgram)
{
	const RunResult r = runGuest(rom("loadstore") + " --until END");
	ASSERT_EQ(r.exitCode, 0) << r.err;
	const std::map<std::string, uint64_t> got = results(r.out);

	const uint8_t bytes[16] = {0x81, 0x02, 0x83, 0x94, 0xF5, 0x06, 0x87, 0x08,
		0x19, 0x9A, 0x2B, 0xBC, 0x3D, 0xCE, 0x4F, 0xE0};
	auto le = [&](unsigned at, unsigned n) {
		uint64_t v = 0;
		for (unsigned i = 0; i < n; ++i)
			v |= uint64_t(bytes[at + i]) << (8 * i);
		return v;
	};
	const uint64_t reg = 0x1234567811223344ull;
	const uint64_t t0 = 0x8877665544332211ull;
	const uint32_t word4 = uint32_t(le(4, 4));
	// LWL at offset 0 of its word keeps the low three register bytes.
	const uint32_t lwl = (uint32_t(reg) & 0x00FFFFFF) | (word4 << 24);
	// LWR at offset 1 replaces the low three bytes and keeps the upper word.
	const uint64_t lwr = (reg & 0xFFFFFFFFFF000000ull) | (word4 >> 8);
	// LDL at 10 (offset 2) then LDR at 3 (offset 3) of the first doubleword.
	const uint64_t d0 = le(0, 8), d8 = le(8, 8);
	const uint64_t lwlr = sx(word4);
	// The register starts from the LWLR result.
	const uint64_t afterLdl = (lwlr & 0x000000FFFFFFFFFFull) | (d8 << 40);
	const uint64_t afterLdr = (afterLdl & 0xFFFFFF0000000000ull) | (d0 >> 24);

	const std::map<std::string, uint64_t> want = {
		{"LB_0", uint64_t(int64_t(int8_t(bytes[0])))},
		{"LBU_0", bytes[0]},
		{"LH_2", uint64_t(int64_t(int16_t(le(2, 2))))},
		{"LHU_2", le(2, 2)},
		{"LW_4", sx(word4)},
		{"LWU_4", word4},
		{"LD_8", d8},
		{"LWL_4", sx(lwl)},
		{"LWR_5", lwr},
		{"LWLR_WORD", lwlr},
		{"LDLR_3", afterLdr},
		// SWL at offset 0 writes t0's top byte to byte 0; SWR at 3 writes its low byte to byte 3.
		{"SWL_SWR", (uint64_t(uint8_t(t0 >> 24))) | (uint64_t(uint8_t(t0)) << 24)},
		// SDL at offset 1 writes the top two bytes to 0-1; SDR at 1 writes the low seven to 1-7.
		{"SDL_SDR_LO", (t0 << 8) | uint8_t(t0 >> 48)},
		{"SDL_SDR_HI", 0},
		{"SQ_LO", t0},
		{"LQ_LO", t0},
		{"SB_PAIR", 0xAB00},
	};
	for (const auto& [label, value] : want)
	{
		ASSERT_TRUE(got.count(label)) << label << " missing in:\n"
									  << r.out;
		EXPECT_EQ(got.at(label), value) << label << std::hex << " got " << got.at(label) << " want " << value;
	}
}

// Hostile accesses end in guest exceptions, logged misses or the host-side
// address error, never in a host crash or a write to host memory.
TEST(GuestRun, HostileAccessesNeverReachHostMemory)
{
	const RunResult r = runGuest(rom("hostile") + " --cycles 2000000");
	EXPECT_EQ(r.exitCode, 1) << r.err;
	EXPECT_EQ(lines(r.out),
		(std::vector<std::string>{"top pages", "deci2 blocks", "scratch 5ca7c4ed", "misaligned jump"}));
	for (const char* miss : {"TLB Miss, addr=0xffffffff [load]", "TLB Miss, addr=0xffffffff [store]",
			 "TLB Miss, addr=0x7ffffffe [load]", "TLB Miss, addr=0x7ffffffe [store]",
			 "TLB Miss, addr=0xfffffffe [load]", "TLB Miss, addr=0xfffffffe [store]"})
		EXPECT_NE(r.err.find(miss), std::string::npos) << miss << "\n"
													   << r.err;
	EXPECT_NE(r.err.find("Address error, addr=0xb1004ffe [load]"), std::string::npos) << r.err;
}

// Both processors run the ROM from the shared reset vector: the IOP's STDOUT
// lines and the EE's console lines reach stdout whole, in the order they end;
// the same with the IOP on its recompiler.
TEST(GuestRun, IopSidePrintsBesideTheEe)
{
	for (const char* iop : {"", " --iop=interp", " --iop=rec"})
	{
		SCOPED_TRACE(iop);
		const RunResult r = runGuest(rom("iophello") + iop + " --until \"iop: done\"");
		ASSERT_EQ(r.exitCode, 0) << r.err;
		const std::vector<std::string> l = lines(r.out);
		auto at = [&](const std::string& line) {
			for (size_t i = 0; i < l.size(); ++i)
				if (l[i] == line)
					return int(i);
			return -1;
		};
		const uint64_t product = uint64_t(0x12345678) * 0x100;
		char productText[17];
		std::snprintf(productText, sizeof(productText), "%016llx", static_cast<unsigned long long>(product));
		const std::vector<std::string> iopLines = {"iop: hello from the r3000", "iop: prid 0000001f",
			std::string("iop: multu ") + productText, "iop: unaligned 55443322"};
		int last = -1;
		for (const std::string& line : iopLines)
		{
			const int i = at(line);
			EXPECT_GT(i, last) << line << " in order:\n"
							   << r.out;
			last = i;
		}
		EXPECT_LT(at("ee: start"), at("ee: the iop is up"));
		EXPECT_LT(last, at("ee: the iop is up")) << "the EE goes on only after the IOP raised its flag";
		EXPECT_EQ(l.back(), "iop: done") << "the run ends at the awaited IOP line";

		const RunResult e = runGuest(rom("iophello") + iop + " --until END");
		EXPECT_EQ(e.exitCode, 0) << "an EE line ends it as well";
	}
}

// 200,000 taken branches, each in the delay slot of the one before, in ROM, in
// RAM and as coprocessor branches: no host recursion, each chain ends at its
// innermost target.
TEST(GuestRun, LongBranchChainsInDelaySlots)
{
	const RunResult r = runGuest(rom("chains") + " --until END");
	EXPECT_EQ(r.exitCode, 0) << r.err;
	EXPECT_EQ(lines(r.out), (std::vector<std::string>{"rom chain", "ram chain", "coprocessor chain", "END"}));
}

// A run of one repeated line is folded after 256 repeats into one count line,
// written when the line changes.
TEST(GuestRun, RepeatedLinesAreFolded)
{
	const RunResult r = runGuest(rom("traps") + " --until END");
	ASSERT_EQ(r.exitCode, 0) << r.err;
	std::vector<std::string> err;
	for (const std::string& l : lines(r.err))
		if (l.rfind("Trap exception", 0) == 0 || l.rfind("(the last", 0) == 0 || l.rfind("cpuTlbMiss", 0) == 0)
			err.push_back(l);
	ASSERT_EQ(err.size(), 257u + 2u);
	for (size_t i = 1; i < 257; ++i)
		EXPECT_EQ(err[i], err[0]);
	EXPECT_EQ(err[257], "(the last line was repeated 743 times)");
	EXPECT_EQ(err[258].rfind("cpuTlbMiss", 0), 0u);
}

// A first word that faults while ERL is set restarts the ROM without end and
// almost without EE cycles: the wall-clock budget ends the run (on either EE
// CPU), and the repeated group of lines is folded.
TEST(GuestRun, FaultLoopEndsOnTheWallClockBudget)
{
	std::string image;
	{
		std::ifstream in(rom("hello"), std::ios::binary);
		image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	ASSERT_GT(image.size(), 4u);
	const uint32_t loadFromTop = 0x8C08FFFC; // lw $t0, -4($zero): a TLB miss
	std::memcpy(&image[0], &loadFromTop, 4);
	char path[] = "/tmp/guestrun_faultloop_XXXXXX";
	const int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(write(fd, image.data(), image.size()), ssize_t(image.size()));
	close(fd);

	const RunResult r = runGuest(std::string(path) + " --cycles 100000000000 --seconds 1");
	const RunResult recompiled = runGuest(std::string(path) + " --cycles 100000000000 --seconds 1 --ee=rec");
	unlink(path);
	EXPECT_EQ(r.exitCode, 2) << r.err.substr(0, 2000);
	EXPECT_NE(r.err.find("guestrun: 1 seconds passed"), std::string::npos);
	EXPECT_NE(r.err.find("(the last 3 lines were repeated "), std::string::npos);
	EXPECT_LT(r.err.size(), 100000u);
	EXPECT_EQ(recompiled.exitCode, 2) << recompiled.err.substr(0, 2000);
	EXPECT_NE(recompiled.err.find("guestrun: 1 seconds passed"), std::string::npos);
}

// A guest that prints without ever ending its line: the text comes out in
// pieces of at most 1024 bytes while the run goes on, not held until the end.
TEST(GuestRun, UnendedGuestLineIsPrintedInPieces)
{
	const RunResult r = runGuest(rom("noeol") + " --seconds 2");
	EXPECT_EQ(r.exitCode, 2) << r.err;
	const std::vector<std::string> pieces = lines(r.out);
	ASSERT_GE(pieces.size(), 2u);
	for (size_t i = 0; i + 1 < pieces.size(); ++i)
		ASSERT_EQ(pieces[i], std::string(1024, 'x')) << "piece " << i;
	EXPECT_LE(pieces.back().size(), 1024u);
}

// A guest that reads the empty VIF1 FIFO in a loop: a few lines on stderr
// for 100000 reads, never a host assertion per read.
TEST(GuestRun, EmptyVif1FifoReadsAreNotedInAFewLines)
{
	const RunResult r = runGuest(rom("vif1empty") + " --until END");
	ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
	EXPECT_EQ(lines(r.out), (std::vector<std::string>{"READ_DONE 0000000000000001", "END"}));
	EXPECT_NE(r.err.find("VIF1 FIFO read while FQC = 0 (65536 times so far)"), std::string::npos);
	EXPECT_LT(r.err.size(), 10000u);
}

namespace
{
	// The value of one register line of --regs ("pc   8 digits", "s0   32 digits": the low 64 bits).
	uint64_t regsValue(const std::string& out, const std::string& name)
	{
		for (const std::string& l : lines(out))
			if (l.rfind(name + " ", 0) == 0)
			{
				const std::string digits = l.substr(l.find_last_of(' ') + 1);
				return std::strtoull(digits.substr(digits.size() > 16 ? digits.size() - 16 : 0).c_str(), nullptr, 16);
			}
		return ~0ull;
	}
} // namespace

// Single instructions that run long: VCALLMS waiting on a VU0 program that
// never ends, and a chain of 380 million taken branches in delay slots
// through TLB-mapped memory. Both bounds hold: the cycle bound ends the run
// after a few calls (each wait costs the EE its VU0 cycles) and a little way
// into the chain, and the time bound is looked at while such steps run (on
// the recompiler too).
TEST(GuestRun, BoundsHoldAgainstLongInstructions)
{
	const RunResult calls = runGuest(rom("vcallmsloop") + " --cycles 20000000 --regs");
	EXPECT_EQ(calls.exitCode, 2) << calls.err.substr(0, 2000);
	EXPECT_LE(regsValue(calls.out, "s0"), 10u) << "VCALLMS calls made";

	const RunResult chain = runGuest(rom("tlbchain") + " --cycles 20000000 --regs");
	EXPECT_EQ(chain.exitCode, 2) << chain.err.substr(0, 2000);
	const uint64_t pc = regsValue(chain.out, "pc");
	EXPECT_GE(pc, 0x20000000u) << "stopped inside the chain";
	EXPECT_LT(pc, 0x24000000u) << "no more branches than the cycle bound allows";

	for (const char* name : {"vcallmsloop", "tlbchain"})
		for (const char* ee : {" --ee=interp", " --ee=rec"})
		{
			SCOPED_TRACE(std::string(name) + ee);
			const RunResult r = runGuest(rom(name) + " --seconds 1" + ee);
			EXPECT_EQ(r.exitCode, 2);
			EXPECT_NE(r.err.find("guestrun: 1 seconds passed"), std::string::npos);
		}
}

// Paths are taken in the file system's own encoding: a name that is not UTF-8 opens.
TEST(GuestRun, RomWithANonUtf8NameRuns)
{
	const std::string path = std::string("/tmp/guestrun_\xff\xfe_") + std::to_string(getpid()) + ".rom";
	{
		std::ifstream in(rom("hello"), std::ios::binary);
		std::ofstream out(path, std::ios::binary);
		out << in.rdbuf();
	}
	const RunResult r = runGuest("'" + path + "' --until END");
	unlink(path.c_str());
	EXPECT_EQ(r.exitCode, 0) << r.err;
	EXPECT_EQ(lines(r.out), (std::vector<std::string>{"hello from the guest", "PRId 00002e20", "END"}));
}

TEST(GuestRun, BadSecondsAreRefused)
{
	for (const char* bad : {"0", "-1", "x", "99999999999"})
	{
		const RunResult r = runGuest(rom("hello") + " --seconds " + bad);
		EXPECT_EQ(r.exitCode, 1) << bad;
		EXPECT_NE(r.err.find("--seconds"), std::string::npos) << bad;
	}
}

// A BIOS that fails to load stops the machine before anything runs.
TEST(GuestRun, BiosThatFailsToLoadExitsWithOne)
{
	struct Case
	{
		const char* what;
		size_t bytes; // of hello.rom's start
		const char* errText;
	} cases[] = {
		{"empty", 0, "file size of zero"},
		{"cut before its ROM directory", 100, "Unexpected end of file or stream"},
	};
	std::string image;
	{
		std::ifstream in(rom("hello"), std::ios::binary);
		image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	for (const Case& c : cases)
	{
		char path[] = "/tmp/guestrun_badbios_XXXXXX";
		const int fd = mkstemp(path);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, image.data(), c.bytes), ssize_t(c.bytes));
		close(fd);
		const RunResult r = runGuest(std::string(path) + " --cycles 100000");
		unlink(path);
		EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err;
		EXPECT_NE(r.err.find(c.errText), std::string::npos) << c.what << ": " << r.err;
		EXPECT_EQ(r.err.find("EE cycles passed"), std::string::npos) << c.what << ": nothing ran";
	}
}

// The guest programs on the EE recompiler: the same printed lines and exit as on
// the interpreter, but for the documented divergences (the overflow exceptions
// the recompiler does not raise). The recompiler looks for the awaited line at
// vsyncs only, so lines printed after it may differ.
TEST(GuestRun, EveryGuestProgramEndsAlikeOnTheEeRecompiler)
{
	struct Case
	{
		const char* rom;
		const char* args;
	};
	auto upToAwaited = [](std::vector<std::string> l, const std::string& args) {
		const size_t at = args.find("--until ");
		if (at == std::string::npos)
			return l;
		const std::string awaited = args.substr(at + 8);
		for (size_t i = 0; i < l.size(); ++i)
			if (l[i] == awaited)
			{
				l.resize(i + 1);
				break;
			}
		return l;
	};
	const Case cases[] = {
		{"hello", "--until END"},
		{"alu", "--until END"},
		{"loadstore", "--until END"},
		{"mmi", "--until END"},
		{"sysops", "--until END"},
		{"traps", "--until END"},
		{"hwregs", "--until END"},
		{"dmacirq", "--until END"},
		{"gifdma", "--until END"},
		{"vif0fifo", "--until END"},
		{"vu0micro", "--until END"},
		{"chains", "--until END"},
		{"iophello", "--until END"},
		{"demo", "--cycles 20000000"},
		{"misaligned", "--until after"},
		{"spin", "--cycles 20000000"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.rom);
		const std::string args = rom(c.rom) + " " + c.args;
		const RunResult interpreted = runGuest(args + " --ee=interp");
		const RunResult recompiled = runGuest(args + " --ee=rec");
		EXPECT_EQ(recompiled.exitCode, interpreted.exitCode) << recompiled.err;
		using EeRecDivergence::WithoutDivergentLines;
		EXPECT_EQ(WithoutDivergentLines(upToAwaited(lines(recompiled.out), c.args)),
			WithoutDivergentLines(upToAwaited(lines(interpreted.out), c.args)));
	}
}

TEST(GuestRun, TheCpuOptionsTakeTheirEngines)
{
	for (const char* cpu : {"ee", "iop"})
	{
		const RunResult r = runGuest(rom("hello") + " --" + cpu + "=fast");
		EXPECT_EQ(r.exitCode, 1) << cpu;
		EXPECT_NE(r.err.find(std::string("--") + cpu + "= takes interp or rec"), std::string::npos) << r.err;
	}
	for (const char* vu : {"vu0", "vu1"})
	{
		const RunResult r = runGuest(rom("hello") + " --" + vu + "=rec");
		EXPECT_EQ(r.exitCode, 1) << vu;
		EXPECT_NE(r.err.find(std::string("--") + vu + "= takes interp, zaveder or supervu"), std::string::npos) << r.err;
	}
	// SuperVU keeps one compile and run state for both units: VU1 stays on the core thread.
	const RunResult r = runGuest(rom("hello") + " --vu1=supervu --vu1-thread");
	EXPECT_EQ(r.exitCode, 1);
	EXPECT_NE(r.err.find("--vu1-thread runs VU1 on the interpreter or zavedER, not on SuperVU"), std::string::npos) << r.err;
}

// --bios names the ROM as a bare argument does; --elf needs an existing file.
TEST(GuestRun, BiosAndElfOptions)
{
	const struct
	{
		std::string args;
		int exitCode;
		const char* errText; // null: the guest's lines
	} cases[] = {
		{"--bios " + rom("hello") + " --until END", 0, nullptr},
		{"--until END --bios " + rom("hello"), 0, nullptr},
		{"--bios", 1, "--bios needs a file"},
		{"--bios " + rom("hello") + " " + rom("hello"), 1, "only one ROM image"},
		{rom("hello") + " --elf", 1, "--elf needs a file"},
		{rom("hello") + " --elf /nonexistent/boot.elf", 1, "The ELF file does not exist."},
		{rom("hello") + " --elf " + rom("hello") + " --until END", 0, nullptr}, // a ROM that never boots it
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.args);
		const RunResult r = runGuest(c.args);
		EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
		if (c.errText)
			EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
		else
			EXPECT_EQ(lines(r.out), (std::vector<std::string>{"hello from the guest", "PRId 00002e20", "END"}));
	}
}

// The fast boot: a ROM that hands over at the boot address as a BIOS does.
// Without --elf the name stays the BIOS's menu, which finds no disc to boot
// and stops (guestdisc_test boots discs); with one the boot hook puts
// "host:" and the ELF's full path in its place, the ROM's IOP side reads the
// file through the I/O manager's stubs and its EE side copies the segments
// and enters the ELF. Entering the entry point again is noted once. Both EE
// CPUs reach the hooks.
TEST(GuestRun, FastBootRunsTheElfInPlaceOfTheMenu)
{
	KvTest::TempFolder folder;
	std::ofstream(folder.File("cut.elf"), std::ios::binary) << std::string("\x7f"
																		   "ELF\x01\x01\x01",
		7);
	const std::string bootElf = std::string(KV_BUILD_DIR) + "/roms/bootelf.elf";
	const std::string booted = "hello from the booted ELF";

	const std::string osdsys = "rom0:OSDSYS";
	const struct
	{
		const char* what;
		std::string elf;
		int exitCode;
		std::vector<std::string> out;
		const char* errText;
		int reexecuted; // "Re-executed ELF Entry point" lines
	} cases[] = {
		{"no ELF", "", 2, {osdsys, "osdboot: no disc in the drive"}, nullptr, 0},
		{"the C program", bootElf, 0, {"host:" + bootElf, booted, booted, "END"}, "Re-executed ELF Entry point (ignored)", 1},
		{"a cut ELF", folder.File("cut.elf"), 1, {}, "The ELF file could not be booted", 0},
		{"a missing ELF", folder.File("missing.elf"), 1, {}, "The ELF file does not exist.", 0},
	};
	for (const char* ee : {"interp", "rec"})
	{
		for (const auto& c : cases)
		{
			SCOPED_TRACE(std::string(c.what) + " on --ee=" + ee);
			const RunResult r = runGuest("--bios " + rom("osdboot") + (c.elf.empty() ? "" : " --elf '" + c.elf + "'") + " --until END --cycles 50000000 --ee=" + ee);
			EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
			EXPECT_EQ(lines(r.out), c.out) << r.err;
			if (c.errText)
				EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
			size_t count = 0;
			for (size_t at = r.err.find("Re-executed ELF Entry point"); at != std::string::npos;
				 at = r.err.find("Re-executed ELF Entry point", at + 1))
				++count;
			EXPECT_EQ(count, size_t(c.reexecuted)) << r.err;
		}
	}
}

// A run saved half-way, loaded in a new process and run on prints what the
// uninterrupted run printed after that point; saving does not change the run.
TEST(GuestRun, SavedStateLoadsInANewProcessAndRunsOn)
{
	KvTest::TempDir dir("kv_guest_state");
	for (const std::string cpus : {"", " --iop=rec"})
	{
		const RunResult whole = runGuest(rom("statecont") + " --until END" + cpus);
		ASSERT_EQ(whole.exitCode, 0) << whole.err;

		const std::string state = dir / "halfway.ksv";
		const RunResult saving = runGuest(rom("statecont") + " --until END --save-state " + state + " --save-at 700000" + cpus);
		EXPECT_EQ(saving.exitCode, 0) << saving.err;
		EXPECT_EQ(saving.out, whole.out);

		const RunResult loaded = runGuest(rom("statecont") + " --until END --load-state " + state + cpus);
		EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
		// It starts after the first lines (the line being written when the
		// state was taken may come out cut), and goes to the same end.
		ASSERT_GT(loaded.out.size(), 100u);
		EXPECT_LT(loaded.out.size(), whole.out.size() - 100);
		EXPECT_EQ(whole.out.substr(whole.out.size() - loaded.out.size()), loaded.out) << cpus;
	}
}

namespace
{
	// The EE cycle counter a savestate file holds: its internal structures
	// start with the "BIOS" section (tag, checksum, description), then the
	// "cpuRegs" tag and the EE register file.
	uint32_t SavedEeCycle(const std::string& state)
	{
		std::string internals;
		if (FILE* p = popen(("unzip -p '" + state + "' 'KOLVO Internal Structures.dat'").c_str(), "r"))
		{
			char buf[4096];
			size_t n;
			while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
				internals.append(buf, n);
			pclose(p);
		}
		const size_t at = 32 + 4 + 256 + 32 + offsetof(EeRegisterFile, cycle);
		uint32_t cycle = 0;
		if (internals.size() >= at + 4)
			std::memcpy(&cycle, internals.data() + at, 4);
		return cycle;
	}
} // namespace

// A chain of runs: saved, loaded and saved again. Each save lands where it was
// asked, on the recompiler as on the interpreter (within an event-test slice
// and a block), not at the next vsync.
TEST(GuestRun, ChainedSavesLandAtTheAskedCycle)
{
	KvTest::TempDir dir("kv_guest_chain");
	for (const std::string ee : {" --ee=interp", " --ee=rec"})
	{
		const std::string first = dir / "first.ksv";
		const std::string second = dir / "second.ksv";
		const RunResult a = runGuest(rom("statecont") + " --until END --save-state " + first + " --save-at 700000" + ee);
		ASSERT_EQ(a.exitCode, 0) << a.err;
		const RunResult b = runGuest(rom("statecont") + " --until END --load-state " + first + " --save-state " + second +
			" --save-at 300000" + ee);
		ASSERT_EQ(b.exitCode, 0) << b.err;
		const uint32_t c1 = SavedEeCycle(first), c2 = SavedEeCycle(second);
		EXPECT_GE(c1, 700000u) << ee;
		EXPECT_LT(c1, 700000u + 8192) << ee;
		EXPECT_GE(c2 - c1, 300000u) << ee;
		EXPECT_LT(c2 - c1, 300000u + 8192) << ee;

		// --cycles after a load stops there too: the run does not reach the end.
		const RunResult c = runGuest(rom("statecont") + " --until END --load-state " + first + " --cycles 300000" + ee);
		EXPECT_EQ(c.exitCode, 2) << ee << c.err;
		EXPECT_EQ(c.out.find("END"), std::string::npos) << ee;
	}
}

namespace
{
	// The vsync-counting ELF booted through the fast boot, run to its end.
	std::string VsyncCountRun()
	{
		const std::string elf = std::string(KV_BUILD_DIR) + "/roms/vsynccount.elf";
		return "--bios " + rom("osdboot") + " --elf '" + elf + "' --until END --cycles 200000000";
	}

	// The game CRC the boot of the run reports; empty when it reports none.
	std::string BootedElfCrc(const std::string& run)
	{
		const RunResult probe = runGuest(run);
		const size_t at = probe.err.find("Game CRC = 0x");
		return probe.exitCode == 0 && at != std::string::npos ? probe.err.substr(at + 13, 8) : std::string();
	}
} // namespace

// A per-vsync cheat (one added to a halfword at every vsync) counts the
// vsyncs that applied it: a run saved and one loaded count as many as the
// whole run, on both EE engines, also when the save falls on a vsync start.
TEST(GuestRun, PerVsyncCheatCountsAlikeAcrossASaveAndALoad)
{
	KvTest::TempDir dir("kv_guest_cheat");
	const std::string run = VsyncCountRun();
	// The cheat file is named after the game's CRC.
	const std::string crc = BootedElfCrc(run);
	ASSERT_EQ(crc.size(), 8u);
	const std::string cheats = dir / "cheats";
	std::filesystem::create_directories(cheats);
	dir.write("cheats/" + crc + ".tweno", "patch=1,EE,30200001,extended,00210100\n");

	const auto count = [](const RunResult& r) {
		for (const std::string& l : lines(r.out))
			if (l.compare(0, 6, "count ") == 0)
				return l;
		return std::string("no count line");
	};
	// 2460092: the first vblank start after the reset, where the recompiler
	// used to leave the CPU in the middle of the vsync's work.
	for (const std::string ee : {" --ee=interp", " --ee=rec"})
	{
		const RunResult whole = runGuest(run + " --cheats " + cheats + ee);
		ASSERT_EQ(whole.exitCode, 0) << whole.err;
		EXPECT_NE(count(whole), "count 00000000") << ee;
		for (const char* saveAt : {"2460092", "9000000"})
		{
			SCOPED_TRACE(ee + " saved at " + saveAt);
			const std::string state = dir / "cheat.ksv";
			const RunResult saving = runGuest(run + " --cheats " + cheats + ee + " --save-state " + state + " --save-at " + saveAt);
			EXPECT_EQ(saving.exitCode, 0) << saving.err;
			EXPECT_EQ(count(saving), count(whole));
			const RunResult loaded = runGuest(run + " --cheats " + cheats + ee + " --load-state " + state);
			EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
			EXPECT_EQ(count(loaded), count(whole));
		}
	}
}

// --gamedb: the running game's entry applies its settings and its patches
// (a continuous patch writes the counter at every vsync); other entries do not.
TEST(GuestRun, GameDatabaseEntryOfTheRunningGameApplies)
{
	KvTest::TempDir dir("kv_guest_gamedb");
	const std::string run = VsyncCountRun();
	// Without a serial the game's database key is its CRC in lower case.
	std::string id = BootedElfCrc(run);
	ASSERT_EQ(id.size(), 8u);
	for (char& c : id)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	const std::string db = dir.write("GameIndex.dbf",
		"Serial = SLUS-00001\nName = Another\neeClampMode = 1\n"
		"Serial = " +
			id + "\nName = vsynccount\neeClampMode = 3\nEETimingHack = 0\nvuRoundMode = 9\n"
				 "[patches]\npatch=1,EE,00210100,short,0100\n[/patches]\n");
	for (const char* ee : {" --ee=interp", " --ee=rec"})
	{
		const RunResult r = runGuest(run + " --gamedb " + db + ee);
		EXPECT_EQ(r.exitCode, 0) << r.err;
		EXPECT_NE(r.err.find("game database entry '" + id + "': 2 settings, 1 patches"), std::string::npos) << r.err;
		EXPECT_NE(r.out.find("count 00000100"), std::string::npos) << ee << r.out;
	}
	const RunResult missing = runGuest(run + " --gamedb " + (dir / "absent.dbf"));
	EXPECT_EQ(missing.exitCode, 1);
	EXPECT_NE(missing.err.find("The game database does not exist."), std::string::npos) << missing.err;
}

TEST(GuestRun, SaveAndLoadOptionsRefuseWhatTheyCannotUse)
{
	KvTest::TempDir dir("kv_guest_state");
	const std::string fifo = dir / "pipe.ksv";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	struct Case
	{
		std::string args;
		const char* message;
		int exitCode = 1;
	} cases[] = {
		{" --save-state " + (dir / "a.ksv"), "--save-state and --save-at go together"},
		{" --save-at 1000", "--save-state and --save-at go together"},
		{" --save-state " + (dir / "a.ksv") + " --save-at -5", "--save-at needs a positive number"},
		{" --load-state " + (dir / "absent.ksv"), "File not found"},
		{" --load-state " + dir.write("junk.ksv", std::string(3000, 'j')), "not a valid gzip archive"},
		// The save point lies after the run's end.
		{" --save-state " + (dir / "late.ksv") + " --save-at 900000000 --cycles 1000000", "no savestate is written", 2},
		// A folder that does not exist cannot take the file.
		{" --save-state " + (dir / "no/such/folder.ksv") + " --save-at 1000", "could not be created"},
		// A device or pipe is never replaced by the archive.
		{" --save-state " + fifo + " --save-at 1000", "is not a regular file"},
	};
	for (const Case& c : cases)
	{
		const RunResult r = runGuest(rom("statecont") + " --until END" + c.args);
		EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
		EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n"
															<< r.err;
	}
	struct stat st;
	EXPECT_TRUE(stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// Under a file-size limit ("ulimit -f") a savestate larger than the limit is
// not written, and guestrun says why instead of being killed by SIGXFSZ.
TEST(GuestRun, ASaveBeyondTheFileSizeLimitIsReportedNotKilled)
{
	KvTest::TempDir dir("kv_guest_fsize");
	const std::string state = dir / "big.ksv";
	const KvTest::LimitedRunResult r = KvTest::RunWithFileSizeLimit(
		{std::string(KV_BUILD_DIR) + "/bin/guestrun", rom("statecont"), "--until", "END", "--save-state", state, "--save-at", "700000"},
		16 * 1024);
	ASSERT_TRUE(r.exited) << r.err;
	EXPECT_NE(r.exitCode, 128 + SIGXFSZ) << r.err;
	EXPECT_EQ(r.exitCode, 1) << r.err;
	EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
	EXPECT_FALSE(std::filesystem::exists(state));
	EXPECT_FALSE(std::filesystem::exists(state + ".tmp"));
}
