// The EE recompiler's move, multiply and divide translations: random mixes
// with the ALU instructions against the interpreter, the divide's special
// cases in every variant with operands unknown, known and mixed, the HI/LO
// moves for every placement of their operands (memory, MMX, XMM, clean or
// dirty, a pending constant) against the interpreter routine, and the bytes
// where the sequence is fixed.

#include "support/EeDifferential.h"
#include "support/EeRecTranslateFixture.h"

#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecTranslations.h"

namespace
{
	using namespace EeAsm;

	const uint32_t mmi = 0x1Cu << 26;
	uint32_t div(uint32_t funct, bool pipe1, uint32_t rs, uint32_t rt, uint32_t rd = 0)
	{
		return (pipe1 ? mmi : 0) | R(funct, rs, rt, rd);
	}
	uint64_t& PipeHalf(EeReg128& r, bool pipe1) { return r.UD[pipe1 ? 1 : 0]; }
} // namespace

TEST_F(EeDifferential, RandomMoveAndMultiplyMixesEndAlike)
{
	for (uint32_t seed = 1; seed <= 400; ++seed)
	{
		SCOPED_TRACE(::testing::Message() << "seed " << seed);
		std::mt19937 rng(seed);
		State start = RandomStart(rng);
		for (int w = 0; w < 4; ++w)
		{
			start.regs.HI.UL[w] = rng();
			start.regs.LO.UL[w] = rng();
		}
		std::vector<uint32_t> program;
		const unsigned count = 4 + rng() % 40;
		for (unsigned i = 0; i < count; ++i)
			EeRandomAlu::Append(rng, program);
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
		if (HasFailure())
			break;
	}
}

TEST_F(EeDifferential, DividesAndMultipliesInEveryVariant)
{
	struct Case
	{
		const char* what;
		uint32_t funct;
		uint64_t rs, rt;
		uint64_t lo, hi;
	};
	const Case cases[] = {
		{"DIV of the smallest by -1", 0x1A, 0xFFFFFFFF80000000ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF80000000ull, 0},
		{"DIV of 7 by 0", 0x1A, 7, 0, 0xFFFFFFFFFFFFFFFFull, 7},
		{"DIV of -7 by 0", 0x1A, 0xFFFFFFFFFFFFFFF9ull, 0, 1, 0xFFFFFFFFFFFFFFF9ull},
		{"DIV of 7 by -3", 0x1A, 7, 0xFFFFFFFFFFFFFFFDull, 0xFFFFFFFFFFFFFFFEull, 1},
		{"DIV of 0 by 0", 0x1A, 0, 0, 0xFFFFFFFFFFFFFFFFull, 0},
		{"DIVU of 7 by 0", 0x1B, 7, 0, 0xFFFFFFFFFFFFFFFFull, 7},
		{"DIVU of the smallest by -1", 0x1B, 0xFFFFFFFF80000000ull, 0xFFFFFFFFFFFFFFFFull, 0, 0xFFFFFFFF80000000ull},
		{"DIVU of 0xFFFFFFFF by 2", 0x1B, 0xFFFFFFFFFFFFFFFFull, 2, 0x7FFFFFFF, 1},
		{"MULT of 7 and -3", 0x18, 7, 0xFFFFFFFD, 0xFFFFFFFFFFFFFFEBull, 0xFFFFFFFFFFFFFFFFull},
		{"MULTU of 7 and 0xFFFFFFFD", 0x19, 7, 0xFFFFFFFD, 0xFFFFFFFFFFFFFFEBull, 6},
		{"MULTU of 0xFFFFFFFF and 2", 0x19, 0xFFFFFFFF, 2, 0xFFFFFFFFFFFFFFFEull, 1},
		{"MULT of the smallest squared", 0x18, 0x80000000, 0x80000000, 0, 0x40000000},
	};
	std::mt19937 rng(74);
	for (const Case& c : cases)
		for (bool pipe1 : {false, true})
			for (uint32_t rd : {0u, 7u})
			{
				if (c.funct >= 0x1A && rd)
					continue;
				SCOPED_TRACE(::testing::Message() << c.what << (pipe1 ? ", pipeline 1" : ", pipeline 0") << ", rd " << rd);
				RunWithOperandsKnownOrNot(rng, {{5, c.rs}, {6, c.rt}}, {div(c.funct, pipe1, 5, 6, rd)}, [&](const State& s) {
					State copy = s;
					EXPECT_EQ(PipeHalf(copy.regs.LO, pipe1), c.lo);
					EXPECT_EQ(PipeHalf(copy.regs.HI, pipe1), c.hi);
					if (rd)
					{
						EXPECT_EQ(s.regs.GPR[rd].UD[0], c.lo);
					}
				});
			}
}

