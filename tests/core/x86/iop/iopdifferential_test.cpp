// The IOP recompiler against the interpreter: hand-made R3000 snippets and
// random instruction sequences run on both from the same state (the harness
// and its documented divergences are in tests/support/IopDifferential.h).

#include "support/ConsoleCapture.h"
#include "support/IopDifferential.h"
#include "support/R3000Assembler.h"

#include <random>

namespace
{
	using namespace IopTest;

	class IopDifferentialTest : public IopRecMachine
	{
	protected:
		void SetUp() override
		{
			if (!HaveR3000Assembler())
				GTEST_SKIP() << MipsAs << " is not installed";
			IopRecMachine::SetUp();
		}

		// Assembles the snippet with the closing endless loop and runs it on both.
		std::string check(const std::string& source, const uint32_t (&regs)[34], int32_t eeCycles = 8 * 4000)
		{
			const std::vector<uint32_t> words = AssembleR3000(source + "\nkv_end: b kv_end\n nop\n", DiffProgramBase);
			if (words.empty())
				return "assembly failed:\n" + source;
			loadProgram(words);
			return runBoth(regs, words.size() * 4, eeCycles);
		}
	};

	void seedRegs(uint32_t (&regs)[34], uint32_t seed)
	{
		std::mt19937 rng(seed);
		for (uint32_t& r : regs)
			r = rng();
		regs[0] = 0;
		regs[28] = 0x80000000 | DiffDataBase;
	}
} // namespace

