// MIPS instruction analysis over words assembled here with GNU as into a
// fake CPU's memory at 0x80100000: every branch kind with its condition met
// and not met, links, jumps through registers and regions, data accesses
// and their adjustments, SYSCALL, ERET and the relevant address of the
// arithmetic. Branch targets are checked against objdump's for the same words.

#include "debugger/MipsAnalysis.h"

#include "ee/R5900.h"
#include "support/FakeDebugInterface.h"
#include "support/MipsObjdump.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	// One instruction per line; the index of a line is its word's index.
	const char* const Program[] = {
		"beq $zero, $zero, end", // 0
		"beq $a0, $a1, end",     // 1
		"bne $a0, $a1, end",     // 2
		"blez $a0, end",         // 3
		"bgtz $a0, end",         // 4
		"bltz $a0, start",       // 5
		"bgez $a0, start",       // 6
		"bltzal $a0, start",     // 7
		"bgezal $a0, start",     // 8
		"beql $a0, $a1, end",    // 9
		"bnel $a0, $a1, end",    // 10
		"blezl $a0, end",        // 11
		"bgtzl $a0, end",        // 12
		"bltzl $a0, start",      // 13
		"bgezl $a0, start",      // 14
		"bltzall $a0, start",    // 15
		"bgezall $a0, start",    // 16
		"j start",               // 17
		"jal end",               // 18
		"jr $ra",                // 19
		"jalr $v0",              // 20
		"lwl $v0, 3($a2)",       // 21
		"ldl $v0, 7($a2)",       // 22
		"lw $v0, -4($a2)",       // 23
		"sw $v0, 8($a2)",        // 24
		"lbu $v0, 1($a2)",       // 25
		"sh $v0, 2($a2)",        // 26
		"sd $v0, 16($a2)",       // 27
		"ld $v0, 0($a2)",        // 28
		"lwu $v0, 0($a2)",       // 29
		"lq $v0, 0($a2)",        // 30
		"lwc1 $f0, 0($a2)",      // 31
		"syscall",               // 32
		"eret",                  // 33
		"addiu $v0, $a0, -16",   // 34
		"addu $v0, $a0, $a1",    // 35
		"subu $v0, $a0, $a1",    // 36
		"sdl $v0, 15($a2)",      // 37
		"swr $v0, 5($a2)",       // 38
		"swl $v0, 11($a2)",      // 39
		"sq $v0, 0($a2)",        // 40
		"nop",                   // 41
	};
	constexpr size_t Words = sizeof(Program) / sizeof(Program[0]);
	constexpr uint32_t Base = 0x80100000;
	constexpr uint32_t End = Base + (Words - 1) * 4; // the label "end" (the nop)
	enum : uint32_t
	{
		a0 = 4,
		a1 = 5,
		a2 = 6,
		v0 = 2,
		ra = 31
	};

	bool Tool(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

	class MipsAnalysis : public ::testing::Test
	{
	protected:
		KvTest::FakeDebugInterface cpu;
		std::vector<uint32_t> words;

		void SetUp() override
		{
			if (!Tool("command -v >/dev/null mips64el-linux-gnuabi64-as"))
				GTEST_SKIP() << "binutils for MIPS are not installed";
			KvTest::TempDir dir("kv_analysis");
			std::string source = "\t.set noreorder\n\t.set gp=64\n\t.text\nstart:\n";
			for (size_t i = 0; i < Words; ++i)
				source += std::string(i == Words - 1 ? "end:" : "") + "\t" + Program[i] + "\n";
			const std::string s = dir.write("a.s", source), o = dir / "a.o", elf = dir / "a.elf", bin = dir / "a.bin";
			const std::string tools = "mips64el-linux-gnuabi64-";
			ASSERT_TRUE(Tool(tools + "as -march=r5900 -mabi=32 -EL " + s + " -o " + o));
			ASSERT_TRUE(Tool(tools + "ld -m elf32ltsmip -Ttext 0x80100000 -e start " + o + " -o " + elf));
			ASSERT_TRUE(Tool(tools + "objcopy -O binary -j .text " + elf + " " + bin));
			std::ifstream in(bin, std::ios::binary);
			const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			ASSERT_GE(bytes.size(), Words * 4); // the section may be padded
			words.resize(Words);
			std::memcpy(words.data(), bytes.data(), Words * 4);
			for (size_t i = 0; i < Words; ++i)
				cpu.Store32(Base + uint32_t(i) * 4, words[i]);
			cpu.SetRegister32(a2, 0x1000);
		}

		MipsOpcodeInfo At(size_t index) { return AnalyzeMipsOpcode(&cpu, Base + uint32_t(index) * 4); }
	};
} // namespace