TEST_F(EeDifferential, MultiplyAddsAndMovesEndAlike)
{
	struct Case
	{
		const char* what;
		std::map<uint32_t, uint64_t> operands;
		std::vector<uint32_t> words;
	};
	const uint32_t r3 = 3, r5 = 5, r6 = 6, r7 = 7, r8 = 8;
	const Case cases[] = {
		{"MADD with both known reads HI and LO", {{r5, 0xFFFFFFFF}, {r6, 3}},
			{R(0x11, r8, 0, 0), R(0x13, r7, 0, 0), mmi | R(0x00, r5, r6, r3)}},
		{"MADDU1 carries into HI1", {{r5, 0xFFFFFFFF}, {r6, 0xFFFFFFFF}, {r7, 0xFFFFFFFF}},
			{mmi | R(0x13, r7, 0, 0), mmi | R(0x21, r5, r6, r3)}},
		{"MADD into rs", {{r5, 9}, {r6, 0xFFFFFFFE}}, {mmi | R(0x00, r5, r6, r5)}},
		{"MFLO1 and MTHI1 keep the other pipeline", {{r5, 0x1234567890ull}},
			{mmi | R(0x11, r5, 0, 0), mmi | R(0x12, 0, 0, r6), R(0x10, 0, 0, r7)}},
		{"MOVZ with rt known 7 leaves rd", {{r3, 0x55}, {r5, 1}, {r6, 7}}, {R(0x0A, r5, r6, r3)}},
		{"MOVZ with rt 0 copies", {{r3, 0x55}, {r5, 0x1111111122222222ull}, {r6, 0}}, {R(0x0A, r5, r6, r3)}},
		{"MOVN with rd = rt tests rt first", {{r5, 0x99}, {r6, 1}}, {R(0x0B, r5, r6, r6)}},
		{"MOVZ keeps a pending constant of rd", {{r5, 0x77}, {r6, 3}}, {ori(r3, 0, 0x55), R(0x0A, r5, r6, r3)}},
		{"LUI over a shifted register", {{r5, 3}}, {R(0x38, 0, r5, r6, 4), lui(r6, 0x8765), R(0x21, r6, r5, r7)}},
		{"MFHI into a register held in MMX", {{r5, 0x0000000100000001ull}},
			{R(0x11, r5, 0, 0), R(0x38, 0, r5, r6, 1), R(0x10, 0, 0, r6), R(0x2D, r6, r5, r7)}},
		{"MTLO from a register held in MMX", {{r5, 0x0000000100000001ull}},
			{R(0x38, 0, r5, r6, 3), R(0x13, r6, 0, 0), mmi | R(0x13, r6, 0, 0), R(0x12, 0, 0, r7)}},
		{"moves to r0 vanish", {{r5, 5}}, {R(0x10, 0, 0, 0), mmi | R(0x12, 0, 0, 0), R(0x0A, r5, 0, 0)}},
	};
	std::mt19937 rng(1074);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		RunWithOperandsKnownOrNot(rng, c.operands, c.words, [](const State&) {});
	}
}

// ---- placements and bytes ----

namespace
{
	class EeRecMoveBytes : public KvTest::EeRecTranslateTest
	{
	protected:
		static void SetUpTestSuite()
		{
			EmittedCodeTest::SetUpTestSuite();
			recInstallTranslations();
		}

		static void Junk(const void* p) { xMovIndImm(xMem32::FromPointer(p), 0x0BADF00D); }
	};

	enum Place
	{
		InMemory,
		InXmmClean,
		InXmmDirty,
		InMmxDirty,
		KnownConst
	};
	const char* const PlaceNames[] = {"memory", "XMM clean", "XMM dirty", "MMX dirty", "known"};
} // namespace