// Hand-made snippets, each in every operand form the templates choose
// between (both sources known, one, neither).
TEST_F(IopDifferentialTest, HandMadeSnippets)
{
	struct Case
	{
		const char* name;
		const char* source;
	} cases[] = {
		{"divide by zero, every variant",
			" li $8, 0x1234\n li $9, 0\n mthi $8\n mtlo $8\n div $0, $8, $9\n divu $0, $8, $9\n"      // both known
			" div $0, $8, $0\n divu $0, $0, $0\n div $0, $10, $9\n divu $0, $10, $9\n"                // rt known
			" lw $11, 0($28)\n sw $0, 0($28)\n lw $12, 0($28)\n div $0, $8, $12\n divu $0, $8, $12\n" // rs known, divisor 0 at run time
			" div $0, $0, $12\n div $0, $10, $12\n divu $0, $10, $12\n mfhi $13\n mflo $14\n"},
		{"0x80000000 / -1, every variant",
			" li $8, 0x80000000\n li $9, -1\n div $0, $8, $9\n mfhi $20\n mflo $21\n"
			" sw $8, 0($28)\n sw $9, 4($28)\n lw $10, 0($28)\n lw $11, 4($28)\n"
			" div $0, $10, $9\n mfhi $22\n mflo $23\n div $0, $8, $11\n mfhi $24\n mflo $25\n"
			" div $0, $10, $11\n mfhi $26\n mflo $27\n divu $0, $10, $11\n mfhi $29\n mflo $30\n"
			" li $12, 7\n div $0, $12, $11\n mflo $13\n div $0, $10, $9\n"},
		{"divide by non-zero, every variant",
			" li $8, -7\n li $9, 2\n div $0, $8, $9\n mfhi $10\n mflo $11\n divu $0, $8, $9\n mfhi $12\n mflo $13\n"
			" lw $14, 8($28)\n ori $14, $14, 1\n div $0, $8, $14\n mflo $15\n div $0, $14, $9\n mfhi $16\n divu $0, $14, $9\n mflo $17\n"
			" li $18, 0\n div $0, $18, $14\n mfhi $19\n mflo $20\n"},
		{"multiply, every variant",
			" li $8, -3\n li $9, 0x40000001\n mult $8, $9\n mfhi $10\n mflo $11\n multu $8, $9\n mfhi $12\n mflo $13\n"
			" mult $8, $14\n mflo $15\n multu $14, $9\n mfhi $16\n mult $14, $15\n mfhi $17\n multu $14, $15\n mflo $18\n"},
		{"logic with the folded edge constants",
			" li $8, 0\n li $9, -1\n and $10, $12, $8\n or $11, $12, $8\n xor $13, $12, $9\n nor $14, $12, $8\n"
			" or $12, $12, $8\n xor $15, $15, $9\n nor $16, $16, $8\n and $17, $17, $8\n nor $18, $18, $9\n"
			" and $19, $19, $20\n or $20, $21, $20\n xor $21, $21, $21\n nor $22, $23, $22\n nor $24, $25, $26\n"
			" andi $25, $25, 0\n ori $26, $26, 0\n xori $27, $26, 0xFFFF\n ori $29, $30, 0x8000\n"},
		{"add, subtract and compare",
			" addiu $8, $8, 0\n addiu $9, $10, 0\n addiu $11, $0, -5\n addu $12, $11, $13\n subu $14, $11, $15\n"
			" subu $16, $17, $11\n subu $18, $18, $19\n addu $20, $20, $20\n add $21, $22, $23\n sub $24, $24, $25\n"
			" slt $26, $11, $27\n slt $27, $29, $11\n sltu $30, $11, $29\n sltu $31, $30, $11\n slt $13, $14, $15\n"
			" sltu $15, $16, $17\n slti $16, $17, -1\n sltiu $17, $18, -1\n slti $18, $11, 0\n sltiu $19, $11, 3\n"
			" li $10, 0x7FFFFFFF\n addi $10, $10, 1\n add $10, $10, $10\n"},
		{"shifts, every variant",
			" sll $8, $8, 0\n sll $9, $10, 0\n sra $11, $12, 31\n srl $12, $12, 1\n li $13, 33\n sllv $14, $15, $13\n"
			" srav $15, $13, $16\n srlv $16, $16, $17\n li $18, 0x80000000\n sra $19, $18, 4\n srl $20, $18, 4\n"
			" srav $21, $18, $13\n srlv $22, $18, $23\n sllv $23, $23, $23\n"},
		{"loads and stores of every width",
			" li $8, 0x89ABCDEF\n sw $8, 16($28)\n lb $9, 16($28)\n lbu $10, 17($28)\n lh $11, 18($28)\n lhu $12, 16($28)\n"
			" sb $8, 21($28)\n sh $8, 22($28)\n lw $13, 20($28)\n lwl $14, 17($28)\n lwr $14, 18($28)\n"
			" swl $8, 25($28)\n swr $8, 30($28)\n lw $15, 24($28)\n lw $16, 28($28)\n lw $0, 16($28)\n lb $0, 16($28)\n"
			" li $17, 0xA0010010\n lw $18, 0($17)\n li $19, 0x00210010\n sw $8, -8($19)\n lw $20, -8($19)\n"},
		{"unaligned loads over known registers",
			" li $8, 0x11223344\n lwl $8, 3($28)\n lwr $8, 0($28)\n li $9, 5\n swl $9, 33($28)\n swr $9, 34($28)\n lw $10, 32($28)\n"},
		{"delay slots translated twice",
			" li $8, 5\n bne $8, $9, 1f\n addiu $8, $8, 1\n addiu $10, $8, 3\n1: beq $11, $12, 2f\n sw $8, 0($28)\n"
			" addiu $13, $13, 1\n2: bgez $14, 3f\n lui $15, 0x1234\n ori $15, $15, 1\n3: bltz $0, 4f\n addu $16, $8, $15\n"
			" nop\n4: bgtz $17, 5f\n mult $8, $8\n5: blez $17, 6f\n div $0, $17, $8\n6: mflo $18\n"},
		{"BGEZAL and BLTZAL link before the delay slot",
			" .word 0x07F10001 # bgezal $31, 1f\n move $8, $31\n1: .word 0x07F00002 # bltzal $31, 2f\n move $9, $31\n addiu $10, $10, 1\n2: li $11, -1\n"
			" bltzal $11, 3f\n move $12, $31\n nop\n3: bgezal $11, 4f\n move $13, $31\n4: addu $14, $31, $0\n"},
		{"jumps through registers and links",
			" la $8, 1f\n jalr $9, $8\n move $10, $9\n nop\n1: la $11, 2f\n jr $11\n addiu $12, $9, 4\n nop\n"
			"2: jal 3f\n move $13, $31\n nop\n3: la $14, 4f\n jalr $14\n addiu $31, $31, 8\n4: move $15, $31\n"},
		{"COP0 moves and RFE",
			" mfc0 $8, $12\n li $9, 0x3C\n mtc0 $9, $12\n rfe\n mfc0 $10, $12\n mtc0 $8, $12\n mfc0 $11, $15\n"},
		{"COP2 through the interpreter's routines",
			" li $8, 0x1000\n ctc2 $8, $0\n ctc2 $8, $2\n ctc2 $8, $4\n li $9, 0x00100020\n mtc2 $9, $0\n"
			" ctc2 $0, $5\n ctc2 $0, $6\n li $10, 0x100\n ctc2 $10, $7\n ctc2 $10, $26\n c2 0x080001\n"
			" mfc2 $11, $14\n mfc2 $12, $19\n cfc2 $13, $31\n swc2 $14, 0($28)\n lwc2 $9, 4($28)\n mfc2 $14, $9\n"},
	};
	for (const Case& t : cases)
	{
		uint32_t regs[34];
		seedRegs(regs, 7);
		EXPECT_EQ(check(t.source, regs), "") << t.name;
	}
}

