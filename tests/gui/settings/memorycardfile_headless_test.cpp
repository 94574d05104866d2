// New memory-card files: their size and contents, and a write that fails
// half-way.
#include "gui/settings/MemoryCardFile.h"

#include "support/TempDir.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	using KvTest::Wx;
} // namespace

TEST(CreateMemoryCardFile, WritesAnErasedCardOfTheSize)
{
	KvTest::TempDir dir;
	const std::string card = dir.path() + "/new card.ps2";
	ASSERT_TRUE(CreateMemoryCardFile(Wx(card), 8));
	EXPECT_EQ(std::filesystem::file_size(card), 8650752u);
	const std::string compare = "head -c 8650752 /dev/zero | tr '\\0' '\\377' | cmp -s - '" + card + "'";
	EXPECT_EQ(std::system(compare.c_str()), 0);

	// A second card of another size over the first: truncated, not appended.
	ASSERT_TRUE(CreateMemoryCardFile(Wx(card), 16));
	EXPECT_EQ(std::filesystem::file_size(card), 17301504u);
	// Nothing to write is still a card made.
	EXPECT_TRUE(CreateMemoryCardFile(Wx(dir.path() + "/empty.ps2"), 0));
	EXPECT_EQ(std::filesystem::file_size(dir.path() + "/empty.ps2"), 0u);
}

TEST(CreateMemoryCardFile, FailsWithoutAFolder)
{
	KvTest::TempDir dir;
	EXPECT_FALSE(CreateMemoryCardFile(Wx(dir.path() + "/missing/card.ps2"), 8));
}

TEST(CreateMemoryCardFile, AFailedWriteLeavesNoFile)
{
	KvTest::TempDir dir;
	const std::string card = dir.path() + "/full disk.ps2";
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0)
	{
		// A disk that fills up after 1 MB.
		std::signal(SIGXFSZ, SIG_IGN);
		const rlimit limit = {1 << 20, 1 << 20};
		setrlimit(RLIMIT_FSIZE, &limit);
		_exit(CreateMemoryCardFile(Wx(card), 8) ? 1 : 0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "a half-written card was reported as created";
	EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
