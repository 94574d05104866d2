#pragma once

// Fuzz entries whose parser reads a file: the input bytes are written to a
// file in a folder of this process, made once and removed at exit. The
// console is silenced, as the parsers report every fault they meet.

#include "Utilities/Console.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace KvFuzz
{
	class InputFolder
	{
	public:
		InputFolder()
		{
			char name[] = "/dev/shm/kv_fuzz_XXXXXX";
			m_path = mkdtemp(name) ? name : "/tmp";
		}
		~InputFolder()
		{
			if (m_path != "/tmp")
				(void)!std::system(("rm -rf '" + m_path + "'").c_str());
		}

		std::string File(const char* name) const { return m_path + "/" + name; }

		// Writes the bytes to the named file (replacing it); its path.
		std::string Write(const char* name, const uint8_t* data, size_t size) const
		{
			return WriteTo(File(name), data, size);
		}

		static std::string WriteTo(const std::string& path, const uint8_t* data, size_t size)
		{
			FILE* f = std::fopen(path.c_str(), "wb");
			if (f)
			{
				if (size)
					std::fwrite(data, 1, size, f);
				std::fclose(f);
			}
			return path;
		}

	private:
		std::string m_path;
	};

	inline void Drop(const wxString&) {}
	inline void DropColor(ConsoleColor) {}
	inline void DropNewline() {}

	// Silences the console for the rest of the process (once).
	inline void SilenceConsole()
	{
		static const bool silenced = [] {
			static const ConsoleWriter silent = {Drop, Drop, DropColor, Drop, DropNewline, Drop, 0};
			Console_SetActiveHandler(silent);
			return true;
		}();
		(void)silenced;
	}

	inline const InputFolder& Folder()
	{
		SilenceConsole();
		static InputFolder folder;
		return folder;
	}
} // namespace KvFuzz
