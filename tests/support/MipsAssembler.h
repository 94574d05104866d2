#pragma once

// Assembles small MIPS programs with GNU as (.set noreorder, .set noat) and
// links them at a given address: R5900 code for the debugger's tests, R3000
// code for the IOP's.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace KvTest
{
	inline const char* const MipsAs = "mips64el-linux-gnuabi64-as";
	inline const char* const MipsLd = "mips64el-linux-gnuabi64-ld";
	inline const char* const MipsObjcopy = "mips64el-linux-gnuabi64-objcopy";
	inline const char* const MipsNm = "mips64el-linux-gnuabi64-nm";

	inline bool HaveMipsAssembler()
	{
		static const bool have = std::system((std::string("command -v ") + MipsAs + " >/dev/null 2>&1").c_str()) == 0;
		return have;
	}

	// The program's words, linked at `base` (the label _start), for the
	// architecture `march` ("r5900", "r3000"); empty when assembling failed.
	// The section's padding after the source's last word is left out.
	inline std::vector<uint32_t> AssembleMips(const std::string& source, uint32_t base, const char* march = "r5900")
	{
		char dir[] = "/tmp/kv-mipsas-XXXXXX";
		if (!mkdtemp(dir))
			return {};
		const std::string d = dir;
		{
			std::ofstream src(d + "/p.s");
			src << "\t.set noreorder\n\t.set noat\n\t.text\n\t.globl _start\n_start:\n"
				<< source << "\n_kv_source_end:\n";
		}
		char baseText[16];
		std::snprintf(baseText, sizeof(baseText), "0x%08x", base);
		const std::string cmd = std::string(MipsAs) + " -march=" + march + " -mabi=32 -EL -o " + d + "/p.o " + d +
			"/p.s && " + MipsLd + " -m elf32ltsmip -Ttext=" + baseText + " -e _start -o " + d +
			"/p.elf " + d + "/p.o && " + MipsObjcopy + " -O binary -j .text " + d + "/p.elf " + d +
			"/p.bin && " + MipsNm + " " + d + "/p.elf > " + d + "/p.nm";
		std::vector<uint32_t> words;
		if (std::system(cmd.c_str()) == 0)
		{
			std::ifstream bin(d + "/p.bin", std::ios::binary);
			std::vector<char> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
			words.resize(bytes.size() / 4);
			if (!words.empty())
				std::memcpy(words.data(), bytes.data(), words.size() * 4);
			std::ifstream nm(d + "/p.nm");
			std::string value, type, name;
			while (nm >> value >> type >> name)
				if (name == "_kv_source_end")
					words.resize(std::min(words.size(), size_t((std::stoul(value, nullptr, 16) - base) / 4)));
		}
		std::system(("rm -rf " + d).c_str());
		return words;
	}
} // namespace KvTest
