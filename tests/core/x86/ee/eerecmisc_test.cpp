// The translations of the unrecognized encodings, cache hints, traps and
// shift-amount moves: against the interpreter where both run, and emitted in
// place where the register caches decide what code comes out.

#include "support/ConsoleCapture.h"
#include "support/EeDifferential.h"
#include "support/EmittedCode.h"

#include "x86/ee/EeRecCompileState.h"
#include "x86/ee/EeRecServices.h"
#include "x86/GeneratedCodeGate.h"
#include "x86/ee/EeRecTranslations.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
	using namespace EeAsm;

	enum : uint32_t
	{
		// Only the registers these tests need beyond those EeAsm supplies; k0 is the one the
		// exception handler in EeRecMisc uses.
		t3 = 11,
		t4 = 12,
		k0 = 26,
	};

	// As GNU as encodes them (mtsab $8,3 ...).
	uint32_t mfsa(uint32_t rd) { return R(0x28, 0, 0, rd); }
	uint32_t mtsa(uint32_t rs) { return R(0x29, rs, 0, 0); }
	// The rt field (24 here, 25 for MTSAH) selects the instruction, so rs is the only register
	// operand.
	uint32_t mtsab(uint32_t rs, uint32_t imm) { return I(1, rs, 24, imm); }
	uint32_t mtsah(uint32_t rs, uint32_t imm) { return I(1, rs, 25, imm); }
	uint32_t trapR(uint32_t funct, uint32_t rs, uint32_t rt) { return R(funct, rs, rt, 0); }
	uint32_t trapI(uint32_t code, uint32_t rs, int32_t imm) { return I(1, rs, code, uint32_t(imm)); }
	constexpr uint32_t syncWord = 0x0000000F;
	uint32_t pref(uint32_t base, int32_t offset) { return I(0x33, base, 0, uint32_t(offset)); }
	constexpr uint32_t UnknownMmi = 0x7000000C; // MMI funct 0x0C
	// The register forms are told apart by their funct field and go through trapR. The immediate
	// forms on the next line are told apart by their rt field and must go through trapI.
	constexpr uint32_t TGE = 0x30, TGEU = 0x31, TLT = 0x32, TLTU = 0x33, TEQ = 0x34, TNE = 0x36;
	constexpr uint32_t TGEI = 8, TGEIU = 9, TLTI = 10, TLTIU = 11, TEQI = 12, TNEI = 14;

	class EeRecMisc : public EeDifferential
	{
	protected:
		void SetUp() override
		{
			// The handler goes to the MIPS general exception vector. Without its step of 4, ERET
			// would return to the trap itself, and a taken one would be raised again without end.
			EeDifferential::SetUp();
			// The exception handler steps EPC past the trap and returns.
			program(0x80000180, {0x401A7000 /* mfc0 k0,$14 */, addiu(k0, k0, 4), 0x409A7000 /* mtc0 k0,$14 */, 0x42000018 /* eret */, nop()});
		}

		// Comparing the engines can't show an error both share, so the recompiler's end state is
		// kept for the tests to check against fixed values.
		void ExpectAlike(const std::vector<uint32_t>& words, const State& start)
		{
			State interpreted, recompiled;
			ASSERT_TRUE(RunBoth(words, start, interpreted, recompiled));
			ExpectSame(interpreted, recompiled);
			m_recompiled = recompiled;
		}

		State m_recompiled;
	};
} // namespace

