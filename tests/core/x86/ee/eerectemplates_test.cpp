// The EE recompiler's templates and constant propagation: which generator
// each template picks by what is known, the constant state it leaves, what
// happens to the cached copies of sources and destinations (written back,
// kept or dropped: checked by running the emitted code), the flush and
// delete helpers, and the XMM drivers of the MMI and FPU translations.

#include "support/EeInterpFixture.h"
#include "support/EeRecTranslateFixture.h"

#include "ee/FPU.h"
#include "ee/R5900Fields.h"
#include "x86/ee/EeRecServices.h"
#include "x86/ee/EeRecFpuOp.h"
#include "x86/ee/EeRecMmiOp.h"

#include <algorithm>
#include <cstring>

namespace
{
	using KvTest::Bytes;
	using namespace EeAsm;

	// Names the generator a template called. None means the template returned without calling one.
	enum Variant
	{
		None,
		Fold,
		RsKnown,
		RtKnown,
		General
	};
	// Written by the stub generators and cleared in SetUp, so a loop must call SetUp each round or
	// it would see the previous case's result.
	Variant ran = None;

	// Stores a fixed value instead of a computed one, so the result cannot be mistaken for the
	// constants 1, 2 and 3 that the tests give to the operands.
	void FoldCode()
	{
		ran = Fold;
		recConst(int(EeField::Rd())) = 0x1234;
	}
	// The stubs emit no code, so whatever lands in the buffer comes from the template itself.
	void RsKnownCode(uint32_t info)
	{
		EXPECT_EQ(info, 0u);
		ran = RsKnown;
	}
	void RtKnownCode(uint32_t) { ran = RtKnown; }
	void GeneralCode(uint32_t) { ran = General; }

	// Adds 1 without decoding the immediate, which the tests also encode as 1: a source of 40
	// gives 41 and r0 gives 1.
	void ImmFold()
	{
		ran = Fold;
		recConst(int(EeField::Rt())) = recConst(int(EeField::Rs())) + 1;
	}
	// Shifts by a fixed 1, matching the encoded amount: 40 becomes 80. The source is rt here, not
	// rs as in the immediate form.
	void ShiftFold()
	{
		ran = Fold;
		recConst(int(EeField::Rd())) = recConst(int(EeField::Rt())) << 1;
	}

	class EeRecTemplatesTest : public KvTest::EeRecTranslateTest
	{
	protected:
		void SetUp() override
		{
			EeRecTranslateTest::SetUp();
			ran = None;
		}

		// The register is cached dirty holding `value` while its slot holds 0xDEAD.
		int CacheDirty(bool xmm, int gpr, uint32_t value)
		{
			// These moves are emitted, not executed here: the slot gets the value, the allocation
			// with MODE_READ loads it and MODE_WRITE marks it dirty, then the slot is spoiled.
			// Memory shows 0xDEAD after Run unless something wrote the copy back.
			xMovIndImm(Lo(gpr), int32_t(value));
			const int reg = xmm ? allocGPRtoXMMreg(gpr, MODE_READ | MODE_WRITE) : allocMMXreg(MMX_GPR + gpr, MODE_READ | MODE_WRITE);
			xMovIndImm(Lo(gpr), 0xDEAD);
			// The allocation leaves the register marked as needed; clearing the marks lets the
			// code under test treat it as an ordinary cached copy.
			clearNeededXMMregs();
			clearNeededMMXregs();
			return reg;
		}

		// XMM registers can also hold FPU registers and the accumulator, so the type has to match
		// as well as the number. The MMX lookup goes by number alone.
		static bool Cached(bool xmm, int gpr)
		{
			for (int i = 0; i < RegTableSize; ++i)
				if (xmm ? (xmmRegTable[i].inuse && xmmRegTable[i].type == XMMTYPE_GPRREG && xmmRegTable[i].reg == gpr)
						: (mmxRegTable[i].inuse && mmxRegTable[i].reg == gpr))
					return true;
			return false;
		}

