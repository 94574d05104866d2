#pragma once

// MIPS ELF executables linked by the cross tools for the tests, and
// readelf's view of them (the independent reference).

#include "support/DiscImageFiles.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KvTest
{
	struct ReadelfSegment
	{
		uint32_t vaddr, memsz;
	};

	struct ReadelfView
	{
		uint32_t entry = 0;
		std::vector<ReadelfSegment> loads;
	};

	// Assembles `source` (R5900, o32) and links it with `ldArgs` into
	// folder/name; the ELF's path, empty when the tools failed.
	inline std::string LinkMipsElf(const TempFolder& folder, const std::string& name, const std::string& source,
		const std::string& ldArgs)
	{
		const std::string base = folder.File(name);
		{
			std::ofstream out(base + ".s");
			out << "\t.set noreorder\n"
				<< source << "\n";
		}
		const std::string as = "mips64el-linux-gnuabi64-as -march=r5900 -mabi=32 -o '" + base + ".o' '" + base + ".s' 2>/dev/null";
		const std::string ld = "mips64el-linux-gnuabi64-ld -m elf32ltsmip " + ldArgs + " -o '" + base + "' '" + base + ".o' 2>/dev/null";
		if (std::system(as.c_str()) != 0 || std::system(ld.c_str()) != 0)
			return "";
		return base;
	}

	inline ReadelfView Readelf(const std::string& path)
	{
		ReadelfView view;
		const std::string out = path + ".readelf";
		if (std::system(("readelf -h -l -W '" + path + "' > '" + out + "'").c_str()) != 0)
			return view;
		std::ifstream in(out);
		std::string line;
		while (std::getline(in, line))
		{
			std::istringstream words(line);
			std::string first;
			words >> first;
			if (line.find("Entry point address:") != std::string::npos)
				view.entry = uint32_t(std::stoul(line.substr(line.find("0x")), nullptr, 16));
			else if (first == "LOAD")
			{
				std::string offset, vaddr, paddr, filesz, memsz;
				words >> offset >> vaddr >> paddr >> filesz >> memsz;
				view.loads.push_back({uint32_t(std::stoul(vaddr, nullptr, 16)), uint32_t(std::stoul(memsz, nullptr, 16))});
			}
		}
		return view;
	}
} // namespace KvTest
