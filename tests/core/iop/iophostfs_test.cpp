// The host file device through "ioman" import stubs: path forms, descriptor
// numbering, result codes, the gating by the entry point and "HostFs",
// hostile paths that must never reach outside the host root, and counts
// clamped to the memory they start in.

#include "support/ConsoleCapture.h"
#include "support/IopImportStubs.h"
#include "support/TempDir.h"

#include "ee/R5900Interpreter.h"
#include "iop/IopHostFs.h"
#include "settings/Config.h"
#include "system/SysCoreThread.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	using namespace IopTest;
	namespace fs = std::filesystem;

	// Both areas are addresses as the IOP sees them; masked with IopRamMask they give the offset
	// into iopMem->Main. They lie 0x10000 bytes apart, so even the 5000-character name used below
	// does not run into the data.
	constexpr uint32_t PathArea = 0x80020000;
	constexpr uint32_t DataArea = 0x80030000;
	// ReadWrite is ReadOnly and WriteOnly together (1 | 2 = 3); the other flags are separate bits
	// that are ORed on top.
	constexpr uint32_t ReadOnly = 1, WriteOnly = 2, ReadWrite = 3, Append = 0x100, Create = 0x200, Truncate = 0x400;

	class IopHostFsTest : public IopImportMachine
	{
	protected:
		// The host root is a subfolder of this folder, so "outside" and "root2" can sit beside it
		// and show any escape while still being temporary.
		KvTest::TempDir m_base{"kv_hostfs"};
		std::string m_root;
		// The gate settings are globals shared with other tests: SetUp saves them here and
		// TearDown puts them back.
		bool m_savedHostFs = false;
		uint8_t m_savedGameStarted = 0;

		void SetUp() override
		{
			IopImportMachine::SetUp();
			ASSERT_FALSE(m_base.path().empty());
			m_savedHostFs = EmuConfig.HostFs;
			m_savedGameStarted = eeGameStarted;
			// With both gates at zero each test starts as if before the entry point: host files
			// can be read but not written. Tests that write turn HostFs on themselves.
			EmuConfig.HostFs = false;
			eeGameStarted = 0;
			m_root = m_base / "root";
			fs::create_directories(m_root);
			fs::create_directories(m_base / "outside");
			m_base.write("outside/secret.txt", "secret");
			m_base.write("root/data/a.bin", "abcdef");
			m_base.write("root/x.irx", "irx");
			// Setting the root prints a console line; this capture takes it and ends with SetUp.
			KvTest::ConsoleCapture quiet;
			// Only the folder part of the path becomes the root, so game.elf need not exist.
			iopHleSetElfPath((m_root + "/game.elf").c_str());
		}

		void TearDown() override
		{
			// Some tests end with descriptors still open, while the next one expects its first
			// open to give 256. This runs while the temporary folder still exists, as m_base is
			// destroyed only after TearDown.
			iopHostReset();
			EmuConfig.HostFs = m_savedHostFs;
			eeGameStarted = m_savedGameStarted;
			IopImportMachine::TearDown();
		}

		// The result of an open, or "not served" as a distinct value.
		static constexpr int64_t NotServed = INT64_MIN;
		// The 32-bit result is sign-extended to 64 bits, so error codes stay negative and
		// INT64_MIN can never be a real result. The path is copied by its length, so a NUL inside
		// it reaches guest memory too.
		int64_t open(const std::string& path, uint32_t flags = ReadOnly)
		{
			std::memcpy(iopMem->Main + (PathArea & IopRamMask), path.data(), path.size());
			iopMem->Main[(PathArea & IopRamMask) + path.size()] = 0;
			return call("ioman", 4, PathArea, flags) ? int64_t(int32_t(v0())) : NotServed;
		}
		// When the call is not served v0 is not looked at, as it would hold nothing from the host
		// device.
		int64_t close(uint32_t fd) { return call("ioman", 5, fd) ? int64_t(int32_t(v0())) : NotServed; }
		int64_t read(uint32_t fd, uint32_t buffer, uint32_t count) { return call("ioman", 6, fd, buffer, count) ? int64_t(int32_t(v0())) : NotServed; }
		int64_t write(uint32_t fd, uint32_t buffer, uint32_t count) { return call("ioman", 7, fd, buffer, count) ? int64_t(int32_t(v0())) : NotServed; }
		// A negative offset travels as its two's complement word: -2 goes out as 0xFFFFFFFE.
		int64_t lseek(uint32_t fd, int32_t offset, uint32_t mode) { return call("ioman", 8, fd, uint32_t(offset), mode) ? int64_t(int32_t(v0())) : NotServed; }

		// Opens, reads up to 100 bytes through DataArea and closes again, so a successful call
		// leaves no descriptor behind. Failures come back as text in angle brackets, which matches
		// none of the expected contents and shows the code in the test output.
		std::string readAll(const std::string& path, uint32_t flags = ReadOnly)
		{
			const int64_t fd = open(path, flags);
			if (fd < IopHostFirstDescriptor)
				return "<open " + std::to_string(fd) + ">";
			const int64_t n = read(uint32_t(fd), DataArea, 100);
			close(uint32_t(fd));
			return n < 0 ? "<read>" : std::string(reinterpret_cast<char*>(iopMem->Main + (DataArea & IopRamMask)), size_t(n));
		}

		// Every path below the test's base folder with its size, so that nothing outside the root can change unseen.
		std::set<std::string> snapshotOutsideRoot() const
		{
			std::set<std::string> entries;
			// The prefix is compared with its trailing slash, so "root2/x" still counts as outside
			// although its path begins with the root's text. An entry is path and size, such as
			// "secret.txt" ending in ":6"; a change of content at equal size needs a separate
			// check.
			for (const auto& e : fs::recursive_directory_iterator(m_base.path()))
				if (e.path().string() != m_root && e.path().string().compare(0, m_root.size() + 1, m_root + "/") != 0)
					entries.insert(e.path().string() + ":" + (e.is_regular_file() ? std::to_string(e.file_size()) : "dir"));
			return entries;
		}
	};
} // namespace

