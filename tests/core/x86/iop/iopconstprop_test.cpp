// The IOP recompiler's constant propagation: the known and written masks,
// the bytes the templates and flushes emit (folds emit nothing), the
// import-stub marker, and the usage analysis of a compiled block. Failure
// messages show the emitted bytes disassembled.

#include "support/IopDifferential.h"
#include "support/X86Disassembly.h"

#include "x86/iop/IopRecCompiler.h"

#include <vector>

namespace
{
	using namespace IopTest;
	using Bytes = std::vector<uint8_t>;

	void put32(Bytes& b, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			b.push_back(uint8_t(v >> (8 * i)));
	}
	uint32_t addr(const void* p) { return iopRecCodeAddress(p); }
	// MOV dword [m32], imm32
	Bytes movMemImm(const void* m, uint32_t imm)
	{
		Bytes b = {0xC7, 0x05};
		put32(b, addr(m));
		put32(b, imm);
		return b;
	}
	// MOV r32, [m32] for ECX (0x0D) and EDX (0x15)
	Bytes movRegMem(uint8_t modrm, const void* m)
	{
		Bytes b = {0x8B, modrm};
		put32(b, addr(m));
		return b;
	}
	Bytes cat(std::initializer_list<Bytes> parts)
	{
		Bytes all;
		for (const Bytes& p : parts)
			all.insert(all.end(), p.begin(), p.end());
		return all;
	}

	uint32_t rType(unsigned rs, unsigned rt, unsigned rd, unsigned sa, unsigned fn)
	{
		return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
	}
	uint32_t iType(unsigned op, unsigned rs, unsigned rt, uint32_t imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }

	class IopConstPropTest : public IopRecMachine
	{
	protected:
		uint8_t m_buffer[4096];

		void SetUp() override
		{
			IopRecMachine::SetUp();
			xWritePtr = m_buffer;
			iopRecResetConsts();
			initX86regs();
			iopRecPc = 0x1000;
			iopRecBlockEnd = 0x2000;
			iopRecCurUsage = iopRecUsage;
			iopRecBlockCycles = 0;
			iopRecInDelaySlot = false;
		}

		// Translates one instruction word as the block compiler would.
		Bytes translate(uint32_t word)
		{
			uint8_t* const from = xWritePtr;
			iopRegs.code = word;
			iopRecPc += 4;
			++iopRecCurUsage;
			iopRecPrimaryTable[word >> 26]();
			return Bytes(from, xWritePtr);
		}

		static ::testing::AssertionResult sameBytes(const Bytes& got, const Bytes& want)
		{
			if (got == want)
				return ::testing::AssertionSuccess();
			return ::testing::AssertionFailure() << "emitted:\n"
												 << KvTest::DisassembleX86(got) << "wanted:\n"
												 << KvTest::DisassembleX86(want);
		}
	};
} // namespace

// LUI and ORI on a known register fold; the store writes the constant once
// before it reads the register.
TEST_F(IopConstPropTest, StoreFlushesTheFoldedAddress)
{
	EXPECT_TRUE(sameBytes(translate(iType(15, 0, 8, 0x1F80)), {}));
	EXPECT_TRUE(sameBytes(translate(iType(13, 8, 8, 0x1070)), {}));
	EXPECT_TRUE(iopRecIsConst(8));
	EXPECT_EQ(iopRecConst(8), 0x1F801070u);
	EXPECT_EQ(iopRecWrittenMask & (1u << 8), 0u);

	const Bytes sw = translate(iType(43, 8, 9, 0)); // sw $9, 0($8)
	const Bytes head = cat({movMemImm(&iopRegs.gpr[8], 0x1F801070), movRegMem(0x0D, &iopRegs.gpr[8]),
		movRegMem(0x15, &iopRegs.gpr[9])});
	ASSERT_GE(sw.size(), head.size() + 5);
	EXPECT_TRUE(sameBytes(Bytes(sw.begin(), sw.begin() + head.size()), head));
	EXPECT_EQ(sw[head.size()], 0xE8) << KvTest::DisassembleX86(sw);
	EXPECT_EQ(sw.size(), head.size() + 5);
	EXPECT_TRUE(iopRecIsConst(8)) << "still known, and now written";
	EXPECT_NE(iopRecWrittenMask & (1u << 8), 0u);
}

