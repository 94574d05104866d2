// The COP0 translations against the interpreter: register moves with the
// lazy Count and performance counters, the BC0 branches over a truth table
// of the DMA condition, DI over the mode bits, ERET and EI, TLB
// instructions through the interpreter.

#include "support/ConsoleCapture.h"
#include "support/EeDifferential.h"
#include "support/EmittedCode.h"

#include "ee/COP0.h"
#include "hw/Hw.h"
#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecTranslations.h"

#include <gtest/gtest.h>

namespace
{
	using namespace EeAsm;

	enum : uint32_t
	{
		t3 = 11,
		t4 = 12,
		k0 = 26,
	};
	// COP0 registers the programs name; 2, 3, 4, 8 and 24 are passed as bare numbers where they
	// are needed.
	enum : uint32_t
	{
		Index = 0,
		Count = 9,
		EntryHi = 10,
		Compare = 11,
		Status = 12,
		Epc = 14,
		// One register number covers three counters registers: select 0 moves PCCR, 1 PCR0 and 3
		// PCR1. Select 2 has no register, and a read of it must leave rt alone.
		Perf = 25,
	};

	// As GNU as encodes them (mfc0 $2,$9 ...).
	uint32_t mfc0(uint32_t rt, uint32_t rd, uint32_t sel = 0) { return 0x40000000 | (rt << 16) | (rd << 11) | sel; }
	uint32_t mtc0(uint32_t rt, uint32_t rd, uint32_t sel = 0) { return 0x40800000 | (rt << 16) | (rd << 11) | sel; }
	// The offset counts words from the delay slot, so bc0(form, 2) skips the one word after the
	// slot.
	uint32_t bc0(uint32_t form, int32_t offset) { return 0x41000000 | (form << 16) | (uint32_t(offset) & 0xFFFF); }
	// Bit 0 of the form picks the condition that branches, bit 1 makes the branch likely. The
	// tests rely on this order when they take form >= BC0FL as likely.
	constexpr uint32_t BC0F = 0, BC0T = 1, BC0FL = 2, BC0TL = 3;
	constexpr uint32_t eret = 0x42000018, ei = 0x42000038, di = 0x42000039;
	constexpr uint32_t tlbr = 0x42000001, tlbwi = 0x42000002, tlbp = 0x42000008;

	// Runs a program from one start state through the interpreter and the recompiler. Matching
	// results alone would not show that an instruction did anything, so tests also check absolute
	// values in the states kept here.
	class EeRecCop0 : public EeDifferential
	{
	protected:
		// Runs both and compares the whole state with COP0.
		void ExpectAlike(const std::vector<uint32_t>& program, const State& start)
		{
			State interpreted, recompiled;
			// A failed assertion leaves only this helper, not the calling test; m_interpreted and
			// m_recompiled then still hold the states of the previous call.
			ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
			ExpectSame(interpreted, recompiled);
			ExpectSameCop0(interpreted, recompiled);
			m_interpreted = interpreted;
			m_recompiled = recompiled;
		}

		static State Start(uint32_t seed)
		{
			std::mt19937 rng(seed);
			State s = RandomStart(rng);
			// Values MFC0 reads back alike (the interpreter does not sign-extend).
			for (uint32_t r : {t0, t1, t2})
				s.regs.GPR[r].UL[0] &= 0x7FFFFFFF;
			return s;
		}

		State m_interpreted, m_recompiled;
	};
} // namespace

TEST_F(EeRecCop0, MovesMatchTheInterpreter)
{
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;
	};
	const Case cases[] = {
		{"Compare and EPC written and read back",
			{mtc0(t0, Compare), mtc0(t1, Epc), mfc0(t2, Compare), mfc0(t3, Epc)}},
		{"Count written, then Count read into r0", {mtc0(t0, Count), mfc0(zero, Count)}},
		{"a constant written", {addiu(t0, zero, 0x1234), mtc0(t0, Compare), mfc0(t1, Compare)}},
		{"only the low word is written", {mtc0(t0, 4), mfc0(t1, 4)}},
		{"PCCR, PCR0 and PCR1 moves", {mtc0(t0, Perf, 0), mtc0(t1, Perf, 1), mtc0(t2, Perf, 3), mfc0(t3, Perf, 0), mfc0(t4, Perf, 1), mfc0(t0, Perf, 3)}},
		{"Debug and Perf select 2 leave rt", {mfc0(t0, 24), mfc0(t1, Perf, 2), mtc0(t2, 24), mtc0(t2, Perf, 2)}},
		{"Status written with a register value and read", {mtc0(t0, Status), mfc0(t1, Status)}},
		{"Status written with a constant", {lui(t0, 0x0001), ori(t0, t0, 0x0011), mtc0(t0, Status), mfc0(t2, Status)}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		State start = Start(3);
		// Status values the interpreter shows unmasked (see the divergence table).
		start.regs.GPR[t0].UD[0] = 0x00010011;
		start.regs.PERF.pccr = 0x8000C02F; // both counters counting processor cycles
		ExpectAlike(c.words, start);
	}
}

