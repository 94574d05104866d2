// Named files as a user may hand them over: FIFOs, devices, folders and
// links are never opened blocking nor replaced, a write through a link
// lands in its target, and a temporary never follows a link.
#include "Utilities/HostFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <vector>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using KvTest::TempDir;

namespace
{
	namespace fs = std::filesystem;

	bool IsFifo(const std::string& path)
	{
		struct stat st;
		return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
	}
} // namespace

// Every kind of special file a read may meet is refused at once, with the
// reason in the error text; a regular file behind a link is read.
TEST(HostFiles, ReadsTakeRegularFilesOnly)
{
	TempDir dir("kv_hostfiles");
	const std::string fifo = dir / "pipe";
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	fs::create_directory(dir / "folder");
	dir.write("real", "contents");
	fs::create_symlink(dir / "real", dir / "link");
	fs::create_symlink(dir / "pipe", dir / "linktopipe");
	fs::create_symlink(dir / "nowhere", dir / "dangling");

	struct Case
	{
		std::string path;
		int err; // 0: read
	} cases[] = {
		{fifo, HostFiles::NotRegularFile},
		{dir / "linktopipe", HostFiles::NotRegularFile},
		{"/dev/zero", HostFiles::NotRegularFile},
		{"/dev/null", HostFiles::NotRegularFile},
		{dir / "folder", HostFiles::NotRegularFile},
		{dir / "dangling", ENOENT},
		{dir / "missing", ENOENT},
		{dir / "link", 0},
	};
	for (const Case& c : cases)
	{
		const auto started = std::chrono::steady_clock::now();
		std::string contents;
		errno = 0;
		const bool read = HostFiles::ReadRegularFile(c.path, contents);
		const int err = errno;
		EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.path;
		EXPECT_EQ(read, c.err == 0) << c.path;
		if (c.err)
			EXPECT_EQ(err, c.err) << c.path;
		else
			EXPECT_EQ(contents, "contents");
		EXPECT_EQ(HostFiles::OpenRegularFile(c.path) != nullptr, c.err == 0) << c.path;
	}
	EXPECT_EQ(HostFiles::ErrorText(HostFiles::NotRegularFile), "not a regular file");
	EXPECT_EQ(HostFiles::ErrorText(EFBIG), "File too large");
	EXPECT_TRUE(IsFifo(fifo));
}

// A whole-file write: a link keeps pointing at its target, which gets the
// new contents and keeps its mode (a link to a file not yet made makes it);
// a special file at the target is left as it is; no temporary is left behind.
TEST(HostFiles, ReplacingAFileWritesThroughLinksAndNeverReplacesASpecialFile)
{
	TempDir dir("kv_hostfiles");
	fs::create_directory(dir / "dotfiles");
	dir.write("dotfiles/ui.ini", "old");
	::chmod((dir / "dotfiles/ui.ini").c_str(), 0640);
	fs::create_symlink(dir / "dotfiles/ui.ini", dir / "ui.ini");
	fs::create_symlink("ui.ini", dir / "second.ini"); // relative, through the first link
	ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
	fs::create_symlink(dir / "pipe", dir / "linktopipe");
	fs::create_symlink(dir / "nowhere", dir / "dangling");
	fs::create_directory(dir / "folder");

	ASSERT_TRUE(HostFiles::ReplaceFileContents(dir / "second.ini", "new"));
	EXPECT_TRUE(fs::is_symlink(dir / "ui.ini"));
	EXPECT_TRUE(fs::is_symlink(dir / "second.ini"));
	EXPECT_EQ(TempDir::read(dir / "dotfiles/ui.ini"), "new");
	EXPECT_EQ(fs::status(dir / "dotfiles/ui.ini").permissions() & fs::perms::all, fs::perms(0640));
	EXPECT_EQ(HostFiles::WriteTarget(dir / "second.ini"), dir / "dotfiles/ui.ini");

	std::vector<std::string> special = {dir / "pipe", dir / "linktopipe", dir / "folder"};
	// A device of the test's own (root may make one): should the refusal ever
	// fail, the machine's /dev/null is not what gets replaced.
	if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
		special.push_back(dir / "null");
	for (const std::string& path : special)
	{
		errno = 0;
		EXPECT_FALSE(HostFiles::ReplaceFileContents(path, "x")) << path;
		EXPECT_EQ(errno, HostFiles::NotRegularFile) << path;
	}
	EXPECT_TRUE(IsFifo(dir / "pipe"));
	EXPECT_TRUE(fs::is_directory(dir / "folder"));
	if (special.size() > 3)
		EXPECT_TRUE(fs::is_character_file(dir / "null"));

	ASSERT_TRUE(HostFiles::ReplaceFileContents(dir / "dangling", "first"));
	EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
	EXPECT_EQ(TempDir::read(dir / "nowhere"), "first");

	// A name not yet taken is created.
	ASSERT_TRUE(HostFiles::ReplaceFileContents(dir / "fresh.ini", "made"));
	EXPECT_EQ(TempDir::read(dir / "fresh.ini"), "made");
	for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
		EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
}

// A temporary at a name someone linked elsewhere (or left behind) is a new
// file: the link's target is never written, a folder at the name refuses.
TEST(HostFiles, ExclusiveCreationNeverFollowsALink)
{
	TempDir dir("kv_hostfiles");
	dir.write("victim", "precious");
	fs::create_symlink(dir / "victim", dir / "state.p2s.tmp");
	dir.write("leftover.tmp", "old run");
	fs::create_directory(dir / "folder.tmp");

	for (const std::string& name : {"state.p2s.tmp", "leftover.tmp", "new.tmp"})
	{
		const int fd = HostFiles::CreateExclusive(dir / name);
		ASSERT_GE(fd, 0) << name;
		EXPECT_EQ(::write(fd, "mine", 4), 4);
		::close(fd);
		EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
		EXPECT_EQ(TempDir::read(dir / name), "mine") << name;
	}
	EXPECT_EQ(TempDir::read(dir / "victim"), "precious");
	errno = 0;
	EXPECT_LT(HostFiles::CreateExclusive(dir / "folder.tmp"), 0);
	EXPECT_EQ(errno, EEXIST);
}

// A log file opened afresh: a FIFO at its name is refused at once (no reader
// needed), a regular file is emptied, a link writes its target.
TEST(HostFiles, LogFilesAreWrittenOnlyToRegularFiles)
{
	TempDir dir("kv_hostfiles");
	ASSERT_EQ(::mkfifo((dir / "emuLog.txt").c_str(), 0600), 0);
	errno = 0;
	EXPECT_EQ(HostFiles::CreateOrTruncateRegularFile(dir / "emuLog.txt"), nullptr);
	EXPECT_EQ(errno, HostFiles::NotRegularFile);
	EXPECT_TRUE(IsFifo(dir / "emuLog.txt"));

	dir.write("old.txt", "last run's lines");
	fs::create_symlink(dir / "old.txt", dir / "link.txt");
	for (const std::string& name : {"link.txt", "new.txt"})
	{
		std::FILE* file = HostFiles::CreateOrTruncateRegularFile(dir / name);
		ASSERT_NE(file, nullptr) << name;
		std::fputs("this run", file);
		std::fclose(file);
	}
	EXPECT_EQ(TempDir::read(dir / "old.txt"), "this run");
	EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
	EXPECT_EQ(TempDir::read(dir / "new.txt"), "this run");
}
