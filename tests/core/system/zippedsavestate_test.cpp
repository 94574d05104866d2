// Zipped savestates: the archive a save writes (its entries, the stored
// version entry), loads of real, edited and broken archives, the slot file
// names, and the order in which a slot keeps its previous file.

#include "cdvd/CdvdElfInfo.h"
#include "pluginhost/PluginExceptions.h"
#include "settings/Config.h"
#include "system/AppSaveStateServices.h"
#include "system/SavestateDeflate.h"
#include "system/ZippedSaveState.h"
#include "vu/VUmicro.h"

#include "gui/toolkit/SysExecutor.h"

#include "support/ConsoleCapture.h"
#include "support/SaveStateMachine.h"
#include "support/TempDir.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace
{
	// The savestate folder and slot the application would hand the savestate code.
	wxString testFolder;
	int testSlot = 0;
	using KvTest::Wx;

	std::string ReadFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// Saves through the executor and waits until the compress thread has finished the file.
	void SaveAndWait(const std::function<void()>& save)
	{
		save();
		GetSysExecutorThread().TryRunMethodAndWait([] {});
		AppWaitForPendingSaves();
	}

	std::map<std::string, std::string> ReadArchive(const std::string& path)
	{
		std::map<std::string, std::string> entries;
		wxLogNull noLog;
		wxFileInputStream file(Wx(path));
		wxZipInputStream zip(file);
		while (wxZipEntry* next = zip.GetNextEntry())
		{
			std::unique_ptr<wxZipEntry> entry(next);
			std::string bytes;
			char buf[65536];
			while (zip.Read(buf, sizeof(buf)).LastRead() > 0)
				bytes.append(buf, zip.LastRead());
			entries[std::string(entry->GetName().utf8_str())] = bytes;
		}
		return entries;
	}

	// Writes the entries as an archive (the version entry stored, as a save
	// writes it; every entry stored when storeAll, so its bytes stand in the file as they are).
	void WriteArchive(const std::string& path, const std::map<std::string, std::string>& entries, bool storeAll = false)
	{
		wxFileOutputStream file(Wx(path));
		wxZipOutputStream zip(file);
		for (const auto& [name, bytes] : entries)
		{
			wxZipEntry* entry = new wxZipEntry(Wx(name));
			if (storeAll || name == "KOLVO Savestate Version.id")
				entry->SetMethod(wxZIP_METHOD_STORE);
			zip.PutNextEntry(entry);
			zip.Write(bytes.data(), bytes.size());
			zip.CloseEntry();
		}
		zip.Close();
	}

	wxString alertText; // what the last alert box showed

	std::string VersionBytes(uint32_t version) { return std::string(reinterpret_cast<const char*>(&version), 4); }

	void Load(const std::string& path) { SysExecEvent_UnzipFromDisk(Wx(path)).InvokeEvent(); }

	class ZippedSaveState : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			KvTest::SaveStateMachine::Scribble(7);
			testFolder = Wx(dir.path());
			testSlot = 3;
			AppSavestateFolderHook = [] { return testFolder; };
			AppCurrentSaveSlotHook = [] { return testSlot; };
			DiscSerial = L"SLUS-20002";
			ElfCRC = 0x1234abcd;
		}

		// A saved archive of the scribbled machine, read back as its entries.
		std::map<std::string, std::string> SavedEntries()
		{
			const std::string file = dir / "saved.ksv";
			SaveAndWait([&] { StateCopy_SaveToFile(Wx(file)); });
			return ReadArchive(file);
		}

		KvTest::SaveStateMachine machine;
		KvTest::TempDir dir{"kv_zipstate"};
	};
} // namespace

