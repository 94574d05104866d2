// Integer, shift, multiply/divide, HI/LO/SA, trap and system instructions,
// run one word at a time through the opcode tables. Expected values are
// worked out here with plain integer arithmetic.

#include "support/EeTestMachine.h"

#include "ee/R5900CpuException.h"
#include "ee/R5900System.h"
#include "system/SaveState.h"
#include "settings/TraceLog.h"

#include "support/ConsoleCapture.h"

#include <functional>
#include <string>
#include <vector>

using namespace EeTest;

namespace
{
	constexpr unsigned RS = 8, RT = 9, RD = 10;
	// Fills both halves of a destination register beforehand, so a write that should not happen,
	// or that spills into the upper 64 bits, shows as a changed pattern.
	constexpr uint64_t Marker = 0x0BADF00D0BADF00Dull;

	// Values around the sign and carry edges of both widths. Some, such as 0x80000000, are not
	// sign-extended words, which catches 32-bit forms that look past the low word.
	const uint64_t Operands[] = {
		0,
		1,
		~0ull,
		0x7FFFFFFFull,
		0x80000000ull,
		0xFFFFFFFFull,
		0xFFFFFFFF80000000ull,
		0x7FFFFFFFFFFFFFFFull,
		0x8000000000000000ull,
		0x123456789ABCDEF0ull,
		0xFFFFFFFF00000001ull, // upper bits that 32-bit forms must ignore
		0x00000001FFFFFFFEull,
	};

	// When overflow is set the value means nothing: the tests then expect the exception and an
	// unchanged destination.
	struct Outcome
	{
		bool overflow;
		uint64_t value;
	};

	// Word results are kept sign-extended in 64-bit registers, so 0x80000000 becomes
	// 0xFFFFFFFF80000000.
	uint64_t sx(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }
	Outcome ok(uint64_t v) { return {false, v}; }

	Outcome add32(uint64_t a, uint64_t b, bool checked)
	{
		// In 64 bits the sum of two words cannot wrap, so a range check finds overflow. 0x7FFFFFFF
		// + 1 is above INT32_MAX: the checked form reports overflow, the unchecked one wraps to
		// 0xFFFFFFFF80000000.
		const int64_t exact = int64_t(int32_t(uint32_t(a))) + int64_t(int32_t(uint32_t(b)));
		if (checked && (exact > INT32_MAX || exact < INT32_MIN))
			return {true, 0};
		return ok(sx(uint32_t(exact)));
	}
	Outcome sub32(uint64_t a, uint64_t b, bool checked)
	{
		const int64_t exact = int64_t(int32_t(uint32_t(a))) - int64_t(int32_t(uint32_t(b)));
		if (checked && (exact > INT32_MAX || exact < INT32_MIN))
			return {true, 0};
		return ok(sx(uint32_t(exact)));
	}
	// 64-bit overflow by the sign rules.
	Outcome add64(uint64_t a, uint64_t b, bool checked)
	{
		const uint64_t r = a + b;
		// Overflow needs operands of equal sign and a result of the other. 0x7FFFFFFFFFFFFFFF + 1
		// gives 0x8000000000000000: bit 63 is clear in a ^ b and set in a ^ r.
		const bool ov = ((a ^ b) >> 63) == 0 && ((a ^ r) >> 63) != 0;
		return (checked && ov) ? Outcome{true, 0} : ok(r);
	}
	Outcome sub64(uint64_t a, uint64_t b, bool checked)
	{
		const uint64_t r = a - b;
		// A difference can overflow only when the operand signs differ, so the first test is the
		// reverse of the one in add64. 0x8000000000000000 - 1 gives 0x7FFFFFFFFFFFFFFF and meets
		// both conditions.
		const bool ov = ((a ^ b) >> 63) != 0 && ((a ^ r) >> 63) != 0;
		return (checked && ov) ? Outcome{true, 0} : ok(r);
	}

	struct RegOp
	{
		const char* name;
		uint32_t funct;
		std::function<Outcome(uint64_t, uint64_t)> ref;
	};

	// Each arithmetic pair, such as ADD and ADDU, shares one helper and differs in the checked
	// flag: the U forms yield the same wrapped bits but never raise overflow.
	const std::vector<RegOp> RegisterOps = {
		{"ADD", 32, [](uint64_t a, uint64_t b) { return add32(a, b, true); }},
		{"ADDU", 33, [](uint64_t a, uint64_t b) { return add32(a, b, false); }},
		{"SUB", 34, [](uint64_t a, uint64_t b) { return sub32(a, b, true); }},
		{"SUBU", 35, [](uint64_t a, uint64_t b) { return sub32(a, b, false); }},
		{"DADD", 44, [](uint64_t a, uint64_t b) { return add64(a, b, true); }},
		{"DADDU", 45, [](uint64_t a, uint64_t b) { return add64(a, b, false); }},
		{"DSUB", 46, [](uint64_t a, uint64_t b) { return sub64(a, b, true); }},
		{"DSUBU", 47, [](uint64_t a, uint64_t b) { return sub64(a, b, false); }},
		{"AND", 36, [](uint64_t a, uint64_t b) { return ok(a & b); }},
		{"OR", 37, [](uint64_t a, uint64_t b) { return ok(a | b); }},
		{"XOR", 38, [](uint64_t a, uint64_t b) { return ok(a ^ b); }},
		{"NOR", 39, [](uint64_t a, uint64_t b) { return ok(~(a | b)); }},
		{"SLT", 42, [](uint64_t a, uint64_t b) { return ok(int64_t(a) < int64_t(b)); }},
		{"SLTU", 43, [](uint64_t a, uint64_t b) { return ok(a < b); }},
	};