TEST_F(MipsAnalysis, ConditionalBranches)
{
	const uint32_t negative = 0x80000000, positive = 5;
	const struct
	{
		size_t index;
		uint32_t rs, rt;
		bool met;
		bool linked;
	} cases[] = {
		{0, 0, 0, true, false},
		{1, 7, 7, true, false},
		{1, 7, 8, false, false},
		{9, 7, 7, true, false},
		{9, 7, 8, false, false},
		{2, 7, 8, true, false},
		{2, 7, 7, false, false},
		{10, 7, 8, true, false},
		{10, 7, 7, false, false},
		{3, 0, 0, true, false},
		{3, negative, 0, true, false},
		{3, positive, 0, false, false},
		{11, 0, 0, true, false},
		{11, positive, 0, false, false},
		{4, positive, 0, true, false},
		{4, 0, 0, false, false},
		{4, negative, 0, false, false},
		{12, positive, 0, true, false},
		{12, negative, 0, false, false},
		{5, negative, 0, true, false},
		{5, 0, 0, false, false},
		{13, negative, 0, true, false},
		{13, positive, 0, false, false},
		{6, 0, 0, true, false},
		{6, negative, 0, false, false},
		{14, positive, 0, true, false},
		{14, negative, 0, false, false},
		{7, negative, 0, true, true},
		{7, positive, 0, false, true},
		{15, negative, 0, true, true},
		{15, 0, 0, false, true},
		{8, 0, 0, true, true},
		{8, negative, 0, false, true},
		{16, positive, 0, true, true},
		{16, negative, 0, false, true},
	};
	for (const auto& c : cases)
	{
		cpu.SetRegister32(a0, c.rs);
		cpu.SetRegister32(a1, c.rt);
		const MipsOpcodeInfo info = At(c.index);
		EXPECT_EQ(info.cpu, &cpu);
		EXPECT_EQ(info.opcode, words[c.index]);
		EXPECT_TRUE(info.isBranch) << Program[c.index];
		EXPECT_TRUE(info.isConditional) << Program[c.index];
		EXPECT_EQ(info.conditionMet, c.met) << Program[c.index] << " rs " << std::hex << c.rs << " rt " << c.rt;
		EXPECT_EQ(info.isLinkedBranch, c.linked) << Program[c.index];
		EXPECT_FALSE(info.isBranchToRegister);
		EXPECT_FALSE(info.isDataAccess);
	}
}

TEST_F(MipsAnalysis, JumpsAndTargetsAgreeWithObjdump)
{
	cpu.SetRegister32(ra, 0x80123450);
	cpu.SetRegister32(v0, 0x00200000);
	const MipsOpcodeInfo j = At(17), jal = At(18), jr = At(19), jalr = At(20);
	EXPECT_TRUE(j.isBranch && !j.isConditional && !j.isLinkedBranch);
	EXPECT_EQ(j.branchTarget, Base) << "J keeps the region bits of its 0x8xxxxxxx address";
	EXPECT_TRUE(jal.isBranch && !jal.isConditional && jal.isLinkedBranch);
	EXPECT_EQ(jal.branchTarget, End);
	EXPECT_TRUE(jr.isBranch && jr.isBranchToRegister && !jr.isLinkedBranch && !jr.isConditional);
	EXPECT_EQ(jr.branchRegister, 31u);
	EXPECT_EQ(jr.branchTarget, 0x80123450u);
	EXPECT_TRUE(jalr.isBranch && jalr.isBranchToRegister && jalr.isLinkedBranch);
	EXPECT_EQ(jalr.branchRegister, 2u);
	EXPECT_EQ(jalr.branchTarget, 0x00200000u);

	if (!KvTest::MipsObjdumpAvailable())
		GTEST_SKIP() << KvTest::MipsObjdump() << " is not installed";
	const std::vector<std::string> lines = KvTest::MipsObjdumpLines(words, "-M no-aliases", Base);
	ASSERT_EQ(lines.size(), Words);
	for (size_t i = 0; i <= 18; ++i)
	{
		// objdump's last operand is the target, in hexadecimal.
		const std::string& line = lines[i];
		const size_t at = line.find_last_of(",\t ");
		const uint32_t target = uint32_t(std::strtoul(line.c_str() + at + 1, nullptr, 16));
		EXPECT_EQ(At(i).branchTarget, target) << line;
	}
}

