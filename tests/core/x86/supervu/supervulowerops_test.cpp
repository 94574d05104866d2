// SuperVU's lower-op tables and integer emitters on their own: which emitter
// each lower word reaches, the code an integer op emits (none for a VI0
// destination), and the zero upper half of a VI value kept in a host register.

#include "x86/supervu/SuperVuBranchOps.h"
#include "x86/supervu/SuperVuEfuOps.h"
#include "x86/supervu/SuperVuEfuX87Ops.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuFdivOps.h"
#include "x86/supervu/SuperVuFlagOps.h"
#include "x86/supervu/SuperVuLoadStoreOps.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuOpTables.h"
#include "x86/supervu/SuperVuPipeline.h"

#include "x86/RegisterAllocator.h"
#include "vu/VUmicro.h"
#include "vu/VuTables.h"

#include "support/EmittedCode.h"
#include "support/SuperVuTestProgram.h"

#include <gtest/gtest.h>

using namespace SvuTest;
using VuEnc::LowerSpecial;

namespace
{
	// Tests here either compare the emitter pointers the tables yield, or emit one op into the
	// base class's buffer and look at its size, its bytes or the result of running it.
	class SuperVuLowerOpsTest : public KvTest::EmittedCodeTest
	{
	protected:
		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			FreshMachine();
			// Emit passes VU1 to the emitters, so the current unit has to agree with it.
			svuCurUnit = 1;
			initX86regs();
			initXMMregs();
		}

		// The allocator's tables are global, and mappings left in them would refer to code that no
		// longer matters.
		void TearDown() override { initX86regs(); }

		// Emits the op of `word` for VU1; returns the number of bytes.
		static size_t Emit(SvuOpEmitter emitter, uint32_t word)
		{
			// The size is how far the write pointer moves, so an emitter that returns early gives
			// 0.
			uint8_t* const start = xWritePtr;
			// Emitters take their operand fields from the unit's code word, so it must be set
			// before the call.
			VU1.code = word;
			emitter(VU1, 0);
			// Drops the marks that pin registers for the current op. The values stay mapped, which
			// lets a test look up the result afterwards.
			clearNeededX86regs();
			return (size_t)(xWritePtr - start);
		}
	};
} // namespace