TEST_F(EeRecCop0, Bc0BranchesOnTheDmaCondition)
{
	// Channel bits 0-9: CPCOND0 holds when each is set in STAT or clear in PCR.
	struct Dma
	{
		const char* name;
		uint32_t stat, pcr;
		bool cpcond0;
	};
	// The condition amounts to ((stat | ~pcr) & 0x3FF) == 0x3FF. With stat 0x1FF and pcr 0x200,
	// ~pcr gives 0x1FF in the low ten bits, bit 9 stays clear and the condition fails; with stat
	// 0x200 it holds.
	const Dma table[] = {
		{"no channel enabled", 0, 0, true},
		{"all enabled, none done", 0, 0x3FF, false},
		{"all enabled, all done", 0x3FF, 0x3FF, true},
		{"channel 9 enabled, not done", 0x1FF, 0x200, false},
		{"channel 9 enabled and done", 0x200, 0x3FF & ~0x1FFu, true},
		{"bits above 9 do not count", 0xFFFFFC00, 0x0000FC00, true},
		{"one of ten missing", 0x3FE, 0x3FF, false},
	};
	for (const Dma& d : table)
		for (uint32_t form : {BC0F, BC0T, BC0FL, BC0TL})
		{
			SCOPED_TRACE(::testing::Message() << d.name << ", form " << form);
			eeHwReg32(DMAC_STAT) = d.stat;
			eeHwReg32(DMAC_PCR) = d.pcr;
			// t1 counts the delay slot, t2 the fall-through path.
			const std::vector<uint32_t> program = {addiu(t1, zero, 0), addiu(t2, zero, 0), bc0(form, 2),
				addiu(t1, t1, 1), addiu(t2, t2, 1), nop()};
			ExpectAlike(program, Start(9));
			const bool onTrue = form == BC0T || form == BC0TL;
			// A branch is taken when the sense it tests equals the condition: BC0F with the
			// condition false gives false == false, so it is taken.
			const bool taken = onTrue == d.cpcond0;
			const bool likely = form >= BC0FL;
			EXPECT_EQ(m_recompiled.regs.GPR[t2].UD[0], taken ? 0u : 1u) << "the fall-through path";
			// Only a likely branch that is not taken skips its delay slot; in the other cases t1
			// is counted up once.
			EXPECT_EQ(m_recompiled.regs.GPR[t1].UD[0], (taken || !likely) ? 1u : 0u) << "the delay slot";
		}
}

TEST_F(EeRecCop0, DiFollowsTheModeBits)
{
	struct Mode
	{
		const char* name;
		uint32_t status;
		bool clears;
	};
	constexpr uint32_t Eie = 1u << 16, Edi = 1u << 17, Exl = 2, Erl = 4;
	// DI takes effect with KSU (bits 3 and 4) at 0, or with EXL, ERL or EDI set whatever KSU says.
	// User mode with EXL goes from 0x10012 to 0x12; plain user mode keeps 0x10010.
	const Mode table[] = {
		{"kernel mode", Eie, true},
		{"supervisor mode", Eie | 0x08, false},
		{"user mode", Eie | 0x10, false},
		{"KSU 3", Eie | 0x18, false},
		{"user mode with EXL", Eie | 0x10 | Exl, true},
		{"user mode with ERL", Eie | 0x10 | Erl, true},
		{"user mode with EDI", Eie | 0x10 | Edi, true},
		{"kernel mode, EIE already clear", 0x11, true},
	};
	for (const Mode& m : table)
	{
		SCOPED_TRACE(m.name);
		State start = Start(13);
		start.regs.CP0.Status = m.status;
		// Reading Status back within the same program checks that later instructions see the value
		// DI left, not just that it is right at the end.
		ExpectAlike({di, mfc0(t0, Status), addiu(t1, zero, 1)}, start);
		EXPECT_EQ(m_recompiled.regs.CP0.Status, m.clears ? (m.status & ~Eie) : m.status);
		EXPECT_EQ(m_recompiled.regs.GPR[t1].UD[0], 1u) << "DI does not end the block";
	}
}