	struct ImmOp
	{
		const char* name;
		uint32_t op;
		std::function<Outcome(uint64_t, uint16_t)> ref;
	};

	// 0x8000 becomes 0xFFFFFFFFFFFF8000. SLTIU also extends the sign first and compares unsigned
	// afterwards, so 0xFFFF stands for the largest 64-bit number.
	uint64_t simm64(uint16_t imm) { return uint64_t(int64_t(int16_t(imm))); }

	// ANDI, ORI and XORI zero-extend the immediate, so 0xFFFF reaches the low 16 bits only. LUI
	// ignores rs, and 0x8000 fills the upper word with ones through sx.
	const std::vector<ImmOp> ImmediateOps = {
		{"ADDI", 8, [](uint64_t a, uint16_t i) { return add32(a, simm64(i), true); }},
		{"ADDIU", 9, [](uint64_t a, uint16_t i) { return add32(a, simm64(i), false); }},
		{"DADDI", 24, [](uint64_t a, uint16_t i) { return add64(a, simm64(i), true); }},
		{"DADDIU", 25, [](uint64_t a, uint16_t i) { return add64(a, simm64(i), false); }},
		{"SLTI", 10, [](uint64_t a, uint16_t i) { return ok(int64_t(a) < int64_t(simm64(i))); }},
		{"SLTIU", 11, [](uint64_t a, uint16_t i) { return ok(a < simm64(i)); }},
		{"ANDI", 12, [](uint64_t a, uint16_t i) { return ok(uint32_t(a) & i); }},
		{"ORI", 13, [](uint64_t a, uint16_t i) { return ok(a | i); }},
		{"XORI", 14, [](uint64_t a, uint16_t i) { return ok(a ^ i); }},
		{"LUI", 15, [](uint64_t, uint16_t i) { return ok(sx(uint32_t(i) << 16)); }},
	};

	const uint16_t Immediates[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x1234};
} // namespace

class EeAlu : public Machine
{
};

TEST_F(EeAlu, RegisterFormsOverEdgeOperands)
{
	for (const RegOp& op : RegisterOps)
		for (uint64_t a : Operands)
			for (uint64_t b : Operands)
			{
				// Each combination needs a fresh machine, because an exception in the previous one
				// would have left its marks on pc, EPC and Cause.
				SetUp();
				setReg(RS, a);
				setReg(RT, b);
				setReg(RD, Marker, Marker);
				exec(R(op.funct, RS, RT, RD), op.name);
				const Outcome want = op.ref(a, b);
				SCOPED_TRACE(testing::Message() << op.name << std::hex << " a=" << a << " b=" << b);
				if (want.overflow)
				{
					EXPECT_TRUE(exceptionTaken(EeExc_Overflow));
					EXPECT_EQ(cpuRegs.CP0.EPC, InstrPc);
					EXPECT_EQ(gpr(RD).UD[0], Marker);
				}
				else
				{
					EXPECT_EQ(cpuRegs.pc, InstrPc + 4);
					EXPECT_EQ(gpr(RD).UD[0], want.value);
				}
				// Holds on both paths: these instructions write the low 64 bits of the 128-bit
				// register and keep the rest.
				EXPECT_EQ(gpr(RD).UD[1], Marker);
			}
}

TEST_F(EeAlu, ImmediateFormsOverEdgeOperands)
{
	for (const ImmOp& op : ImmediateOps)
		for (uint64_t a : Operands)
			for (uint16_t imm : Immediates)
			{
				SetUp();
				setReg(RS, a);
				setReg(RT, Marker, Marker);
				exec(I(op.op, RS, RT, imm), op.name);
				const Outcome want = op.ref(a, imm);
				SCOPED_TRACE(testing::Message() << op.name << std::hex << " a=" << a << " imm=" << imm);
				if (want.overflow)
				{
					EXPECT_TRUE(exceptionTaken(EeExc_Overflow));
					EXPECT_EQ(gpr(RT).UD[0], Marker);
				}
				else
					EXPECT_EQ(gpr(RT).UD[0], want.value);
				EXPECT_EQ(gpr(RT).UD[1], Marker);
			}
}

TEST_F(EeAlu, OverflowIntoRegisterZeroStillRaises)
{
	setReg(RS, 0x7FFFFFFF);
	setReg(RT, 1);
	// Register zero discards the sum, but overflow must be detected before that: 0x7FFFFFFF + 1
	// raises whatever the destination.
	exec(R(32, RS, RT, 0), "ADD");
	EXPECT_TRUE(exceptionTaken(EeExc_Overflow));
	EXPECT_EQ(gpr(0).UD[0], 0u);
}

TEST_F(EeAlu, OverflowInDelaySlotReportsTheBranch)
{
	setReg(RS, 0x80000000);
	setReg(RT, 1);
	// With this flag set, the instruction at InstrPc belongs to the branch one word before it. EPC
	// must name that branch, with BD set, or returning from the handler would lose the jump.
	cpuRegs.inDelaySlot = 1;
	exec(R(34, RS, RT, RD), "SUB");
	EXPECT_TRUE(exceptionTaken(EeExc_Overflow));
	EXPECT_EQ(cpuRegs.CP0.EPC, InstrPc - 4);
	EXPECT_NE(cpuRegs.CP0.Cause & EeCause_BD, 0u);
}

