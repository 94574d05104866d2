// FIFOs and devices where the program expects files it reads (BIOS images,
// cheat files, the game database, ELF files, disc images): each read
// answers at once that there is no such file. Each runs in a forked child,
// so a read that blocks fails the test instead of hanging it.
#include "cdvd/BlockdumpImageReader.h"
#include "cdvd/FlatImageReader.h"
#include "cdvd/GzipImageReader.h"
#include "cdvd/GzipIndex.h"
#include "cdvd/IsoFile.h"
#include "debugger/SymbolMap.h"
#include "system/BiosImage.h"
#include "system/ElfImage.h"
#include "system/GameDatabase.h"
#include "system/Patch.h"
#include "system/TextLines.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	// The child's answer (true: as expected), or nothing after timeoutMs.
	enum class Answer
	{
		Right,
		// The check returned false, threw, or ended its process in some other way, such as a
		// crash.
		Wrong,
		NoneInTime
	};

	Answer AnswerInTime(const std::function<bool()>& check, int timeoutMs = 10000)
	{
		// The child works on a copy of the process, so nothing a check loads or leaves open
		// reaches the parent or the next case. It leaves through _exit, which skips the exit
		// handlers and stream flushing inherited from the test program.
		const pid_t child = ::fork();
		if (child == 0)
		{
			bool right = false;
			try
			{
				right = check();
			}
			catch (...)
			{
			}
			::_exit(right ? 0 : 1);
		}
		const auto started = std::chrono::steady_clock::now();
		int status = 0;
		// With WNOHANG, waitpid returns 0 while the child still runs, so the loop can watch the
		// clock, looking every 10 ms. A child past its time is killed and then waited for once
		// more, so that it does not stay behind as a zombie.
		while (::waitpid(child, &status, WNOHANG) != child)
		{
			if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(timeoutMs))
			{
				::kill(child, SIGKILL);
				::waitpid(child, &status, 0);
				return Answer::NoneInTime;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		// The exit status means something only after a normal exit, so WIFEXITED is tested first;
		// a child ended by a signal counts as Wrong.
		return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Answer::Right : Answer::Wrong;
	}

	// Reader needs a default constructor and an Open that returns true on success.
	template <class Reader>
	bool RefusesToOpen(const std::string& path)
	{
		Reader reader;
		return !reader.Open(wxString::FromUTF8(path));
	}

	bool ElfRefused(const std::string& path)
	{
		try
		{
			// The size is made up, but neither zero nor negative, so the refusal is not about an
			// empty or missing file's size. An exception of another type escapes and makes the
			// answer Wrong.
			ElfImage elf(wxString::FromUTF8(path), 4096);
		}
		catch (const Exception::BadStream&)
		{
			return true;
		}
		return false;
	}
} // namespace

TEST(NamedFiles, SpecialFilesWhereFilesAreReadAnswerAtOnce)
{
	KvTest::TempDir dir("kv_namedfiles");
	const std::string crc = "1234abcd";
	struct Case
	{
		const char* name;
		// Opening a FIFO for reading normally blocks until someone opens it for writing, which
		// nobody does here, and /dev/zero never reaches an end. The two catch different mistakes:
		// waiting in the open, and reading until the file ends.
		std::string file; // made a FIFO, or a link to /dev/zero (endless reads)
		bool device;
		std::function<bool(const std::string& path)> refused;
	} cases[] = {
		{"BIOS image", dir / "bios/scph.bin", false, [](const std::string& p) { wxString d; return !IsBiosFileValid(wxString::FromUTF8(p), d); }},
		{"BIOS image on a device", dir / "bios/zero.bin", true, [](const std::string& p) { wxString d; return !IsBiosFileValid(wxString::FromUTF8(p), d); }},
		{"cheat file", dir / "cheats/1234ABCD.tweno", false,
			[&](const std::string& p) { return LoadPatchFilesFromFolder(wxString::FromUTF8(crc), wxString::FromUTF8(fs::path(p).parent_path().string()), L"Cheats") == 0; }},
		{"wide-screen patch on a device", dir / "cheats_ws/1234abcd.tweno", true,
			[&](const std::string& p) { return LoadPatchFilesFromFolder(wxString::FromUTF8(crc), wxString::FromUTF8(fs::path(p).parent_path().string()), L"Widescreen hacks") == 0; }},
		{"cheat archive", dir / "cheats_ws.zip", false, [&](const std::string& p) { return LoadPatchFileFromArchive(wxString::FromUTF8(crc), wxString::FromUTF8(p)) == 0; }},
		{"game database", dir / "GameIndex.dbf", false,
			[](const std::string& p) {
				std::string bytes;
				return ReadTextFile(wxString::FromUTF8(p), bytes) == TextFileRead::CannotRead;
			}},
		{"game database on a device", dir / "zero.dbf", true,
			[](const std::string& p) {
				GameDatabase db;
				// Coming back at all is the pass here; a load that kept reading would run into the
				// time limit.
				db.LoadFromFile(wxString::FromUTF8(p));
				return true;
			}},
		{"ELF", dir / "game.elf", false, ElfRefused},
		{"ELF on a device", dir / "zero.elf", true, ElfRefused},
		{"flat image", dir / "game.iso", false, RefusesToOpen<FlatImageReader>},
		{"flat image on a device", dir / "zero.iso", true, RefusesToOpen<FlatImageReader>},
		{"gzip image", dir / "game.iso.gz", false, RefusesToOpen<GzipImageReader>},
		{"block dump", dir / "game.dump", true, RefusesToOpen<BlockdumpImageReader>},
		{"gzip image's index", dir / "game.iso.gz.pindex.tmp", false, [](const std::string& p) {
			 GzipIndex index;
			 return ReadGzipIndexFile(wxString::FromUTF8(p), index, 1 << 20) == GzipIndexLoad::CannotOpen;
		 }},
		{"symbol file", dir / "game.sym", false, [](const std::string& p) { return !symbolMap.LoadSymbolFile(p.c_str()); }},
		{"disc image", dir / "disc.iso", true, [](const std::string& p) {
			 // Both a false result and a BadStream count as a refusal. The exception has to be
			 // caught here, because one that reaches the child's own handler counts as Wrong.
			 try
			 {
				 return !isoFile().Open(wxString::FromUTF8(p));
			 }
			 catch (const Exception::BadStream&)
			 {
				 return true;
			 }
		 }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The new temporary folder has no bios or cheats folder yet, and neither mkfifo nor
		// create_symlink makes missing parents.
		fs::create_directories(fs::path(c.file).parent_path());
		if (c.device)
			fs::create_symlink("/dev/zero", c.file);
		else
			ASSERT_EQ(::mkfifo(c.file.c_str(), 0600), 0);
		EXPECT_EQ(AnswerInTime([&] { return c.refused(c.file); }), Answer::Right);
	}
}
