#pragma once

// Host code bytes as text for failure messages: the bytes in hex and, when
// the host objdump is there, its disassembly.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace KvTest
{
	inline std::string DisassembleX86(const std::vector<uint8_t>& bytes)
	{
		std::string text;
		char hex[4];
		for (uint8_t b : bytes)
		{
			std::snprintf(hex, sizeof(hex), "%02x ", b);
			text += hex;
		}
		text += "\n";
		if (bytes.empty())
			return text;
		char path[] = "/tmp/kv-x86-XXXXXX";
		const int fd = mkstemp(path);
		if (fd < 0)
			return text;
		if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
			text += "(could not write the bytes out)\n";
		close(fd);
		const std::string cmd = std::string("objdump -D -b binary -mi386 -M intel ") + path + " 2>/dev/null | tail -n +8";
		if (FILE* p = popen(cmd.c_str(), "r"))
		{
			char buf[256];
			while (std::fgets(buf, sizeof(buf), p))
				text += buf;
			pclose(p);
		}
		std::remove(path);
		return text;
	}
} // namespace KvTest
