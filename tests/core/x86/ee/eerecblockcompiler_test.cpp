// The EE block compiler's services for translators and its start-of-block
// replacements, run through the recompiler: the common part of the COP2
// branches (with a stand-in test in the COP2 record), the SkipMPEGHack
// replacement of the stream-end test, a branch in a delay slot, the charge
// of a jump with its delay slot.

#include "support/ConsoleCapture.h"
#include "support/EeDifferential.h"

#include "settings/Config.h"
#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecCoprocessorBranch.h"
#include "x86/ee/EeRecTranslations.h"

#include <gtest/gtest.h>

namespace
{
	using namespace EeAsm;

	enum : uint32_t
	{
		t3 = 11,
		t4 = 12,
		s0 = 16,
	};

	// The stand-in COP2 condition: the branch is taken while it is 0, as BC2F
	// is while the VU0 flag is clear.
	uint32_t cop2Condition = 0;

	// The COP2 record's stand-in: BC2F (rt 0) and BC2FL (rt 2).
	void StandInBc2()
	{
		const bool likely = (cpuRegs.code >> 17) & 1;
		xCmpIndImm(xMem32(int32_t(uintptr_t(&cop2Condition))), 0);
		recCop2BranchCommon(xJccRel32(Cond_NE, 0), likely);
	}

	uint32_t bc2f(int32_t off) { return 0x49000000 | (uint32_t(off) & 0xFFFF); }
	uint32_t bc2fl(int32_t off) { return 0x49020000 | (uint32_t(off) & 0xFFFF); }

	class EeRecBlockCompilerTest : public EeDifferential
	{
	protected:
		void SetUp() override
		{
			EeDifferential::SetUp();
			m_savedFixes = EmuConfig.Gamefixes;
			m_savedCop2 = r5900OpcodeWalk(bc2f(0)).recompile;
		}

		void TearDown() override
		{
			EmuConfig.Gamefixes = m_savedFixes;
			r5900SetRecompile(r5900OpcodeWalk(bc2f(0)), m_savedCop2);
			EeDifferential::TearDown();
		}

		GamefixSettings m_savedFixes;
		void (*m_savedCop2)() = nullptr;
	};
} // namespace

TEST_F(EeRecBlockCompilerTest, Cop2BranchesTranslateTheirDelaySlotOnEachPathThatRunsIt)
{
	recTranslate(bc2f(0), StandInBc2);
	struct Case
	{
		bool likely;
		uint32_t condition;
		uint64_t t1, t2; // the delay slot adds 1 to t1; the fall-through sets t2
	};
	const Case cases[] = {
		{false, 0, 1, 0}, // taken: the slot, then the target
		{false, 1, 1, 5}, // not taken: the slot, then the fall-through
		{true, 0, 1, 0},
		{true, 1, 0, 5}, // likely, not taken: the slot is skipped
	};
	std::mt19937 rng(3);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "likely " << c.likely << " condition " << c.condition);
		cop2Condition = c.condition;
		const std::vector<uint32_t> program = {
			c.likely ? bc2fl(2) : bc2f(2),
			addiu(t1, t1, 1),   // the delay slot
			addiu(t2, zero, 5), // the fall-through
			addiu(t3, zero, 7), // the target
		};
		State start = RandomStart(rng);
		start.regs.GPR[t1].UD[0] = 0;
		start.regs.GPR[t2].UD[0] = 0;
		State recompiled;
		RunRecompiled(program, start, recompiled);
		EXPECT_EQ(recompiled.regs.GPR[t1].UD[0], c.t1);
		EXPECT_EQ(recompiled.regs.GPR[t2].UD[0], c.t2);
		EXPECT_EQ(recompiled.regs.GPR[t3].UD[0], 7u) << "both paths reach the target's word";
	}
}

