// The function scan and the ".sym" loader against GNU binutils: a small
// program assembled and linked here, whose function starts and sizes
// mips64el-linux-gnuabi64-nm reports. The scan over the loaded image finds
// the same starts; a ".sym" written from nm's output loads the same sizes.

#include "debugger/SymbolMap.h"

#include "support/MemmapMachine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
	// Four functions that each try the scan differently. first ends at 0x14 and has three zero
	// words up to second at 0x20; second ends at 0x2C and alignment puts third at 0x40; third has
	// a branch inside it that must not split it; fourth follows at once, with a real instruction
	// in its delay slot. The noreorder setting keeps delay slots as written, and the .size lines
	// supply the sizes nm prints.
	const char* const Program = R"(
	.set noreorder
	.text
	.globl first
	.type first, @function
first:
	addiu $sp, $sp, -16
	sw $ra, 0($sp)
	lw $ra, 0($sp)
	jr $ra
	addiu $sp, $sp, 16
	.size first, .-first
	.word 0, 0, 0
	.globl second
	.type second, @function
second:
	addu $v0, $a0, $a1
	jr $ra
	nop
	.size second, .-second
	.align 5
	.globl third
	.type third, @function
third:
	beq $a0, $zero, 1f
	nop
	addiu $v0, $v0, 1
1:	jr $ra
	nop
	.size third, .-third
	.globl fourth
	.type fourth, @function
fourth:
	lui $v0, 0x1234
	jr $ra
	ori $v0, $v0, 0x5678
	.size fourth, .-fourth
)";

	const char* const Tools = "mips64el-linux-gnuabi64-";

	// The tool's error output is dropped, so a failure shows only as false.
	bool RunTool(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

	// A file that cannot be opened reads as an empty string, hence the check on the code below.
	std::string Read(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
} // namespace

TEST(SymbolMapReference, ScanAndSymbolFileAgreeWithNm)
{
	if (!RunTool(std::string("command -v >/dev/null ") + Tools + "as") || !RunTool(std::string("command -v >/dev/null ") + Tools + "nm"))
		GTEST_SKIP() << "binutils for MIPS are not installed";
	KvTest::TempDir dir("kv_symref");
	const std::string source = dir.write("program.s", Program);
	const std::string object = dir / "program.o", elf = dir / "program.elf", image = dir / "program.bin";
	ASSERT_TRUE(RunTool(std::string(Tools) + "as -march=r5900 -mabi=32 -EL " + source + " -o " + object));
	// Linked at the address the code is later copied to, so nm's addresses compare directly with
	// the scan's.
	ASSERT_TRUE(RunTool(std::string(Tools) + "ld -m elf32ltsmip -Ttext 0x00100000 -e first " + object + " -o " + elf));
	ASSERT_TRUE(RunTool(std::string(Tools) + "objcopy -O binary -j .text " + elf + " " + image));
	ASSERT_TRUE(RunTool(std::string(Tools) + "nm -S " + elf + " > " + (dir / "nm.txt")));

	// nm -S: "address size type name" for the sized symbols.
	std::map<uint32_t, std::pair<std::string, uint32_t>> functions;
	std::istringstream nm(Read(dir / "nm.txt"));
	std::string line;
	while (std::getline(nm, line))
	{
		// An unsized "address T name" line fails at the T, which is no hex digit, and so yields
		// fewer than four fields.
		unsigned address = 0, size = 0;
		char type = 0, name[64] = {};
		if (std::sscanf(line.c_str(), "%x %x %c %63s", &address, &size, &type, name) == 4 && (type == 'T' || type == 't'))
			functions[address] = {name, size};
	}
	ASSERT_EQ(functions.size(), 4u) << Read(dir / "nm.txt");

	// The reset comes before the copy, so that the program lands in freshly prepared EE memory.
	MemmapTest::Machine::Get().Reset();
	const std::string code = Read(image);
	ASSERT_FALSE(code.empty());
	std::memcpy(eeMemBase->Main + 0x00100000, code.data(), code.size());

	symbolMap.Clear();
	ScanFunctionsInMemory(0x00100000, 0x00100000 + uint32_t(code.size()));
	symbolMap.SortSymbols();
	std::map<uint32_t, uint32_t> found; // start -> size
	// Relies on GetFunctionSize answering only for a function's first address.
	for (uint32_t a = 0x00100000; a < 0x00100000 + code.size(); a += 4)
		if (symbolMap.GetFunctionSize(a) != SymbolMap::None)
			found[a] = symbolMap.GetFunctionSize(a);
	std::string starts;
	for (const auto& f : found)
		starts += " " + std::to_string(f.first);
	// Equal counts, together with each nm start being found below, mean the scan invented no extra
	// function.
	ASSERT_EQ(found.size(), functions.size()) << starts;
	for (const auto& f : functions)
	{
		EXPECT_EQ(found.count(f.first), 1u) << f.second.first << " at " << std::hex << f.first;
		// The scan's function takes the zero padding after it as well.
		EXPECT_GE(found[f.first], f.second.second) << f.second.first;
	}

	// A ".sym" written from nm's output.
	std::string sym;
	for (const auto& f : functions)
	{
		char text[96];
		// Sizes are written in hex, as the loader reads them.
		std::snprintf(text, sizeof(text), "%08X %s,%08X\n", f.first, f.second.first.c_str(), f.second.second);
		sym += text;
	}
	// Without this the scan's names and longer sizes would still be in the map.
	symbolMap.Clear();
	ASSERT_TRUE(symbolMap.LoadSymbolFile(dir.write("program.sym", sym).c_str()));
	symbolMap.SortSymbols();
	for (const auto& f : functions)
	{
		EXPECT_EQ(symbolMap.GetFunctionSize(f.first), f.second.second) << f.second.first;
		EXPECT_EQ(symbolMap.GetLabelText(f.first), f.second.first);
	}
	// The map is global, so it is left empty for later tests.
	symbolMap.Clear();
}