TEST_F(MipsAnalysis, DataAccesses)
{
	const struct
	{
		size_t index;
		uint32_t size, address;
	} accesses[] = {
		{21, 4, 0x1000},
		{22, 8, 0x1000},
		{23, 4, 0x0FFC},
		{24, 4, 0x1008},
		{25, 1, 0x1001},
		{26, 2, 0x1002},
		{27, 8, 0x1010},
		{28, 8, 0x1000},
		{37, 8, 0x1008},
		{38, 4, 0x1005},
		{39, 4, 0x1008},
	};
	for (const auto& a : accesses)
	{
		const MipsOpcodeInfo info = At(a.index);
		EXPECT_TRUE(info.isDataAccess) << Program[a.index];
		EXPECT_EQ(info.dataSize, a.size) << Program[a.index];
		EXPECT_EQ(info.dataAddress, a.address) << Program[a.index];
		EXPECT_TRUE(info.hasRelevantAddress);
		EXPECT_EQ(info.relevantAddress, a.address);
		EXPECT_FALSE(info.isBranch);
	}
	for (size_t index : {29u, 30u, 31u, 40u})
	{
		const MipsOpcodeInfo info = At(index);
		EXPECT_FALSE(info.isDataAccess) << Program[index];
		EXPECT_FALSE(info.hasRelevantAddress) << Program[index];
	}
}

TEST_F(MipsAnalysis, SyscallEretAndArithmetic)
{
	const MipsOpcodeInfo syscall = At(32);
	EXPECT_TRUE(syscall.isSyscall);
	EXPECT_FALSE(syscall.isBranch);
	EXPECT_EQ(syscall.branchTarget, 0x80000180u);

	const EeCop0Registers saved = cpuRegs.CP0;
	cpuRegs.CP0.EPC = 0x00100200;
	cpuRegs.CP0.ErrorPC = 0xBFC00400;
	cpuRegs.CP0.Status = 0x4; // ERL
	MipsOpcodeInfo eret = At(33);
	EXPECT_TRUE(eret.isBranch);
	EXPECT_FALSE(eret.isConditional);
	EXPECT_EQ(eret.branchTarget, 0xBFC00400u);
	cpuRegs.CP0.Status = 0x2;
	eret = At(33);
	EXPECT_EQ(eret.branchTarget, 0x00100200u);
	cpuRegs.CP0 = saved;

	cpu.SetRegister32(a0, 0x00100010);
	cpu.SetRegister32(a1, 0x00000020);
	const MipsOpcodeInfo addiu = At(34), addu = At(35), subu = At(36);
	EXPECT_TRUE(addiu.hasRelevantAddress);
	EXPECT_EQ(addiu.relevantAddress, 0x00100000u);
	EXPECT_EQ(addu.relevantAddress, 0x00100030u);
	EXPECT_EQ(subu.relevantAddress, 0x000FFFF0u);
	EXPECT_FALSE(At(41).hasRelevantAddress) << "nop";
}

TEST_F(MipsAnalysis, InvalidAddressGivesAnEmptyRecord)
{
	for (uint32_t address : {0x00000000u, 0x0007FFFCu, 0x40000000u})
	{
		const MipsOpcodeInfo info = AnalyzeMipsOpcode(&cpu, address);
		EXPECT_EQ(info.cpu, nullptr);
		EXPECT_EQ(info.address, 0u);
		EXPECT_EQ(info.opcode, 0u);
		EXPECT_FALSE(info.isBranch || info.isDataAccess || info.isSyscall || info.hasRelevantAddress);
	}
}
