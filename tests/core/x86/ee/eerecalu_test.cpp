// The EE recompiler's arithmetic, logic, immediate and shift translations:
// random streams of them and the hand-made edge cases against the
// interpreter, each edge case with its operands unknown, known and mixed;
// and the byte sequences the translations must emit where they are fixed.

#include "support/EeDifferential.h"
#include "support/EeRecTranslateFixture.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecTranslations.h"

namespace
{
	using namespace EeAsm;

	// Checks translated ALU and shift instructions in two ways. The EeDifferential tests run whole
	// programs on the interpreter and the recompiler and compare the end states, with random
	// streams and then with listed cases whose results are also stated. The EeRecAluBytes tests
	// translate one word at a time and look at the emitted bytes, the known constants and the
	// register tables before running the code. Both build their words with the helpers below. A
	// byte test must set its constants before Translate, and needs a flush before Run when the
	// result is still held outside cpuRegs.
	uint32_t op3(uint32_t funct, uint32_t rd, uint32_t rs, uint32_t rt) { return R(funct, rs, rt, rd); }
	uint32_t shift(uint32_t funct, uint32_t rd, uint32_t rt, uint32_t sa) { return R(funct, 0, rt, rd, sa); }
	uint32_t imm(uint32_t op, uint32_t rt, uint32_t rs, uint32_t value) { return I(op, rs, rt, value); }

	// Values up to DSRA32 are function codes for op3 and shift; from ADDI on they are primary
	// opcodes for imm. The two groups overlap in range, so a name passed to the wrong helper still
	// builds a word, but of another instruction.
	enum : uint32_t
	{
		ADD = 0x20,
		ADDU = 0x21,
		SUB = 0x22,
		SUBU = 0x23,
		AND = 0x24,
		OR = 0x25,
		XOR = 0x26,
		NOR = 0x27,
		SLT = 0x2A,
		SLTU = 0x2B,
		DADD = 0x2C,
		DADDU = 0x2D,
		DSUB = 0x2E,
		DSUBU = 0x2F,
		SLL = 0x00,
		SRL = 0x02,
		SRA = 0x03,
		SLLV = 0x04,
		SRLV = 0x06,
		SRAV = 0x07,
		DSLLV = 0x14,
		DSRLV = 0x16,
		DSRAV = 0x17,
		DSLL = 0x38,
		DSRL = 0x3A,
		DSRA = 0x3B,
		DSLL32 = 0x3C,
		DSRL32 = 0x3E,
		DSRA32 = 0x3F,
		ADDI = 0x08,
		ADDIU = 0x09,
		SLTI = 0x0A,
		SLTIU = 0x0B,
		ANDI = 0x0C,
		ORI = 0x0D,
		XORI = 0x0E,
		DADDI = 0x18,
		DADDIU = 0x19,
	};

} // namespace

TEST_F(EeDifferential, RandomAluStreamsEndAlike)
{
	for (uint32_t seed = 1; seed <= 400; ++seed)
	{
		SCOPED_TRACE(::testing::Message() << "seed " << seed);
		std::mt19937 rng(seed);
		const State start = RandomStart(rng);
		std::vector<uint32_t> program;
		// Between 4 and 43 steps, each possibly followed by a load.
		const unsigned count = 4 + rng() % 40;
		for (unsigned i = 0; i < count; ++i)
		{
			EeRandomAlu::Append(rng, program);
			// Setting bit 1 of the target register keeps it from being r0 or the base a0 (r4), so
			// every load goes through the original base. The offsets are multiples of 8 up to 504,
			// as a doubleword load needs.
			if (rng() % 10 == 0) // an interpreted load makes its register unknown again
				program.push_back(I(0x37, a0, EeRandomAlu::PoolReg(rng) | 2, (rng() % 64) * 8));
		}
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
		// One failing seed is enough to reproduce a mismatch, so the remaining seeds are skipped.
		if (HasFailure())
			break;
	}
}