TEST_F(ZippedSaveState, ArchiveListsEveryEntryWithTheVersionStored)
{
	const std::string file = dir / "listed.ksv";
	SaveAndWait([&] { StateCopy_SaveToFile(Wx(file)); });
	EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

	std::string listing;
	if (FILE* p = popen(("unzip -v '" + file + "'").c_str(), "r"))
	{
		char buf[4096];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
			listing.append(buf, n);
		EXPECT_EQ(pclose(p), 0) << listing;
	}
	std::istringstream lines(listing);
	std::vector<std::string> names;
	for (std::string line; std::getline(lines, line);)
	{
		if (line.find("KOLVO Savestate Version.id") != std::string::npos)
			EXPECT_NE(line.find("Stored"), std::string::npos) << line;
		else if (line.find(".bin") != std::string::npos || line.find(".dat") != std::string::npos)
		{
			EXPECT_NE(line.find("Defl"), std::string::npos) << line;
		}
		const size_t name = line.rfind("  ");
		if (name != std::string::npos && (line.find("Stored") != std::string::npos || line.find("Defl") != std::string::npos))
			names.push_back(line.substr(name + 2));
	}
	// Version, internal structures, then the memory entries in the table's order; no plug-in has state.
	const std::vector<std::string> expected = {"KOLVO Savestate Version.id", "KOLVO Internal Structures.dat",
		"eeMemory.bin", "iopMemory.bin", "eeHwRegs.bin", "iopHwRegs.bin", "Scratchpad.bin", "vu0Memory.bin",
		"vu1Memory.bin", "vu0MicroMem.bin", "vu1MicroMem.bin"};
	EXPECT_EQ(names, expected);

	// The entries deflated whole and copied in raw form a plain archive.
	EXPECT_EQ(std::system(("unzip -tqq '" + file + "'").c_str()), 0);

	const auto entries = ReadArchive(file);
	EXPECT_EQ(entries.at("KOLVO Savestate Version.id"), VersionBytes(0x9A0A0000));
	EXPECT_EQ(entries.at("eeMemory.bin").size(), 0x2000000u);
	EXPECT_EQ(0, std::memcmp(entries.at("eeMemory.bin").data(), eeMemBase->Main, 0x2000000));
}

TEST_F(ZippedSaveState, SavedFileLoadsBackOverAnotherMachine)
{
	const std::string file = dir / "back.ksv";
	SaveAndWait([&] { StateCopy_SaveToFile(Wx(file)); });
	const std::vector<uint8_t> ram(eeMemBase->Main, eeMemBase->Main + 0x2000000);
	const EeRegisterFile regs = cpuRegs;

	KvTest::SaveStateMachine::Scribble(8);
	// Through the executor, as a load from the menu goes.
	StateCopy_LoadFromFile(Wx(file));
	GetSysExecutorThread().TryRunMethodAndWait([] {});
	EXPECT_EQ(0, std::memcmp(ram.data(), eeMemBase->Main, ram.size()));
	EXPECT_EQ(0, std::memcmp(&regs, &cpuRegs, sizeof(regs)));
}

TEST_F(ZippedSaveState, VersionsNewerOrOfAnotherMajorAreRefused)
{
	auto entries = SavedEntries();
	struct Case
	{
		uint32_t version;
		const wchar_t* diagnostic; // null: loads
		const wchar_t* user;
	} cases[] = {
		{0x9A0B0000, L"Savestate uses an unsupported or unknown savestate version.\n(KOLVO ver=9a0a0000, state ver=9a0b0000)",
			L"Cannot load this savestate.  The state is an unsupported version."},
		{0x99FF0000, L"Savestate uses an unknown savestate version.\n(KOLVO ver=9a0a0000, state ver=99ff0000)",
			L"Cannot load this savestate. The state is an unsupported version."},
		{0x9A0A0000, nullptr, nullptr},
	};
	for (const Case& c : cases)
	{
		entries["KOLVO Savestate Version.id"] = VersionBytes(c.version);
		const std::string file = dir / "version.ksv";
		WriteArchive(file, entries);
		if (!c.diagnostic)
		{
			EXPECT_NO_THROW(Load(file));
			continue;
		}
		try
		{
			Load(file);
			ADD_FAILURE() << std::hex << c.version << " loaded";
		}
		catch (const Exception::SaveStateLoadError& ex)
		{
			EXPECT_EQ(ex.DiagnosticMessage(), c.diagnostic);
			EXPECT_EQ(ex.UserMessage(), c.user);
		}
	}
}