TEST_F(EeRecCop0, EiAndEretEndTheBlockWithAnEventTest)
{
	struct Case
	{
		const char* name;
		uint32_t status;
		std::vector<uint32_t> words;
	};
	// The address of the fifth word. An ERET at word 0 that resumes here passes over the write to
	// t1 and runs the one to t2.
	const uint32_t resume = ProgramBase + 16;
	const Case cases[] = {
		{"EI in kernel mode", 0x0, {ei, addiu(t1, zero, 1)}},
		{"EI in user mode does nothing", 0x10, {ei, addiu(t1, zero, 1)}},
		{"ERET clears EXL and resumes at EPC", 0x2, {eret, addiu(t1, zero, 1), nop(), nop(), addiu(t2, zero, 2)}},
		{"ERET clears ERL first", 0x6, {eret, addiu(t1, zero, 1), nop(), nop(), addiu(t2, zero, 2)}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		State start = Start(17);
		start.regs.CP0.Status = c.status;
		start.regs.CP0.EPC = resume;
		// ERET resumes at ErrorPC when ERL is set and at EPC otherwise; both hold the same address
		// so that one program layout serves both cases.
		start.regs.CP0.ErrorPC = resume;
		ExpectAlike(c.words, start);
	}
	// This looks at the state left by the last case of the table, which starts with 0x6, so the
	// ERL case has to stay last.
	EXPECT_EQ(m_recompiled.regs.CP0.Status, 0x2u) << "ERL went, EXL stayed";
}

TEST_F(EeRecCop0, TlbInstructionsRunThroughTheInterpreter)
{
	State start = Start(19);
	start.regs.GPR[t0].UD[0] = 5;          // Index
	start.regs.GPR[t1].UD[0] = 0x00402000; // EntryHi: VPN2 of 0x00402000, ASID 0
	start.regs.GPR[t2].UD[0] = 0x3F;       // EntryLo0 (valid, dirty, global)
	// Index is set to 0 between TLBWI and TLBP, so the 5 read into t3 can only come from the TLBP
	// lookup. TLBR then reads that same entry back, and t4 takes its EntryLo0 for the comparison
	// of the two runs.
	ExpectAlike({mtc0(t0, Index), mtc0(t1, EntryHi), mtc0(t2, 2), mtc0(t2, 3), tlbwi, mtc0(zero, Index), tlbp,
					mfc0(t3, Index), tlbr, mfc0(t4, 2)},
		start);
	EXPECT_EQ(m_recompiled.regs.GPR[t3].UD[0], 5u) << "TLBP found the entry TLBWI wrote";
}

TEST_F(EeRecCop0, PerformanceCounterModes)
{
	// Event modes 1-3 and 12-15 count cycles; 7-10 are warned about; the others stand still.
	for (uint32_t mode = 0; mode < 32; ++mode)
	{
		SCOPED_TRACE(::testing::Message() << "mode " << mode);
		State start = Start(23);
		// The same mode goes into both event fields, at bits 5 and 15, so one pass tests both
		// counters. Mode 2 gives 0x14041.
		start.regs.GPR[t0].UD[0] = 0x1 | (mode << 5) | (1u << 14) | (mode << 15);
		start.regs.PERF.pcr0 = 100;
		start.regs.PERF.pcr1 = 200;
		KvTest::ConsoleCapture console;
		// The counts themselves follow the cycles, which each charges at its own points.
		State interpreted, recompiled;
		// The loop runs three times to let cycles pass between the start of the counters and the
		// reads. ExpectAlike would demand equal counts, so each run is only checked for having
		// moved past 100 and 200.
		ASSERT_TRUE(RunBoth({mtc0(t0, Perf, 0), addiu(t4, zero, 3), addiu(t4, t4, -1), bne(t4, zero, -2), nop(),
								mfc0(t1, Perf, 1), mfc0(t2, Perf, 3)},
			start, interpreted, recompiled));
		const bool counts = (mode >= 1 && mode <= 3) || (mode >= 12 && mode <= 15);
		for (const State* s : {&interpreted, &recompiled})
		{
			EXPECT_EQ(s->regs.GPR[t1].UD[0] > 100, counts);
			EXPECT_EQ(s->regs.GPR[t2].UD[0] > 200, counts);
		}
		const bool warns = mode >= 7 && mode <= 10;
		const wxString pcr0 = wxString::Format(L"PERF/PCR0 Unsupported Update Event Mode = 0x%x", mode);
		const wxString pcr1 = wxString::Format(L"PERF/PCR1 Unsupported Update Event Mode = 0x%x", mode);
		// Once from each run.
		EXPECT_EQ(console.count(pcr0), warns ? 2 : 0);
		EXPECT_EQ(console.count(pcr1), warns ? 2 : 0);
	}
}

TEST_F(EeRecCop0, RandomMovesAndBranches)
{
	for (uint32_t seed = 1; seed <= 60; ++seed)
	{
		SCOPED_TRACE(::testing::Message() << "seed " << seed);
		std::mt19937 rng(seed);
		State start = RandomStart(rng);
		// EXL, ERL and EDI are clear, so the DI that may follow has to leave EIE as it is.
		start.regs.CP0.Status = 0x10 | (rng() & 0x10000); // user mode, EIE random
		eeHwReg32(DMAC_STAT) = rng();
		// The low ten bits are masked by a second random word, which enables a channel one time in
		// four rather than one in two. The condition then holds for about a quarter of the seeds
		// instead of about one in eighteen.
		eeHwReg32(DMAC_PCR) = rng() & (rng() | 0xFFFFFC00);
		const uint32_t cop0Regs[] = {Compare, Epc, 4, 8};
		// Gives registers 2 to 31 except a0, which points to the test data and must survive the
		// moves.
		auto anyReg = [&rng] {
			uint32_t r;
			do
				r = 2 + rng() % 30;
			while (r == a0);
			return r;
		};
		// Reads of positive values first (the interpreter does not sign-extend), then
		// random code and writes of anything.
		std::vector<uint32_t> program;
		for (uint32_t cp : cop0Regs)
		{
			start.regs.CP0.r[cp] = rng() & 0x7FFFFFFF;
			program.push_back(mfc0(anyReg(), cp));
		}
		const std::vector<uint32_t> stream = RandomStream(rng, 4 + rng() % 12);
		program.insert(program.end(), stream.begin(), stream.end());
		// The position runs from 4 up to the end of the program, so a write never lands before one
		// of the four leading reads. With 12 words, rng() % 9 gives positions 4 to 12.
		for (int k = 0; k < 4; ++k)
			program.insert(program.begin() + 4 + rng() % (program.size() - 3), mtc0(anyReg(), cop0Regs[rng() % 4]));
		program.push_back(rng() % 2 ? di : nop());
		program.push_back(bc0(rng() % 4, 2));
		program.push_back(addiu(t1, t1, 1));
		program.push_back(addiu(t2, t2, 1));
		program.push_back(nop());
		ExpectAlike(program, start);
		// Stops at the first seed that fails, so that its trace is not buried under those of later
		// seeds.
		if (HasFailure())
			break;
	}
}

namespace
{
	// One translation emitted outside a block and run in place.
	class EeRecCop0Code : public KvTest::EmittedCodeTest
	{
	protected:
		void SetUp() override
		{
			EmittedCodeTest::SetUp();
			ResetAllocatorState();
			recInstallTranslations();
			// No block is being compiled here, so the state a translation expects from the block
			// compiler is set by hand.
			eeRecPcFlushed = eeRecCodeFlushed = false;
			eeRecCurUsage = nullptr;
			eeRecPc = 0x00100004;
			cop0LastCountCycle = 0;
		}

		// Only emits code. Guest state the test sets afterwards, before Run, is what the emitted
		// code sees.
		static void Translate(uint32_t word)
		{
			cpuRegs.code = word;
			r5900OpcodeWalk(word).recompile();
		}
	};
} // namespace

TEST_F(EeRecCop0Code, CountAdvancesByTheCyclesSinceItsUpdateAndByOneWithinACycle)
{
	Translate(mfc0(t1, Count));
	Translate(mfc0(t2, Count));
	Translate(mfc0(zero, Count));
	Translate(mfc0(t3, Count));
	cpuRegs.cycle = 50;
	cop0LastCountCycle = 40;
	cpuRegs.CP0.Count = 7;
	Run();
	// Count goes from 7 to 17 and the update cycle to 50. The later reads find no cycle elapsed
	// and add 1 each: 18, then 19 for the read into r0, then 20.
	EXPECT_EQ(cpuRegs.GPR[t1].UD[0], 17u) << "10 cycles elapsed";
	EXPECT_EQ(cpuRegs.GPR[t2].UD[0], 18u) << "a second read in the same cycle";
	EXPECT_EQ(cpuRegs.GPR[t3].UD[0], 20u) << "the read into r0 advanced Count too";
	EXPECT_EQ(cpuRegs.GPR[zero].UD[0], 0u);
	EXPECT_EQ(cop0LastCountCycle, 50u);
}

TEST_F(EeRecCop0Code, MtcOfCountSetsTheBaseOfLaterReads)
{
	Translate(mtc0(t0, Count));
	// The upper half is filled to show that only the low word reaches Count.
	cpuRegs.GPR[t0].UD[0] = 0xFFFFFFFF00001000ull;
	cpuRegs.cycle = 300;
	Run();
	EXPECT_EQ(cpuRegs.CP0.Count, 0x1000u);
	EXPECT_EQ(cop0LastCountCycle, 300u);

	Translate(mfc0(t1, Count));
	cpuRegs.cycle = 325;
	Run();
	// The base is cycle 300, set by the MTC0, so 25 cycles have passed. A base left at 0 would
	// give 0x1000 + 325.
	EXPECT_EQ(cpuRegs.GPR[t1].UD[0], 0x1000u + 25);
}

TEST_F(EeRecCop0Code, Mfc0SignExtendsAndLeavesRtForDebugAndUnknownPerfSelects)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		uint64_t expected;
	};
	const Case cases[] = {
		{"Compare 0x87654321", mfc0(t1, Compare), 0xFFFFFFFF87654321ull},
		{"Status as stored, every bit", mfc0(t1, Status), 0xFFFFFFFFFFFFFFF9ull},
		{"PCCR", mfc0(t1, Perf, 0), 0xFFFFFFFF80000000ull},
		{"PCR1 of a stopped counter", mfc0(t1, Perf, 3), 0x0000000012345678ull},
		{"Debug", mfc0(t1, 24), 0x5555555555555555ull},
		{"Perf select 2", mfc0(t1, Perf, 2), 0x5555555555555555ull},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ResetAllocatorState();
		Translate(c.word);
		// A pattern that no source register holds: finding it afterwards proves that rt was not
		// written.
		cpuRegs.GPR[t1].UD[0] = 0x5555555555555555ull;
		cpuRegs.GPR[t1].UD[1] = 0x6666666666666666ull;
		cpuRegs.CP0.Compare = 0x87654321;
		cpuRegs.CP0.Status = 0xFFFFFFF9;
		cpuRegs.PERF.pccr = 0x80000000;
		cpuRegs.PERF.pcr1 = 0x12345678;
		Run();
		EXPECT_EQ(cpuRegs.GPR[t1].UD[0], c.expected);
		EXPECT_EQ(cpuRegs.GPR[t1].UD[1], 0x6666666666666666ull) << "the upper half stays";
	}
}

TEST_F(EeRecCop0Code, MtcOfStatusWithAConstantStoresTheConstantFirstAndPullsTheEventTest)
{
	// Makes t0 a known constant that has not yet been stored to the register file. The 0xDEAD put
	// there later is stale, and would show up in Status if the emitted code loaded t0 from memory.
	eeConstKnownMask |= 1u << t0;
	eeConstWrittenMask &= ~(1u << t0);
	eeConstValues[t0].UD[0] = 0x00010011;
	Translate(mtc0(t0, Status));
	cpuRegs.GPR[t0].UD[0] = 0xDEAD;
	cpuRegs.cycle = 1000;
	eeNextEventCycle = 5000;
	Run();
	EXPECT_EQ(cpuRegs.CP0.Status, 0x00010011u);
	EXPECT_EQ(cpuRegs.GPR[t0].UD[0], 0x00010011u) << "the constant reached the register file";
	// The event test moves from cycle 5000 to 4 cycles after the current 1000, so the new Status
	// is soon acted on.
	EXPECT_EQ(eeNextEventCycle, 1004u);
}