TEST_F(IopHostFsTest, RootFromTheElfPath)
{
	EXPECT_EQ(iopHostRoot(), m_root + "/");
	KvTest::ConsoleCapture capture;
	// Backslashes count as separators as well: everything up to and including the last one is the
	// root, unchanged.
	iopHleSetElfPath("C:\\games\\demo\\x.elf");
	EXPECT_EQ(iopHostRoot(), "C:\\games\\demo\\");
	EXPECT_EQ(capture.count(L"HLE Host: Set 'host:' root path to: C:\\games\\demo\\\n"), 1);

	capture.clear();
	// Without any separator there is no folder to take, so the root falls back to "host/" below
	// the current directory.
	iopHleSetElfPath("plain.elf");
	char cwd[1024];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	EXPECT_EQ(iopHostRoot(), std::string(cwd) + "/host/");
	EXPECT_EQ(capture.count(L"HLE Notice: ELF does not have a path.\n"), 1);

	// The core thread's ELF override sets it; clearing the override leaves it.
	GetCoreThread().SetElfOverride(wxString::FromUTF8((m_root + "/data/boot.elf").c_str()));
	EXPECT_EQ(iopHostRoot(), m_root + "/data/");
	GetCoreThread().SetElfOverride(wxString());
	EXPECT_EQ(iopHostRoot(), m_root + "/data/");
}

TEST_F(IopHostFsTest, PathForms)
{
	EXPECT_EQ(readAll("host:data/a.bin"), "abcdef");
	EXPECT_EQ(readAll("host0:/usr/local/x.irx"), "irx") << "/usr/local/ stands for the root";
	// Digits may follow "host" before the colon; the "hostx:" case below shows that letters may
	// not.
	EXPECT_EQ(readAll("host12:x.irx"), "irx");
	EXPECT_EQ(readAll("host:data\\a.bin"), "abcdef") << "backslashes separate too";
	EXPECT_EQ(readAll("host:" + m_root + "/data/a.bin"), "abcdef") << "an absolute path inside the root, as the boot names its ELF";
	EXPECT_EQ(readAll("host:./data/../x.irx"), "irx");
	// Names of other devices must come back as not served rather than as an error, so that the
	// IOP's own module can handle them.
	EXPECT_EQ(open("hostx:a"), NotServed);
	EXPECT_EQ(open("hos:a"), NotServed);
	EXPECT_EQ(open("cdrom0:a"), NotServed);
	EXPECT_EQ(iopHostOpenCount(), 0u);
}

