// The EE recompiler's debugger hooks: the code emitted for a breakpoint and
// for a memory check (decoded by objdump when a case fails), the check run
// for real on a table of addresses, and the blocks cut at hooked instructions.

#include "x86/ee/EeRecServices.h"

#include "debugger/Breakpoints.h"
#include "x86/ee/EeRecBlockScan.h"
#include "x86/ee/EeRecCompileState.h"

#include "support/ConsoleCapture.h"
#include "support/EeRecMachine.h"
#include "support/EmittedCode.h"
#include "support/X86Disassembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	void ClearStore()
	{
		for (const ExecBreakpoint& bp : BreakpointList::GetBreakpoints())
			BreakpointList::RemoveBreakpoint(bp.address);
		for (const MemoryCheck& check : BreakpointList::GetMemChecks())
			BreakpointList::RemoveMemCheck(check.start, check.end);
	}

	bool Contains(const std::vector<uint8_t>& code, const std::vector<uint8_t>& part)
	{
		return std::search(code.begin(), code.end(), part.begin(), part.end()) != code.end();
	}

	std::vector<uint8_t> Le32(uint8_t prefix, uint32_t v)
	{
		return {prefix, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
	}

	class EeRecDebugHooks : public KvTest::EmittedCodeTest
	{
	protected:
		void SetUp() override
		{
			EmittedCodeTest::SetUp();
			ResetAllocatorState();
			ClearStore();
			eeRecPcFlushed = eeRecCodeFlushed = false;
			eeRecPc = 0x00100040;
		}
		void TearDown() override { ClearStore(); }

		std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(code, code + Emitted()); }
	};

	class EeRecDebugBlocks : public EeRecMachine
	{
	protected:
		void SetUp() override
		{
			EeRecMachine::SetUp();
			ClearStore();
		}
		void TearDown() override
		{
			ClearStore();
			EeRecMachine::TearDown();
		}
		void Place(uint32_t addr, const std::vector<uint32_t>& words)
		{
			for (uint32_t w : words)
			{
				poke32(addr, w);
				addr += 4;
			}
		}
	};

	constexpr uint32_t Nop = 0;
	uint32_t Sq(int rt, int rs, int16_t offset) { return 0x7C000000u | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | uint16_t(offset); }
	uint32_t Sw(int rt, int rs, int16_t offset) { return 0xAC000000u | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | uint16_t(offset); }
	uint32_t Beq(int rs, int rt, int16_t offset) { return 0x10000000u | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | uint16_t(offset); }
} // namespace

// A 128-bit store through a0 + 8 against the check 0x1000-0x100F: the
// address is aligned down to 16 bytes, folded, and compared signed.
TEST_F(EeRecDebugHooks, A128BitMemcheckCoversItsAlignedSixteenBytes)
{
	BreakpointList::AddMemCheck(0x1000, 0x1010, MEMCHECK_WRITE, MEMCHECK_LOG);
	const struct
	{
		uint32_t a0;
		bool hit;
		uint32_t logged;
	} cases[] = {
		{0x00001000, true, 0x1000}, // 0x1008: the example
		{0x00000FF8, true, 0x1000}, // 0x1000
		{0x00001007, true, 0x1000}, // 0x100F
		{0x80000FF8, true, 0x1000}, // a kseg0 alias
		{0x00000FF0, false, 0},     // 0x0FF8 -> 0x0FF0..0x0FFF ends before the check
		{0x00001008, false, 0},     // 0x1010 starts past its end
		{0xFFFF7FF8, false, 0},     // folds far away
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << "a0 " << c.a0);
		ResetAllocatorState();
		eeRecPcFlushed = eeRecCodeFlushed = false;
		cpuRegs.GPR[4].UD[0] = c.a0;
		recEmitMemcheckTest(Sq(5, 4, 8), 128, true);
		const std::vector<uint8_t> bytes = Bytes();
		EXPECT_TRUE(Contains(bytes, {0x83, 0xE1, 0xF0})) << "AND ECX, -16\n"
														 << KvTest::DisassembleX86(bytes);
		EXPECT_TRUE(Contains(bytes, {0x83, 0xC2, 0x10})) << "ADD EDX, 16\n"
														 << KvTest::DisassembleX86(bytes);
		EXPECT_TRUE(Contains(bytes, Le32(0xB8, 0x1010)) && Contains(bytes, Le32(0xB8, 0x1000)))
			<< "the folded end and start\n"
			<< KvTest::DisassembleX86(bytes);
		EXPECT_TRUE(Contains(bytes, {0x7D})) << "JGE, signed\n"
											 << KvTest::DisassembleX86(bytes);

		KvTest::ConsoleCapture capture;
		const uint32_t hits = BreakpointList::GetMemChecks().at(0).hits;
		Run();
		EXPECT_EQ(BreakpointList::GetMemChecks().at(0).hits, hits + (c.hit ? 1 : 0));
		const auto lines = capture.lines();
		if (c.hit)
		{
			ASSERT_EQ(lines.size(), 1u) << KvTest::DisassembleX86(bytes);
			EXPECT_EQ(lines[0].text, wxString::Format(L"Hit store breakpoint @0x%x", c.logged));
		}
		else
			EXPECT_TRUE(lines.empty()) << lines[0].text;
	}
}