TEST_F(SuperVuLowerOpsTest, EachLowerWordReachesItsEmitterThroughEveryLevel)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		SvuOpEmitter emitter;
	};
	// The top seven bits pick the first slot. Value 64 goes on to the low six bits, and functions
	// 60 to 63 go on to bits 6 to 10. SQRT, for example, passes through 64, then 61, then 14. The
	// last three rows reach an empty slot at each level.
	const Case cases[] = {
		{"IADDIU", Iaddiu(1, 2, 3), svuIADDIU},
		{"ISUBIU", LowerFields(9, 0, 1, 2, 3), svuISUBIU},
		{"B", B(4), svuB},
		{"BAL", Bal(1, 4), svuBAL},
		{"JR", Jr(1), svuJR},
		{"JALR", Jalr(1, 2), svuJALR},
		{"IBEQ", Ibeq(1, 2, 3), svuIBEQ},
		{"IBNE", Ibne(1, 2, 3), svuIBNE},
		{"IBLTZ", LowerFields(44, 0, 0, 1, 3), svuIBLTZ},
		{"IBGTZ", Ibgtz(1, 3), svuIBGTZ},
		{"IBLEZ", LowerFields(46, 0, 0, 1, 3), svuIBLEZ},
		{"IBGEZ", LowerFields(47, 0, 0, 1, 3), svuIBGEZ},
		{"IADD", LowerSpecial(48, 1, 2, 3), svuIADD},
		{"ISUB", LowerSpecial(49, 1, 2, 3), svuISUB},
		{"IADDI", LowerSpecial(50, 1, 2, 3), svuIADDI},
		{"IAND", LowerSpecial(52, 1, 2, 3), svuIAND},
		{"IOR", LowerSpecial(53, 1, 2, 3), svuIOR},
		{"LQ", LowerFields(0, 15, 1, 2, 0), svuLQ},
		{"SQ", LowerFields(1, 15, 1, 2, 0), svuSQ},
		{"ILW", LowerFields(4, 15, 1, 2, 0), svuILW},
		{"ISW", LowerFields(5, 15, 1, 2, 0), svuISW},
		{"MOVE", VuEnc::LowerExt(60, 12, 0xF, 1, 2), svuMOVE},
		{"LQI", VuEnc::LowerExt(60, 13, 0xF, 1, 2), svuLQI},
		{"MTIR", VuEnc::LowerExt(60, 15, 0xF, 1, 2), svuMTIR},
		{"MR32", VuEnc::LowerExt(61, 12, 0xF, 1, 2), svuMR32},
		{"SQI", VuEnc::LowerExt(61, 13, 0xF, 1, 2), svuSQI},
		{"MFIR", VuEnc::LowerExt(61, 15, 0xF, 1, 2), svuMFIR},
		{"LQD", VuEnc::LowerExt(62, 13, 0xF, 1, 2), svuLQD},
		{"ILWR", VuEnc::LowerExt(62, 15, 0xF, 1, 2), svuILWR},
		{"SQD", VuEnc::LowerExt(63, 13, 0xF, 1, 2), svuSQD},
		{"ISWR", VuEnc::LowerExt(63, 15, 0xF, 1, 2), svuISWR},
		{"FSAND", Fsand(1, 0), svuFSAND},
		{"FCGET", LowerFields(28, 0, 1, 0, 0), svuFCGET},
		{"FMOR", LowerFields(27, 0, 1, 2, 0), svuFMOR},
		{"DIV in extension 0", Div(1, 2), svuDIV},
		{"SQRT in extension 1", LowerExt(61, 14, 0, 2, 0), svuSQRT},
		{"RSQRT in extension 2", LowerExt(62, 14, 0, 2, 1), svuRSQRT},
		{"WAITQ in extension 3", WaitQ(), svuWAITQ},
		{"ESADD", LowerExt(60, 28, 0, 0, 1), svuESADD},
		{"ESIN", LowerExt(60, 31, 0, 0, 1), svuESIN},
		{"EEXP", LowerExt(62, 31, 0, 0, 1), svuEEXP},
		{"an empty lower slot", VuTest::LowerNothing, svuUnknownOp},
		{"an empty function slot", LowerSpecial(51, 1, 2, 3), svuUnknownOp},
		{"an empty extension slot", VuEnc::LowerExt(62, 12, 0, 1, 2), svuUnknownOp},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(svuLowerEmitter(c.word), c.emitter);
	}
	EXPECT_EQ(svuLowerTable[64], svuLowerFunctDispatch);
	for (unsigned slot = 60; slot < 64; ++slot)
		EXPECT_EQ(svuLowerFunctTable[slot], svuLowerExtDispatch);
}

// Every opcode the VU decoder names reaches an emitter of its own through
// the tables, in both halves, and every other one the unknown-op emitter.
TEST_F(SuperVuLowerOpsTest, EveryOpTheDecoderNamesHasAnEmitter)
{
	// An upper opcode lies in the low 11 bits, so 64 * 32 = 2048 words cover all of them.
	for (uint32_t op = 0; op < 64; ++op)
		for (uint32_t sub = 0; sub < 32; ++sub)
		{
			const uint32_t word = op | sub << 6;
			const SvuOpEmitter e = svuUpperEmitter(word);
			ASSERT_NE(e, nullptr) << std::hex << word;
			// The equality works both ways: a named op without an emitter fails, and so does an
			// emitter for a word the decoder does not know.
			EXPECT_EQ(e == svuUnknownOp, vuUpperMnemonic(word) == nullptr) << std::hex << word;
		}
	// 128 * 64 * 32 = 262144 words. For top values other than 64 the lower fields are operand
	// bits, so these rounds also show that operands do not change the choice of emitter.
	for (uint32_t top = 0; top < 128; ++top)
		for (uint32_t funct = 0; funct < 64; ++funct)
			for (uint32_t ext = 0; ext < 32; ++ext)
			{
				const uint32_t word = top << 25 | ext << 6 | funct;
				const SvuOpEmitter e = svuLowerEmitter(word);
				ASSERT_NE(e, nullptr) << std::hex << word;
				EXPECT_EQ(e == svuUnknownOp, vuLowerMnemonic(word) == nullptr) << std::hex << word;
			}
}