		// Takes the host register index that CacheDirty returned, not a GPR number, so it is
		// meaningful only while that register still holds the same GPR.
		static bool CachedDirty(bool xmm, int reg)
		{
			return xmm ? (xmmRegTable[reg].mode & MODE_WRITE) != 0 : (mmxRegTable[reg].mode & MODE_WRITE) != 0;
		}

		void RegOp(uint32_t word, uint32_t flags)
		{
			// The opcode word must be in place before the call, because the fields are decoded
			// from it, as FoldCode does to find rd.
			cpuRegs.code = word;
			recCompileRegOp(FoldCode, RsKnownCode, RtKnownCode, GeneralCode, flags);
		}
	};
} // namespace

TEST_F(EeRecTemplatesTest, RegOpPicksTheGeneratorByWhatIsKnown)
{
	// The flag values differ in the use of rd: 0xD0 writes it, while 0xC0 has no destination, as
	// in a branch. With 0xC0 the template must leave rd's known state alone, even when both
	// sources fold.
	struct Case
	{
		const char* what;
		uint32_t rs, rt, rd;
		bool rsKnown, rtKnown, rdKnownBefore;
		uint32_t flags;
		Variant expected;
		bool rdKnownAfter;
	} cases[] = {
		{"both known: fold", 5, 6, 7, true, true, false, 0xD0, Fold, true},
		{"rs known", 5, 6, 7, true, false, false, 0xD0, RsKnown, false},
		{"rt known", 5, 6, 7, false, true, false, 0xD0, RtKnown, false},
		{"neither", 5, 6, 7, false, false, true, 0xD0, General, false},
		{"r0 as rt is known", 5, 0, 7, false, false, false, 0xD0, RtKnown, false},
		{"r0 as both sources folds", 0, 0, 7, false, false, false, 0xD0, Fold, true},
		{"rs = rt = rd unknown", 7, 7, 7, false, false, false, 0xD0, General, false},
		{"rs = rt = rd known", 7, 7, 7, true, true, true, 0xD0, Fold, true},
		{"writes to r0 vanish", 5, 6, 0, true, false, false, 0xD0, None, true},
		{"no destination: a branch folds too", 5, 6, 0, true, true, false, 0xC0, Fold, true},
		{"no destination: rd keeps its state", 5, 6, 7, false, false, true, 0xC0, General, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		// Rebuilds the whole state for each row, since a template changes the constant masks, the
		// allocator tables and the code buffer.
		SetUp();
		if (c.rsKnown)
			SetConst(int(c.rs), 1);
		if (c.rtKnown)
			SetConst(int(c.rt), 2);
		// A destination known beforehand must become unknown on the run-time paths; otherwise
		// later code would fold with the stale 3.
		if (c.rdKnownBefore)
			SetConst(int(c.rd), 3);
		RegOp(R(0x21, c.rs, c.rt, c.rd), c.flags);
		EXPECT_EQ(ran, c.expected);
		EXPECT_EQ(recIsConst(int(c.rd)), c.rdKnownAfter);
		EXPECT_EQ(Emitted(), 0u) << "the template emits nothing without cached copies";
		if (c.expected == Fold && (c.flags & RECOP_WRITES_RD))
		{
			EXPECT_EQ(recConst(int(c.rd)), 0x1234u);
			// The written bit must be clear, or a later flush would skip the new constant and
			// leave the old value in the slot.
			EXPECT_EQ(eeConstWrittenMask >> c.rd & 1, 0u) << "the fold's value is not in the register file";
		}
		// Whatever the operands were, r0 must stay known.
		EXPECT_TRUE(recIsConst(0));
	}
}

// The fold writes rd's low 64 bits: an MMX copy is dropped, an XMM copy goes
// home first, so its bits 64-127 (an MMI result's) stay.
TEST_F(EeRecTemplatesTest, FoldDropsAnMmxCopyOfTheDestinationAndWritesAnXmmCopyBack)
{
	for (bool xmm : {false, true})
	{
		SCOPED_TRACE(xmm ? "XMM" : "MMX");
		SetUp();
		// Set directly before the run, so the emitted 128-bit load picks it up into the XMM copy.
		// An MMX copy holds 64 bits and never sees it.
		cpuRegs.GPR[7].UL[2] = 0x2222;
		CacheDirty(xmm, 7, 0x11111111);
		xMovIndImm(xMem32::FromPointer(&cpuRegs.GPR[7].UL[2]), 0xBAD); // the copy's upper half is newer
		SetConst(5, 1);
		SetConst(6, 2);
		// CacheDirty has already emitted code, so the check below compares against this point
		// rather than zero.
		const size_t before = Emitted();
		RegOp(R(0x21, 5, 6, 7), 0xD0);
		EXPECT_EQ(Emitted() == before, !xmm) << "only the XMM copy is written back";
		EXPECT_FALSE(Cached(xmm, 7));
		// The constant is still pending, and this flush puts it over the low half after any XMM
		// write-back.
		recFlushBeforeCall(FLUSH_ALL_BUT_PC);
		Run();
		EXPECT_EQ(cpuRegs.GPR[7].UD[0], 0x1234u) << "the flush stores the fold's constant, not the copy";
		// The XMM write-back restores 0x2222 over 0xBAD; in the MMX case nothing touches the upper
		// half, so 0xBAD stays.
		EXPECT_EQ(cpuRegs.GPR[7].UL[2], xmm ? 0x2222u : 0xBADu);
	}
}

TEST_F(EeRecTemplatesTest, RunTimePathWritesSourcesBackAndDropsOrWritesBackTheDestination)
{
	// Going from 0xD0 to 0xF0 adds the read of rd. An MMX copy that is about to be overwritten may
	// then no longer be dropped, because the generator needs its value from memory.
	struct Case
	{
		const char* what;
		bool xmm;
		uint32_t flags;
		uint64_t rdAfter; // the slot of r7 after the run
	} cases[] = {
		{"MMX, rd not read: dropped", false, 0xD0, 0xDEAD},
		{"MMX, rd read: written back", false, 0xF0, 0x77777777},
		{"XMM, rd not read: written back (its bits 64-127 stay)", true, 0xD0, 0x77777777},
		{"XMM, rd read: written back", true, 0xF0, 0x77777777},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		const int s = CacheDirty(c.xmm, 5, 0x55555555);
		// rt goes into the other register kind than rs, so each row covers write-back from both
		// MMX and XMM.
		const int t = CacheDirty(!c.xmm, 6, 0x66666666);
		CacheDirty(c.xmm, 7, 0x77777777);
		RegOp(R(0x21, 5, 6, 7), c.flags);
		EXPECT_EQ(ran, General);
		EXPECT_TRUE(Cached(c.xmm, 5)) << "rs stays cached";
		EXPECT_TRUE(Cached(!c.xmm, 6)) << "rt stays cached";
		// Sources are written back but not released: the generator can read them from memory and
		// later instructions can still use the registers.
		EXPECT_FALSE(CachedDirty(c.xmm, s));
		EXPECT_FALSE(CachedDirty(!c.xmm, t));
		EXPECT_FALSE(Cached(c.xmm, 7));
		Run();
		EXPECT_EQ(cpuRegs.GPR[5].UD[0], 0x55555555u);
		EXPECT_EQ(cpuRegs.GPR[6].UD[0], 0x66666666u);
		// The general stub stores nothing to r7, so the slot shows only the template's doing:
		// 0xDEAD means the copy was dropped.
		EXPECT_EQ(cpuRegs.GPR[7].UD[0], c.rdAfter);
	}
}

TEST_F(EeRecTemplatesTest, ImmAndShiftTemplatesFoldOrRunOnTheirSource)
{
	// The destConst column is checked only for rows that fold; in the others it is a filler.
	struct Case
	{
		const char* what;
		bool shift;
		uint32_t src, dest;
		bool srcKnown;
		Variant expected;
		bool destKnownAfter;
		uint64_t destConst;
	} cases[] = {
		{"imm: rt 0 does nothing", false, 5, 0, true, None, true, 0},
		{"imm: rs known folds", false, 5, 6, true, Fold, true, 41},
		{"imm: r0 source folds", false, 0, 6, false, Fold, true, 1},
		{"imm: rs unknown runs", false, 5, 6, false, General, false, 0},
		{"imm: rt = rs unknown runs", false, 6, 6, false, General, false, 0},
		{"shift: rd 0 does nothing", true, 5, 0, true, None, true, 0},
		{"shift: rt known folds", true, 5, 6, true, Fold, true, 80},
		{"shift: rt unknown runs", true, 5, 6, false, General, false, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		if (c.srcKnown)
			SetConst(int(c.src), 40);
		// A destination of r0 is replaced by r1, because r0 must not be given the value 99. When
		// source and destination are the same register this is skipped, as it would make the
		// source known.
		if (c.dest != c.src)
			SetConst(int(c.dest) ? int(c.dest) : 1, 99); // a destination known before
		if (c.shift)
		{
			// The shift form reads rt and writes rd, while the immediate form below reads rs and
			// writes rt.
			cpuRegs.code = R(0x00, 0, c.src, c.dest, 1);
			recCompileShiftImmOp(ShiftFold, GeneralCode);
		}
		else
		{
			cpuRegs.code = I(9, c.src, c.dest, 1);
			recCompileImmOp(ImmFold, GeneralCode);
		}
		EXPECT_EQ(ran, c.expected);
		EXPECT_EQ(recIsConst(int(c.dest)), c.destKnownAfter);
		if (c.expected == Fold)
		{
			EXPECT_EQ(recConst(int(c.dest)), c.destConst);
		}
		// The earlier constant 99 is replaced or forgotten without being stored first, since the
		// instruction overwrites it.
		EXPECT_EQ(Emitted(), 0u);
	}
}

TEST_F(EeRecTemplatesTest, ImmTemplateWritesACachedSourceBackBeforeTheGenerator)
{
	for (bool xmm : {false, true})
	{
		SCOPED_TRACE(xmm ? "XMM" : "MMX");
		SetUp();
		const int s = CacheDirty(xmm, 5, 0x55555555);
		// The destination is cached in the other register kind, so the two rounds cover both ways
		// of releasing it.
		CacheDirty(!xmm, 6, 0x66666666);
		cpuRegs.code = I(9, 5, 6, 1);
		recCompileImmOp(ImmFold, GeneralCode);
		EXPECT_EQ(ran, General);
		EXPECT_FALSE(CachedDirty(xmm, s));
		EXPECT_FALSE(Cached(!xmm, 6)) << "rt's copy released";
		Run();
		EXPECT_EQ(cpuRegs.GPR[5].UD[0], 0x55555555u);
		// rt's MMX copy (in the XMM case) holds only the low half the generator writes.
		EXPECT_EQ(cpuRegs.GPR[6].UD[0], xmm ? 0xDEADu : 0x66666666u) << "only rt's XMM copy goes home";
	}
}

TEST_F(EeRecTemplatesTest, FlushStoresAConstantOnceAndKeepsItKnown)
{
	// The two halves differ, so swapped or sign-extended stores would show: the low word is 5 and
	// the high word is 0xFFFFFFFF, written as -1.
	SetConst(6, 0xFFFFFFFF00000005ull);
	recFlushGprToMemory(6);
	EXPECT_TRUE(SameBytes(Bytes(code, xWritePtr), Expect([] {
		xMovIndImm(Lo(6), 5);
		xMovIndImm(Hi(6), -1);
	})));
	EXPECT_TRUE(recIsConst(6));
	// Known and written are separate states: the value can still be folded, while the set bit
	// tells later flushes that memory is already current.
	EXPECT_NE(eeConstWrittenMask & (1u << 6), 0u);
	uint8_t* const after = xWritePtr;
	// None of these three calls may emit: r6 is already in memory, no other constant is pending,
	// and r0 has nothing to store.
	recFlushGprToMemory(6);
	recFlushBeforeCall(FLUSH_ALL_BUT_PC);
	recFlushGprToMemory(0);
	EXPECT_EQ(xWritePtr, after) << "a written constant is not stored again";
	Run();
	EXPECT_EQ(cpuRegs.GPR[6].UD[0], 0xFFFFFFFF00000005ull);
}

TEST_F(EeRecTemplatesTest, BranchFlushWritesAFoldedConstantWithTwoStores)
{
	SetConst(5, 0x0000000100000002ull);
	// Marks r5 as already in memory, so the flush below owes a store for r6 alone.
	eeConstWrittenMask |= 1u << 5;
	RegOp(R(0x25, 5, 5, 6), 0xD0); // OR r6, r5, r5: folds (the test fold stores 0x1234)
	EXPECT_EQ(Emitted(), 0u);
	// Replaces the stub's 0x1234 with a value whose halves are 4 and 3, so the order of the two
	// stores can be checked. The fold left r6 pending, which is why the flush picks it up.
	recConst(6) = 0x0000000300000004ull;
	recFlushBeforeCall(FLUSH_ALL_BUT_PC);
	EXPECT_TRUE(SameBytes(Bytes(code, xWritePtr), Expect([] {
		xMovIndImm(Lo(6), 4);
		xMovIndImm(Hi(6), 3);
	})));
	uint8_t* const after = xWritePtr;
	recFlushBeforeCall(FLUSH_ALL_BUT_PC);
	EXPECT_EQ(xWritePtr, after);
}

TEST_F(EeRecTemplatesTest, FlushAndDeleteOfCachedRegisters)
{
	// The slot starts as 0xDEAD, so 0x55555555 afterwards proves a write-back, and an unchanged
	// slot proves that the copy was discarded.
	struct Case
	{
		const char* what;
		bool xmm;
		int op; // 0 recFlushGprToMemory, 1 recDeleteGpr(flush), 2 recDeleteGpr(no flush)
		bool cachedAfter;
		uint64_t slotAfter;
	} cases[] = {
		{"flush MMX: written back, kept", false, 0, true, 0x55555555},
		{"flush XMM: written back, kept", true, 0, true, 0x55555555},
		{"delete with flush, MMX", false, 1, false, 0x55555555},
		{"delete with flush, XMM", true, 1, false, 0x55555555},
		{"delete without flush, MMX: dropped", false, 2, false, 0xDEAD},
		{"delete without flush, XMM: dropped", true, 2, false, 0xDEAD},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		SetUp();
		const int reg = CacheDirty(c.xmm, 5, 0x55555555);
		if (c.op == 0)
			recFlushGprToMemory(5);
		else
			recDeleteGpr(5, c.op == 1);
		EXPECT_EQ(Cached(c.xmm, 5), c.cachedAfter);
		if (c.cachedAfter)
		{
			EXPECT_FALSE(CachedDirty(c.xmm, reg));
		}
		Run();
		EXPECT_EQ(cpuRegs.GPR[5].UD[0], c.slotAfter);
	}

	SetUp();
	SetConst(5, 9);
	recDeleteGpr(5, true);
	EXPECT_FALSE(recIsConst(5));
	Run();
	EXPECT_EQ(cpuRegs.GPR[5].UD[0], 9u) << "a deleted constant is flushed first";
	// Without the flush the constant is simply lost: it must become unknown and emit nothing.
	// Emitted() counts afresh after the Run above.
	SetConst(5, 10);
	recDeleteGpr(5, false);
	EXPECT_FALSE(recIsConst(5));
	EXPECT_EQ(Emitted(), 0u);
	recDeleteGpr(0, true);
	EXPECT_TRUE(recIsConst(0)) << "r0 is never made unknown";
}

TEST_F(EeRecTemplatesTest, UsagePredicatesReadTheCurrentRecord)
{
	// Bit 0x01 makes all three live predicates true. Bit 0x04 counts only for the full GPR query,
	// and 0x08 marks a float's last use independently of the live bits, so 0x09 is both live and
	// last use.
	struct Case
	{
		uint8_t flag;
		bool liveLow, live, floatLive, floatLastUse;
	} cases[] = {
		{0x00, false, false, false, false},
		{0x01, true, true, true, false},
		{0x04, false, true, false, false},
		{0x05, true, true, true, false},
		{0x08, false, false, false, true},
		{0x09, true, true, true, true},
	};
	RecRegUsage record;
	record.Reset();
	eeRecCurUsage = &record;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "flag " << int(c.flag));
		// The same flag goes into a GPR and an FPU entry, since the predicates read separate
		// arrays.
		record.regs[9] = c.flag;
		record.fpuregs[3] = c.flag;
		EXPECT_EQ(recUsageGprLiveLow(9), c.liveLow);
		EXPECT_EQ(recUsageGprLive(9), c.live);
		EXPECT_EQ(recUsageFloatLive(3), c.floatLive);
		EXPECT_EQ(recUsageFloatLastUse(3), c.floatLastUse);
	}
	record.fpuacc = 0x08;
	EXPECT_TRUE(recUsageFloatLastUse(REC_FPU_ACC));
	// This also detaches the global from the local record before it goes out of scope.
	eeRecCurUsage = nullptr;
	EXPECT_TRUE(recUsageGprLive(9)) << "outside a block every register reads as live";
}