TEST_F(EeRecMisc, ShiftAmountMoves)
{
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;
		// MTSAB gives (rs ^ imm) & 15, so 5 ^ 3 = 6. MTSAH gives ((rs ^ imm) & 7) * 2, so 6 * 2 =
		// 12. With all bits set in rs and 0xFFF3, these become 15 ^ 3 = 0xC and (7 ^ 3) * 2 = 8.
		uint32_t sa;
	};
	const Case cases[] = {
		{"MTSAB 5, 3 from a register", {mtsab(t0, 3)}, 6},
		{"MTSAH 5, 3 from a register", {mtsah(t0, 3)}, 12},
		{"MTSAB 5, 3 from a constant", {addiu(t1, zero, 5), mtsab(t1, 3)}, 6},
		{"MTSAH 5, 3 from a constant", {addiu(t1, zero, 5), mtsah(t1, 3)}, 12},
		{"MTSAB takes the low 4 bits of both", {mtsab(t2, 0xFFF3)}, 0xC},
		{"MTSAH takes the low 3 bits of both", {mtsah(t2, 0xFFF3)}, 0x8},
		{"MTSA 0x1F gives 15 and MFSA reads it back", {mtsa(t3), mfsa(t4)}, 15},
		{"MTSA of a constant", {addiu(t1, zero, 0x1F), mtsa(t1), mfsa(t4)}, 15},
		{"MFSA into r0 does nothing", {mtsa(t0), mfsa(zero)}, 5},
	};
	std::mt19937 rng(31);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		State start = RandomStart(rng);
		// The operands are set after the random fill, which would overwrite them. t1 stays random
		// because the cases that read it load it themselves.
		start.regs.GPR[t0].UD[0] = 5;
		start.regs.GPR[t2].UD[0] = 0xFFFFFFFFFFFFFFFFull;
		start.regs.GPR[t3].UD[0] = 0x1F;
		ExpectAlike(c.words, start);
		EXPECT_EQ(m_recompiled.regs.sa, c.sa);
	}
	// This looks at the state left by the last case, so MFSA into r0 has to stay at the end of the
	// table.
	EXPECT_EQ(m_recompiled.regs.GPR[zero].UD[0], 0u);
}

TEST_F(EeRecMisc, TrapsContinueWhenFalseAndRaiseTheirExceptionWhenTrue)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		bool taken;
	};
	// t0 = -1, t1 = 1.
	const Case cases[] = {
		{"TEQ equal", trapR(TEQ, t0, t0), true},
		{"TEQ different", trapR(TEQ, t0, t1), false},
		{"TNE different", trapR(TNE, t0, t1), true},
		{"TNE equal", trapR(TNE, t1, t1), false},
		{"TGE signed -1 >= 1", trapR(TGE, t0, t1), false},
		{"TGEU unsigned -1 >= 1", trapR(TGEU, t0, t1), true},
		{"TLT signed -1 < 1", trapR(TLT, t0, t1), true},
		{"TLTU unsigned -1 < 1", trapR(TLTU, t0, t1), false},
		{"TGEI 1 >= 1", trapI(TGEI, t1, 1), true},
		{"TGEIU -1 >= 2 unsigned", trapI(TGEIU, t0, 2), true},
		{"TLTI -1 < 0", trapI(TLTI, t0, 0), true},
		{"TLTIU 1 < -1 unsigned", trapI(TLTIU, t1, -1), true},
		{"TEQI -1 == -1", trapI(TEQI, t0, -1), true},
		{"TNEI 1 != 1", trapI(TNEI, t1, 1), false},
	};
	std::mt19937 rng(37);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		State start = RandomStart(rng);
		// All ones is -1 when signed and the largest value when unsigned, so the signed and
		// unsigned forms of a comparison with 1 give opposite results.
		start.regs.GPR[t0].UD[0] = ~0ull;
		start.regs.GPR[t1].UD[0] = 1;
		start.regs.GPR[t2].UD[0] = 0;
		// t2 starts at 0, so a final 1 shows that the instruction right after the trap ran exactly
		// once, whether or not the handler was entered.
		ExpectAlike({c.word, addiu(t2, t2, 1), addiu(t3, zero, 7)}, start);
		EXPECT_EQ(m_recompiled.regs.GPR[t2].UD[0], 1u) << "execution went on after the trap";
		EXPECT_EQ(m_recompiled.regs.GPR[t3].UD[0], 7u);
		// The trap is the program's first word, so the handler turns an EPC of ProgramBase into
		// ProgramBase + 4. A trap that isn't taken must leave 0.
		EXPECT_EQ(m_recompiled.regs.CP0.EPC, c.taken ? ProgramBase + 4 : 0u) << "the handler's EPC";
		// Mask 0x7C keeps the exception code in bits 2-6 of Cause; 0x34 >> 2 = 13 is the MIPS trap
		// exception.
		EXPECT_EQ(m_recompiled.regs.CP0.Cause & 0x7C, c.taken ? 0x34u : 0u);
	}
}