TEST_F(IopHostFsTest, DescriptorNumbering)
{
	EXPECT_EQ(open("host:x.irx"), 256);
	EXPECT_EQ(open("host:x.irx"), 257);
	EXPECT_EQ(close(256), 0);
	EXPECT_EQ(open("host:x.irx"), 256) << "the first free slot is reused";
	// 256 and 257 are already open, so i = 2 to 255 yields 258 to 511 and fills all 256 slots.
	for (int i = 2; i < 256; ++i)
		ASSERT_EQ(open("host:x.irx"), 256 + i);
	EXPECT_EQ(iopHostOpenCount(), 256u);
	// The file exists, so the refusal can only come from the full table.
	EXPECT_EQ(open("host:data/a.bin"), IopHost_TooManyFiles);
	EXPECT_EQ(iopHostOpenCount(), 256u);

	iopReset();
	EXPECT_EQ(iopHostOpenCount(), 0u) << "the IOP reset closes every host file";
	EXPECT_EQ(open("host:x.irx"), 256);
}

TEST_F(IopHostFsTest, ResultCodesAndUnservedDescriptors)
{
	EXPECT_EQ(open("host:missing.bin"), IopHost_NoSuchFile);
	EXPECT_EQ(open("host:nofolder/missing.bin"), IopHost_NoSuchFile);
	EXPECT_EQ(open("host:data"), IopHost_IsDirectory);
	// An empty name after the colon means the root itself, which is a directory.
	EXPECT_EQ(open("host:"), IopHost_IsDirectory);
	const int64_t fd = open("host:data/a.bin");
	ASSERT_EQ(fd, 256);
	// Modes 0, 1 and 2 count from the start, the current position and the end; 3 is none of these.
	EXPECT_EQ(lseek(256, 0, 3), IopHost_Error);
	// The file holds 6 bytes, so the end is 6, two back is 4, and a read of 10 then gets only the
	// last 2.
	EXPECT_EQ(lseek(256, 0, 2), 6);
	EXPECT_EQ(lseek(256, -2, 1), 4);
	EXPECT_EQ(read(256, DataArea, 10), 2);
	EXPECT_EQ(lseek(256, -1, 0), IopHost_Error) << "EINVAL";
	// 3 and 255 lie below the host range, 257 and 511 are in it but not open, and 600 lies above
	// it.
	for (uint32_t bad : {3u, 255u, 257u, 511u, 600u})
	{
		EXPECT_EQ(close(bad), NotServed) << bad;
		EXPECT_EQ(read(bad, DataArea, 4), NotServed) << bad;
		EXPECT_EQ(lseek(bad, 0, 0), NotServed) << bad;
	}
	EXPECT_EQ(read(256, 0x00800000, 4), NotServed) << "a buffer that does not map";
	EXPECT_EQ(open("host:x.irx"), 257);
	EXPECT_EQ(close(257), 0);
	EXPECT_EQ(close(257), NotServed) << "a closed descriptor is free again";
}

TEST_F(IopHostFsTest, GatingByEntryPointAndHostFs)
{
	// Before the entry point reading is served, writing is not.
	EXPECT_EQ(readAll("host:x.irx"), "irx");
	// Create and Truncate count as writing even when combined with ReadOnly, since both can change
	// the host's files.
	for (uint32_t flags : {WriteOnly, ReadWrite, ReadOnly | Create, ReadOnly | Truncate, WriteOnly | Append})
		EXPECT_EQ(open("host:new.bin", flags), IopHost_AccessDenied) << flags;
	EXPECT_FALSE(fs::exists(m_root + "/new.bin"));
	EXPECT_EQ(fs::file_size(m_root + "/x.irx"), 3u) << "no truncation";

	eeGameStarted = 1;
	EXPECT_EQ(open("host:x.irx"), NotServed) << "entry point reached, HostFs off";

	// HostFs opens the device again after the entry point, now with writing allowed.
	EmuConfig.HostFs = true;
	const int64_t fd = open("host:new.bin", WriteOnly | Create | Truncate);
	ASSERT_EQ(fd, 256);
	putString(DataArea, "written");
	EXPECT_EQ(write(256, DataArea, 7), 7);
	EXPECT_EQ(close(256), 0);
	EXPECT_EQ(KvTest::TempDir::read(m_root + "/new.bin"), "written");
}