TEST_F(IopConstPropTest, FoldsEmitNothing)
{
	struct Case
	{
		const char* what;
		uint32_t word;
	} cases[] = {
		{"lui $10", iType(15, 0, 10, 0x1234)},
		{"addiu $11, $10, -1", iType(9, 10, 11, 0xFFFF)},
		{"ori $12, $0, 7", iType(13, 0, 12, 7)},
		{"addu $13, $11, $12", rType(11, 12, 13, 0, 33)},
		{"sll $14, $13, 4", rType(0, 13, 14, 4, 0)},
		{"sltu $15, $12, $13", rType(12, 13, 15, 0, 43)},
		{"addu $0, $5, $6", rType(5, 6, 0, 0, 33)},
		{"addiu $0, $5, 7 (not the import marker)", iType(9, 5, 0, 7)},
		{"sll $20, $20, 0 on an unknown register", rType(0, 20, 20, 0, 0)},
		{"sll $0, $0, 0", 0},
	};
	for (const Case& t : cases)
		EXPECT_TRUE(sameBytes(translate(t.word), {})) << t.what;
	EXPECT_EQ(iopRecConst(11), 0x12340000u - 1);
	EXPECT_EQ(iopRecConst(13), 0x12340000u + 6);
	EXPECT_EQ(iopRecConst(14), (0x12340000u + 6) << 4);
	EXPECT_EQ(iopRecConst(15), 1u);
	EXPECT_FALSE(iopRecIsConst(20));
	EXPECT_EQ(iopRecWrittenMask, 1u) << "nothing reached the register file";
}

TEST_F(IopConstPropTest, ImportMarkerWritesCodeAndPc)
{
	const Bytes hook = translate(iType(9, 0, 0, 7)); // addiu $0, $0, 7
	EXPECT_TRUE(sameBytes(hook, cat({movMemImm(&iopRegs.code, 0x24000007), movMemImm(&iopRegs.pc, 0x1004)})))
		<< "no import table: no emulation routine";
}

TEST_F(IopConstPropTest, DeleteRegAndFlushes)
{
	iopRecSetConst(5, 0x55);
	uint8_t* from = xWritePtr;
	iopRecDeleteReg(5, true);
	EXPECT_TRUE(sameBytes(Bytes(from, xWritePtr), movMemImm(&iopRegs.gpr[5], 0x55)));
	EXPECT_TRUE(iopRecIsConst(5)) << "written and still known";
	from = xWritePtr;
	iopRecDeleteReg(5, true);
	EXPECT_TRUE(sameBytes(Bytes(from, xWritePtr), {})) << "already written";

	from = xWritePtr;
	iopRecDeleteReg(6, true);
	EXPECT_TRUE(sameBytes(Bytes(from, xWritePtr), {})) << "unknown, nothing cached";
	iopRecDeleteReg(5, false);
	EXPECT_FALSE(iopRecIsConst(5));

	// Flush of all: registers in order, only the known and unwritten ones.
	iopRecSetConst(7, 3);
	iopRecSetConst(3, 2);
	iopRecSetConst(9, 1);
	iopRecFlushConst(7);
	from = xWritePtr;
	iopRecFlushConsts();
	EXPECT_TRUE(sameBytes(Bytes(from, xWritePtr), cat({movMemImm(&iopRegs.gpr[3], 2), movMemImm(&iopRegs.gpr[9], 1)})));
	EXPECT_EQ(iopRecWrittenMask & iopRecKnownMask, iopRecKnownMask);
}