TEST_F(EeRecMisc, HintsAndAnUnknownMmiWordDoNothingAndTheWordIsReportedOncePerCompilation)
{
	std::mt19937 rng(41);
	const State start = RandomStart(rng);
	KvTest::ConsoleCapture console;
	// The loop runs the unknown word three times from one compiled block.
	ExpectAlike({addiu(t4, zero, 3), syncWord, pref(a0, 16), UnknownMmi, addiu(t4, t4, -1), bne(t4, zero, -4), nop()},
		start);
	// The capture spans both engines' runs, so one message is the total allowed. A report made at
	// each execution would show up as three.
	EXPECT_EQ(console.count(wxString::Format(L"EE: Unrecognized MMI op %x", UnknownMmi)), 1);
}

namespace
{
	class EeRecMiscCode : public KvTest::EmittedCodeTest
	{
	protected:
		void SetUp() override
		{
			EmittedCodeTest::SetUp();
			ResetAllocatorState();
			recInstallTranslations();
			// These globals outlive a test; they are reset so that the emitted code doesn't depend
			// on which test ran before.
			eeRecPcFlushed = eeRecCodeFlushed = false;
			eeRecCurUsage = nullptr;
		}

		static void Translate(uint32_t word)
		{
			// The translation takes no arguments and finds its operand fields in cpuRegs.code, so
			// the word must be stored first. This only emits code; the caller executes it with
			// Run.
			cpuRegs.code = word;
			r5900OpcodeWalk(word).recompile();
		}
	};
} // namespace

TEST_F(EeRecMiscCode, MfsaZeroExtendsIntoRdWhereverRdIsCached)
{
	for (const char* where : {"XMM", "MMX", "memory"})
	{
		SCOPED_TRACE(where);
		ResetAllocatorState();
		cpuRegs.GPR[t4].UD[1] = 0x1111222233334444ull;
		if (where[0] == 'X')
			CacheDirtyInXmm(t4, 0xFFFFFFFF);
		else if (where[0] == 'M')
			CacheDirtyInMmx(t4, 0xFFFFFFFF);
		// A nonzero upper word in memory makes a missing zero extension visible: the low
		// doubleword equals 13 only if bits 32-63 are written as well.
		cpuRegs.GPR[t4].UL[1] = 0xFFFFFFFF;
		Translate(mfsa(t4));
		// The write-backs must be emitted after MFSA and before Run, or a result still held in a
		// host register would not reach cpuRegs for the checks.
		freeXMMregs();
		freeMMXregs();
		// Set after translation, so the emitted code has to read sa when it runs and can't have
		// folded an earlier value.
		cpuRegs.sa = 13;
		Run();
		EXPECT_EQ(cpuRegs.GPR[t4].UD[0], 13u);
		EXPECT_EQ(cpuRegs.GPR[t4].UD[1], 0x1111222233334444ull) << "bits 64-127 stay";
	}
}

TEST_F(EeRecMiscCode, ShiftAmountWritesAreMaskedFromEveryCopyOfRs)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		// The low bits of rs are 5, so MTSA gives 5, MTSAB 5 ^ 3 = 6 and MTSAH (5 ^ 3) * 2 = 12.
		// The high bits are set so that a missing mask shows.
		uint32_t expected; // rs = 0xFFFFFFF5
	};
	const Case cases[] = {
		{"MTSA", mtsa(t1), 5},
		{"MTSAB imm 3", mtsab(t1, 3), 6},
		{"MTSAH imm 3", mtsah(t1, 3), 12},
	};
	for (const Case& c : cases)
		for (const char* where : {"constant", "XMM", "MMX", "memory"})
		{
			SCOPED_TRACE(::testing::Message() << c.name << " from " << where);
			ResetAllocatorState();
			if (where[0] == 'c')
			{
				// The value goes only into the constant table, not into cpuRegs, so a translation
				// that read rs from memory would not reliably see it.
				eeConstKnownMask |= 1u << t1;
				eeConstValues[t1].UD[0] = 0xFFFFFFF5;
			}
			else if (where[0] == 'X')
				CacheDirtyInXmm(t1, 0xFFFFFFF5);
			else if (where[0] == 'M')
				CacheDirtyInMmx(t1, 0xFFFFFFF5);
			else
				cpuRegs.GPR[t1].UL[0] = 0xFFFFFFF5;
			Translate(c.word);
			// A stale value planted between translation and Run: the expected result can only come
			// from a store in the emitted code, even when rs is a constant.
			cpuRegs.sa = 0xFF;
			Run();
			EXPECT_EQ(cpuRegs.sa, c.expected);
		}
}