// The Parts' edge cases, with their operands unknown, known and mixed.
TEST_F(EeDifferential, AluEdgeCasesEndAlikeWithOperandsKnownOrNot)
{
	struct Case
	{
		const char* what;
		// Register number to the full 64-bit value it holds before the words run.
		std::map<uint32_t, uint64_t> operands;
		std::vector<uint32_t> words;
		uint32_t resultReg;
		// The low 64 bits expected in resultReg after the last word.
		uint64_t result;
	};
	// Both words have their top and bottom bits set, so sign fill and bits crossing between the
	// words both show: an arithmetic shift right by 4 gives 0xF800000018000000.
	const uint64_t alternating = 0x8000000180000001ull;
	// The 32-bit operations use the low word and sign-extend the result, hence 0x7FFFFFFF + 1
	// gives 0xFFFFFFFF80000000. In the variable shifts rs is the count, cut to 5 bits for words
	// and 6 for doublewords: 0x24 shifts SLLV by 4 but DSLLV by 36. Where rs, rt and rd are one
	// register, the count must be read before the result is stored: 0x8000000000000021 shifted
	// right by 33 leaves 0x40000000.
	const Case cases[] = {
		{"ADD r3, r3, r0 sign-extends in place", {{3, 0x1234567880000000ull}}, {op3(ADD, 3, 3, 0)}, 3,
			0xFFFFFFFF80000000ull},
		{"ADDU of the largest int", {{5, 0x7FFFFFFF}, {6, 1}}, {op3(ADDU, 7, 5, 6)}, 7, 0xFFFFFFFF80000000ull},
		{"ADDU rs = rt", {{5, 0x40000000}}, {op3(ADDU, 7, 5, 5)}, 7, 0xFFFFFFFF80000000ull},
		{"SUB rs = rt gives 0", {{5, 0x1234}}, {op3(SUB, 7, 5, 5)}, 7, 0},
		{"SUBU rd = rs, rt 0", {{5, 0x00000001FFFFFFFFull}}, {op3(SUBU, 5, 5, 0)}, 5, 0xFFFFFFFFFFFFFFFFull},
		{"DSUBU r4, r0, r4 negates", {{4, 1}}, {op3(DSUBU, 4, 0, 4)}, 4, 0xFFFFFFFFFFFFFFFFull},
		{"DSUBU of the smallest", {{5, 0x8000000000000000ull}, {6, 1}}, {op3(DSUBU, 7, 5, 6)}, 7,
			0x7FFFFFFFFFFFFFFFull},
		{"DADD doubling in place", {{5, 0x8000000040000000ull}}, {op3(DADDU, 5, 5, 5)}, 5, 0x0000000080000000ull},
		{"DADD carry into the high word", {{5, 0xFFFFFFFFull}, {6, 1}}, {op3(DADD, 6, 5, 6)}, 6, 0x100000000ull},
		{"DSUB borrow", {{5, 0x100000000ull}, {6, 1}}, {op3(DSUB, 5, 5, 6)}, 5, 0xFFFFFFFFull},
		{"SLT high words decide, signed", {{5, 0xFFFFFFFF00000000ull}, {6, 0}}, {op3(SLT, 7, 5, 6)}, 7, 1},
		{"SLTU high words decide, unsigned", {{5, 0xFFFFFFFF00000000ull}, {6, 0}}, {op3(SLTU, 7, 5, 6)}, 7, 0},
		{"SLT equal high words: low words unsigned", {{5, 0x80000000}, {6, 0x7FFFFFFF}}, {op3(SLT, 7, 6, 5)}, 7, 1},
		{"SLT r2, r3, r3", {{3, 5}}, {op3(SLT, 2, 3, 3)}, 2, 0},
		{"NOR r5, r5, r5", {{5, 0x00FF00FF00FF00FFull}}, {op3(NOR, 5, 5, 5)}, 5, 0xFF00FF00FF00FF00ull},
		{"XOR rs = rt", {{5, 77}}, {op3(XOR, 6, 5, 5)}, 6, 0},
		{"OR with all ones in the high word", {{5, 0x1111111122222222ull}, {6, 0xFFFFFFFF00000000ull}},
			{op3(OR, 7, 5, 6)}, 7, 0xFFFFFFFF22222222ull},
		{"AND with 0 in the low word", {{5, 0x1111111122222222ull}, {6, 0xFFFFFFFF00000000ull}},
			{op3(AND, 5, 6, 5)}, 5, 0x1111111100000000ull},
		{"ADDIU rt, rt, 0 sign-extends", {{5, 0x12345678F0000000ull}}, {imm(ADDIU, 5, 5, 0)}, 5,
			0xFFFFFFFFF0000000ull},
		{"DADDIU rt, rt, 0 keeps", {{5, 0x12345678F0000000ull}}, {imm(DADDIU, 5, 5, 0)}, 5, 0x12345678F0000000ull},
		{"DADDIU carry", {{5, 0x00000000FFFFFFFFull}}, {imm(DADDIU, 6, 5, 1)}, 6, 0x100000000ull},
		{"ADDI negative immediate", {{5, 3}}, {imm(ADDI, 6, 5, 0xFFFF)}, 6, 2},
		{"ANDI 0 in place", {{5, 0xFFFF}}, {imm(ANDI, 5, 5, 0)}, 5, 0},
		{"ANDI clears the high word", {{5, 0xFFFFFFFFFFFFFFFFull}}, {imm(ANDI, 6, 5, 0x8001)}, 6, 0x8001},
		{"ORI 0 in place", {{5, 0x123456789ull}}, {imm(ORI, 5, 5, 0)}, 5, 0x123456789ull},
		{"XORI keeps the high bits", {{5, 0xF00000000000000Full}}, {imm(XORI, 6, 5, 0xFFFF)}, 6,
			0xF00000000000FFF0ull},
		{"SLTIU 0x8000 against all ones", {{5, 0xFFFFFFFFFFFFFFFFull}}, {imm(SLTIU, 6, 5, 0x8000)}, 6, 0},
		{"SLTIU 0x8000 against 5", {{5, 5}}, {imm(SLTIU, 6, 5, 0x8000)}, 6, 1},
		{"SLTI high word decides", {{5, 0x100000000ull}}, {imm(SLTI, 6, 5, 1)}, 6, 0},
		{"SLTI negative", {{5, 0xFFFFFFFFFFFFFFFEull}}, {imm(SLTI, 6, 5, 0xFFFF)}, 6, 1},
		{"SLL r3, r5, 0", {{5, 0x00000001FFFFFFFFull}}, {shift(SLL, 3, 5, 0)}, 3, 0xFFFFFFFFFFFFFFFFull},
		{"SRL 0 sign-extends", {{5, 0x80000001}}, {shift(SRL, 6, 5, 0)}, 6, 0xFFFFFFFF80000001ull},
		{"SRL 1", {{5, 0x80000001}}, {shift(SRL, 6, 5, 1)}, 6, 0x40000000},
		{"SRA 31", {{5, 0x80000000}}, {shift(SRA, 5, 5, 31)}, 5, 0xFFFFFFFFFFFFFFFFull},
		{"DSRA32 31", {{5, alternating}}, {shift(DSRA32, 6, 5, 31)}, 6, 0xFFFFFFFFFFFFFFFFull},
		{"DSRL32 0", {{5, alternating}}, {shift(DSRL32, 6, 5, 0)}, 6, 0x80000001},
		{"DSLL32 31", {{5, 3}}, {shift(DSLL32, 5, 5, 31)}, 5, 0x8000000000000000ull},
		{"DSRA 0", {{5, alternating}}, {shift(DSRA, 6, 5, 0)}, 6, alternating},
		{"DSRA 4 in place", {{5, alternating}}, {shift(DSRA, 5, 5, 4)}, 5, 0xF800000018000000ull},
		{"DSRL 31", {{5, alternating}}, {shift(DSRL, 6, 5, 31)}, 6, 0x0000000100000003ull},
		{"DSLL then use rd", {{5, 0x0000000180000001ull}}, {shift(DSLL, 6, 5, 1), op3(DADDU, 7, 6, 6)}, 7,
			0x0000000600000004ull},
		{"DSLL then shift again", {{5, 1}}, {shift(DSLL, 6, 5, 31), shift(DSRL, 6, 6, 30), shift(SLL, 7, 6, 0)}, 7, 2},
		{"SLLV by 0x24 shifts by 4", {{5, 0x24}, {6, 0x11}}, {op3(SLLV, 7, 5, 6)}, 7, 0x110},
		{"SRAV by 33", {{5, 33}, {6, 0x80000000}}, {op3(SRAV, 6, 5, 6)}, 6, 0xFFFFFFFFC0000000ull},
		{"DSLLV by 0x24 shifts by 36", {{5, 0x24}, {6, 0x11}}, {op3(DSLLV, 7, 5, 6)}, 7, 0x11000000000ull},
		{"DSLLV by 0x40 shifts by 0", {{5, 0x40}, {6, 0x1234}}, {op3(DSLLV, 7, 5, 6)}, 7, 0x1234},
		{"DSRAV by 0", {{5, 0}, {6, alternating}}, {op3(DSRAV, 6, 5, 6)}, 6, alternating},
		{"DSRAV by 1", {{5, 1}, {6, alternating}}, {op3(DSRAV, 7, 5, 6)}, 7, 0xC0000000C0000000ull},
		{"DSRAV by 63", {{5, 63}, {6, alternating}}, {op3(DSRAV, 7, 5, 6)}, 7, 0xFFFFFFFFFFFFFFFFull},
		{"DSRLV rs = rt = rd", {{5, 0x8000000000000021ull}}, {op3(DSRLV, 5, 5, 5)}, 5, 0x40000000ull},
		{"shifts into r0 vanish", {{5, 7}}, {shift(DSLL, 0, 5, 3), op3(DSRAV, 0, 5, 5), op3(ADDU, 6, 0, 0)}, 6, 0},
		{"a shift of r0 is 0", {{5, 9}}, {shift(DSRA32, 5, 0, 3)}, 5, 0},
	};
	std::mt19937 rng(72);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RunWithOperandsKnownOrNot(rng, c.operands, c.words, [&](const State& interpreted) {
			// Agreement between the engines would not reveal a mistake they share, so the
			// interpreter is held to the stated value too.
			EXPECT_EQ(interpreted.regs.GPR[c.resultReg].UD[0], c.result) << "the interpreter's own result";
		});
	}
}