TEST_F(IopConstPropTest, LoadOverwritesAKnownRegister)
{
	translate(iType(15, 0, 8, 0x1000));              // lui $8
	translate(iType(15, 0, 9, 0x2000));              // lui $9
	const Bytes lw = translate(iType(35, 28, 8, 0)); // lw $8, 0($28)
	EXPECT_FALSE(iopRecIsConst(8));
	EXPECT_TRUE(iopRecIsConst(9));
	// The load's flush wrote r9 but not r8, which the load replaces.
	const Bytes flush = movMemImm(&iopRegs.gpr[9], 0x20000000);
	EXPECT_TRUE(sameBytes(Bytes(lw.begin(), lw.begin() + flush.size()), flush));
	const uint8_t* const from = xWritePtr;
	iopRecFlushConsts();
	EXPECT_EQ(xWritePtr, from) << "at the exit nothing is left to store";
}

TEST_F(IopConstPropTest, HiLoMovesOfKnownValues)
{
	iopRecSetConst(4, 0xABCD);
	EXPECT_TRUE(sameBytes(translate(rType(4, 0, 0, 0, 19)), movMemImm(&iopRegs.gpr[IopGpr_Lo], 0xABCD))) << "mtlo";
	EXPECT_TRUE(sameBytes(translate(rType(4, 0, 0, 0, 17)), movMemImm(&iopRegs.gpr[IopGpr_Hi], 0xABCD))) << "mthi";
	// MULT of two known values: the product as two immediates, HI first.
	iopRecSetConst(5, 0xFFFFFFFF);
	EXPECT_TRUE(sameBytes(translate(rType(4, 5, 0, 0, 24)),
		cat({movMemImm(&iopRegs.gpr[IopGpr_Hi], 0xFFFFFFFF), movMemImm(&iopRegs.gpr[IopGpr_Lo], uint32_t(-0xABCD))})));
	EXPECT_EQ(iopRecCyclePenalty, 7u);
	// DIV by a known 0 emits nothing at all.
	iopRecSetConst(6, 0);
	EXPECT_TRUE(sameBytes(translate(rType(4, 6, 0, 0, 26)), {}));
	EXPECT_EQ(iopRecCyclePenalty, 40u);
}

// The usage records of a compiled block: last uses, live values and the
// reset in front of a SYSCALL.
TEST_F(IopConstPropTest, UsageAnalysisOfABlock)
{
	const uint32_t words[] = {
		rType(9, 10, 8, 0, 33), // addu $8, $9, $10
		rType(8, 9, 11, 0, 33), // addu $11, $8, $9
		0x0000000C,             // syscall
		rType(11, 0, 0, 0, 8),  // jr $11
		0,                      // nop
	};
	for (unsigned i = 0; i < 5; ++i)
		setRam32(0x1000 + 4 * i, words[i]);
	iopRecCompileBlock(0x1000);
	ASSERT_EQ(iopRecBlocks.Count(), 1);
	EXPECT_EQ(iopRecBlocks[0].size, 5u);
	const RecRegUsage* u = iopRecUsage;

	EXPECT_TRUE(u[1].regs[10] & EEINST_LASTUSE) << "k0 is the last use of r10";
	EXPECT_FALSE(u[1].regs[9] & EEINST_LASTUSE) << "r9 is read again by k1";
	EXPECT_TRUE(u[2].regs[9] & EEINST_LASTUSE);
	EXPECT_TRUE(u[1].regs[8] & EEINST_LIVE0) << "r8 is read by k1";
	EXPECT_FALSE(u[0].regs[8] & EEINST_LIVE0) << "k0 writes r8 first";
	EXPECT_TRUE(u[0].regs[9] & EEINST_LIVE0);
	EXPECT_EQ(u[2].regs[20], 5u) << "the record before the SYSCALL is reset";
	EXPECT_EQ(u[2].regs[IopGpr_Lo], 5u);
	EXPECT_EQ(u[2].info, 0u);
	EXPECT_EQ(u[1].writeType[0], 5u);
	EXPECT_EQ(u[1].writeReg[0], 8u);
	EXPECT_EQ(u[1].readReg[0], 9u);
	EXPECT_EQ(u[1].readReg[1], 10u);
	EXPECT_EQ(u[1].readType[2], 0u);
	EXPECT_EQ(u[4].readReg[0], 11u) << "the JR's read";
}
