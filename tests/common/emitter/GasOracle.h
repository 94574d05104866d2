#pragma once

// Assembles AT&T text with GNU as (32-bit) and hands back the bytes of each
// line, so emitted code can be compared with an encoder written by others.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace KvTest
{
	inline bool GasAvailable()
	{
		return std::system("as --version >/dev/null 2>&1") == 0 &&
			std::system("objcopy --version >/dev/null 2>&1") == 0 &&
			std::system("nm --version >/dev/null 2>&1") == 0;
	}

	// The bytes of each line, in order; empty with `error` set when the tools
	// fail (the text of the failure in `error`).
	inline std::vector<std::vector<uint8_t>> GasAssemble(const std::vector<std::string>& lines, std::string& error)
	{
		std::vector<std::vector<uint8_t>> result;
		char dirTemplate[] = "/tmp/kvgasXXXXXX";
		const char* dir = mkdtemp(dirTemplate);
		if (!dir)
		{
			error = "mkdtemp failed";
			return result;
		}
		const std::string base = std::string(dir) + "/code";
		{
			std::ofstream src(base + ".s");
			src << ".text\n";
			for (size_t i = 0; i < lines.size(); ++i)
				src << "k" << i << ": " << lines[i] << "\n";
			src << "kend:\n";
		}
		const std::string cmd = "as --32 -o " + base + ".o " + base + ".s 2>" + base + ".err && objcopy -O binary -j .text " +
			base + ".o " + base + ".bin && nm " + base + ".o > " + base + ".nm";
		const bool ok = std::system(cmd.c_str()) == 0;
		if (!ok)
		{
			std::ifstream err(base + ".err");
			std::stringstream text;
			text << err.rdbuf();
			error = "GNU as failed:\n" + text.str().substr(0, 4000);
		}
		else
		{
			std::ifstream bin(base + ".bin", std::ios::binary);
			std::vector<uint8_t> code((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
			std::map<std::string, size_t> labels;
			std::ifstream nm(base + ".nm");
			std::string addr, kind, name;
			while (nm >> addr >> kind >> name)
				labels[name] = std::stoul(addr, nullptr, 16);
			for (size_t i = 0; i < lines.size(); ++i)
			{
				const size_t from = labels["k" + std::to_string(i)];
				const size_t to = labels[i + 1 < lines.size() ? "k" + std::to_string(i + 1) : "kend"];
				result.emplace_back(code.begin() + from, code.begin() + to);
			}
		}
		std::system(("rm -rf " + std::string(dir)).c_str());
		return result;
	}

	inline std::string HexBytes(const std::vector<uint8_t>& bytes)
	{
		std::string text;
		char buf[4];
		for (uint8_t b : bytes)
		{
			std::snprintf(buf, sizeof(buf), "%02X ", b);
			text += buf;
		}
		return text;
	}
} // namespace KvTest