// ---- the bytes of the translations ----

namespace
{
	class EeRecAluBytes : public KvTest::EeRecTranslateTest
	{
	protected:
		// This static member hides the inherited one, so the base set-up is called by name before
		// the translations are installed.
		static void SetUpTestSuite()
		{
			EmittedCodeTest::SetUpTestSuite();
			recInstallTranslations();
		}

		// Runs what was emitted with the cached registers written back first.
		void RunFlushed()
		{
			// The flush adds its stores behind the code already emitted, so cpuRegs holds the
			// results only once Run has executed both.
			recFlushBeforeCall(FLUSH_ALL_BUT_PC);
			Run();
		}
	};
} // namespace

TEST_F(EeRecAluBytes, FoldsEmitNothing)
{
	const struct
	{
		const char* what;
		uint32_t word;
		uint32_t dest;
		uint64_t value;
	} cases[] = {
		{"ADDU both known", op3(ADDU, 7, 5, 6), 7, 0x30},
		{"OR r6, r5, r5", op3(OR, 6, 5, 5), 6, 0x10},
		{"DSUB both known", op3(DSUB, 7, 6, 5), 7, 0x10},
		{"SLTU both known", op3(SLTU, 7, 5, 6), 7, 1},
		{"ADDIU rs known", imm(ADDIU, 7, 5, 0xFFFF), 7, 0xF},
		{"SLTI rs known", imm(SLTI, 7, 5, 0x11), 7, 1},
		{"DSLL32 rt known", shift(DSLL32, 7, 6, 1), 7, 0x4000000000ull},
		{"DSRAV both known", op3(DSRAV, 7, 5, 6), 7, 0x0},
		{"ADDU into r0", op3(ADDU, 0, 5, 6), 0, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		// SetUp is called again for every row, because the constants and emitted bytes of the
		// previous one would otherwise carry over.
		SetUp();
		// With 0x10 in r5 and 0x20 in r6, ADDIU with 0xFFFF adds -1 and folds to 0xF, and DSLL32
		// by 1 shifts 0x20 left by 33 to 0x4000000000.
		SetConst(5, 0x10);
		SetConst(6, 0x20);
		const uint32_t known = eeConstKnownMask;
		// No bytes at all: the result exists only as a known constant until a flush stores it.
		EXPECT_TRUE(SameBytes(Translate(c.word), {}));
		EXPECT_TRUE(recIsConst(int(c.dest)));
		EXPECT_EQ(recConst(int(c.dest)), c.value);
		// r0 counts as a constant 0 from the start, so a write to it must not alter the mask.
		if (c.dest == 0)
		{
			EXPECT_EQ(eeConstKnownMask, known) << "ADDU r0 changes nothing";
		}
		RunFlushed();
		EXPECT_EQ(cpuRegs.GPR[c.dest].UD[0], c.value) << "the flush stores the folded value";
	}
}

TEST_F(EeRecAluBytes, FixedSequences)
{
	struct Case
	{
		const char* what;
		uint32_t word;
		std::function<void()> known; // constants set before
		// Emits the wanted sequence with the same emitter, so the comparison is between bytes, not
		// between results.
		std::function<void()> expected;
	};
	const auto none = [] {};
	const Case cases[] = {
		{"ADD r3, r3, r0: MOV/CDQ/MOV", op3(ADD, 3, 3, 0), none,
			[] {
				// The low word is already in place, so only the sign word is stored; 0x99 is CDQ,
				// which fills EDX with the sign of EAX.
				xMovRegInd(EAX, Lo(3));
				xWrite8(0x99);
				xMovIndReg(Hi(3), EDX);
			}},
		{"NOR r5, r5, r5: two NOTs", op3(NOR, 5, 5, 5), none,
			[] {
				xNOT.Ind(Lo(5));
				xNOT.Ind(Hi(5));
			}},
		{"DSUBU r4, r0, r4: NEG/ADC/NEG", op3(DSUBU, 4, 0, 4), none,
			[] {
				// The first NEG sets carry unless the low word is 0, and ADC passes that borrow on
				// before the high word is negated. For 1 the low word becomes 0xFFFFFFFF, the high
				// word goes 0 + 1 = 1 and then 0xFFFFFFFF.
				xNEG.Ind(Lo(4));
				xADC.IndImm(Hi(4), 0);
				xNEG.Ind(Hi(4));
			}},
		{"OR rd, rs, rt with rt known 0xFFFFFFFF00000000", op3(OR, 7, 5, 6), [] { SetConst(6, 0xFFFFFFFF00000000ull); },
			[] {
				// OR with a low word of 0 is a copy, and with a high word of all ones the result
				// is -1 whatever r5 holds, so its high word is never read.
				xMovRegInd(EAX, Lo(5));
				xMovIndReg(Lo(7), EAX);
				xMovIndImm(Hi(7), -1);
			}},
		{"ORI rt = rs with 0: nothing", imm(ORI, 5, 5, 0), none, [] {}},
		{"ADDIU rt = rt: ADD and the sign store", imm(ADDIU, 5, 5, 0), none,
			[] {
				// Adding 0 is still emitted because it sets the sign flag that the next store
				// turns into the high word.
				xADD.IndImm(Lo(5), 0);
				storeSignFlagToMem(Hi(5));
			}},
		{"DSLLV with rs known 0x24: the DSLL32 code by 4", op3(DSLLV, 7, 5, 6), [] { SetConst(5, 0x24); },
			[] {
				// 0x24 is 36 = 32 + 4: the low result is 0, and the high one is the low source
				// word shifted left by 4.
				xMovRegInd(EAX, Lo(6));
				xSHL.RegImm(EAX, 4);
				xMovIndImm(Lo(7), 0);
				xMovIndReg(Hi(7), EAX);
			}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		// Constants have to be in place before Translate, which picks its code by what is known at
		// that moment.
		c.known();
		EXPECT_TRUE(SameBytes(Translate(c.word), Expect(c.expected)));
	}
}

TEST_F(EeRecAluBytes, SetLessThanCompilesTheFullComparisonForEqualRegisters)
{
	// A nonzero start value proves that the 0 expected below was really written.
	cpuRegs.GPR[2].UD[0] = 0x55;
	cpuRegs.GPR[3].UD[0] = 0xFFFFFFFF00000000ull;
	const KvTest::Bytes bytes = Translate(op3(SLT, 2, 3, 3));
	// The size bound tells the full comparison from a short sequence that merely stores 0.
	EXPECT_GT(bytes.size(), 20u) << KvTest::DisassembleX86(bytes);
	Run();
	EXPECT_EQ(cpuRegs.GPR[2].UD[0], 0u);
}

TEST_F(EeRecAluBytes, OverflowingAddsWrapWithoutAnException)
{
	const struct
	{
		uint32_t word;
		uint64_t a, b, result;
	} cases[] = {
		{op3(ADD, 7, 5, 6), 0x7FFFFFFF, 1, 0xFFFFFFFF80000000ull},
		{op3(SUB, 7, 5, 6), 0xFFFFFFFF80000000ull, 1, 0x7FFFFFFF},
		{op3(DADD, 7, 5, 6), 0x7FFFFFFFFFFFFFFFull, 1, 0x8000000000000000ull},
		{op3(DSUB, 7, 5, 6), 0x8000000000000000ull, 1, 0x7FFFFFFFFFFFFFFFull},
		{imm(ADDI, 7, 5, 1), 0x7FFFFFFF, 0, 0xFFFFFFFF80000000ull},
		{imm(DADDI, 7, 5, 1), 0x7FFFFFFFFFFFFFFFull, 0, 0x8000000000000000ull},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::hex << c.word);
		SetUp();
		// Written straight to cpuRegs and not through SetConst, so the translator has to emit real
		// arithmetic instead of folding it.
		cpuRegs.GPR[5].UD[0] = c.a;
		cpuRegs.GPR[6].UD[0] = c.b;
		Translate(c.word);
		Run();
		EXPECT_EQ(cpuRegs.GPR[7].UD[0], c.result);
		// Cause staying 0 shows that the overflow was not recorded as an exception; the wrapped
		// sum is simply stored.
		EXPECT_EQ(cpuRegs.CP0.Cause, 0u);
	}
}

TEST_F(EeRecAluBytes, SixtyFourBitShiftLeavesRdInMmxUntilWrittenBack)
{
	cpuRegs.GPR[5].UD[0] = 0x0000000180000001ull;
	// An old value that differs from the result makes a missing or early store visible.
	cpuRegs.GPR[6].UD[0] = 0x99;
	Translate(shift(DSLL, 6, 5, 4));
	int held = -1;
	for (int i = 0; i < RegTableSize; ++i)
		if (mmxRegTable[i].inuse && mmxRegTable[i].reg == 6)
			held = i;
	ASSERT_GE(held, 0) << "rd is held in an MMX register";
	// The write mode marks the register as newer than memory, so the allocator has to store it
	// before giving it up.
	EXPECT_NE(mmxRegTable[held].mode & MODE_WRITE, 0);
	// The slot stays stale until the allocator writes rd back.
	xMovRegInd(EAX, Lo(6));
	// Static, so that its address is fixed and can be built into the emitted store. That store is
	// emitted before the flush and therefore catches the value memory held until then.
	static uint32_t stale;
	xMovIndReg(xMem32::FromPointer(&stale), EAX);
	RunFlushed();
	EXPECT_EQ(stale, 0x99u);
	// 0x180000001 shifted left by 4 carries bits into the high word, so both halves of the
	// write-back are checked.
	EXPECT_EQ(cpuRegs.GPR[6].UD[0], 0x0000001800000010ull);
}
