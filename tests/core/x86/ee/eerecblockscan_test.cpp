// Where the EE block compiler ends a block, the branch target it records,
// which loops it takes for idle loops, and the delay-slot test.

#include "x86/ee/EeRecBlockScan.h"

#include "x86/ee/EeRecCompileState.h"

#include "support/EeRecMachine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	using namespace EeAsm;

	class EeRecBlockScanTest : public EeRecMachine
	{
	protected:
		// Clears the area, places the words from addr on and returns the address after them.
		uint32_t Place(uint32_t addr, const std::vector<uint32_t>& words)
		{
			std::memset(&eeMemBase->Main[addr & 0x01FFFFFF], 0, 0x100);
			for (uint32_t w : words)
			{
				poke32(addr, w);
				addr += 4;
			}
			return addr;
		}

		void Scan(uint32_t startpc)
		{
			recScanBlockEnd(startpc);
			recAnalyseIdleLoop(startpc);
		}
	};

	// Encodings GNU as would give; the ones EeAsm lacks.
	uint32_t eret() { return 0x42000018; }
	uint32_t bc1t(int32_t off) { return 0x45010000 | (uint32_t(off) & 0xFFFF); }
	uint32_t bc2f(int32_t off) { return 0x49000000 | (uint32_t(off) & 0xFFFF); }
	uint32_t bc0f(int32_t off) { return 0x41000000 | (uint32_t(off) & 0xFFFF); }
	uint32_t mfc0(uint32_t rt, uint32_t rd) { return 0x40000000 | (rt << 16) | (rd << 11); }
	uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(0x21, rs, rt, rd); }
	uint32_t syncWord() { return 0x0000000F; }
	uint32_t cache() { return 0xBC000000; }
} // namespace

TEST_F(EeRecBlockScanTest, BlocksEndAfterTheirBranchAndDelaySlot)
{
	const uint32_t base = 0x00010000;
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words; // from base
		uint32_t end;
		uint32_t target;
	};
	const Case cases[] = {
		{"JR", {nop(), nop(), jr(ra), nop()}, base + 16, 0xFFFFFFFF},
		{"JALR", {jalr(ra, t0), nop()}, base + 8, 0xFFFFFFFF},
		{"J", {j(0x00123450), nop()}, base + 8, 0x00123450},
		{"JAL in kseg0", {jal(0x00123450), nop()}, base + 8, 0x00123450},
		{"forward BEQ", {nop(), beq(t0, t1, 3), nop()}, base + 12, base + 4 + 4 + 12},
		{"BGEZAL", {bgezal(t0, 1), nop()}, base + 8, base + 8},
		{"BC1T", {bc1t(4), nop()}, base + 8, base + 4 + 16},
		{"BC2F", {bc2f(-1), nop()}, base + 8, base},
		{"BC0F", {bc0f(2), nop()}, base + 8, base + 12},
		{"ERET ends at once", {nop(), eret(), nop()}, base + 8, 0xFFFFFFFF},
		// A loop whose head is inside the block: the block ends at the head.
		{"loop head inside", {nop(), nop(), nop(), bne(t0, t1, -3), nop()}, base + 4, base + 4},
		// A loop back to the start is one block.
		{"loop to the start", {nop(), bne(t0, t1, -2), nop()}, base + 12, base},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Place(base, c.words);
		Scan(base);
		EXPECT_EQ(eeRecBlockEnd, c.end);
		EXPECT_EQ(eeRecBranchTarget, c.target);
		EXPECT_FALSE(eeRecBlockSplit);
	}
}

TEST_F(EeRecBlockScanTest, APageStartOrATranslatedBlockSplitsTheBlock)
{
	// Straight code up to the next 4 KB page: the block stops at the page start.
	Scan(0x00010F00);
	EXPECT_EQ(eeRecBlockEnd, 0x00011000u);
	EXPECT_TRUE(eeRecBlockSplit);

	// The same code from the page start runs to the end of its page.
	Scan(0x80011000);
	EXPECT_EQ(eeRecBlockEnd, 0x80012000u);

	// A block translated inside the range ends the scan there.
	*eeRecSlotOf(0x00010F40) = 0x12345678;
	Scan(0x00010F00);
	EXPECT_EQ(eeRecBlockEnd, 0x00010F40u);
	EXPECT_TRUE(eeRecBlockSplit);

	// A slot holding the in-block stub does not.
	*eeRecSlotOf(0x00010F40) = uint32_t(uintptr_t(eeRecStubs.compileInBlockStub));
	Scan(0x00010F00);
	EXPECT_EQ(eeRecBlockEnd, 0x00011000u);

	// The last words of RAM: the end of RAM is a page start.
	Scan(0x01FFFFF0);
	EXPECT_EQ(eeRecBlockEnd, 0x02000000u);
}