TEST_F(EeAlu, WritesToRegisterZeroAreDropped)
{
	setReg(RS, 5);
	setReg(RT, 7);
	exec(R(33, RS, RT, 0), "ADDU");
	exec(I(15, 0, 0, 0x1234), "LUI");
	exec(0, "SLL");
	EXPECT_EQ(gpr(0).UD[0], 0u);
	EXPECT_EQ(gpr(0).UD[1], 0u);
}

TEST_F(EeAlu, ConditionalMovesTestAll64Bits)
{
	struct Case
	{
		const char* name;
		uint32_t funct;
		// With 0x100000000 the low word is zero, so a test of 32 bits alone would make MOVZ move
		// and MOVN hold, the reverse of both expected results.
		uint64_t rt;
		bool moves;
	} cases[] = {
		{"MOVZ", 10, 0, true},
		{"MOVZ", 10, 0x100000000ull, false}, // only the upper word set
		{"MOVN", 11, 0, false},
		{"MOVN", 11, 0x100000000ull, true},
		{"MOVN", 11, 1, true},
	};
	for (const Case& c : cases)
	{
		SetUp();
		setReg(RS, 0x1122334455667788ull);
		setReg(RT, c.rt);
		setReg(RD, Marker, Marker);
		exec(R(c.funct, RS, RT, RD), c.name);
		EXPECT_EQ(gpr(RD).UD[0], c.moves ? 0x1122334455667788ull : Marker) << c.name << " rt=" << c.rt;
		EXPECT_EQ(gpr(RD).UD[1], Marker);
	}
}

// --------------------------------------------------------------------------------------
//  Shifts
// --------------------------------------------------------------------------------------
namespace
{
	struct ShiftOp
	{
		const char* name;
		uint32_t funct;
		bool variable;
		std::function<uint64_t(uint64_t value, uint32_t amount)> ref; // amount already masked
	};

	// The shift is logical, yet its 32-bit result is still sign-extended: 0x80000000 by 0 gives
	// 0xFFFFFFFF80000000, by 1 it gives 0x40000000.
	uint64_t srlWord(uint64_t v, uint32_t n) { return sx(uint32_t(v) >> n); }
	uint64_t sraWord(uint64_t v, uint32_t n) { return sx(uint32_t(int32_t(uint32_t(v)) >> n)); }

	// The variable entries mask the amount themselves, with 31 for words and 63 for doublewords,
	// which also keeps the C++ shift below the operand width. The forms ending in 32 add 32 to sa,
	// reaching 32 to 63.
	const std::vector<ShiftOp> ShiftOps = {
		{"SLL", 0, false, [](uint64_t v, uint32_t n) { return sx(uint32_t(v) << n); }},
		{"SRL", 2, false, srlWord},
		{"SRA", 3, false, sraWord},
		{"SLLV", 4, true, [](uint64_t v, uint32_t n) { return sx(uint32_t(v) << (n & 31)); }},
		{"SRLV", 6, true, [](uint64_t v, uint32_t n) { return srlWord(v, n & 31); }},
		{"SRAV", 7, true, [](uint64_t v, uint32_t n) { return sraWord(v, n & 31); }},
		{"DSLL", 56, false, [](uint64_t v, uint32_t n) { return v << n; }},
		{"DSRL", 58, false, [](uint64_t v, uint32_t n) { return v >> n; }},
		{"DSRA", 59, false, [](uint64_t v, uint32_t n) { return uint64_t(int64_t(v) >> n); }},
		{"DSLL32", 60, false, [](uint64_t v, uint32_t n) { return v << (n + 32); }},
		{"DSRL32", 62, false, [](uint64_t v, uint32_t n) { return v >> (n + 32); }},
		{"DSRA32", 63, false, [](uint64_t v, uint32_t n) { return uint64_t(int64_t(v) >> (n + 32)); }},
		{"DSLLV", 20, true, [](uint64_t v, uint32_t n) { return v << (n & 63); }},
		{"DSRLV", 22, true, [](uint64_t v, uint32_t n) { return v >> (n & 63); }},
		{"DSRAV", 23, true, [](uint64_t v, uint32_t n) { return uint64_t(int64_t(v) >> (n & 63)); }},
	};

	const uint32_t FixedAmounts[] = {0, 1, 15, 31};
	// Variable amounts come from rs.w0; the upper word of rs must not count.
	const uint64_t VariableAmounts[] = {0, 1, 31, 32, 33, 63, 64, 0xFFFFFFFFull, 0x500000003ull};
} // namespace

TEST_F(EeAlu, ShiftsOverEdgeOperands)
{
	for (const ShiftOp& op : ShiftOps)
		for (uint64_t v : Operands)
		{
			// These checks never look at pc or exception state, so one machine serves the whole
			// loop. For a variable shift the caller must load rs first.
			auto check = [&](uint32_t word, uint32_t amount) {
				setReg(RT, v);
				setReg(RD, Marker, Marker);
				exec(word, op.name);
				EXPECT_EQ(gpr(RD).UD[0], op.ref(v, amount)) << op.name << std::hex << " v=" << v << " n=" << amount;
				EXPECT_EQ(gpr(RD).UD[1], Marker);
			};
			if (op.variable)
				for (uint64_t amount : VariableAmounts)
				{
					setReg(RS, amount);
					// The cast drops the upper word, as the instruction must: 0x500000003 counts
					// as 3.
					check(R(op.funct, RS, RT, RD), uint32_t(amount));
				}
			else
				for (uint32_t sa : FixedAmounts)
					check(R(op.funct, 0, RT, RD, sa), sa);
		}
}