TEST_F(EeRecTemplatesTest, MmiDriverWritesPendingSourceConstantsOnly)
{
	SetConst(6, 0x0000000200000001ull);
	// The constant counts as already stored, although nothing has written its slot. The code is
	// only inspected in this half, not run.
	eeConstWrittenMask |= 1u << 6;
	cpuRegs.code = R(0, 5, 6, 7);
	uint8_t* const start = xWritePtr;
	MmiOpInfo info = recMmiOp(0xC0);
	const Bytes noStore(start, xWritePtr);
	EXPECT_TRUE(info.Has(RecXmmOpInfo::InXmm));
	const Bytes store = Expect([] { xMovIndImm(Lo(6), 1); });
	// The driver still emits loads for the sources, so the buffer is not empty; the search looks
	// for the constant's store anywhere in it.
	EXPECT_EQ(std::search(noStore.begin(), noStore.end(), store.begin(), store.end()), noStore.end())
		<< "a written-back constant is not stored again\n"
		<< KvTest::DisassembleX86(noStore);
	// The MMI driver returns with its registers still marked as needed, because the caller has yet
	// to emit the operation. Clearing the marks is the caller's job.
	clearNeededXMMregs();

	SetUp();
	// This time the written bit is clear, so the driver must store the constant before loading rt
	// from memory.
	SetConst(6, 0x0000000200000001ull);
	cpuRegs.code = R(0, 5, 6, 7);
	info = recMmiOp(0xC0);
	clearNeededXMMregs();
	EXPECT_TRUE(recIsConst(6)) << "a source keeps its known bit";
	EXPECT_NE(eeConstWrittenMask & (1u << 6), 0u);
	EXPECT_NE(info.sReg(), info.tReg());
	// Both sources are in their XMM registers: store them where the test can see them.
	alignas(16) static uint64_t seen[4];
	// MOVAPS faults on a memory operand that is not 16-byte aligned, hence the alignas on the
	// buffers.
	xMOVAPS.IndReg(xMem::FromPointer(&seen[0]), xRegXmm(info.sReg()));
	xMOVAPS.IndReg(xMem::FromPointer(&seen[2]), xRegXmm(info.tReg()));
	// Set after translation and still seen, because the emitted load of rs reads the slot when the
	// code runs.
	cpuRegs.GPR[5].UD[0] = 0x5555;
	Run();
	EXPECT_EQ(seen[0], 0x5555u);
	EXPECT_EQ(seen[2], 0x0000000200000001ull);
}

