// The disassembly line cache over a fake CPU: how analysis files memory
// along the symbol map, line walks up and down, the failure lines, the
// branch arrows of a range, and walks that agree for random layouts of
// functions, data blocks and macros over code assembled by GNU as.

#include "debugger/DisassemblyLineCache.h"

#include "support/DisassemblyFixture.h"

#include "Utilities/StdStringFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using KvTest::DisassemblyFixture;

namespace
{
	class DisassemblyCache : public DisassemblyFixture
	{
	protected:
		DisassemblyLineCache cache{&cpu};

		// The start and size of the entry holding the address (0, 0 when none).
		std::pair<uint32_t, uint32_t> EntryAt(uint32_t address)
		{
			DisassemblyEntry* entry = cache.FindEntryContaining(address);
			return entry ? std::make_pair(entry->LineAddress(0), entry->TotalSize()) : std::make_pair(0u, 0u);
		}

		std::string LineText(uint32_t address)
		{
			DisassemblyLineInfo line{};
			cache.GetLine(address, line, true);
			return Text(line);
		}
	};

	using Range = std::pair<uint32_t, uint32_t>;

	// Every address is valid; memory past the fake's 2 MB reads as all ones.
	class WholeSpaceCpu : public KvTest::FakeDebugInterface
	{
	public:
		bool IsValidAddress(uint32_t) override { return true; }
		uint32_t Read8(uint32_t a) override { return (a & 0x1FFFFFFF) < MemorySize ? memory[a & 0x1FFFFFFF] : 0xFF; }
	};
} // namespace

TEST_F(DisassemblyCache, AnalysisFollowsTheSymbols)
{
	symbolMap.AddFunction("f", 0x1000, 0x20, 0);
	cache.Analyze(0xFF0, 0x40);
	EXPECT_EQ(EntryAt(0xFF0), Range(0xFF0, 0x10));
	EXPECT_NE(dynamic_cast<DisassemblyOpcodeEntry*>(cache.FindEntryContaining(0xFF0)), nullptr);
	EXPECT_EQ(EntryAt(0x101C), Range(0x1000, 0x20));
	EXPECT_NE(dynamic_cast<DisassemblyFunctionEntry*>(cache.FindEntryContaining(0x1000)), nullptr);
	EXPECT_EQ(EntryAt(0x1020), Range(0x1020, 0xFFFFEFE0)) << "a run from 0x1020 to the top";
	EXPECT_EQ(EntryAt(0xFFFFFFFF).first, 0x1020u);
	EXPECT_EQ(EntryAt(0xFEF), Range(0, 0));

	// A 3-byte block, then code: the code starts with a one-byte line.
	symbolMap.AddData(Base + 0x2000, 3, DATATYPE_BYTE);
	// A block starting inside a word: the words before it, then bytes.
	symbolMap.AddData(Base + 0x3006, 2, DATATYPE_HALFWORD);
	cache.Clear();
	EXPECT_EQ(EntryAt(0x1020), Range(0, 0)) << "cleared";
	cache.Analyze(Base + 0x1FF0, 0x1100);
	EXPECT_EQ(EntryAt(Base + 0x1FF0), Range(Base + 0x1FF0, 0x10));
	EXPECT_EQ(EntryAt(Base + 0x2002), Range(Base + 0x2000, 3));
	EXPECT_EQ(EntryAt(Base + 0x2003), Range(Base + 0x2003, 1));
	EXPECT_EQ(LineText(Base + 0x2003), ".byte 0x00");
	EXPECT_EQ(EntryAt(Base + 0x2004), Range(Base + 0x2004, 0x1000));
	EXPECT_EQ(EntryAt(Base + 0x3004), Range(Base + 0x3004, 2));
	EXPECT_EQ(EntryAt(Base + 0x3006), Range(Base + 0x3006, 2));
	EXPECT_EQ(cache.NextLineAddress(Base + 0x2000, 1), Base + 0x2003);
	EXPECT_EQ(cache.NextLineAddress(Base + 0x2000, 2), Base + 0x2004);
	EXPECT_EQ(cache.PreviousLineAddress(Base + 0x2004, 2), Base + 0x2000);
	EXPECT_EQ(cache.LineStartAddress(Base + 0x2001), Base + 0x2000);
}

