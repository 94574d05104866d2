// The game database: records and their keys, the GameIndex.dbf syntax,
// saving and loading, and edits racing finds.

#include "system/GameDatabase.h"
#include "system/TextLines.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
	void Load(GameDatabase& db, const std::string& text)
	{
		db.LoadFromBytes(text.data(), text.size());
	}

	// FindGame's result is dropped: a miss comes back as an empty record, so a test that expects a
	// hit has to check a value or the serial.
	GameRecord Find(const GameDatabase& db, const wxString& serial)
	{
		GameRecord record;
		db.FindGame(record, serial);
		return record;
	}
} // namespace

TEST(GameRecordTest, WriteReadAndRemoveKeysWithoutRegardToCase)
{
	GameRecord record;
	record.WriteString(L"Name", L"Foo");
	record.WriteBool(L"XGKickHack", true);
	EXPECT_EQ(record.GetString(L"NAME"), L"Foo");
	EXPECT_EQ(record.GetString(L"xgkickhack"), L"1");
	EXPECT_EQ(record.GetString(L"Missing"), L"");

	// Writing under another spelling replaces the value in place, so the record still has two
	// entries.
	record.WriteString(L"name", L"Bar");
	ASSERT_EQ(record.entries.size(), 2u);
	EXPECT_EQ(record.entries[0].key, L"Name") << "the stored key keeps its spelling";
	EXPECT_EQ(record.entries[0].value, L"Bar");

	record.WriteString(L"Missing", L"");
	EXPECT_EQ(record.entries.size(), 2u) << "an empty value for a missing key changes nothing";
	record.WriteString(L"NAME", L"");
	EXPECT_FALSE(record.KeyExists(L"Name")) << "an empty value removes the key";
	record.DeleteKey(L"XGKICKHACK");
	// The key is already gone here; deleting it again has no effect.
	record.DeleteKey(L"XGKickHack");
	EXPECT_TRUE(record.entries.empty());
}

TEST(GameDatabaseTest, SerialKeysInAnyCaseStartRecordsAndLookupsIgnoreCase)
{
	GameDatabase db;
	Load(db, "-- header\n\nSerial = SLUS-00001\nName = One\nserial = SLUS-00002\nName=Two\nSERIAL = slus-00003\n");
	EXPECT_EQ(db.GameCount(), 3u);
	EXPECT_EQ(Find(db, L"slus-00001").GetString(L"Name"), L"One");
	EXPECT_EQ(Find(db, L"SLUS-00002").GetString(L"Name"), L"Two");
	EXPECT_EQ(Find(db, L"SLUS-00003").serial, L"slus-00003");

	// Filled beforehand so that a lookup which merely left the record alone on a miss would be
	// caught.
	GameRecord out;
	out.serial = L"stale";
	out.entries.push_back({L"a", L"b"});
	EXPECT_FALSE(db.FindGame(out, L"SLUS-99999"));
	EXPECT_TRUE(out.serial.empty() && out.entries.empty()) << "a miss clears the record";
	// Everything before the first pair is the header, with its blank line kept.
	EXPECT_EQ(db.Header(), L"-- header\n\n");
}

TEST(GameDatabaseTest, TheFirstPairStartsARecordWhateverItsKey)
{
	GameDatabase db;
	// The first pair's value becomes the serial even under the key Name, so the lookup below goes
	// by SLES-12345.
	Load(db, "Name = SLES-12345\nRegion = PAL\n");
	EXPECT_EQ(Find(db, L"SLES-12345").GetString(L"Region"), L"PAL");
}

TEST(GameDatabaseTest, BadDataLinesAreReportedAndDropped)
{
	KvTest::ConsoleCapture console;
	GameDatabase db;
	// Three ways to be malformed: no equals sign, no value after it, and an opening bracket that
	// is never closed. The record goes on past them, and Name still lands in it.
	Load(db, "Serial = SLUS-00001\nJustAKey\nCompat =\n[patches = 1\nName = Kept\n");
	EXPECT_EQ(console.count(L"GameDatabase: Bad file data [JustAKey]"), 1);
	EXPECT_EQ(console.count(L"GameDatabase: Bad file data [Compat =]"), 1);
	EXPECT_EQ(console.count(L"GameDatabase: Bad file data [[patches = 1]"), 1);
	const GameRecord record = Find(db, L"SLUS-00001");
	// The Serial line is stored as an entry too, so Name is the second.
	ASSERT_EQ(record.entries.size(), 2u);
	EXPECT_EQ(record.entries[1].value, L"Kept");
}