// Checks that do not watch the access's kind, or do nothing, get no test;
// after a logging call the next check still compares the access's range.
TEST_F(EeRecDebugHooks, OnlyChecksOfTheAccessKindAreTestedAndEachSeesTheRange)
{
	BreakpointList::AddMemCheck(0x2000, 0x2004, MEMCHECK_READ, MEMCHECK_BOTH);    // loads only
	BreakpointList::AddMemCheck(0x3000, 0x3004, MEMCHECK_WRITE, MEMCHECK_IGNORE); // inactive
	BreakpointList::AddMemCheck(0x1000, 0x1004, MEMCHECK_WRITE, MEMCHECK_LOG);
	BreakpointList::AddMemCheck(0x0FFC, 0x1008, MEMCHECK_READWRITE, MEMCHECK_LOG);
	cpuRegs.GPR[4].UD[0] = 0x1000;
	recEmitMemcheckTest(Sw(5, 4, 0), 32, true);
	const std::vector<uint8_t> bytes = Bytes();
	EXPECT_FALSE(Contains(bytes, Le32(0xB8, 0x2004))) << KvTest::DisassembleX86(bytes);
	EXPECT_FALSE(Contains(bytes, Le32(0xB8, 0x3004))) << KvTest::DisassembleX86(bytes);
	KvTest::ConsoleCapture capture;
	Run();
	EXPECT_EQ(capture.lines().size(), 2u) << KvTest::DisassembleX86(bytes);
	// Each check counts its own hit, the range reloaded after the calls.
	for (const MemoryCheck& check : BreakpointList::GetMemChecks())
		EXPECT_EQ(check.hits, check.start == 0x1000 || check.start == 0x0FFC ? 1u : 0u) << std::hex << check.start;
}

// The breakpoint test: everything flushed with the pc, then the guarded
// call of recBreakpointHit.
TEST_F(EeRecDebugHooks, ABreakpointStoresThePcAndCallsTheHitThroughTheGate)
{
	recEmitBreakpointTest();
	const std::vector<uint8_t> bytes = Bytes();
	std::vector<uint8_t> pcStore = {0xC7, 0x05};
	const uint32_t pcAddress = uint32_t(reinterpret_cast<uintptr_t>(&cpuRegs.pc));
	for (int i = 0; i < 4; ++i)
		pcStore.push_back(uint8_t(pcAddress >> (8 * i)));
	for (int i = 0; i < 4; ++i)
		pcStore.push_back(uint8_t(0x00100040u >> (8 * i)));
	EXPECT_TRUE(Contains(bytes, pcStore)) << KvTest::DisassembleX86(bytes);
	EXPECT_TRUE(Contains(bytes, Le32(0xB9, uint32_t(reinterpret_cast<uintptr_t>(&recBreakpointHit)))))
		<< "MOV ECX, recBreakpointHit\n"
		<< KvTest::DisassembleX86(bytes);
	ASSERT_GE(bytes.size(), 5u);
	const size_t call = bytes.size() - 5;
	ASSERT_EQ(bytes[call], 0xE8) << KvTest::DisassembleX86(bytes);
	int32_t rel = 0;
	std::memcpy(&rel, &bytes[call + 1], 4);
	EXPECT_EQ(uintptr_t(code + call + 5 + rel), reinterpret_cast<uintptr_t>(&recRunInterpreterGuarded))
		<< KvTest::DisassembleX86(bytes);
}

TEST_F(EeRecDebugBlocks, BlocksAreCutAtHookedInstructions)
{
	const uint32_t base = 0x00010000;
	Place(base, {Nop, Nop, Nop, Beq(0, 0, 2), Nop, Nop, Sw(5, 4, 0), Nop, Nop});
	recScanBlockEnd(base);
	EXPECT_EQ(eeRecBlockEnd, base + 20) << "no hook: the block ends after the branch's slot";

	BreakpointList::AddBreakpoint(base + 8);
	recScanBlockEnd(base);
	EXPECT_EQ(eeRecBlockEnd, base + 8) << "cut before the breakpoint";
	recScanBlockEnd(base + 8);
	EXPECT_EQ(eeRecBlockEnd, base + 12) << "the breakpoint's instruction alone";
	BreakpointList::RemoveBreakpoint(base + 8);

	BreakpointList::AddBreakpoint(base + 16); // the branch's delay slot
	recScanBlockEnd(base);
	EXPECT_EQ(eeRecBlockEnd, base + 12) << "cut before the branch";
	recScanBlockEnd(base + 12);
	EXPECT_EQ(eeRecBlockEnd, base + 20) << "the branch and its slot";
	EXPECT_EQ(recBreakpointNeeded(base + 12), 2);
	BreakpointList::SetBreakpointEnabled(base + 16, false);
	EXPECT_EQ(recBreakpointNeeded(base + 12), 0) << "a disabled breakpoint cuts nothing";
	BreakpointList::RemoveBreakpoint(base + 16);

	BreakpointList::AddMemCheck(0x1000, 0x1004, MEMCHECK_WRITE, MEMCHECK_BREAK);
	EXPECT_EQ(recMemcheckNeeded(base + 24), 1);
	EXPECT_EQ(recMemcheckNeeded(base + 20), 0);
	recScanBlockEnd(base + 20);
	EXPECT_EQ(eeRecBlockEnd, base + 24) << "cut before the checked store";
}