TEST_F(EeRecMiscCode, UnknownRecordsAndHintsEmitNothing)
{
	struct Case
	{
		uint32_t word;
		const wchar_t* report; // null: none
	};
	const Case cases[] = {
		{0x4C000000, L"EE: Unrecognized op 4c000000"}, // primary 0x13
		{0x00000005, L"EE: Unrecognized op 5"},        // SPECIAL 0x05
		{UnknownMmi, L"EE: Unrecognized MMI op 7000000c"},
		{0x42000010, L"EE: Unrecognized COP0 op 42000010"},                  // C0 funct 0x10
		{0x46000000 | (5u << 21), L"EE: Unrecognized FPU/COP1 op 46a00000"}, // COP1 rs 5
		{0xBC870000, nullptr},                                               // CACHE
		{0xCC800000, nullptr},                                               // PREF
		{syncWord, nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::hex << c.word);
		ASSERT_NE(r5900OpcodeWalk(c.word).recompile, nullptr);
		KvTest::ConsoleCapture console;
		// Rewinding to the start of the buffer makes Emitted count this word's code alone.
		xWritePtr = code;
		Translate(c.word);
		EXPECT_EQ(Emitted(), 0u);
		EXPECT_EQ(console.count(c.report ? c.report : L""), c.report ? 1 : 0);
		// The total rejects extra messages too. For the hints it is the real check, since the line
		// above then only looks for an empty text.
		EXPECT_EQ(console.texts().size(), c.report ? 1u : 0u);
	}
}

namespace
{
	uint32_t ranAfterTheCall;
	void ThrowingRoutine() { throw std::range_error("guest routine failed"); }
} // namespace

// A trap's (or any) interpreter routine that throws leaves generated code
// through the gate instead of unwinding through it.
TEST_F(EeRecMiscCode, AThrowingInterpreterRoutineLeavesThroughTheGate)
{
	for (bool testEvents : {false, true})
	{
		SCOPED_TRACE(testEvents ? "recCallInterpAndTestEvents" : "recCallInterp");
		GeneratedCodeGate gate;
		ResetAllocatorState();
		xWritePtr = code;
		if (testEvents)
			recCallInterpAndTestEvents(ThrowingRoutine);
		else
			recCallInterp(ThrowingRoutine);
		// Reached only if the routine returns normally. The flag then records it, and the jump
		// below leaves through the gate's exit instead of running off the end of the emitted code.
		xMovIndImm(xMem32::FromPointer(&ranAfterTheCall), 1);
		xWrite8(0xE9);
		// E9 is a jump with a 32-bit displacement counted from the end of the instruction.
		// xWritePtr is then at the displacement field, hence the + 4: a field at 0x1000 and an
		// exit at 0x1100 give 0xFC.
		xWrite32(uint32_t(uintptr_t(gate.ExitAddress()) - uintptr_t(xWritePtr + 4)));
		ranAfterTheCall = 0;
		EXPECT_THROW(gate.Run(code), std::range_error);
		EXPECT_EQ(ranAfterTheCall, 0u);
		// The gate object is still in scope here, so it is the end of the run, not the destructor,
		// that must clear the current gate, also when an exception ends it.
		EXPECT_EQ(GeneratedCodeGate::Current(), nullptr);
	}
}