TEST_F(IopHostFsTest, HostilePathsStayInsideTheRoot)
{
	EmuConfig.HostFs = true; // the strongest case: creation allowed
	// Three kinds of link leave the root: to a folder, to an existing file and to a missing one.
	// Through the last, an open with Create would make a new file outside.
	fs::create_directory_symlink(m_base / "outside", m_root + "/linkdir");
	fs::create_symlink(m_base / "outside/secret.txt", m_root + "/linkfile");
	fs::create_symlink(m_base / "outside/none.txt", m_root + "/dangling");
	const std::string beside = m_base.write("root2/x", "beside"); // shares the root's text as a prefix
	const std::set<std::string> before = snapshotOutsideRoot();
	const std::string outsideAbs = m_base / "outside/secret.txt";

	const std::string names[] = {
		"host:/etc/passwd",
		"host:..",
		"host:../outside/secret.txt",
		"host:a/../../outside/secret.txt",
		"host:data/../../outside/secret.txt",
		"host:..\\outside\\secret.txt",
		"host:/usr/local/../outside/secret.txt",
		"host:" + outsideAbs,
		"host:" + beside,
		"host:linkdir/secret.txt",
		"host:linkdir/created.txt",
		"host:linkfile",
		"host:dangling",
		"host:C:/tmp/b",
		"host:c:\\windows",
		"host:" + std::string(5000, 'a'),
		"host:" + m_root + "/../outside/secret.txt",
	};
	for (const std::string& name : names)
	{
		// Each name is tried for reading, for creating and for truncating, as each could do a
		// different kind of harm outside the root.
		for (uint32_t flags : {ReadOnly, ReadWrite | Create, WriteOnly | Create | Truncate})
		{
			// NotServed fails this check too: a refused path must be answered here and not passed
			// on to the module.
			const int64_t r = open(name, flags);
			EXPECT_TRUE(r == IopHost_AccessDenied || r == IopHost_NoSuchFile || r == IopHost_Error) << name.substr(0, 80) << " flags " << flags << ": " << r;
		}
	}
	EXPECT_EQ(iopHostOpenCount(), 0u);
	EXPECT_EQ(snapshotOutsideRoot(), before) << "nothing outside the root was made or changed";
	// The snapshot holds only sizes, so the content is compared as well.
	EXPECT_EQ(KvTest::TempDir::read(outsideAbs), "secret");

	// A NUL inside the name ends it: what comes after is never seen.
	const std::string withNul = std::string("host:nul.bin\0/../../outside/secret.txt", 38);
	// The string was built with an explicit length of 38 (12 characters, the NUL, then 25 more),
	// because a plain literal would stop at the NUL.
	EXPECT_EQ(open(withNul, WriteOnly | Create), 256);
	EXPECT_TRUE(fs::exists(m_root + "/nul.bin"));
	EXPECT_EQ(snapshotOutsideRoot(), before);
}

TEST_F(IopHostFsTest, NameWithoutItsEndIsRefused)
{
	// "host:x.irx" written flush against the end of RAM, without a terminator.
	const std::string name = "host:x.irx";
	std::memcpy(iopMem->Main + IopRamSize - name.size(), name.data(), name.size());
	// The stub is called directly because the open() helper would write a terminator after the
	// name.
	EXPECT_TRUE(call("ioman", 4, 0x80000000 + IopRamSize - uint32_t(name.size()), ReadOnly));
	EXPECT_EQ(int32_t(v0()), IopHost_Error);
	EXPECT_EQ(iopHostOpenCount(), 0u);
}