TEST_F(EeAlu, ShiftEdgeCasesByValue)
{
	// The wanted results are constants, so a mistake shared by the reference helpers and the
	// emulator would still show. DSLLV by 64, for example, masks to 0 and returns 0x1234
	// unchanged.
	struct Case
	{
		const char* name;
		uint32_t word;
		uint64_t rt, rs, want;
	} cases[] = {
		{"SRL", R(2, 0, RT, RD, 0), 0x80000000ull, 0, 0xFFFFFFFF80000000ull},
		{"SRL", R(2, 0, RT, RD, 1), 0xFFFFFFFFull, 0, 0x7FFFFFFFull},
		{"DSRA32", R(63, 0, RT, RD, 31), 0x8000000000000000ull, 0, ~0ull},
		{"DSLLV", R(20, RS, RT, RD), 0x1234ull, 64, 0x1234ull},
		{"SLL", R(0, 0, RT, RD, 31), 1, 0, 0xFFFFFFFF80000000ull},
	};
	for (const Case& c : cases)
	{
		setReg(RT, c.rt);
		setReg(RS, c.rs);
		exec(c.word, c.name);
		EXPECT_EQ(gpr(RD).UD[0], c.want) << c.name;
	}
}

// --------------------------------------------------------------------------------------
//  HI/LO and SA
// --------------------------------------------------------------------------------------
TEST_F(EeAlu, HiLoMovesUseTheirPipelineHalf)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		bool toReg;     // MFxx
		EeReg128* file; // HI or LO
		// 0 picks the low doubleword and 1 the high one, which the forms ending in 1 use.
		unsigned half;
	} cases[] = {
		{"MFHI", R(16, 0, 0, RD), true, &cpuRegs.HI, 0},
		{"MFLO", R(18, 0, 0, RD), true, &cpuRegs.LO, 0},
		{"MFHI1", Mmi(16, 0, 0, RD), true, &cpuRegs.HI, 1},
		{"MFLO1", Mmi(18, 0, 0, RD), true, &cpuRegs.LO, 1},
		{"MTHI", R(17, RS, 0, 0), false, &cpuRegs.HI, 0},
		{"MTLO", R(19, RS, 0, 0), false, &cpuRegs.LO, 0},
		{"MTHI1", Mmi(17, RS, 0, 0), false, &cpuRegs.HI, 1},
		{"MTLO1", Mmi(19, RS, 0, 0), false, &cpuRegs.LO, 1},
	};
	for (const Case& c : cases)
	{
		SetUp();
		cpuRegs.HI.UD[0] = 0x1010101010101010ull;
		cpuRegs.HI.UD[1] = 0x2020202020202020ull;
		cpuRegs.LO.UD[0] = 0x3030303030303030ull;
		cpuRegs.LO.UD[1] = 0x4040404040404040ull;
		// Copies, because file points at the live registers and the MTxx checks need their
		// contents from before exec.
		const EeReg128 hi = cpuRegs.HI, lo = cpuRegs.LO;
		setReg(RS, 0xFEDCBA9876543210ull);
		setReg(RD, Marker, Marker);
		exec(c.word, c.name);
		if (c.toReg)
		{
			EXPECT_EQ(gpr(RD).UD[0], c.file->UD[c.half]) << c.name;
			EXPECT_EQ(gpr(RD).UD[1], Marker) << c.name;
		}
		else
		{
			// Only the addressed half is replaced in the saved copy, so comparing both halves also
			// shows that the other one was kept.
			EeReg128 want = c.file == &cpuRegs.HI ? hi : lo;
			want.UD[c.half] = 0xFEDCBA9876543210ull;
			EXPECT_EQ(c.file->UD[0], want.UD[0]) << c.name;
			EXPECT_EQ(c.file->UD[1], want.UD[1]) << c.name;
			const EeReg128& other = c.file == &cpuRegs.HI ? cpuRegs.LO : cpuRegs.HI;
			const EeReg128& otherBefore = c.file == &cpuRegs.HI ? lo : hi;
			EXPECT_EQ(other.UD[0], otherBefore.UD[0]);
			EXPECT_EQ(other.UD[1], otherBefore.UD[1]);
		}
	}
}

TEST_F(EeAlu, ShiftAmountMoves)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		uint32_t rs;
		// MTSA keeps the low four bits, so 0x12345677 gives 7. MTSAB XORs the low four bits of rs
		// and the immediate: 5 ^ 3 is 6. MTSAH XORs three bits and doubles the result, so 5 ^ 3
		// gives 12 and 0 ^ 7 gives 14.
		uint32_t wantSa;
	} cases[] = {
		{"MTSA", R(41, RS, 0, 0), 0x12345677, 7},
		{"MTSA", R(41, RS, 0, 0), 0xFFFFFFFF, 15},
		{"MTSAB", RegImm(24, RS, 3), 5, 6},
		{"MTSAB", RegImm(24, RS, 0xFFFF), 0, 15},
		{"MTSAH", RegImm(25, RS, 3), 5, 12},
		{"MTSAH", RegImm(25, RS, 0xFFFF), 0, 14},
	};
	for (const Case& c : cases)
	{
		setReg(RS, 0xAAAAAAAA00000000ull | c.rs);
		exec(c.word, c.name);
		EXPECT_EQ(cpuRegs.sa, c.wantSa) << c.name << " rs=" << c.rs;
		setReg(RD, Marker, Marker);
		exec(R(40, 0, 0, RD), "MFSA");
		EXPECT_EQ(gpr(RD).UD[0], c.wantSa);
		EXPECT_EQ(gpr(RD).UD[1], Marker);
	}
}