// Every HI/LO move with its general register and HI or LO placed in each way
// the allocator can hold them: after the move and a flush the register file
// equals what the interpreter routine makes of the same values.
TEST_F(EeRecMoveBytes, HiLoMovesMatchTheInterpreterInEveryPlacement)
{
	const uint32_t gpr = 5;
	for (uint32_t funct = 0x10; funct <= 0x13; ++funct)
		for (bool pipe1 : {false, true})
			for (Place hiLoPlace : {InMemory, InXmmClean, InXmmDirty})
				for (Place gprPlace : {InMemory, InXmmDirty, InMmxDirty, KnownConst})
				{
					const bool toHiLo = funct & 1;
					const int hiLo = funct < 0x12 ? REC_GPR_HI : REC_GPR_LO;
					SCOPED_TRACE(::testing::Message() << "funct " << std::hex << funct << (pipe1 ? " pipeline 1" : " pipeline 0")
													  << ", HI/LO " << PlaceNames[hiLoPlace] << ", GPR "
													  << PlaceNames[gprPlace]);
					SetUp();
					const uint32_t word = (pipe1 ? mmi : 0) | (toHiLo ? R(funct, gpr, 0, 0) : R(funct, 0, 0, gpr));
					EeReg128& hl = hiLo == REC_GPR_HI ? cpuRegs.HI : cpuRegs.LO;
					for (int w = 0; w < 4; ++w)
					{
						hl.UL[w] = 0x11110000 + w;
						cpuRegs.GPR[gpr].UL[w] = 0x55550000 + w;
					}
					// The oracle: the interpreter routine on the values the caches hold.
					EeRegisterFile expected = cpuRegs;
					{
						const EeRegisterFile saved = cpuRegs;
						cpuRegs.code = word;
						r5900OpcodeWalk(word).interpret();
						expected = cpuRegs;
						cpuRegs = saved;
					}
					if (hiLoPlace != InMemory)
						allocGPRtoXMMreg(hiLo, MODE_READ | (hiLoPlace == InXmmDirty ? MODE_WRITE : 0));
					if (gprPlace == InXmmDirty)
						allocGPRtoXMMreg(gpr, MODE_READ | MODE_WRITE);
					else if (gprPlace == InMmxDirty)
						allocMMXreg(MMX_GPR + gpr, MODE_READ | MODE_WRITE);
					else if (gprPlace == KnownConst)
						SetConst(gpr, cpuRegs.GPR[gpr].UD[0]);
					clearNeededXMMregs();
					clearNeededMMXregs();
					// Dirty copies and constants are the only holders of their values now.
					if (hiLoPlace == InXmmDirty)
						Junk(&hl.UL[0]), Junk(&hl.UL[2]);
					if (gprPlace != InMemory)
						Junk(&cpuRegs.GPR[gpr].UL[0]);
					Translate(word);
					recFlushBeforeCall(FLUSH_ALL_BUT_PC);
					Run();
					EXPECT_EQ(cpuRegs.HI.UD[0], expected.HI.UD[0]);
					EXPECT_EQ(cpuRegs.HI.UD[1], expected.HI.UD[1]);
					EXPECT_EQ(cpuRegs.LO.UD[0], expected.LO.UD[0]);
					EXPECT_EQ(cpuRegs.LO.UD[1], expected.LO.UD[1]);
					EXPECT_EQ(cpuRegs.GPR[gpr].UD[0], expected.GPR[gpr].UD[0]);
					EXPECT_EQ(cpuRegs.GPR[gpr].UD[1], expected.GPR[gpr].UD[1]) << "bits 64-127 kept";
				}
}

TEST_F(EeRecMoveBytes, FixedSequences)
{
	// LUI: a known constant, nothing emitted; LUI r0 does nothing.
	EXPECT_TRUE(SameBytes(Translate(lui(3, 0x8765)), {}));
	EXPECT_TRUE(recIsConst(3));
	EXPECT_EQ(recConst(3), 0xFFFFFFFF87650000ull);
	const uint32_t known = eeConstKnownMask;
	EXPECT_TRUE(SameBytes(Translate(lui(0, 0x8765)), {}));
	EXPECT_EQ(eeConstKnownMask, known);

	// MOVZ r3, r5, r6: nothing with r6 known 7, the plain copy with r6 known 0.
	SetUp();
	SetConst(6, 7);
	SetConst(3, 0x33);
	EXPECT_TRUE(SameBytes(Translate(R(0x0A, 5, 6, 3)), {}));
	EXPECT_TRUE(recIsConst(3));
	EXPECT_EQ(recConst(3), 0x33u);
	SetUp();
	SetConst(6, 0);
	EXPECT_TRUE(SameBytes(Translate(R(0x0A, 5, 6, 3)), Expect([] {
		xMovRegInd(EAX, Lo(5));
		xMovRegInd(EDX, Hi(5));
		xMovIndReg(Lo(3), EAX);
		xMovIndReg(Hi(3), EDX);
	})));
	EXPECT_TRUE(SameBytes(Translate(R(0x0A, 5, 6, 5)), {})) << "rd = rs";

	// A pending constant of rd is stored before the conditional copy.
	SetUp();
	SetConst(3, 0x55);
	const KvTest::Bytes movz = Translate(R(0x0A, 5, 6, 3));
	const KvTest::Bytes head = Expect([] {
		xMovIndImm(Lo(3), 0x55);
		xMovIndImm(Hi(3), 0);
	});
	ASSERT_GE(movz.size(), head.size());
	EXPECT_TRUE(SameBytes(KvTest::Bytes(movz.begin(), movz.begin() + head.size()), head));

	// Moves into r0 emit nothing.
	SetUp();
	EXPECT_TRUE(SameBytes(Translate(R(0x10, 0, 0, 0)), {}));
	EXPECT_TRUE(SameBytes(Translate(mmi | R(0x12, 0, 0, 0)), {}));
}