TEST(GameDatabaseTest, BlocksTakeTheirLinesUntouchedUpToTheEndLineOrTheFileEnd)
{
	GameDatabase db;
	// The whole opening line, number included, is the block's key. Inside the block a line such as
	// comment=x is text and not a pair; leading spaces stay, the carriage return goes, and the end
	// line matches in any case.
	Load(db, "Serial = SLUS-00001\n[patches = 12345678]\n  patch=1,EE,00100000,word,1\r\ncomment=x\n[/PATCHES]\nName = A\n"
			 "Serial = SLUS-00002\n[patches]\npatch=0,EE,0,byte,1\nName = inside\n");
	EXPECT_EQ(Find(db, L"SLUS-00001").GetString(L"[patches = 12345678]"), L"  patch=1,EE,00100000,word,1\ncomment=x\n");
	EXPECT_EQ(Find(db, L"SLUS-00001").GetString(L"Name"), L"A");
	const GameRecord second = Find(db, L"SLUS-00002");
	EXPECT_EQ(second.GetString(L"[patches]"), L"patch=0,EE,0,byte,1\nName = inside\n") << "no end line: the rest";
	EXPECT_FALSE(second.KeyExists(L"Name"));
}

TEST(GameDatabaseTest, SavingPadsKeysAndRoundTrips)
{
	const std::string file = "; KOLVO game database\n"
							 "Serial = SLUS-00001\n"
							 "Name=Foo\n"
							 "[patches = 12345678]\n"
							 "patch=1,EE,00100000,word,1\n"
							 "patch=1,EE,00100004,word,2\n"
							 "[/patches]\n"
							 "eeRoundMode = 1\n";
	GameDatabase db;
	Load(db, file);
	const std::string saved = db.SaveToBytes();
	// Keys are padded to six characters, the length of Serial, so Name gets two extra spaces
	// before " = ". The longer eeRoundMode is not cut, and blocks are written back unpadded. A
	// line of dashes closes the record.
	EXPECT_EQ(saved, "; KOLVO game database\n"
					 "Serial = SLUS-00001\n"
					 "Name   = Foo\n"
					 "[patches = 12345678]\n"
					 "patch=1,EE,00100000,word,1\n"
					 "patch=1,EE,00100004,word,2\n"
					 "[/patches]\n"
					 "eeRoundMode = 1\n"
					 "---------------------------------------------\n");
	// Loading the saved text must not take the closing dashes for data, or the second save would
	// differ from the first.
	GameDatabase again;
	Load(again, saved);
	EXPECT_EQ(again.SaveToBytes(), saved);
}

TEST(GameDatabaseTest, LinesAreUtf8WhenTheyHoldHighBytesElseOneCharacterPerByte)
{
	GameDatabase db;
	// The choice is made for each line: C3 A9 in Name is valid UTF-8 and gives one character,
	// while the lone E9 bytes in Region are not and become U+00E9 each.
	Load(db, "Serial = A\nName = Caf\xC3\xA9\nRegion = \xE9t\xE9\n");
	const GameRecord record = Find(db, L"A");
	EXPECT_EQ(record.GetString(L"Name"), wxString(L"Caf\u00e9"));
	EXPECT_EQ(record.GetString(L"Region"), wxString(L"\u00e9t\u00e9")) << "not UTF-8: one character per byte";
	EXPECT_EQ(db.SaveToBytes().find("Name   = Caf\xC3\xA9\n") != std::string::npos, true);

	// An encoded surrogate is no UTF-8 text: read byte by byte, so saving keeps every line.
	GameDatabase odd;
	Load(odd, "Serial = B\nName = \xED\xA0\x80x\n");
	EXPECT_EQ(Find(odd, L"B").GetString(L"Name"), wxString(L"\u00ed\u00a0\u0080x"));
	// Saving writes UTF-8, so the three characters read from ED, A0 and 80 take two bytes each: C3
	// AD, C2 A0 and C2 80.
	EXPECT_EQ(odd.SaveToBytes(), "Serial = B\nName   = \xC3\xAD\xC2\xA0\xC2\x80x\n"
								 "---------------------------------------------\n");
}

TEST(GameDatabaseTest, CreateAndUpdateRepointTheIndex)
{
	GameDatabase db;
	// This reference is used again after another game is created, so records must keep their
	// addresses while the database grows.
	GameRecord& first = db.CreateNewGame(L"SLUS-1");
	first.WriteString(L"Name", L"old");
	db.CreateNewGame(L"slus-1");
	EXPECT_TRUE(Find(db, L"SLUS-1").entries.empty()) << "the serial now names the new record";
	EXPECT_EQ(first.GetString(L"Name"), L"old") << "the old record stays where it was";

	GameRecord edit;
	edit.serial = L"SLUS-2";
	edit.WriteString(L"Compat", L"5");
	// Updating a serial that is not in the database adds it.
	db.UpdateGame(edit);
	EXPECT_EQ(Find(db, L"slus-2").GetString(L"Compat"), L"5");
	// Three records were made, but two share a serial in different case; the count is of distinct
	// serials.
	EXPECT_EQ(db.GameCount(), 2u);
}