// --------------------------------------------------------------------------------------
//  Multiply, multiply-add, divide
// --------------------------------------------------------------------------------------
namespace
{
	struct MulOp
	{
		const char* name;
		uint32_t word;
		unsigned pipe;
		bool isSigned;
		bool accumulate;
	};

	// Every entry names a real rd, since these multiplies also copy the LO result there.
	const MulOp MulOps[] = {
		{"MULT", R(24, RS, RT, RD), 0, true, false},
		{"MULTU", R(25, RS, RT, RD), 0, false, false},
		{"MULT1", Mmi(24, RS, RT, RD), 1, true, false},
		{"MULTU1", Mmi(25, RS, RT, RD), 1, false, false},
		{"MADD", Mmi(0, RS, RT, RD), 0, true, true},
		{"MADDU", Mmi(1, RS, RT, RD), 0, false, true},
		{"MADD1", Mmi(32, RS, RT, RD), 1, true, true},
		{"MADDU1", Mmi(33, RS, RT, RD), 1, false, true},
	};

	const uint32_t Words[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x12345678, 3};
} // namespace

TEST_F(EeAlu, MultiplyAndMultiplyAddInBothPipelines)
{
	// Accumulators: the LO word counts unsigned, so 0:FFFFFFFF is not -1.
	const uint64_t accs[][2] = {{0, 0}, {0, 0xFFFFFFFF}, {0x7FFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0x80000000}};
	for (const MulOp& op : MulOps)
		for (uint32_t a : Words)
			for (uint32_t b : Words)
				for (const auto& acc : accs)
				{
					// A plain multiply does not use the old HI and LO, so it runs once with the
					// zero pair and skips the rest.
					if (!op.accumulate && (acc[0] || acc[1]))
						continue;
					SetUp();
					setReg(RS, 0x5555555500000000ull | a);
					setReg(RT, 0x6666666600000000ull | b);
					setReg(RD, Marker, Marker);
					// The pipeline's accumulator words, with noise in the other lanes.
					cpuRegs.HI.UD[0] = cpuRegs.HI.UD[1] = 0x7777777700000000ull;
					cpuRegs.LO.UD[0] = cpuRegs.LO.UD[1] = 0x8888888800000000ull;
					// UL counts 32-bit words: index 0 is the low word of pipeline 0's doubleword,
					// index 2 that of pipeline 1.
					cpuRegs.HI.UL[op.pipe * 2] = uint32_t(acc[0]);
					cpuRegs.LO.UL[op.pipe * 2] = uint32_t(acc[1]);
					const EeReg128 hiBefore = cpuRegs.HI, loBefore = cpuRegs.LO;

					// Operands are widened before multiplying so no bits are lost. For 0xFFFFFFFF
					// times 3 the signed product is -3, with HI all ones; the unsigned one is
					// 0x2FFFFFFFD, with HI equal to 2.
					uint64_t p = op.isSigned ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b)))
											 : uint64_t(a) * uint64_t(b);
					// HI supplies the upper word and LO the lower, added modulo 2^64 for either
					// sign. With 0:FFFFFFFF and a product of 1 the sum is 0x100000000, so LO
					// becomes 0 and HI 1.
					if (op.accumulate)
						p += (acc[0] << 32) | acc[1];

					exec(op.word, op.name);
					SCOPED_TRACE(testing::Message() << op.name << std::hex << " a=" << a << " b=" << b);
					// The two words are sign-extended separately, also for the unsigned forms: LO
					// takes its sign from bit 31 of p and HI from bit 63.
					EXPECT_EQ(cpuRegs.LO.UD[op.pipe], sx(uint32_t(p)));
					EXPECT_EQ(cpuRegs.HI.UD[op.pipe], sx(uint32_t(p >> 32)));
					EXPECT_EQ(cpuRegs.LO.UD[1 - op.pipe], loBefore.UD[1 - op.pipe]);
					EXPECT_EQ(cpuRegs.HI.UD[1 - op.pipe], hiBefore.UD[1 - op.pipe]);
					EXPECT_EQ(gpr(RD).UD[0], sx(uint32_t(p)));
					EXPECT_EQ(gpr(RD).UD[1], Marker);
				}
}

TEST_F(EeAlu, MultiplyUnsignedAllOnes)
{
	setReg(RS, 0xFFFFFFFF);
	setReg(RT, 0xFFFFFFFF);
	exec(R(25, RS, RT, RD), "MULTU");
	// 0xFFFFFFFF squared is 0xFFFFFFFE00000001, and its upper word is sign-extended in HI even
	// though the multiply is unsigned.
	EXPECT_EQ(cpuRegs.LO.UD[0], 1u);
	EXPECT_EQ(cpuRegs.HI.UD[0], 0xFFFFFFFFFFFFFFFEull);
	EXPECT_EQ(gpr(RD).UD[0], 1u);
}