TEST_F(EeRecBlockScanTest, IdleLoopsOnlyRecomputeWhatMemoryGives)
{
	const uint32_t base = 0x00020000;
	struct Case
	{
		const char* name;
		std::vector<uint32_t> body; // before the branch back to base and its delay slot
		bool idle;
	};
	const Case cases[] = {
		{"load and test", {lw(t0, a0, 0)}, true},
		{"load, add, test", {lw(t0, a0, 0), addiu(t1, t0, 1), addu(t2, t0, t1)}, true},
		{"skipped words", {nop(), syncWord(), cache(), lw(t0, a0, 0)}, true},
		{"a coprocessor move", {mfc0(t0, 9)}, true},
		{"counter that overwrites what it read", {addiu(t0, t0, 1)}, false},
		{"store", {sw(t0, a0, 0)}, false},
		{"read then loaded over", {addiu(t1, t0, 1), lw(t0, a0, 0)}, false},
		{"multiply", {R(0x18, t0, t1, 0)}, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const uint32_t addr = Place(base, c.body);
		const int32_t back = -int32_t((addr + 4 - base) / 4);
		poke32(addr, bne(t0, zero, back));
		poke32(addr + 4, nop());
		Scan(base);
		ASSERT_EQ(eeRecBranchTarget, base);
		EXPECT_EQ(eeRecIdleLoop, c.idle);
	}

	// A loop that does not go back to its own start is never idle.
	poke32(base, lw(t0, a0, 0));
	poke32(base + 4, bne(t0, zero, 4));
	poke32(base + 8, nop());
	Scan(base);
	EXPECT_FALSE(eeRecIdleLoop);
}

TEST_F(EeRecBlockScanTest, DelaySlotsBelongToJumpsAndBranchesButNotToCoprocessorBranches)
{
	struct Case
	{
		uint32_t word;
		bool delaySlot;
	};
	const Case cases[] = {
		{j(0x1000), true},
		{jal(0x1000), true},
		{jr(ra), true},
		{jalr(ra, t0), true},
		{beq(t0, t1, 1), true},
		{bgtzl(t0, 1), true},
		{bltz(t0, 1), true},
		{bgezall(t0, 1), true},
		{RegImm(4, t0, 1), false}, // REGIMM rt 4 is no branch
		{bc1t(1), false},
		{bc2f(1), false},
		{eret(), false},
		{nop(), false},
		{syscall(), false},
	};
	for (const Case& c : cases)
	{
		poke32(0x00030000, c.word);
		EXPECT_EQ(recHasDelaySlot(0x00030000), c.delaySlot) << std::hex << c.word;
	}
}

TEST_F(EeRecBlockScanTest, CycleChargeScalesWithTheCycleRate)
{
	struct Case
	{
		uint8_t rate;
		uint32_t eighths;
		uint32_t charge;
	};
	const Case cases[] = {
		{0, 13 * 8, 13},
		{0, 3, 0},
		{1, 40, 5},
		{1, 41, 41 * 5 >> 5},
		{1, 81, 81 * 7 >> 5},
		{1, 168, 168 * 7 >> 5},
		{1, 169, 169 * 5 >> 5},
		{2, 21 * 8, 21 * 8 * 9 >> 5},
		{2, 31 * 8, 31 * 8 * 7 >> 5},
	};
	const uint8_t saved = EmuConfig.Speedhacks.EECycleRate;
	for (const Case& c : cases)
	{
		EmuConfig.Speedhacks.EECycleRate = c.rate;
		eeRecBlockCycles = c.eighths;
		EXPECT_EQ(recScaleBlockCycles(), c.charge) << int(c.rate) << " " << c.eighths;
		EXPECT_EQ(recBlockCyclesAtLeastOne(), c.charge ? c.charge : 1u);
	}
	EmuConfig.Speedhacks.EECycleRate = saved;
}
