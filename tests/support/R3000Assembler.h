#pragma once

// Assembles small R3000 programs with GNU as (-march=r3000, .set noreorder,
// .set noat) and links them at a given address, for tests that run them
// through the IOP interpreter.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace IopTest
{
	inline const char* const MipsAs = "mips64el-linux-gnuabi64-as";
	inline const char* const MipsLd = "mips64el-linux-gnuabi64-ld";
	inline const char* const MipsObjcopy = "mips64el-linux-gnuabi64-objcopy";

	inline bool HaveR3000Assembler()
	{
		static const bool have = std::system((std::string("command -v ") + MipsAs + " >/dev/null 2>&1").c_str()) == 0;
		return have;
	}

	// The program's words, linked at `base`; empty when assembling failed.
	inline std::vector<uint32_t> AssembleR3000(const std::string& source, uint32_t base)
	{
		char dir[] = "/tmp/kv-r3000-XXXXXX";
		if (!mkdtemp(dir))
			return {};
		const std::string d = dir;
		{
			std::ofstream src(d + "/p.s");
			src << "\t.set noreorder\n\t.set noat\n\t.text\n\t.globl _start\n_start:\n" << source << "\n";
		}
		char baseText[16];
		std::snprintf(baseText, sizeof(baseText), "0x%08x", base);
		const std::string cmd = std::string(MipsAs) + " -march=r3000 -mabi=32 -EL -o " + d + "/p.o " + d + "/p.s && " +
								MipsLd + " -m elf32ltsmip -Ttext=" + baseText + " -e _start -o " + d + "/p.elf " + d +
								"/p.o && " + MipsObjcopy + " -O binary -j .text " + d + "/p.elf " + d + "/p.bin";
		std::vector<uint32_t> words;
		if (std::system(cmd.c_str()) == 0)
		{
			std::ifstream bin(d + "/p.bin", std::ios::binary);
			std::vector<char> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
			words.resize(bytes.size() / 4);
			if (!words.empty())
				std::memcpy(words.data(), bytes.data(), words.size() * 4);
		}
		std::system(("rm -rf " + d).c_str());
		return words;
	}
} // namespace IopTest