TEST_F(EeAlu, DivideFixedAndOrdinaryCases)
{
	struct DivOp
	{
		const char* name;
		uint32_t word;
		unsigned pipe;
		bool isSigned;
	} ops[] = {
		{"DIV", R(26, RS, RT, 0), 0, true},
		{"DIVU", R(27, RS, RT, 0), 0, false},
		{"DIV1", Mmi(26, RS, RT, 0), 1, true},
		{"DIVU1", Mmi(27, RS, RT, 0), 1, false},
	};
	const uint32_t dividends[] = {7, uint32_t(-7), 5, uint32_t(-5), 0, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFF};
	const uint32_t divisors[] = {2, uint32_t(-2), 0, 1, 0xFFFFFFFF, 0x80000000, 3};
	for (const DivOp& op : ops)
		for (uint32_t n : dividends)
			for (uint32_t d : divisors)
			{
				SetUp();
				setReg(RS, 0x1111111100000000ull | n);
				setReg(RT, 0x2222222200000000ull | d);
				cpuRegs.HI.UD[1 - op.pipe] = 0xAAAA;
				cpuRegs.LO.UD[1 - op.pipe] = 0xBBBB;
				uint64_t lo, hi;
				// C++ division truncates toward zero and gives the remainder the dividend's sign,
				// so -7 / 2 is -3 with remainder -1. Unsigned quotients and remainders are
				// computed unsigned, but stored sign-extended as well.
				if (op.isSigned)
				{
					const int32_t sn = int32_t(n), sd = int32_t(d);
					// This case and the zero divisor must come before the general branch, since
					// C++ leaves both undefined and the test program could crash. For a zero
					// divisor LO is 1 when the dividend is negative and -1 otherwise, 0 included,
					// and HI is the dividend.
					if (n == 0x80000000 && d == 0xFFFFFFFF)
						lo = 0xFFFFFFFF80000000ull, hi = 0;
					else if (d == 0)
						lo = sn < 0 ? 1 : ~0ull, hi = sx(n);
					else
						lo = sx(uint32_t(sn / sd)), hi = sx(uint32_t(sn % sd));
				}
				else if (d == 0)
					lo = ~0ull, hi = sx(n);
				else
					lo = sx(n / d), hi = sx(n % d);

				exec(op.word, op.name);
				SCOPED_TRACE(testing::Message() << op.name << std::hex << " n=" << n << " d=" << d);
				EXPECT_EQ(cpuRegs.LO.UD[op.pipe], lo);
				EXPECT_EQ(cpuRegs.HI.UD[op.pipe], hi);
				EXPECT_EQ(cpuRegs.HI.UD[1 - op.pipe], 0xAAAAu);
				EXPECT_EQ(cpuRegs.LO.UD[1 - op.pipe], 0xBBBBu);
			}
}

TEST_F(EeAlu, DivideResultsFromTheirDefinitions)
{
	struct Case
	{
		const char* name;
		uint32_t funct;
		// Being unsigned, these leave the upper word clear: -7 arrives as 0x00000000FFFFFFF9, and
		// DIV has to take the sign from bit 31.
		uint32_t n, d;
		uint64_t lo, hi;
	} cases[] = {
		{"DIV", 26, 7, uint32_t(-2), uint64_t(-3), 1},
		{"DIV", 26, uint32_t(-7), 2, uint64_t(-3), uint64_t(-1)},
		{"DIV", 26, 5, 0, uint64_t(-1), 5},
		{"DIV", 26, uint32_t(-5), 0, 1, uint64_t(-5)},
		{"DIV", 26, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFF80000000ull, 0},
		{"DIVU", 27, 0x80000000, 1, 0xFFFFFFFF80000000ull, 0},
	};
	for (const Case& c : cases)
	{
		setReg(RS, c.n);
		setReg(RT, c.d);
		exec(R(c.funct, RS, RT, 0), c.name);
		EXPECT_EQ(cpuRegs.LO.UD[0], c.lo) << c.name << " " << int32_t(c.n) << "/" << int32_t(c.d);
		EXPECT_EQ(cpuRegs.HI.UD[0], c.hi) << c.name << " " << int32_t(c.n) << "/" << int32_t(c.d);
	}
}

// --------------------------------------------------------------------------------------
//  Traps
// --------------------------------------------------------------------------------------
namespace
{
	struct TrapOp
	{
		const char* name;
		bool immediate;
		uint32_t code; // funct, or the REGIMM rt code
		// The second argument is rt or the sign-extended immediate, so one comparison fits a
		// register trap and its immediate twin.
		std::function<bool(uint64_t rs, uint64_t operand)> traps;
	};

	const std::vector<TrapOp> TrapOps = {
		{"TGE", false, 48, [](uint64_t a, uint64_t b) { return int64_t(a) >= int64_t(b); }},
		{"TGEU", false, 49, [](uint64_t a, uint64_t b) { return a >= b; }},
		{"TLT", false, 50, [](uint64_t a, uint64_t b) { return int64_t(a) < int64_t(b); }},
		{"TLTU", false, 51, [](uint64_t a, uint64_t b) { return a < b; }},
		{"TEQ", false, 52, [](uint64_t a, uint64_t b) { return a == b; }},
		{"TNE", false, 54, [](uint64_t a, uint64_t b) { return a != b; }},
		{"TGEI", true, 8, [](uint64_t a, uint64_t b) { return int64_t(a) >= int64_t(b); }},
		{"TGEIU", true, 9, [](uint64_t a, uint64_t b) { return a >= b; }},
		{"TLTI", true, 10, [](uint64_t a, uint64_t b) { return int64_t(a) < int64_t(b); }},
		{"TLTIU", true, 11, [](uint64_t a, uint64_t b) { return a < b; }},
		{"TEQI", true, 12, [](uint64_t a, uint64_t b) { return a == b; }},
		{"TNEI", true, 14, [](uint64_t a, uint64_t b) { return a != b; }},
	};
} // namespace