TEST_F(ZippedSaveState, MissingEntries)
{
	const auto saved = SavedEntries();
	struct Case
	{
		const char* removed;
		const wchar_t* diagnostic; // null: loads
		const wchar_t* logged;
	} cases[] = {
		{"KOLVO Internal Structures.dat", L"Savestate file does not contain 'KOLVO Internal Structures.dat'", nullptr},
		{"KOLVO Savestate Version.id", L"Savestate file does not contain 'KOLVO Savestate Version.id'", nullptr},
		{"iopMemory.bin", L"Savestate cannot be loaded: some required components were not found or are incomplete.",
			L" ... not found 'iopMemory.bin'!"},
		{"Plugin GS.dat", nullptr, nullptr}, // never written here: plug-in entries are optional
	};
	for (const Case& c : cases)
	{
		auto entries = saved;
		entries.erase(c.removed);
		const std::string file = dir / "missing.ksv";
		WriteArchive(file, entries);
		KvTest::ConsoleCapture console;
		if (!c.diagnostic)
		{
			EXPECT_NO_THROW(Load(file)) << c.removed;
			continue;
		}
		try
		{
			Load(file);
			ADD_FAILURE() << c.removed << " missing loaded";
		}
		catch (const Exception::SaveStateLoadError& ex)
		{
			EXPECT_EQ(ex.DiagnosticMessage(), c.diagnostic);
		}
		if (c.logged)
		{
			EXPECT_EQ(console.count(c.logged, ConsoleColor::Red), 1);
		}
	}
}

// An "eeMemory.bin" shorter than RAM loads its bytes and leaves the rest; a
// longer one loads RAM's size. Each says so.
TEST_F(ZippedSaveState, EeMemoryOfAnotherSizeLoadsWithAWarning)
{
	const auto saved = SavedEntries();
	const std::string original = saved.at("eeMemory.bin");
	struct Case
	{
		size_t size;
		const wchar_t* warning;
	} cases[] = {
		{0x1000000, L" 'eeMemory.bin' is incomplete (expected 0x2000000 bytes, loading only 0x1000000 bytes)"},
		{0x2001000, L" 'eeMemory.bin' is larger than expected (expected 0x2000000 bytes, loading only the first 0x2000000 bytes)"},
	};
	for (const Case& c : cases)
	{
		auto entries = saved;
		entries["eeMemory.bin"].resize(c.size, '\x5a');
		const std::string file = dir / "resized.ksv";
		WriteArchive(file, entries);

		KvTest::SaveStateMachine::Scribble(9);
		const std::vector<uint8_t> before(eeMemBase->Main, eeMemBase->Main + 0x2000000);
		KvTest::ConsoleCapture console;
		Load(file);
		EXPECT_EQ(console.count(c.warning, ConsoleColor::Yellow), 1) << c.size;
		const size_t loaded = std::min<size_t>(c.size, 0x2000000);
		EXPECT_EQ(0, std::memcmp(original.data(), eeMemBase->Main, loaded)) << c.size;
		EXPECT_EQ(0, std::memcmp(before.data() + loaded, eeMemBase->Main + loaded, 0x2000000 - loaded)) << c.size;
	}
}

