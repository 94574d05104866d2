// Exceptions raised by the delay slot of a branch or jump (traps, SYSCALL,
// BREAK, taken and not): the handler runs with EPC naming the branch and
// Cause.BD set, and the branch does not go on to its target, on both EE
// engines alike. The interpreter runs the slot of a branch not taken as an
// ordinary instruction (EPC the slot, BD clear); so must the recompiler.

#include "support/EeDifferential.h"

#include <gtest/gtest.h>

namespace
{
	using namespace EeAsm;

	enum : uint32_t
	{
		v1 = 3,
		t3 = 11,
		k0 = 26,
	};
} // namespace

class EeRecDelaySlotExceptions : public EeDifferential
{
protected:
	// The general exception vector (0x80000180, BEV clear) jumps to the
	// program's end, where both runs stop.
	static void VectorToTheEnd(size_t programWords)
	{
		const uint32_t stop = ProgramBase + 4 * uint32_t(programWords + 2);
		program(0x180, {lui(k0, stop >> 16), ori(k0, k0, stop & 0xFFFF), jr(k0), nop()});
	}
};

TEST_F(EeRecDelaySlotExceptions, AnExceptionInADelaySlotNamesTheBranchAndStopsIt)
{
	// The branch and jump forms; each goes ahead past one word when it is taken.
	const uint32_t target = ProgramBase + 4 * 5;
	struct Branch
	{
		const char* name;
		uint32_t word;
		bool runsSlot, taken;
	} branches[] = {
		{"BEQ taken", beq(zero, zero, 2), true, true},
		{"BNE not taken", bne(zero, zero, 2), true, false},
		{"BNE decided at run time, not taken", bne(t1, t2, 2), true, false},
		{"BNE decided at run time, taken", bne(t1, zero, 2), true, true},
		{"BEQL taken", beql(zero, zero, 2), true, true},
		{"BNEL not taken (slot skipped)", bnel(zero, zero, 2), false, false},
		{"BLEZ taken", blez(zero, 2), true, true},
		{"BGEZAL taken", bgezal(zero, 2), true, true},
		{"BLTZ not taken", bltz(zero, 2), true, false},
		{"J", j(target), true, true},
		{"JAL", jal(target), true, true},
		{"JR", jr(t3), true, true},
		{"JALR", jalr(t0, t3), true, true},
	};
	struct Slot
	{
		const char* name;
		uint32_t word;
		bool raises;
	} slots[] = {
		{"TEQ taken", teq(zero, zero), true},
		{"TEQ not taken", teq(t1, zero), false},
		{"TNE taken", R(0x36, t1, zero, 0), true},
		{"TGEI taken", RegImm(8, zero, 0), true},
		{"TLTIU not taken", RegImm(11, t1, 1), false},
		{"TGEU taken", R(0x31, t1, zero, 0), true},
		{"SYSCALL", syscall(), true},
		{"BREAK", brk(), true},
	};
	std::mt19937 rng(144);
	for (const Branch& b : branches)
		for (const Slot& s : slots)
		{
			SCOPED_TRACE(::testing::Message() << b.name << ", " << s.name << " in its slot");
			const std::vector<uint32_t> words = {
				ori(t3, zero, target), b.word, s.word, addiu(t2, t2, 1), addiu(t2, t2, 2), addiu(t2, t2, 4)};
			VectorToTheEnd(words.size());
			State start = RandomStart(rng);
			start.regs.GPR[t1].UD[0] = 1;
			start.regs.GPR[t2].UD[0] = 1;
			start.regs.GPR[v1].UD[0] = 0; // SYSCALL 0: no service of its own
			State interpreted, recompiled;
			ASSERT_TRUE(RunBoth(words, start, interpreted, recompiled));
			const bool raised = b.runsSlot && s.raises;
			EXPECT_EQ(interpreted.regs.CP0.Status & 2, raised ? 2u : 0u) << "the interpreter's EXL";
			if (raised)
			{
				EXPECT_EQ(interpreted.regs.CP0.EPC, ProgramBase + (b.taken ? 4 : 8)) << "the interpreter's EPC";
				EXPECT_EQ(interpreted.regs.CP0.Cause >> 31, b.taken ? 1u : 0u) << "the interpreter's BD";
			}
			ExpectSame(interpreted, recompiled);
		}
}