TEST_F(EeAlu, TrapsTrapExactlyWhenTheirConditionHolds)
{
	for (const TrapOp& op : TrapOps)
		for (uint64_t a : Operands)
		{
			// rt gets the operand for immediate forms too. They do not read it, as their rt field
			// holds the trap code.
			auto check = [&](uint32_t word, uint64_t operand) {
				// A trap from the previous pair would leave Cause non-zero and fail the check for
				// a pair that does not trap.
				SetUp();
				setReg(RS, a);
				setReg(RT, operand);
				exec(word, op.name);
				SCOPED_TRACE(testing::Message() << op.name << std::hex << " rs=" << a << " operand=" << operand);
				if (op.traps(a, operand))
				{
					EXPECT_TRUE(exceptionTaken(EeExc_Trap));
					EXPECT_EQ(cpuRegs.CP0.EPC, InstrPc);
				}
				else
				{
					EXPECT_EQ(cpuRegs.pc, InstrPc + 4);
					EXPECT_EQ(cpuRegs.CP0.Cause, 0u);
				}
			};
			if (op.immediate)
				for (uint16_t imm : Immediates)
					check(RegImm(op.code, RS, imm), uint64_t(int64_t(int16_t(imm))));
			else
				for (uint64_t b : Operands)
					check(R(op.code, RS, RT, 0), b);
		}
}

TEST_F(EeAlu, TrapImmediateUnsignedComparesTheSignExtendedValue)
{
	// The immediate 0xFFFF extends to all ones. A value one below that must not trap, though it is
	// far above a zero-extended 0xFFFF; only all ones is greater or equal.
	setReg(RS, 0xFFFFFFFFFFFFFFFEull);
	exec(RegImm(9, RS, 0xFFFF), "TGEIU");
	EXPECT_EQ(cpuRegs.pc, InstrPc + 4);
	setReg(RS, ~0ull);
	exec(RegImm(9, RS, 0xFFFF), "TGEIU");
	EXPECT_TRUE(exceptionTaken(EeExc_Trap));
}

// --------------------------------------------------------------------------------------
//  SYSCALL, BREAK, SYNC, PREF
// --------------------------------------------------------------------------------------
namespace
{
	constexpr uint32_t SyscallWord = 12;
	constexpr uint32_t BreakWord = 13;
} // namespace

class EeSyscall : public Machine
{
protected:
	KvTest::ConsoleCapture console;

	void SetUp() override
	{
		Machine::SetUp();
		// Clearing after the base set-up drops anything it may have printed. The log switch and
		// the DECI2 variables are globals, so values from an earlier test would otherwise carry
		// over.
		console.clear();
		ConsoleLogs.EEout.Enabled = true;
		deci2Reset();
	}

	// a1 points at a word in guest RAM holding textAddr.
	void preparePrint(int32_t v1, uint32_t textAddr)
	{
		// The call takes a pointer to a pointer: this slot holds the text address, and the text
		// itself must lie clear of it.
		const uint32_t slot = RamBase + 0x100;
		std::memcpy(ram + 0x100, &textAddr, 4);
		// Sign extension makes -0x7C arrive as 0xFFFFFFFFFFFFFF84, a negative number in the full
		// register.
		setReg(3, uint64_t(int64_t(v1)));
		setReg(4, 0x10);
		setReg(5, slot);
	}
};

TEST_F(EeSyscall, RaisesTheSystemCallException)
{
	for (int delay : {0, 1})
	{
		Machine::SetUp();
		cpuRegs.inDelaySlot = delay;
		exec(SyscallWord, "SYSCALL");
		EXPECT_TRUE(exceptionTaken(EeExc_Syscall));
		EXPECT_EQ(cpuRegs.CP0.EPC, delay ? InstrPc - 4 : InstrPc);
		EXPECT_EQ((cpuRegs.CP0.Cause & EeCause_BD) != 0, delay != 0);
	}
}

TEST_F(EeSyscall, BreakRaisesAndSyncPrefDoNothing)
{
	exec(BreakWord, "BREAK");
	EXPECT_TRUE(exceptionTaken(EeExc_Break));
	EXPECT_EQ(cpuRegs.CP0.EPC, InstrPc);

	Machine::SetUp();
	const struct
	{
		const char* name;
		uint32_t word;
	} noOps[] = {{"SYNC", 15}, {"PREF", I(51, RS, 0, 0x40)}};
	for (const auto& op : noOps)
	{
		setReg(RS, RamBase);
		EeRegisterFile before = cpuRegs;
		exec(op.word, op.name);
		// exec leaves the instruction word in cpuRegs.code, the one change allowed here. Putting
		// it in the copy too lets a single memcmp cover the rest of the register file, pc
		// included.
		before.code = op.word;
		EXPECT_EQ(std::memcmp(&before, &cpuRegs, sizeof(cpuRegs)), 0) << op.name;
	}
}

TEST_F(EeSyscall, Deci2PrintWritesTheGuestTextForBothCallSigns)
{
	for (int32_t v1 : {0x7C, -0x7C})
	{
		SetUp();
		std::strcpy(reinterpret_cast<char*>(ram + 0x200), "hello guest\n");
		preparePrint(v1, RamBase + 0x200);
		exec(SyscallWord, "SYSCALL");
		EXPECT_EQ(console.text(), L"hello guest\n") << v1;
		// Printing is a side effect on the host; the guest's own handler must still get the
		// exception.
		EXPECT_TRUE(exceptionTaken(EeExc_Syscall));
	}
}