TEST_F(EeRecMoveBytes, CachedCopiesMoveWithoutMemory)
{
	// MFHI: HI in XMM, rd in MMX: MOVDQ2Q only.
	const int hi = allocGPRtoXMMreg(REC_GPR_HI, MODE_READ);
	const int mm = allocMMXreg(MMX_GPR + 7, MODE_READ);
	clearNeededXMMregs();
	clearNeededMMXregs();
	uint8_t* const from = xWritePtr;
	Translate(R(0x10, 0, 0, 7));
	EXPECT_TRUE(SameBytes(KvTest::Bytes(from, xWritePtr), Expect([&] { xSimdOpcode(0xF2, 0xD6).RegReg(xRegMmx(mm), xRegXmm(hi)); })));

	// MFHI1: both in XMM: MOVHLPS only.
	SetUp();
	const int hi1 = allocGPRtoXMMreg(REC_GPR_HI, MODE_READ);
	const int rd = allocGPRtoXMMreg(7, MODE_READ);
	clearNeededXMMregs();
	uint8_t* const from1 = xWritePtr;
	Translate(mmi | R(0x10, 0, 0, 7));
	EXPECT_TRUE(SameBytes(KvTest::Bytes(from1, xWritePtr), Expect([&] { xMOVLPS.RegReg(xRegXmm(rd), xRegXmm(hi1)); })));
}

TEST_F(EeRecMoveBytes, MultiplyStoresOnlyWhatIsLive)
{
	m_usage[1].regs[REC_GPR_LO] = 0; // LO is not read again
	EXPECT_TRUE(SameBytes(Translate(R(0x18, 5, 6, 7)), Expect([] {
		xMovRegInd(EAX, Lo(5));
		xIMUL.Ind(Lo(6));
		xMovRegReg(ECX, EDX);
		xWrite8(0x99);
		xMovIndReg(Lo(7), EAX);
		xMovIndReg(Hi(7), EDX);
		xMovIndReg(xMem32::FromPointer(&cpuRegs.HI.UL[0]), ECX);
		xSAR.RegImm(ECX, 31);
		xMovIndReg(xMem32::FromPointer(&cpuRegs.HI.UL[1]), ECX);
	})));

	// Both known: constant stores, and rd becomes known.
	SetUp();
	SetConst(5, 7);
	SetConst(6, 0xFFFFFFFD);
	EXPECT_TRUE(SameBytes(Translate(mmi | R(0x18, 5, 6, 7)), Expect([] {
		xMovIndImm(xMem32::FromPointer(&cpuRegs.LO.UL[2]), -21);
		xMovIndImm(xMem32::FromPointer(&cpuRegs.LO.UL[3]), -1);
		xMovIndImm(xMem32::FromPointer(&cpuRegs.HI.UL[2]), -1);
		xMovIndImm(xMem32::FromPointer(&cpuRegs.HI.UL[3]), -1);
	})));
	EXPECT_TRUE(recIsConst(7));
	EXPECT_EQ(recConst(7), 0xFFFFFFFFFFFFFFEBull);
}

// Random loop bodies of the whole integer group run a few hundred times each
// (about three million instructions over the seeds): values cross blocks,
// caches and the interpreted branch, with no difference allowed.
TEST_F(EeDifferential, RandomLoopSoakEndsAlike)
{
	const uint32_t s7 = 23; // the loop counter, outside the random register pool
	m_stepLimit = 2000000;
	uint64_t instructions = 0;
	for (uint32_t seed = 1; seed <= 160; ++seed)
	{
		SCOPED_TRACE(::testing::Message() << "seed " << seed);
		std::mt19937 rng(seed * 7919);
		State start = RandomStart(rng);
		const unsigned iterations = 300 + rng() % 300;
		start.regs.GPR[s7].UD[0] = iterations;
		std::vector<uint32_t> program;
		while (program.size() < 40)
		{
			EeRandomAlu::Append(rng, program);
			if (rng() % 8 == 0)
				program.push_back(I(0x37, a0, EeRandomAlu::PoolReg(rng) | 2, (rng() % 64) * 8)); // LD
			if (rng() % 8 == 0)
				program.push_back(I(0x3F, a0, EeRandomAlu::PoolReg(rng), (rng() % 64) * 8)); // SD
		}
		program.push_back(addiu(s7, s7, -1));
		program.push_back(bne(s7, zero, -int32_t(program.size()) - 1));
		program.push_back(nop());
		instructions += uint64_t(iterations) * program.size();
		State interpreted, recompiled;
		ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
		ExpectSame(interpreted, recompiled);
		if (HasFailure())
			break;
	}
	EXPECT_GT(instructions, 3000000u);
}