// One byte changed inside an entry's data, stored or deflated, with the
// CRC-32 the archive records left as it was: the state is refused and
// nothing of it applied, neither the entries before the damaged one nor the
// registers after.
TEST_F(ZippedSaveState, DamagedEntryRefusesTheWholeState)
{
	const auto entries = SavedEntries();
	for (const bool stored : {true, false})
	{
		SCOPED_TRACE(stored ? "stored" : "deflated");
		const std::string file = dir / "stored.ksv";
		WriteArchive(file, entries, stored);
		const std::string whole = ReadFile(file);

		for (const char* damaged : {"eeMemory.bin", "vu1MicroMem.bin", "KOLVO Internal Structures.dat"})
		{
			// The entry's data follow its local header: 30 bytes, the name, the extra field.
			const size_t name = whole.find(damaged);
			ASSERT_NE(name, std::string::npos) << damaged;
			const size_t extra = uint8_t(whole[name - 2]) | uint8_t(whole[name - 1]) << 8;
			const size_t into = stored ? entries.at(damaged).size() / 2 : 40;
			const size_t at = name + std::strlen(damaged) + extra + into;
			std::string flipped = whole;
			flipped[at + 7] ^= 0x10;
			const std::string bad = dir.write("damaged.ksv", flipped);

			KvTest::SaveStateMachine::Scribble(11);
			const std::vector<uint8_t> ram(eeMemBase->Main, eeMemBase->Main + 0x2000000);
			const std::vector<uint8_t> vu1(VU1.microMemory, VU1.microMemory + 0x4000);
			const EeRegisterFile regs = cpuRegs;
			try
			{
				Load(bad);
				ADD_FAILURE() << damaged << " damaged loaded";
			}
			catch (const Exception::SaveStateLoadError& ex)
			{
				EXPECT_NE(ex.DiagnosticMessage().Find(wxString(L"'") + damaged + L"' is damaged"), wxNOT_FOUND)
					<< ex.DiagnosticMessage();
				// What is wrong, not two equal byte counts.
				if (stored)
					EXPECT_NE(ex.DiagnosticMessage().Find(L"its CRC-32 is"), wxNOT_FOUND) << ex.DiagnosticMessage();
				EXPECT_EQ(ex.UserMessage(), L"This savestate cannot be loaded, as it appears to be corrupt or incomplete.");
			}
			EXPECT_EQ(0, std::memcmp(ram.data(), eeMemBase->Main, ram.size())) << damaged;
			EXPECT_EQ(0, std::memcmp(vu1.data(), VU1.microMemory, vu1.size())) << damaged;
			EXPECT_EQ(0, std::memcmp(&regs, &cpuRegs, sizeof(regs))) << damaged;
		}
		// Undamaged, the archive loads.
		EXPECT_NO_THROW(Load(file));
	}
}

TEST_F(ZippedSaveState, BrokenFilesReportTheirError)
{
	auto entries = SavedEntries();
	// Not an archive at all.
	const std::string junk = dir.write("junk.ksv", std::string(5000, 'x'));
	try
	{
		Load(junk);
		ADD_FAILURE() << "junk loaded";
	}
	catch (const Exception::SaveStateLoadError& ex)
	{
		EXPECT_EQ(ex.DiagnosticMessage(), L"Savestate file is not a valid gzip archive.");
	}
	EXPECT_THROW(Load(dir / "absent.ksv"), Exception::CannotCreateStream);

	// An internal-structures entry cut short fails as a damaged stream.
	entries["KOLVO Internal Structures.dat"].resize(1000);
	const std::string cut = dir / "cut.ksv";
	WriteArchive(cut, entries);
	EXPECT_THROW(Load(cut), Exception::SaveStateLoadError);

	// An archive cut in half (its directory gone) never loads.
	const std::string whole = ReadFile(dir / "saved.ksv");
	const std::string half = dir.write("half.ksv", whole.substr(0, whole.size() / 2));
	EXPECT_THROW(Load(half), Exception::BaseException);
}

TEST_F(ZippedSaveState, NoActiveMachineFailsAndWritesNoFile)
{
	GetCoreThread().RequestStop(); // the machine is no longer active
	AppShowAlertBoxHook = [](const wxString& text, const wxString&) { alertText = text; };
	const std::string file = dir / "none.ksv";
	SaveAndWait([&] { StateCopy_SaveToFile(Wx(file)); });
	AppShowAlertBoxHook = nullptr;
	EXPECT_FALSE(std::filesystem::exists(file));
	EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
	EXPECT_NE(alertText.Find(L"There is no active virtual machine state to download or save."), wxNOT_FOUND);
}