TEST(GameDatabaseTest, LoadingFromFilesReportsMissingOnesAndCounts)
{
	KvTest::ConsoleCapture console;
	GameDatabase db;
	db.LoadFromFile(L"/nonexistent/GameIndex.dbf");
	EXPECT_EQ(console.count(L"(GameDB) Database Not Found! [/nonexistent/GameIndex.dbf]"), 1);

	// A writable array, because mkdtemp replaces the X's in place.
	char folder[] = "/tmp/kv_gamedb_XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	const std::string path = std::string(folder) + "/GameIndex.dbf";
	{
		GameDatabase source;
		Load(source, "Serial = SLUS-1\nName = A\nSerial = SLUS-2\n");
		ASSERT_TRUE(source.SaveToFile(wxString::FromUTF8(path.c_str())));
	}
	db.LoadFromFile(L"GameIndex.dbf", wxString::FromUTF8(folder));
	// Only the start is compared, as the rest of the line holds the load time.
	EXPECT_EQ(console.countStartingWith(L"(GameDB) 2 games on record (loaded in "), 1);
	EXPECT_EQ(Find(db, L"SLUS-1").GetString(L"Name"), L"A");

	// A file over the size cap is reported as too large and loads nothing.
	ASSERT_EQ(truncate(path.c_str(), off_t(TextFileMaxBytes) + 1), 0);
	// The file is now one byte over the cap but still begins with two good records, so a count of
	// 0 shows that not even its start is loaded.
	GameDatabase large;
	large.LoadFromFile(wxString::FromUTF8(path.c_str()));
	EXPECT_EQ(console.count(L"(GameDB) File too large (more than 64 MB) [" + wxString::FromUTF8(path.c_str()) + L"]"), 1);
	EXPECT_EQ(large.GameCount(), 0u);
	// The file goes first, since rmdir removes only empty folders.
	std::remove(path.c_str());
	rmdir(folder);
}

// The loader's hashed writes leave a record as the plain writes would, with
// keys of any case, removals by empty blocks and keys written again.
TEST(GameRecordTest, HashedWritesMatchPlainWrites)
{
	// Name is set to A, changed to B through name, removed through NAME and written again as C, so
	// an index that kept a removed key's old place would go wrong. The second empty Compat removes
	// a key that is already gone.
	const std::pair<const wchar_t*, const wchar_t*> writes[] = {
		{L"Serial", L"S"},
		{L"Name", L"A"},
		{L"name", L"B"},
		{L"Region", L"R"},
		{L"NAME", L""},
		{L"Compat", L"5"},
		{L"Name", L"C"},
		{L"Missing", L""},
		{L"", L"x"},
		{L"region", L"Q"},
		{L"Compat", L""},
		{L"compat", L""},
		{L"[patches]", L"p\n"},
	};
	GameRecord plain, hashed;
	// The writer starts on a record that already has an entry, so it has to respect what was there
	// before it.
	hashed.entries.push_back({L"Old", L"1"});
	plain.entries = hashed.entries;
	GameRecordWriter writer(hashed);
	for (const auto& [key, value] : writes)
	{
		plain.WriteString(key, value);
		writer.WriteString(key, value);
	}
	// The records are compared only after Finish; what the hashed one holds before that is not
	// tested.
	writer.Finish();
	ASSERT_EQ(hashed.entries.size(), plain.entries.size());
	for (size_t i = 0; i < plain.entries.size(); ++i)
	{
		EXPECT_EQ(hashed.entries[i].key, plain.entries[i].key) << i;
		EXPECT_EQ(hashed.entries[i].value, plain.entries[i].value) << i;
	}
}

TEST(GameDatabaseTest, AnEditRacingAFindSeesAWholeRecord)
{
	GameDatabase db;
	GameRecord a, b;
	// The serial is set as a field and not written as a key, so each record has exactly the eight
	// KeyN entries. The two differ in every value, which makes any mixture visible.
	a.serial = b.serial = L"SLUS-1";
	for (int i = 0; i < 8; ++i)
	{
		a.WriteString(wxString::Format(L"Key%d", i), L"a");
		b.WriteString(wxString::Format(L"Key%d", i), L"b");
	}
	// Stored before the editor starts, because each find in the loop below must succeed.
	db.UpdateGame(a);
	std::atomic<bool> stop{false};
	std::thread editor([&] {
		for (int i = 0; i < 20000; ++i)
			db.UpdateGame(i & 1 ? a : b);
		stop = true;
	});
	int torn = 0, finds = 0;
	while (!stop)
	{
		GameRecord seen;
		ASSERT_TRUE(db.FindGame(seen, L"slus-1"));
		++finds;
		// A whole record holds one letter throughout, so any value unlike the first means two
		// edits were mixed. A missing or extra entry is counted separately below.
		for (const GameRecordEntry& e : seen.entries)
			torn += e.value != seen.entries[0].value;
		if (seen.entries.size() != 8)
			++torn;
	}
	editor.join();
	EXPECT_EQ(torn, 0) << finds << " finds";
}