TEST_F(SuperVuLowerOpsTest, AnIntegerOpWithVi0AsDestinationEmitsNothing)
{
	// The register forms have their destination as the last argument, 0 in all four words. VI0 is
	// constantly zero, so a result sent there can be dropped.
	const uint32_t words[] = {LowerSpecial(48, 1, 2, 0), LowerSpecial(49, 1, 2, 0), LowerSpecial(52, 0, 0, 0),
		LowerSpecial(53, 1, 2, 0)};
	for (uint32_t word : words)
		EXPECT_EQ(Emit(svuLowerEmitter(word), word), 0u) << std::hex << word;
	// The immediate forms write their first register argument instead, since the last one holds
	// the immediate.
	EXPECT_EQ(Emit(svuIADDIU, Iaddiu(0, 1, 5)), 0u);
	EXPECT_EQ(Emit(svuIADDI, LowerSpecial(50, 0, 1, 5)), 0u);
	// Both sources VI0: XOR of the destination's register.
	ASSERT_EQ(Emit(svuIADD, LowerSpecial(48, 0, 0, 3)), 2u);
	// 0x31 is the x86 XOR of two 32-bit registers, two bytes long with its operand byte. Clearing
	// the register is enough, as 0 + 0 is 0.
	EXPECT_EQ(code[0], 0x31);
}

TEST_F(SuperVuLowerOpsTest, ViValuesStayZeroExtendedInTheirHostRegisters)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		uint16_t vi1, vi2;
		uint32_t reg; // VI register read back, whole host register
		uint32_t expected;
	};
	// VI arithmetic wraps at 16 bits. IADDI's 5-bit 31 means -1, so 0 becomes 0xFFFF and not
	// 0xFFFFFFFF. IADDIU's immediate is split: 0xF in bits 21 to 24 supplies 0x7800, which with
	// 0x7FF makes 0x7FFF, and adding 2 gives 0x8001.
	const Case cases[] = {
		{"IADDI VI1, VI1, -1 from 0", LowerSpecial(50, 1, 1, 31), 0, 0, 1, 0xFFFF},
		{"IADDIU VI1, VI2, 0x7FFF with VI2 = 2", Iaddiu(1, 2, 0x7FF) | 0xF << 21, 0, 2, 1, 0x8001},
		{"IADD VI3, VI1, VI2 wraps", LowerSpecial(48, 2, 1, 3), 0xFFFF, 2, 3, 1},
		{"ISUB VI3, VI1, VI2 wraps", LowerSpecial(49, 2, 1, 3), 0, 1, 3, 0xFFFF},
		{"ISUB VI2, VI0, VI2", LowerSpecial(49, 2, 0, 2), 0, 5, 2, 0xFFFB},
		{"ISUBIU VI1, VI1, 1 from 0", LowerFields(9, 0, 1, 1, 1), 0, 0, 1, 0xFFFF},
	};
	// Static, so the emitted store has a fixed address to write to.
	static uint32_t whole = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Forgets the mappings of the previous case; otherwise an op could use a register still
		// holding an old VI value instead of the ones set below.
		initX86regs();
		VU1.VI[1].UL = c.vi1;
		VU1.VI[2].UL = c.vi2;
		// A stale value that the ops writing VI3 have to replace.
		VU1.VI[3].UL = 0xDEAD;
		Emit(svuLowerEmitter(c.word), c.word);
		// Must come before freeX86regs, which ends the mapping. A negative result means that no
		// host register holds the value.
		const int held = checkX86reg(svuViType(), (int)c.reg, MODE_READ);
		ASSERT_GE(held, 0) << "the result stays in a host register";
		// Stores all 32 bits, so anything left in the upper half by a borrow or a sign extension
		// shows up in whole.
		xMovIndReg(xMem32::FromPointer(&whole), xReg32(held));
		// Emits the write-back to VU1.VI, so it has to precede Run for the memory check below to
		// see the result.
		freeX86regs();
		Run();
		EXPECT_EQ(whole, c.expected) << "the whole 32-bit register";
		EXPECT_EQ(VU1.VI[c.reg].UL, c.expected) << "written back as 16 bits";
	}
}