// A save renames its archive over the destination: a destination that is a
// device, a pipe or a folder is refused and stays what it was.
TEST_F(ZippedSaveState, DestinationThatIsNoRegularFileIsRefused)
{
	AppShowAlertBoxHook = [](const wxString& text, const wxString&) { alertText = text; };
	const std::string fifo = dir / "pipe.ksv";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const std::string folder = dir / "folder.ksv";
	std::filesystem::create_directories(folder);
	for (const std::string& file : {fifo, folder})
	{
		alertText.clear();
		SaveAndWait([&] { StateCopy_SaveToFile(Wx(file)); });
		EXPECT_NE(alertText.Find(L"its destination exists and is not a regular file"), wxNOT_FOUND) << alertText;
		EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
	}
	AppShowAlertBoxHook = nullptr;
	EXPECT_TRUE(std::filesystem::is_fifo(fifo));
	EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A save that the system stops (here the file-size limit) says why.
TEST_F(ZippedSaveState, FailedSaveNamesTheSystemReason)
{
	AppShowAlertBoxHook = [](const wxString& text, const wxString&) { alertText = text; };
	alertText.clear();
	rlimit before;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
	const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
	rlimit small = before;
	small.rlim_cur = 1 << 20;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	const std::string file = dir / "limited.ksv";
	SaveAndWait([&] { StateCopy_SaveToFile(Wx(file)); });
	setrlimit(RLIMIT_FSIZE, &before);
	std::signal(SIGXFSZ, oldHandler);
	AppShowAlertBoxHook = nullptr;
	EXPECT_NE(alertText.Find(L"The savestate was not saved: File too large"), wxNOT_FOUND) << alertText;
	EXPECT_FALSE(std::filesystem::exists(file));
	EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

// Entries deflated whole and copied into an archive through the zip stream:
// sizes from one byte to past a megabyte, noise and runs, names beyond ASCII.
TEST(DeflatedZipEntryTest, CopiesArePlainZipEntries)
{
	KvTest::TempDir dir("kv_deflate");
	std::map<std::string, std::string> written;
	std::string noise(0x10000, '\0');
	uint32_t x = 1;
	for (char& c : noise)
		c = char((x = x * 1103515245u + 12345u) >> 24);
	written["one.bin"] = "z";
	written["noise.bin"] = noise;
	written["zeros.bin"] = std::string(0x100001, '\0');
	written["caf\xC3\xA9.dat"] = noise.substr(0, 777) + std::string(5000, 'a');

	const std::string file = dir / "deflated.zip";
	{
		wxFileOutputStream out(Wx(file));
		wxZipOutputStream zip(out);
		for (const auto& [name, bytes] : written)
		{
			const DeflatedZipEntry entry(Wx(name), reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
			EXPECT_EQ(entry.GetCrc(), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))));
			ASSERT_TRUE(entry.CopyTo(zip, wxDateTime::Now())) << name;
		}
		ASSERT_TRUE(zip.Close());
	}
	EXPECT_EQ(std::system(("unzip -tqq '" + file + "'").c_str()), 0);
	EXPECT_EQ(ReadArchive(file), written);
}

TEST(SaveSlots, FileNameOfSerialCrcAndSlot)
{
	testFolder = L"/states";
	AppSavestateFolderHook = [] { return testFolder; };
	struct Case
	{
		const wchar_t* serial;
		uint32_t crc;
		int slot;
		const wchar_t* name;
	} cases[] = {
		{L"SLUS-20002", 0x1234abcd, 3, L"/states/SLUS-20002 (1234ABCD).03.ksv"},
		{L"", 0x1234abcd, 3, L"/states/BIOS (1234ABCD).03.ksv"},
		{L"SCES_500.00", 0, 10, L"/states/SCES_500.00 (00000000).10.ksv"},
		// A serial from a disc names no folder.
		{L"../x/y", 0xFFFFFFFF, 0, L"/states/.._x_y (FFFFFFFF).00.ksv"},
	};
	for (const Case& c : cases)
	{
		DiscSerial = c.serial;
		ElfCRC = c.crc;
		EXPECT_EQ(GetSaveStateFilename(c.slot), c.name);
	}
}