TEST_F(EeRecBlockCompilerTest, SkipMpegHackReplacesOnlyTheThreeWordStreamEndTest)
{
	// LW rt, 0x40(a0); JR ra; LW v0, 0(rt): with the fix the block returns 1.
	struct Case
	{
		const char* name;
		bool fix;
		uint32_t rt;
		bool leadingWord; // a word before the pattern makes the block four long
		bool replaced;
	};
	const Case cases[] = {
		{"t0", true, t0, false, true},
		{"s0", true, s0, false, true},
		{"t3", true, t3, false, true},
		{"four words", true, t0, true, false},
		{"fix off", false, t0, false, false},
	};
	std::mt19937 rng(5);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EmuConfig.Gamefixes.SkipMPEGHack = c.fix;
		std::vector<uint32_t> program;
		if (c.leadingWord)
			program.push_back(nop());
		program.push_back(lw(c.rt, a0, 0x40));
		program.push_back(jr(ra));
		program.push_back(lw(v0, c.rt, 0));
		State start = RandomStart(rng);
		// The first load gives a pointer into the data, the second the word 0x1234 there.
		const uint32_t pointer = DataBase + 0x80;
		std::memcpy(&start.data[0x40], &pointer, 4);
		const uint32_t word = 0x1234;
		std::memcpy(&start.data[0x80], &word, 4);
		start.regs.GPR[ra].UD[0] = ProgramBase + 4 * uint32_t(program.size() + 2); // the end
		KvTest::ConsoleCapture console;
		State recompiled;
		RunRecompiled(program, start, recompiled);
		EXPECT_EQ(recompiled.regs.GPR[v0].UD[0], c.replaced ? 1u : word);
		EXPECT_EQ(console.saw(L"sceMpegIsEnd pattern found! Recompiling skip video fix..."), c.replaced);
	}
}

TEST_F(EeRecBlockCompilerTest, ABranchInADelaySlotRunsAsTheInterpreterRunsItWithAWarning)
{
	// The inner branch wins: its delay slot runs, then its target.
	const std::vector<uint32_t> program = {
		beq(zero, zero, 3),
		beq(zero, zero, 2), // in the delay slot
		addiu(t2, zero, 1), // the inner branch's delay slot
		addiu(t3, zero, 1), // skipped by the inner branch
		addiu(t4, zero, 1), // the outer branch's target, the inner one's too
	};
	std::mt19937 rng(29);
	State start = RandomStart(rng);
	start.regs.GPR[t2].UD[0] = 0;
	start.regs.GPR[t3].UD[0] = 0;
	start.regs.GPR[t4].UD[0] = 0;
	KvTest::ConsoleCapture console;
	State recompiled;
	RunRecompiled(program, start, recompiled);
	EXPECT_TRUE(console.saw(L"branch 10000002 in delay slot!"));
	EXPECT_EQ(recompiled.regs.GPR[t2].UD[0], 1u);
	EXPECT_EQ(recompiled.regs.GPR[t3].UD[0], 0u);
	EXPECT_EQ(recompiled.regs.GPR[t4].UD[0], 1u);
}

TEST_F(EeRecBlockCompilerTest, AJumpAndItsDelaySlotAreChargedWithTheBlock)
{
	// Four NOPs, a J and a NOP in its slot: (6 * 18) >> 3 = 13 cycles; the
	// harness's closing J and NOP add (2 * 18) >> 3 = 4.
	const uint32_t end = ProgramBase + 24;
	const std::vector<uint32_t> program = {nop(), nop(), nop(), nop(), j(end), nop()};
	std::mt19937 rng(31);
	State start = RandomStart(rng);
	start.regs.CP0.Config &= ~(1u << 18); // dual issue off
	start.regs.cycle = 1000;
	const uint32_t savedRate = EmuConfig.Speedhacks.EECycleRate;
	EmuConfig.Speedhacks.EECycleRate = 0;
	State recompiled;
	RunRecompiled(program, start, recompiled);
	EmuConfig.Speedhacks.EECycleRate = savedRate;
	EXPECT_EQ(recompiled.regs.cycle, 1000u + 13 + 4);
}