TEST_F(DisassemblyCache, OverlappingAndHugeSymbolsAreFiledWithoutOverlap)
{
	// Two functions overlapping each other, and one of 1 MB.
	symbolMap.AddFunction("first", Base, 0x100, 0);
	symbolMap.AddFunction("second", Base + 0x80, 0x100, 0);
	symbolMap.AddFunction("huge", Base + 0x10000, 0x100000, 0);
	cache.Analyze(Base, 0x200);
	EXPECT_EQ(EntryAt(Base + 0x80), Range(Base, 0x100));
	EXPECT_EQ(EntryAt(Base + 0x100), Range(Base + 0x100, 0x80)) << "the rest of the second function";

	const uint32_t inside = Base + 0x10000 + 0x50000;
	EXPECT_EQ(cache.LineStartAddress(inside + 2), inside);
	const uint32_t piece = DisassemblyLineCache::MaxSymbolEntrySize;
	EXPECT_EQ(EntryAt(inside), Range(Base + 0x10000 + piece, piece));
	EXPECT_EQ(cache.NextLineAddress(Base + 0x10000 + 2 * piece - 4, 1), Base + 0x10000 + 2 * piece);
	EXPECT_EQ(cache.PreviousLineAddress(Base + 0x10000 + piece, 1), Base + 0x10000 + piece - 4);
	EXPECT_EQ(EntryAt(Base + 0x10000 + piece - 4), Range(Base + 0x10000, piece));
}

TEST_F(DisassemblyCache, MacroLinesWalkEightBytes)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	ASSERT_EQ(Assemble("lui $t0, 0x0010\n addiu $t0, $t0, -16\n nop\n nop"), 4u);
	symbolMap.AddFunction("f", Base, 16, 0);
	EXPECT_EQ(cache.NextLineAddress(Base, 1), Base + 8);
	EXPECT_EQ(cache.NextLineAddress(Base + 4, 2), Base + 12);
	EXPECT_EQ(cache.PreviousLineAddress(Base + 8, 1), Base);
	EXPECT_EQ(cache.LineStartAddress(Base + 4), Base);
	DisassemblyLineInfo line{};
	cache.GetLine(Base, line, true);
	EXPECT_EQ(Text(line), "li t0,0x000FFFF0");
	EXPECT_EQ(line.totalSize, 8u);
	cache.GetLine(Base + 4, line, true);
	EXPECT_EQ(Text(line), "ERROR Disassembly failure") << "inside the macro, not at its start";
}

TEST_F(DisassemblyCache, FailureLinesAndWalksWithoutAVm)
{
	SetAlive(false);
	const struct
	{
		uint32_t address, size;
	} failures[] = {{0x00100000, 4}, {0x00100001, 3}, {0x00100002, 2}, {0x00100003, 1}};
	for (const auto& f : failures)
	{
		DisassemblyLineInfo line{};
		cache.GetLine(f.address, line, true);
		EXPECT_EQ(line.name, "ERROR");
		EXPECT_EQ(line.params, "Disassembly failure");
		EXPECT_EQ(line.totalSize, f.size) << std::hex << f.address;
	}
	EXPECT_EQ(cache.FindEntryContaining(0x00100000), nullptr) << "nothing is analysed";
	EXPECT_EQ(cache.NextLineAddress(0x00100000, 3), 0x0010000Cu);
	EXPECT_EQ(cache.PreviousLineAddress(0x00100000, 3), 0x000FFFF4u);
	EXPECT_EQ(cache.LineStartAddress(0x00100002), 0x00100002u);

	// Invalid addresses walk by words, alive or not, and stop at the ends.
	SetAlive(true);
	EXPECT_EQ(cache.NextLineAddress(0x10, 2), 0x18u);
	EXPECT_EQ(cache.PreviousLineAddress(0x8, 5), 0u);
	EXPECT_EQ(cache.NextLineAddress(0xFFFFFFF0, 8), 0xFFFFFFFFu);
	EXPECT_EQ(cache.NextLineAddress(0x10, -3), 0x10u);
}