TEST_F(EeRecTemplatesTest, MmiDriverPlacesTheDestinationAndHiLo)
{
	// A written rd stops being known and gets a dirty register of its own.
	SetConst(7, 3);
	cpuRegs.code = R(0, 5, 6, 7);
	MmiOpInfo info = recMmiOp(0xD0);
	EXPECT_FALSE(recIsConst(7));
	const XMMRegInfo& d = xmmRegTable[info.dReg()];
	// The register must be dirty, or the result would never reach the register file.
	EXPECT_TRUE(d.inuse && d.type == XMMTYPE_GPRREG && d.reg == 7 && (d.mode & MODE_WRITE));
	EXPECT_NE(info.dReg(), info.sReg());
	EXPECT_NE(info.dReg(), info.tReg());
	clearNeededXMMregs();

	// r0 as rt lends its register to rd.
	SetUp();
	cpuRegs.code = R(0, 0, 0, 7);
	info = recMmiOp(0x90);
	// The register loaded for rt is retagged as r7's, saving an allocation; nothing needs to keep
	// a cached r0.
	EXPECT_EQ(info.dReg(), info.tReg());
	EXPECT_EQ(xmmRegTable[info.dReg()].reg, 7);
	clearNeededXMMregs();

	// An rd that is read keeps its known value: the constant is stored first.
	SetUp();
	SetConst(7, 0x0000000900000008ull);
	cpuRegs.code = R(0, 5, 6, 7);
	// Here rd is an input too, so its pending constant has to reach memory before the register is
	// loaded, and only then may it become unknown.
	info = recMmiOp(0xF0);
	EXPECT_FALSE(recIsConst(7));
	alignas(16) static uint64_t seenRd[2];
	xMOVAPS.IndReg(xMem::FromPointer(seenRd), xRegXmm(info.dReg()));
	clearNeededXMMregs();
	Run();
	EXPECT_EQ(seenRd[0], 0x0000000900000008ull);

	// HI and LO come from their own slots.
	SetUp();
	cpuRegs.code = R(0, 5, 6, 0);
	// HI is only read while LO is read and written, so just LO's register may end up dirty.
	info = recMmiOp(RECOP_READS_HI | RECOP_READS_LO | RECOP_WRITES_LO);
	ASSERT_TRUE(info.Has(MmiOpInfo::HiInXmm) && info.Has(MmiOpInfo::LoInXmm));
	EXPECT_NE(xmmRegTable[info.loReg()].mode & MODE_WRITE, 0);
	EXPECT_EQ(xmmRegTable[info.hiReg()].mode & MODE_WRITE, 0);
	alignas(16) static uint64_t seenHiLo[4];
	xMOVAPS.IndReg(xMem::FromPointer(&seenHiLo[0]), xRegXmm(info.hiReg()));
	xMOVAPS.IndReg(xMem::FromPointer(&seenHiLo[2]), xRegXmm(info.loReg()));
	clearNeededXMMregs();
	// Three different values, so swapped HI and LO registers or lost upper bits of HI would show.
	cpuRegs.HI.UD[0] = 0x4848;
	cpuRegs.HI.UD[1] = 0x4949;
	cpuRegs.LO.UD[0] = 0x1010;
	Run();
	EXPECT_EQ(seenHiLo[0], 0x4848u);
	EXPECT_EQ(seenHiLo[1], 0x4949u);
	EXPECT_EQ(seenHiLo[2], 0x1010u);
}

