// Saving the game database from the editor: block values without a final
// line break, refused block lines, a failed write, and the record reads.
#include "gui/settings/GameDatabaseEdits.h"

#include "system/GameDatabase.h"

#include "support/TempDir.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
	const char* const SampleFile = "; header\n"
								   "Serial = SLES-00001\n"
								   "Name   = First\n"
								   "---------------------------------------------\n"
								   "Serial = SLES-00002\n"
								   "Name   = Second\n"
								   "[patches]\n"
								   "patch=1,EE,00100000,word,00000000\n"
								   "[/patches]\n"
								   "---------------------------------------------\n"
								   "Serial = SLES-00003\n"
								   "Name   = Third\n"
								   "VuAddSubHack = 1\n"
								   "---------------------------------------------\n";

	std::string ReadAll(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream text;
		text << in.rdbuf();
		return text.str();
	}

	using KvTest::Wx;
} // namespace

TEST(GameDatabaseSave, BlocksWithoutFinalLineBreakLoadBackWithLaterRecordsIntact)
{
	KvTest::TempDir dir;
	const std::string path = dir.path() + "/GameIndex.dbf";
	GameDatabase db;
	db.LoadFromBytes(SampleFile, strlen(SampleFile));

	GameRecord record;
	ASSERT_TRUE(db.FindGame(record, L"SLES-00001"));
	// As a text field gives them: no line break after the last line.
	record.WriteString(L"[comments]", L"Runs well\nslow in menus");
	record.WriteString(L"[patches]", L"patch=1,EE,00200000,word,00000001");
	db.UpdateGame(record);
	ASSERT_TRUE(db.SaveToFile(Wx(path)));

	const std::string saved = ReadAll(path);
	GameDatabase reloaded;
	reloaded.LoadFromBytes(saved.data(), saved.size());
	ASSERT_EQ(reloaded.GameCount(), 3u);
	GameRecord first;
	ASSERT_TRUE(reloaded.FindGame(first, L"SLES-00001"));
	EXPECT_EQ(first.GetString(L"[comments]"), L"Runs well\nslow in menus\n");
	EXPECT_EQ(first.GetString(L"[patches]"), L"patch=1,EE,00200000,word,00000001\n");
	GameRecord second, third;
	ASSERT_TRUE(reloaded.FindGame(second, L"SLES-00002"));
	EXPECT_EQ(second.GetString(L"Name"), L"Second");
	EXPECT_EQ(second.GetString(L"[patches]"), L"patch=1,EE,00100000,word,00000000\n");
	ASSERT_TRUE(reloaded.FindGame(third, L"SLES-00003"));
	EXPECT_TRUE(GetBool(third, L"VuAddSubHack"));
	// A second save of the loaded text changes nothing.
	EXPECT_EQ(reloaded.SaveToBytes(), saved);
}

TEST(GameDatabaseSave, FailedWriteLeavesTheOldFileWhole)
{
	KvTest::TempDir dir;
	const std::string path = dir.path() + "/GameIndex.dbf";
	{
		std::ofstream(path, std::ios::binary) << SampleFile;
	}
	// The temporary file cannot be made: a folder stands in its place.
	std::filesystem::create_directory(path + ".tmp");
	GameDatabase db;
	db.LoadFromBytes("Serial = X\n", 11);
	EXPECT_FALSE(db.SaveToFile(Wx(path)));
	EXPECT_EQ(ReadAll(path), SampleFile);

	// Nor does a folder that does not exist gain anything.
	EXPECT_FALSE(db.SaveToFile(Wx(dir.path() + "/missing/GameIndex.dbf")));
	EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing"));
}

TEST(GameDatabaseEdits, BlockEndLinesAreFoundAndSingleLinesJoined)
{
	struct Case
	{
		const wchar_t* text;
		bool refused;
	} const cases[] = {
		{L"plain\ntext", false},
		{L"[/comments]", true},
		{L"first\n  [/patches]\nlast", true},
		{L"a [/comments] inside a line", false},
		{L"[comments] opening is harmless", false},
		{L"", false},
	};
	for (const Case& c : cases)
	{
		wxString bad;
		EXPECT_EQ(HasBlockEndLine(c.text, bad), c.refused) << wxString(c.text);
		if (c.refused)
		{
			EXPECT_TRUE(wxString(bad).Trim(false).StartsWith(L"[/"));
		}
	}
	EXPECT_EQ(SingleLineText(L"Name\r\nwith\nbreaks"), L"Namewithbreaks");
}

TEST(GameDatabaseEdits, RecordReadsFollowTheirNumberRules)
{
	GameRecord record;
	record.WriteString(L"Hex", L"0x1F");
	record.WriteString(L"Oct", L"017");
	record.WriteString(L"Dec", L"42");
	record.WriteString(L"Zero", L"0");
	record.WriteString(L"Word", L"yes");
	EXPECT_EQ(GetUnsigned(record, "Hex"), 31u);
	EXPECT_EQ(GetUnsigned(record, "Oct"), 15u);
	EXPECT_EQ(GetUnsigned(record, L"Dec"), 42u);
	EXPECT_EQ(GetUnsigned(record, "Missing"), 0u);
	EXPECT_EQ(GetUnsigned(record, "Word"), 0u);
	EXPECT_TRUE(GetBool(record, L"Dec"));
	EXPECT_FALSE(GetBool(record, L"Zero"));
	EXPECT_FALSE(GetBool(record, L"Missing"));
	EXPECT_EQ(GetStringA(record, "Dec"), L"42");
}

// The save goes through a new temporary file: a link at its name is not
// followed, and a link at the database's name keeps pointing at its file.
TEST(GameDatabaseSave, LinksAtTheTemporaryAndTheFileAreNotReplacedOrFollowed)
{
	KvTest::TempDir dir;
	const std::string target = dir.path() + "/shared/GameIndex.dbf";
	std::filesystem::create_directory(dir.path() + "/shared");
	std::ofstream(target, std::ios::binary) << SampleFile;
	const std::string path = dir.path() + "/GameIndex.dbf";
	std::filesystem::create_symlink(target, path);
	const std::string victim = dir.write("victim", "precious");
	std::filesystem::create_symlink(victim, target + ".tmp");

	GameDatabase db;
	db.LoadFromBytes("Serial = X\n", 11);
	ASSERT_TRUE(db.SaveToFile(Wx(path)));
	EXPECT_EQ(ReadAll(victim), "precious");
	EXPECT_TRUE(std::filesystem::is_symlink(path));
	EXPECT_EQ(ReadAll(target), db.SaveToBytes());
	EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
}