TEST_F(DisassemblyCache, WalksNearTheEndsOfTheAddressSpaceStop)
{
	WholeSpaceCpu whole;
	DisassemblyLineCache top(&whole);
	EXPECT_EQ(top.NextLineAddress(0xFFFFFFF0, 100), 0xFFFFFFFFu);
	EXPECT_EQ(top.NextLineAddress(0xFFFFFFF8, 1), 0xFFFFFFFCu);
	EXPECT_EQ(top.NextLineAddress(0xFFFFFFFC, 1), 0xFFFFFFFFu);
	EXPECT_EQ(top.LineStartAddress(0xFFFFFFFF), 0xFFFFFFFCu);
	EXPECT_EQ(top.PreviousLineAddress(0x10, 2), 0x8u);
	EXPECT_EQ(top.PreviousLineAddress(0x10, 100), 0u);
	EXPECT_EQ(top.PreviousLineAddress(0, 1), 0u);

	// A run from address 0 leaves the last word to a run of its own.
	top.Clear();
	top.Analyze(0, 16);
	ASSERT_NE(top.FindEntryContaining(0), nullptr);
	EXPECT_EQ(top.FindEntryContaining(0)->TotalSize(), 0xFFFFFFFCu);
	EXPECT_EQ(top.LineStartAddress(0xFFFFFFFE), 0xFFFFFFFCu);
	EXPECT_EQ(top.PreviousLineAddress(0xFFFFFFFC, 1), 0xFFFFFFF8u);

	symbolMap.AddFunction("last", 0xFFFFFFE0, 0x20, 0);
	top.Clear();
	EXPECT_EQ(top.NextLineAddress(0xFFFFFFE0, 100), 0xFFFFFFFFu);
	EXPECT_EQ(top.PreviousLineAddress(0xFFFFFFFC, 3), 0xFFFFFFF0u);
	DisassemblyLineInfo line{};
	top.GetLine(0xFFFFFFFC, line, true);
	EXPECT_EQ(line.type, DISTYPE_OPCODE);
	top.Analyze(0xFFFFFF00, 0xFFFFFFFF); // ends at the top instead of wrapping round
}

TEST_F(DisassemblyCache, BranchLinesFromInsideAFunctionIntoARun)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	// A function of 0x20 bytes with one loop, then a run with two branches.
	ASSERT_GT(Assemble("top: nop\n nop\n b top\n nop\n nop\n nop\n nop\n nop\n"
					   "b .+12\n nop\n nop\n b .-0x40\n nop\n nop"),
		0u);
	symbolMap.AddFunction("f", Base, 0x20, 0);
	cache.Analyze(Base, 0x100);
	EXPECT_TRUE(cache.CollectBranchLines(0x00080000 - 0x100, 0x10).empty()) << "no entry holds the start";

	const std::vector<BranchLine> lines = cache.CollectBranchLines(Base + 4, 0x30);
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[0].first, Base);
	EXPECT_EQ(lines[0].second, Base + 8);
	EXPECT_EQ(lines[0].direction, LINE_UP);
	EXPECT_EQ(lines[1].first, Base + 0x20);
	EXPECT_EQ(lines[1].second, Base + 0x2C);
	EXPECT_EQ(lines[1].lane, 0);
	EXPECT_EQ(lines[2].first, Base + 0x2C - 0x40);
	EXPECT_EQ(lines[2].second, Base + 0x2C);
	EXPECT_EQ(lines[2].lane, 1);

	EXPECT_EQ(cache.CollectBranchLines(Base + 0x24, 4).size(), 0u) << "the run's branches outside the range";
	EXPECT_EQ(cache.CollectBranchLines(Base + 0x8, 4).size(), 1u) << "the function alone";
}