TEST_F(EeSyscall, Deci2PrintIsSilentWhileEEoutIsOff)
{
	std::strcpy(reinterpret_cast<char*>(ram + 0x200), "hidden");
	preparePrint(0x7C, RamBase + 0x200);
	// SetUp switched the log on, so it can only be turned off after that.
	ConsoleLogs.EEout.Enabled = false;
	exec(SyscallWord, "SYSCALL");
	EXPECT_EQ(console.text(), L"");
	EXPECT_TRUE(exceptionTaken(EeExc_Syscall));
}

TEST_F(EeSyscall, Deci2PrintNeverReadsPastDirectMemory)
{
	struct Case
	{
		const char* what;
		uint32_t textAddr;
		std::wstring want;
	} cases[] = {
		{"guest address 0 is ordinary RAM", LowPageBase, L"page zero"},
		{"handler page", CountingPageBase, L""},
		{"outside every mapping", 0x0F000000, L""},
		{"no terminator before the end of the mapped run", RamBase + RamSize - 4, L"ABCD"},
	};
	for (const Case& c : cases)
	{
		SetUp();
		std::strcpy(reinterpret_cast<char*>(lowPage), "page zero"); // printed only when asked for
		// No zero follows these last four bytes of RAM, so the print must stop where the mapping
		// does and still deliver them.
		std::memcpy(ram + RamSize - 4, "ABCD", 4);
		preparePrint(0x7C, c.textAddr);
		exec(SyscallWord, "SYSCALL");
		EXPECT_EQ(console.text(), c.want) << c.what;
		EXPECT_TRUE(exceptionTaken(EeExc_Syscall)) << c.what;
	}
}

TEST_F(EeSyscall, Deci2PrintStopsAtTheFixedMaximum)
{
	// This overwrites the pointer slot at 0x100 too, so it must come before preparePrint. With no
	// zero byte after the text address, the length limit has to end the print.
	std::memset(ram, 'y', RamSize);
	preparePrint(0x7C, RamBase + 0x200);
	exec(SyscallWord, "SYSCALL");
	EXPECT_EQ(console.text().size(), size_t(SyscallPrintMaxBytes));
}

TEST_F(EeSyscall, OtherDeci2CallsGoToTheDeci2Handler)
{
	// Call 1 (open) takes the address and handler from words 1 and 2 of the block.
	const uint32_t block[3] = {0, 0x00123450, 0x00ABCDE0};
	std::memcpy(ram + 0x300, block, sizeof(block));
	setReg(3, 0x7C);
	setReg(4, 1);
	setReg(5, RamBase + 0x300);
	exec(SyscallWord, "SYSCALL");
	EXPECT_EQ(deci2Address, 0x00123450u);
	EXPECT_EQ(deci2Handler, 0x00ABCDE0u);
	EXPECT_TRUE(exceptionTaken(EeExc_Syscall));

	// Without a block in direct memory the handler gets null: open clears the handler.
	Machine::SetUp();
	setReg(3, 0x7C);
	setReg(4, 1);
	setReg(5, CountingPageBase);
	exec(SyscallWord, "SYSCALL");
	// Machine::SetUp leaves the DECI2 variables alone, so the address from the first call is still
	// there: open with a null block changes the handler only.
	EXPECT_EQ(deci2Handler, 0u);
	EXPECT_EQ(deci2Address, 0x00123450u);
}

TEST_F(EeSyscall, RefillHandlerNoticeOnlyOnTheDeveloperConsole)
{
	for (bool dev : {false, true})
	{
		SetUp();
		DevConsoleEnabled = dev;
		setReg(3, 0x0D);
		setReg(5, 0x80001234);
		exec(SyscallWord, "SYSCALL");
		const bool noticed = console.text().find(L"A tlb refill handler is set. New handler 80001234") != std::wstring::npos;
		EXPECT_EQ(noticed, dev);
		EXPECT_TRUE(exceptionTaken(EeExc_Syscall));
	}
	// SetUp does not reset this global, so it is switched off here for the tests that follow.
	DevConsoleEnabled = false;
}

TEST_F(EeSyscall, Deci2StateRoundTripsThroughItsSavestateSection)
{
	deci2Address = 0x11223344;
	deci2Handler = 0x55667788;
	std::strcpy(deci2Buffer, "last message");

	VmStateBuffer buffer(L"deci2 test");
	{
		SaveStateWriter writer(buffer);
		deci2Freeze(writer);
		// A 32-byte tag, two words and the 256-byte message make 296 bytes. The raw reads below
		// rely on this layout.
		ASSERT_EQ(writer.GetCurrentPos(), 32 + 4 + 4 + 256);
	}
	EXPECT_STREQ(reinterpret_cast<const char*>(buffer.GetPtr(0)), "deci2");
	// The address is stored before the handler. A swapped order would still survive a round trip,
	// so the raw bytes are checked as well.
	uint32_t stored[2];
	std::memcpy(stored, buffer.GetPtr(32), 8);
	EXPECT_EQ(stored[0], 0x11223344u);
	EXPECT_EQ(stored[1], 0x55667788u);

	// Wiping the state first means the values checked below can only have come from the buffer.
	deci2Reset();
	SaveStateReader reader(buffer);
	deci2Freeze(reader);
	EXPECT_EQ(deci2Address, 0x11223344u);
	EXPECT_EQ(deci2Handler, 0x55667788u);
	EXPECT_STREQ(deci2Buffer, "last message");
}