namespace
{
	FpuOpInfo seenFpu;
	int fpuCalls = 0;
	// Stands in for an operation's generator: it keeps the register assignment so a test can
	// inspect it after the driver returns, and it emits nothing.
	void RecordFpu(FpuOpInfo info)
	{
		seenFpu = info;
		++fpuCalls;
	}
} // namespace

TEST_F(EeRecTemplatesTest, FpuDriverPlacesOperandsAndTheAccumulator)
{
	const uint32_t fs = 2, ft = 3, fd = 4;
	// Puts ft at bit 16, fs at bit 11 and fd at bit 6, the fields the driver decodes.
	cpuRegs.code = (ft << 16) | (fs << 11) | (fd << 6);

	// A write to the accumulator with none cached allocates one, dirty.
	fpuCalls = 0;
	recFpuOp(RecordFpu, FPUOP_READS_FS | FPUOP_READS_FT | FPUOP_WRITES_ACC);
	EXPECT_EQ(fpuCalls, 1);
	ASSERT_TRUE(seenFpu.Has(FpuOpInfo::AccInXmm));
	const int acc = seenFpu.accReg();
	EXPECT_EQ(xmmRegTable[acc].type, XMMTYPE_FPACC);
	EXPECT_NE(xmmRegTable[acc].mode & MODE_WRITE, 0);
	EXPECT_TRUE(seenFpu.Has(FpuOpInfo::FsInXmm) && seenFpu.Has(FpuOpInfo::FtInXmm));
	EXPECT_NE(acc, seenFpu.fsReg()) << "live sources are not reused";
	EXPECT_NE(acc, seenFpu.ftReg());
	for (const XMMRegInfo& x : xmmRegTable)
		EXPECT_EQ(x.needed, 0) << "the driver clears the needed marks";

	// With the accumulator cached clean, a write marks that register dirty.
	SetUp();
	cpuRegs.code = (ft << 16) | (fs << 11) | (fd << 6);
	// MODE_READ alone leaves the register clean, so a dirty mark afterwards can only come from the
	// driver.
	const int cached = allocFPACCtoXMMreg(MODE_READ);
	clearNeededXMMregs();
	recFpuOp(RecordFpu, FPUOP_READS_FS | FPUOP_WRITES_ACC);
	EXPECT_EQ(seenFpu.accReg(), cached);
	EXPECT_NE(xmmRegTable[cached].mode & MODE_WRITE, 0);

	// fd gets a register of its own; the sources are loaded.
	SetUp();
	cpuRegs.code = (ft << 16) | (fs << 11) | (fd << 6);
	// The bit patterns of 1.0f and 2.0f; two different values show that fs and ft were not
	// swapped.
	fpuRegs.fpr[fs].UL = 0x3F800000;
	fpuRegs.fpr[ft].UL = 0x40000000;
	recFpuOp(RecordFpu, FPUOP_WRITES_FD | FPUOP_READS_FS | FPUOP_READS_FT);
	const int d = seenFpu.fdReg();
	EXPECT_EQ(xmmRegTable[d].type, XMMTYPE_FPREG);
	EXPECT_EQ(xmmRegTable[d].reg, fd);
	EXPECT_NE(d, seenFpu.fsReg());
	EXPECT_NE(d, seenFpu.ftReg());
	EXPECT_FALSE(seenFpu.Has(FpuOpInfo::AccInXmm));
	static uint32_t seenRegs[2];
	// The driver has already returned, but the registers keep their contents, so stores emitted
	// now still capture the loaded operands.
	xMOVSSStore.RegInd(xRegXmm(seenFpu.fsReg()), xMem::FromPointer(&seenRegs[0]));
	xMOVSSStore.RegInd(xRegXmm(seenFpu.ftReg()), xMem::FromPointer(&seenRegs[1]));
	Run();
	EXPECT_EQ(seenRegs[0], 0x3F800000u);
	EXPECT_EQ(seenRegs[1], 0x40000000u);
}