TEST_F(IopHostFsTest, CountsAreClampedToTheMemoryTheyStartIn)
{
	// At 256 bytes the file is longer than the 16 bytes of RAM left at nearEnd, so the end of
	// memory sets the count, not the end of the file.
	m_base.write("root/big.bin", std::string(0x100, 'B'));
	ASSERT_EQ(open("host:big.bin"), 256);
	iopMem->P[0] = 0x11;
	const uint32_t nearEnd = 0x80000000 + IopRamSize - 16;
	clearCalls.clear();
	EXPECT_EQ(read(256, nearEnd, 0xFFFFFFFF), 16);
	EXPECT_EQ(iopMem->P[0], 0x11) << "nothing past the end of RAM";
	EXPECT_EQ(iopMem->Main[IopRamSize - 1], 'B');
	ASSERT_EQ(clearCalls.size(), 1u) << "translated code over the bytes read is cleared";
	// The clear is given as a start offset and a number of words: 16 bytes are 4 words.
	EXPECT_EQ(clearCalls[0], (ClearCall{IopRamSize - 16, 4}));

	// Unaligned reads clear every word they touch.
	clearCalls.clear();
	EXPECT_EQ(lseek(256, 0, 0), 0);
	EXPECT_EQ(read(256, DataArea + 3, 6), 6);
	ASSERT_EQ(clearCalls.size(), 1u);
	// Six bytes from offset 3 cover offsets 3 to 8, which touch the words at 0, 4 and 8: three
	// words from the aligned start.
	EXPECT_EQ(clearCalls[0], (ClearCall{DataArea & IopRamMask, 3}));
	EXPECT_EQ(close(256), 0);

	EmuConfig.HostFs = true;
	ASSERT_EQ(open("host:out.bin", WriteOnly | Create), 256);
	std::memset(iopMem->Main + IopRamSize - 8, 'W', 8);
	// nearEnd + 8 leaves 8 bytes of RAM, so 8 is both the number written and the result.
	EXPECT_EQ(write(256, nearEnd + 8, 0x7FFFFFFF), 8);
	EXPECT_EQ(close(256), 0);
	EXPECT_EQ(KvTest::TempDir::read(m_root + "/out.bin"), std::string(8, 'W'));
}

// What is not a regular file (a FIFO without a writer would block the core
// thread for ever) is refused at once; the guest's bytes land in RAM only;
// a failing seek leaves the position where it was.
TEST_F(IopHostFsTest, FifosHardwareDestinationsAndFailedSeeks)
{
	ASSERT_EQ(::mkfifo((m_root + "/pipe").c_str(), 0600), 0);
	EmuConfig.HostFs = true;
	for (uint32_t flags : {ReadOnly, WriteOnly, ReadWrite})
	{
		SCOPED_TRACE(flags);
		const int64_t fd = open("host:pipe", flags);
		EXPECT_LT(fd, 0) << "refused, and the call came back";
		// NotServed is negative as well, so the check above alone would let it pass.
		EXPECT_NE(fd, NotServed);
	}
	EXPECT_EQ(iopHostOpenCount(), 0u);
	EXPECT_EQ(open("host:data", ReadOnly), IopHost_IsDirectory);

	ASSERT_EQ(open("host:data/a.bin"), 256);
	const uint32_t imask = iopHwReg32(0x1070);
	clearCalls.clear();
	// The first two are the same register seen through two address segments. These destinations do
	// map, so the answer is an error, unlike the unmapped buffer that is left unserved.
	for (uint32_t hw : {0x1F801070u, 0xBF801070u, 0x1F000000u})
		EXPECT_EQ(read(256, hw, 4), IopHost_Error) << std::hex << hw;
	EXPECT_EQ(iopHwReg32(0x1070), imask) << "the register keeps its value";
	EXPECT_EQ(iopMem->P[0], 0);
	EXPECT_TRUE(clearCalls.empty());
	EXPECT_EQ(read(256, DataArea, 2), 2) << "the position did not move";
	EXPECT_EQ(iopMem->Main[DataArea & IopRamMask], 'a');

	// Seeking past the end of the 6-byte file is allowed; INT32_MAX is the largest position the
	// signed 32-bit result can carry, and one more would turn negative.
	EXPECT_EQ(lseek(256, INT32_MAX, 0), INT32_MAX);
	EXPECT_EQ(lseek(256, 1, 1), IopHost_Error) << "a position past 2 GB cannot be answered";
	EXPECT_EQ(lseek(256, 0, 1), INT32_MAX) << "and the file stayed where it was";
	EXPECT_EQ(lseek(256, 1, 0), 1);
	// From position 1 this would land on -4. The read after it gets 'b', the byte at offset 1,
	// which proves the position was kept.
	EXPECT_EQ(lseek(256, -5, 1), IopHost_Error);
	EXPECT_EQ(read(256, DataArea, 1), 1);
	EXPECT_EQ(iopMem->Main[DataArea & IopRamMask], 'b');
	EXPECT_EQ(close(256), 0);
}
