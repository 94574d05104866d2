#pragma once

// GNU objdump for the R5900 as an independent decoder in tests: a list of
// instruction words in, objdump's text of each out.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace KvTest
{
	inline const char* MipsObjdump() { return "mips64el-linux-gnuabi64-objdump"; }

	inline bool MipsObjdumpAvailable()
	{
		return std::system((std::string("command -v ") + MipsObjdump() + " >/dev/null 2>&1").c_str()) == 0;
	}

	// objdump's mnemonic and operands of each word (little-endian words at
	// vma, vma + 4, ...), or an empty list when it cannot run or its output
	// has not one line per word. `options` go on objdump's command line.
	inline std::vector<std::string> MipsObjdumpLines(const std::vector<uint32_t>& words, const std::string& options = "",
		uint32_t vma = 0)
	{
		char path[] = "/tmp/kv_mipsobjdump_XXXXXX";
		const int fd = mkstemp(path);
		if (fd < 0)
			return {};
		const ssize_t bytes = ssize_t(words.size() * 4);
		const bool written = write(fd, words.data(), size_t(bytes)) == bytes;
		close(fd);
		std::vector<std::string> lines(words.size());
		size_t seen = 0;
		const std::string cmd = std::string(MipsObjdump()) + " -D -b binary -m mips:5900 -EL --adjust-vma=" +
			std::to_string(vma) + " " + options + " " + path;
		if (FILE* out = written ? popen(cmd.c_str(), "r") : nullptr)
		{
			char line[512];
			while (std::fgets(line, sizeof(line), out))
			{
				unsigned offset = 0, word = 0;
				int consumed = 0;
				if (std::sscanf(line, " %x: %x %n", &offset, &word, &consumed) >= 2 && consumed > 0 &&
					(offset -= vma) % 4 == 0 && offset / 4 < lines.size())
				{
					std::string text = line + consumed;
					while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
						text.pop_back();
					lines[offset / 4] = text;
					++seen;
				}
			}
			pclose(out);
		}
		unlink(path);
		if (seen != words.size())
			return {};
		return lines;
	}

	// The first word of an objdump line: its mnemonic.
	inline std::string MipsObjdumpMnemonic(const std::string& line)
	{
		return line.substr(0, line.find_first_of("\t "));
	}
} // namespace KvTest