TEST_F(EeRecTemplatesTest, FpuDriverLendsALastUseSourceToTheDestination)
{
	const uint32_t fs = 2, ft = 3, fd = 4;
	cpuRegs.code = (ft << 16) | (fs << 11) | (fd << 6);
	RecRegUsage record;
	record.Reset();
	// Only ft carries the mark, so only its register may be handed over; fs has to keep its own.
	record.fpuregs[ft] = EEINST_LASTUSE; // ft is not read again (and not live)
	eeRecCurUsage = &record;
	// Caches ft clean beforehand, so the test knows which register should change hands and no
	// unsaved ft value is at stake.
	const int t = allocFPtoXMMreg(-1, ft, MODE_READ);
	clearNeededXMMregs();
	recFpuOp(RecordFpu, FPUOP_WRITES_FD | FPUOP_READS_FS | FPUOP_READS_FT);
	EXPECT_EQ(seenFpu.ftReg(), t);
	EXPECT_EQ(seenFpu.fdReg(), t) << "ft's register becomes fd's";
	// The table entry now names fd, and the dirty mark below makes sure the result is written to
	// fd's slot.
	EXPECT_EQ(xmmRegTable[t].reg, fd);
	EXPECT_NE(xmmRegTable[t].mode & MODE_WRITE, 0);
	// The record is a local, so the global pointer must not outlive this test.
	eeRecCurUsage = nullptr;
}