// Random programs: every instruction kind of the generator, from registers
// seeded with the division and compare edge values.
TEST_F(IopDifferentialTest, RandomPrograms)
{
	for (uint32_t seed = 1; seed <= 500; ++seed)
	{
		IopRandomProgram gen(seed);
		uint32_t regs[34];
		gen.SeedRegisters(regs);
		const std::vector<uint32_t> words = gen.Generate(48);
		loadProgram(words);
		const std::string diff = runBoth(regs, words.size() * 4, 8 * 4000);
		EXPECT_EQ(diff, "") << "seed " << seed;
		if (!diff.empty())
			break;
	}
}

// Random programs with SYSCALL and BREAK, often in the delay slots of taken
// and not-taken branches: Cause (BD and code), EPC and the path after the
// handler agree.
TEST_F(IopDifferentialTest, RandomProgramsWithTraps)
{
	loadProgram(IopTrapHandler(), 0x80);
	for (uint32_t seed = 1; seed <= 300; ++seed)
	{
		IopRandomProgram gen(seed, true);
		uint32_t regs[34];
		gen.SeedRegisters(regs);
		const std::vector<uint32_t> words = gen.Generate(48);
		loadProgram(words);
		const std::string diff = runBoth(regs, words.size() * 4, 8 * 4000);
		EXPECT_EQ(diff, "") << "seed " << seed;
		if (!diff.empty())
			break;
	}
}

// A random leaf function called, rewritten by the EE through its window
// onto IOP RAM while the IOP waits for the EE's flag, and called again:
// the second call runs the new words on both engines.
TEST_F(IopDifferentialTest, RandomFunctionsRewrittenByTheEe)
{
	constexpr uint32_t Function = 0x2000, Flag = 0xFFC; // the flag: the data area's last word
	const std::vector<uint32_t> caller = AssembleR3000(" jal 0x2000\n nop\n1: lw $3, 0xFFC($28)\n beq $3, $0, 1b\n nop\n"
													   " jal 0x2000\n nop\n2: b 2b\n nop\n",
		DiffProgramBase);
	ASSERT_FALSE(caller.empty());
	for (uint32_t seed = 1; seed <= 200; ++seed)
	{
		IopRandomProgram gen(seed);
		uint32_t regs[34];
		gen.SeedRegisters(regs);
		regs[3] = 0;
		const std::vector<uint32_t> function = gen.GenerateFunction(24);
		loadProgram(caller);
		loadProgram(function, Function);
		std::memset(iopMem->Main + DiffDataBase + Flag, 0, 4);
		EeWrites writes;
		for (unsigned i = 0, n = 1 + gen.Below(6); i < n; ++i)
			writes.push_back({Function + 4 * gen.Below(24), gen.PlainWord()});
		writes.push_back({DiffDataBase + Flag, 1});
		const std::string diff = runBoth(regs, Function + function.size() * 4 - DiffProgramBase, 8 * 4000, nullptr, nullptr, &writes);
		EXPECT_EQ(diff, "") << "seed " << seed;
		if (!diff.empty())
			break;
	}
}

// Words drawn at random, registers too: whatever the guest does (jumps
// anywhere, stores to any address, COP0 writes, exceptions), the slice ends
// and the host survives.
TEST_F(IopDifferentialTest, RandomWordsNeverCrashTheHost)
{
	KvTest::ConsoleCapture quiet;
	for (uint32_t seed = 1; seed <= 200; ++seed)
	{
		std::mt19937 rng(seed);
		std::vector<uint32_t> words(64);
		for (uint32_t& w : words)
			w = rng();
		iopRecReset();
		loadProgram(words);
		for (uint32_t& r : iopRegs.gpr)
			r = rng();
		iopRegs.gpr[0] = 0;
		iopRegs.pc = DiffProgramBase;
		iopRegs.cp0[IopCop0_Status] = 0;
		counterEventsFarAway();
		iopCpu = &iopRecompilerCpu;
		EXPECT_LE(iopCpu->ExecuteBlock(8 * 20000), 0) << "seed " << seed;
		iopCpu = &iopInterpreterCpu;
	}
}