namespace
{
	// A random program of plain instructions, branches, calls, LUI pairs
	// that form macros (some in delay slots) and data words.
	std::string RandomProgram(std::mt19937& random, int items)
	{
		constexpr int Labels = 32;
		std::vector<std::vector<int>> labelsAt{size_t(items)};
		for (int label = 0; label < Labels; ++label)
			labelsAt[size_t(random() % uint32_t(items))].push_back(label);
		std::string source;
		for (int i = 0; i < items; ++i)
		{
			for (int label : labelsAt[size_t(i)])
				AppendFormatToStdString(source, "L%d:\n", label);
			const int target = int(random() % Labels);
			const unsigned high = random() % 0x40, low = random() % 0x10000;
			switch (random() % 10)
			{
				case 0: source += " nop\n"; break;
				case 1: source += " addiu $t1, $t2, 7\n"; break;
				case 2: AppendFormatToStdString(source, " lui $t0, 0x%x\n addiu $t0, $t0, %d\n", high, int(low) - 0x8000); break;
				case 3: AppendFormatToStdString(source, " lui $v0, 0x%x\n lw $v0, %d($v0)\n", high, int(low) - 0x8000); break;
				case 4: AppendFormatToStdString(source, " lui $a0, 0x%x\n ori $a0, $a0, 0x%x\n", high, low); break;
				case 5: AppendFormatToStdString(source, " b L%d\n nop\n", target); break;
				case 6: AppendFormatToStdString(source, " beq $a0, $a1, L%d\n lui $t3, 1\n addiu $t3, $t3, 1\n", target); break;
				case 7: AppendFormatToStdString(source, " jal L%d\n nop\n", target); break;
				case 8: source += " jr $ra\n nop\n"; break;
				default: AppendFormatToStdString(source, " .word 0x%08x\n", unsigned(random())); break;
			}
		}
		return source;
	}

	// Functions (with data blocks inside, some passing their end), data
	// blocks of odd sizes and starts, and gaps, over [start, end).
	void RandomLayout(std::mt19937& random, uint32_t start, uint32_t end)
	{
		static const DataType types[] = {DATATYPE_BYTE, DATATYPE_HALFWORD, DATATYPE_WORD, DATATYPE_ASCII};
		uint32_t pos = start;
		while (pos < end)
		{
			switch (random() % 3)
			{
				case 0: // a function ending on a word boundary
				{
					const uint32_t size = ((pos + 3) & ~3u) - pos + 16 + 4 * (random() % 60);
					symbolMap.AddFunction("fn", pos, size, 0);
					for (uint32_t blocks = random() % 3; blocks > 0; --blocks)
						symbolMap.AddData(pos + random() % size, 1 + random() % 24, types[random() % 4]);
					pos += size;
					break;
				}
				case 1:
				{
					const uint32_t size = 1 + random() % 40;
					symbolMap.AddData(pos, size, types[random() % 4]);
					pos += size;
					break;
				}
				default:
					pos = (pos + 4 + 4 * (random() % 16)) & ~3u;
					break;
			}
		}
	}
} // namespace

TEST_F(DisassemblyCache, WalksAgreeOverRandomLayouts)
{
	KV_REQUIRE_MIPS_ASSEMBLER();
	constexpr uint32_t Size = 0x2000;
	for (uint32_t seed = 1; seed <= 6; ++seed)
	{
		std::mt19937 random(seed);
		std::fill(cpu.memory.begin(), cpu.memory.end(), 0);
		symbolMap.Clear();
		cache.Clear();
		ASSERT_GT(Assemble(RandomProgram(random, 1400)), Size / 4) << "seed " << seed;
		RandomLayout(random, Base, Base + Size);

		// Line by line: each line starts itself, fills, and covers its size.
		uint32_t lines = 0;
		for (uint32_t line = Base; line < Base + Size; ++lines)
		{
			ASSERT_EQ(cache.LineStartAddress(line), line) << "seed " << seed;
			DisassemblyLineInfo info{};
			cache.GetLine(line, info, true);
			ASSERT_NE(info.name, "ERROR") << "seed " << seed << std::hex << " at " << line;
			const uint32_t next = cache.NextLineAddress(line, 1);
			ASSERT_EQ(next - line, info.totalSize) << "seed " << seed << std::hex << " at " << line << " " << Text(info);
			ASSERT_EQ(cache.PreviousLineAddress(next, 1), line) << "seed " << seed << std::hex << " at " << line;
			line = next;
		}
		EXPECT_GT(lines, Size / 8);

		// From anywhere: n lines down and n lines up is the line start again.
		for (int trial = 0; trial < 300; ++trial)
		{
			const uint32_t address = Base + random() % Size;
			const int n = int(random() % 40);
			const uint32_t start = cache.LineStartAddress(address);
			EXPECT_LE(start, address);
			const uint32_t down = cache.NextLineAddress(address, n);
			EXPECT_EQ(cache.PreviousLineAddress(down, n), start)
				<< "seed " << seed << std::hex << " from " << address << " n " << std::dec << n;
		}
	}
}