TEST_F(ZippedSaveState, SlotBackupMovesOnlyOnceTheNewArchiveIsComplete)
{
	EmuConfig.BackupSavestate = true;
	const std::string slot = std::string(GetSaveStateFilename(3).utf8_str());
	const std::string backup = slot + ".backup";

	// A save that fails keeps the slot's file where it is: here the backup name is taken by a folder.
	dir.write(std::filesystem::path(slot).filename().string(), "previous");
	std::filesystem::create_directories(backup + "/in-the-way");
	KvTest::ConsoleCapture console;
	SaveAndWait([] { SaveStateToSlot(); });
	EXPECT_EQ(ReadFile(slot), "previous");
	EXPECT_FALSE(std::filesystem::exists(slot + ".tmp"));
	EXPECT_TRUE(console.saw(L"Failed to move the previous savestate to its backup name."));
	std::filesystem::remove_all(backup);

	// A save that succeeds: the previous file becomes the backup, the new archive the slot's file.
	console.clear();
	SaveAndWait([] { SaveStateToSlot(); });
	EXPECT_EQ(ReadFile(backup), "previous");
	EXPECT_EQ(ReadArchive(slot).count("eeMemory.bin"), 1u);
	EXPECT_EQ(console.count(L"Saving savestate to slot 3...", ConsoleColor::BoldGreen), 1);
	EXPECT_EQ(console.count(L"\tBacking up existing state in slot 3.", ConsoleColor::BoldGreen), 1);
	EXPECT_TRUE(console.saw(L"(gzipThread) Data saved to disk without error."));

	// Without the setting the previous file is simply replaced.
	EmuConfig.BackupSavestate = false;
	std::filesystem::remove(backup);
	SaveAndWait([] { SaveStateToSlot(); });
	EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST_F(ZippedSaveState, SlotLoadsFromItsBackupOrWarnsWhenEmpty)
{
	KvTest::ConsoleCapture console;
	LoadStateFromSlot(false);
	EXPECT_EQ(console.count(L"Savestate slot 3 is empty."), 1);

	const std::string slot = std::string(GetSaveStateFilename(3).utf8_str());
	SaveAndWait([&] { StateCopy_SaveToFile(Wx(slot + ".backup")); });
	const std::vector<uint8_t> ram(eeMemBase->Main, eeMemBase->Main + 0x2000000);
	KvTest::SaveStateMachine::Scribble(10);
	console.clear();
	LoadStateFromSlot(true);
	GetSysExecutorThread().TryRunMethodAndWait([] {});
	EXPECT_EQ(console.count(L"Loading savestate from slot 3... (backup)", ConsoleColor::BoldGreen), 1);
	EXPECT_EQ(0, std::memcmp(ram.data(), eeMemBase->Main, ram.size()));
}

// A link someone left at the savestate's temporary name is removed, never
// followed: the save lands in the savestate, the link's target stays whole.
TEST_F(ZippedSaveState, ALinkAtTheTemporaryNameIsNotFollowed)
{
	const std::string file = dir / "linked.ksv";
	const std::string victim = dir.write("victim", "precious");
	std::filesystem::create_symlink(victim, file + ".tmp");
	SaveAndWait([&] { StateCopy_SaveToFile(Wx(file)); });
	EXPECT_EQ(KvTest::TempDir::read(victim), "precious");
	EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
	EXPECT_FALSE(std::filesystem::is_symlink(file + ".tmp"));
	EXPECT_FALSE(ReadArchive(file).empty());
}
