/*
 * Mounts ISO 9660 images built in memory and checks directory listing, path lookup and file
 * reading. The builder turns a list of paths into image bytes, MemorySectorSource serves them
 * sector by sector, IsoFSDirectory parses the records, and IsoFSFile reads a file's contents from
 * either a directory or a source. Later tests patch single bytes of a valid image, at the field
 * offsets of the standard, to see what damaged records do to a listing. Damage to one record costs
 * at most that entry and the ones after it, while a missing primary descriptor is an exception.
 */
#include "cdvd/IsoFSFile.h"

#include "support/ConsoleCapture.h"
#include "support/IsoImageBuilder.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	const std::string SystemCnf = "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";

	// DATA and SUB are not added on their own; they follow from the path of the nested file. The
	// 5000-byte file needs three sectors.
	std::vector<uint8_t> GameImage(bool joliet = false)
	{
		IsoImageBuilder builder;
		builder.joliet = joliet;
		builder.AddFile("SYSTEM.CNF;1", SystemCnf);
		builder.AddFile("SLUS_123.45;1", std::string(5000, 'E'));
		builder.AddFile("DATA/SUB/FILE.TXT;1", "nested");
		builder.AddDir("EMPTY");
		return builder.Build();
	}

	std::vector<wxString> Names(const IsoFSDirectory& dir)
	{
		std::vector<wxString> names;
		for (size_t i = 0; i < dir.GetCount(); ++i)
			names.push_back(dir.GetEntry(int(i)).name);
		return names;
	}

	TEST(IsoFSDirectory, RootRecordsAndExactNames)
	{
		ConsoleCapture console;
		const std::vector<uint8_t> image = GameImage();
		MemorySectorSource source(image);
		IsoFSDirectory root(source);
		EXPECT_EQ(L"ISO9660", root.FsTypeName());
		// The order is that of the records on disc, with the names sorted, not the order in which
		// GameImage adds them. The version suffix is part of the name.
		EXPECT_EQ((std::vector<wxString>{L".", L"..", L"DATA", L"EMPTY", L"SLUS_123.45;1", L"SYSTEM.CNF;1"}), Names(root));

		const IsoFSEntry& cnf = root.GetEntryByName(L"SYSTEM.CNF;1");
		EXPECT_FALSE(cnf.IsDir());
		EXPECT_EQ(uint32_t(SystemCnf.size()), cnf.size);
		// A directory record stores the year as one byte counted from 1900, so 125 has to come out
		// as 2025.
		EXPECT_EQ(2025u, cnf.year);
		EXPECT_EQ(6, cnf.month);
		EXPECT_EQ(45, cnf.second);
		EXPECT_TRUE(root.GetEntryByName(L"DATA").IsDir());
		// Lookup is an exact match: a missing version, another case, a bare semicolon and a
		// trailing space each fail.
		for (const wchar_t* wrong : {L"SYSTEM.CNF", L"system.cnf;1", L"SYSTEM.CNF;", L"SYSTEM.CNF;1 "})
			EXPECT_THROW(root.IndexOf(wrong), Exception::FileNotFound) << wrong;
	}

	TEST(IsoFSDirectory, EachNameByteIsTheCharacterOfItsValue)
	{
		ConsoleCapture console;
		IsoImageBuilder builder;
		// The two high bytes are not valid UTF-8, so decoding the name as UTF-8 could not give the
		// characters expected below.
		builder.AddFile("CAF\xC9\xFF.TXT;1", "x");
		const std::vector<uint8_t> image = builder.Build();
		MemorySectorSource source(image);
		IsoFSDirectory root(source);
		EXPECT_EQ(2, root.IndexOf(L"CAF\u00C9\u00FF.TXT;1"));
	}

	TEST(IsoFSDirectory, PathsWithVolumesAndEitherSeparator)
	{
		ConsoleCapture console;
		const std::vector<uint8_t> image = GameImage();
		MemorySectorSource source(image);
		IsoFSDirectory root(source);
		// The prefix up to the colon is dropped, a leading separator is allowed and a doubled one
		// counts once.
		for (const wchar_t* path : {L"DATA/SUB/FILE.TXT;1", L"\\DATA\\SUB\\FILE.TXT;1", L"cdrom0:\\DATA\\SUB\\FILE.TXT;1",
				 L"cdrom0:/DATA//SUB/FILE.TXT;1"})
		{
			IsoFSFile file(root, path);
			// Zeroed and larger than the file, so the six bytes read are followed by a terminator
			// for the string comparison.
			char text[16] = {};
			EXPECT_EQ(6u, file.Read(text, sizeof(text))) << path;
			EXPECT_STREQ("nested", text) << path;
		}
		// A path ending in a separator names the directory itself.
		EXPECT_TRUE(root.FindEntry(L"cdrom0:\\DATA\\SUB\\").IsDir());
		// A missing folder, a file used as a folder, a name in the wrong case and an entry of an
		// empty folder all end in the same exception.
		for (const wchar_t* missing : {L"DATA/NONE/FILE.TXT;1", L"SYSTEM.CNF;1/FILE", L"DATA/SUB/file.txt;1", L"EMPTY/X"})
			EXPECT_THROW(root.FindEntry(missing), Exception::FileNotFound) << missing;
	}

	TEST(IsoFSDirectory, JolietIsReportedAndPrimaryNamesUsed)
	{
		ConsoleCapture console;
		const std::vector<uint8_t> image = GameImage(true);
		MemorySectorSource source(image);
		IsoFSDirectory root(source);
		EXPECT_EQ(FStype_Joliet, root.GetFsType());
		EXPECT_EQ(L"Joliet", root.FsTypeName());
		// Joliet only changes the reported type; the file is still found by its primary name with
		// the version.
		IsoFSFile file(source, L"cdrom0:\\SYSTEM.CNF;1");
		EXPECT_EQ(uint32_t(SystemCnf.size()), file.GetLength());
	}

	TEST(IsoFSDirectory, ADirectoryContinuesInItsNextSectorAfterPadding)
	{
		ConsoleCapture console;
		IsoImageBuilder builder;
		for (int i = 0; i < 100; ++i)
			builder.AddFile(wxString::Format("MANY/FILE%03d.BIN;1", i).ToStdString(), "x");
		const std::vector<uint8_t> image = builder.Build();
		MemorySectorSource source(image);
		IsoFSDirectory root(source);
		const IsoFSEntry many = root.GetEntryByName(L"MANY");
		// A record is 33 bytes plus the 13-character name, so 46, and may not cross a sector
		// boundary. About 44 fit in 2048 bytes with padding behind them, and 102 records therefore
		// take three sectors.
		ASSERT_EQ(3u * 2048, many.size) << "the test needs records in three sectors";
		IsoFSDirectory dir(source, many);
		ASSERT_EQ(102u, dir.GetCount());
		// Two records for the directory and its parent come first, so file 99 is entry 101.
		EXPECT_EQ(L"FILE099.BIN;1", dir.GetEntry(101).name);
		EXPECT_EQ(0, dir.IndexOf(L"."));
	}

	TEST(IsoFSFile, ReadsAcrossSectorsAndStopsAtItsSize)
	{
		ConsoleCapture console;
		IsoImageBuilder builder;
		std::string content;
		// 2048 leaves a remainder of 1 when divided by 23, so the pattern shifts by one letter per
		// sector and a sector read twice or skipped is noticed.
		for (int i = 0; i < 5000; ++i)
			content.push_back(char('A' + i % 23));
		builder.AddFile("BIG.BIN;1", content);
		const std::vector<uint8_t> image = builder.Build();
		MemorySectorSource source(image);
		IsoFSFile file(source, L"BIG.BIN;1");
		EXPECT_EQ(5000u, file.GetLength());

		std::string read;
		// 777 does not divide 2048: the third read covers bytes 1554 to 2330 and so spans two
		// sectors. The seventh returns the last 338 bytes.
		char piece[777];
		uint32_t got;
		while ((got = file.Read(piece, sizeof(piece))) > 0)
			read.append(piece, got);
		EXPECT_EQ(content, read);
		EXPECT_TRUE(file.IsEof());
		// At the end Read returns 0, whereas ReadByte has no value left for that and throws.
		EXPECT_THROW(file.ReadByte(), Exception::EndOfStream);

		file.Reset();
		EXPECT_EQ(uint8_t('A'), file.ReadByte());
	}

	// A sector missing from the source (a block dump holds only what was
	// read) ends the read with an error, never with another sector's bytes.
	TEST(IsoFSFile, AMissingSectorIsAReadError)
	{
		class Gap : public MemorySectorSource
		{
		public:
			Gap(const std::vector<uint8_t>& image, uint32_t missing)
				: MemorySectorSource(image)
				, m_missing(missing)
			{}
			// For the missing LSN it returns false and leaves dest untouched; other sectors are
			// served as usual.
			bool ReadSector(uint8_t* dest, uint32_t lsn) override { return lsn != m_missing && MemorySectorSource::ReadSector(dest, lsn); }

		private:
			uint32_t m_missing;
		};
		ConsoleCapture console;
		IsoImageBuilder builder;
		builder.AddFile("BIG.BIN;1", std::string(5000, 'B'));
		const std::vector<uint8_t> image = builder.Build();
		MemorySectorSource whole(image);
		// The directory is a temporary that lives to the end of this statement, so the sector
		// number is copied out of it here.
		const uint32_t lba = IsoFSDirectory(whole).FindEntry(L"BIG.BIN;1").lba;

		Gap second(image, lba + 1);
		IsoFSFile file(second, L"BIG.BIN;1");
		std::vector<char> out(5000);
		// The file occupies three sectors and the second is missing. The read throws and does not
		// return a short count, but the position still tells how far it came.
		EXPECT_THROW(file.Read(out.data(), 5000), Exception::BadStream);
		EXPECT_EQ(2048u, file.GetPosition()) << "the bytes before the gap were read";

		Gap first(image, lba);
		// The constructor itself throws when the file's first sector cannot be read.
		EXPECT_THROW(IsoFSFile(first, L"BIG.BIN;1"), Exception::BadStream);
	}

	TEST(IsoFSFile, ReadLineEndsAtLfCrOrZero)
	{
		// Each terminator ends a line by itself, so CR LF yields an extra empty line, and a break
		// at the very end adds none. The zero-byte case gives its length, as the string would
		// otherwise stop at the zero.
		const struct
		{
			const char* name;
			std::string content;
			std::vector<std::string> lines;
		} cases[] = {
			{"LF", "one\ntwo\n", {"one", "two"}},
			{"CR LF gives an empty line", "one\r\ntwo", {"one", "", "two"}},
			{"lone CR", "one\rtwo", {"one", "two"}},
			{"zero byte", std::string("one\0two", 7), {"one", "two"}},
			{"no final break", "last", {"last"}},
			{"empty lines", "\n\n", {"", ""}},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			ConsoleCapture console;
			IsoImageBuilder builder;
			builder.AddFile("TEXT.TXT;1", c.content);
			const std::vector<uint8_t> image = builder.Build();
			MemorySectorSource source(image);
			IsoFSFile file(source, L"TEXT.TXT;1");
			std::vector<std::string> lines;
			while (!file.IsEof())
				lines.push_back(file.ReadLine());
			EXPECT_EQ(c.lines, lines);
		}
	}

	TEST(IsoFSDirectory, NoPrimaryDescriptorMeansNoRoot)
	{
		std::vector<uint8_t> image = GameImage();
		// Byte 1 of sector 16 is the first letter of the CD001 identifier.
		image[16 * 2048 + 1] = 'X';
		ConsoleCapture console;
		MemorySectorSource source(image);
		try
		{
			IsoFSDirectory root(source);
			ADD_FAILURE() << "mounted";
		}
		catch (const Exception::FileNotFound& ex)
		{
			EXPECT_EQ(L"IsoFS could not find the root directory on the ISO image.", ex.DiagnosticMessage());
			EXPECT_EQ(L"IsoFileSystem", ex.StreamName);
		}
		EXPECT_EQ(1, console.count(L"(IsoFS) Invalid partition descriptor encountered at block 0x10: 'XD001'"));

		// Too small to hold a descriptor at all.
		const std::vector<uint8_t> tiny(8 * 2048, 0);
		MemorySectorSource tinySource(tiny);
		// Braces make this an expression; with parentheses the statement would declare a variable
		// named tinySource.
		EXPECT_THROW(IsoFSDirectory{tinySource}, Exception::FileNotFound);
	}

	// The offset of the named record inside the sector of the directory.
	size_t RecordAt(const std::vector<uint8_t>& image, uint32_t dirLba, const std::string& name)
	{
		const uint8_t* sector = &image[size_t(dirLba) * 2048];
		// Byte 0 of a record is its length and leads to the next one; a zero there marks the
		// padding at the end. The name length is at 32 and the name at 33. The result counts from
		// the start of the image, with 0 for not found.
		for (size_t at = 0; at < 2048 && sector[at];)
		{
			if (sector[at + 32] == name.size() && std::memcmp(sector + at + 33, name.data(), name.size()) == 0)
				return size_t(dirLba) * 2048 + at;
			at += sector[at];
		}
		return 0;
	}

	void Put32(std::vector<uint8_t>& image, size_t at, uint32_t v)
	{
		// Low byte first. The standard stores these numbers in both byte orders, little-endian
		// half first, and only that half is changed.
		for (int i = 0; i < 4; ++i)
			image[at + i] = uint8_t(v >> (8 * i));
	}

	TEST(IsoFSDirectory, HostileRecordsAreSkippedInsideTheirBounds)
	{
		IsoImageBuilder builder;
		builder.AddFile("A.BIN;1", "a");
		builder.AddFile("B.BIN;1", "b");
		builder.AddDir("LOOP");
		builder.AddFile("Z.BIN;1", "z");
		const std::vector<uint8_t> good = builder.Build();
		const uint32_t rootLba = builder.LbaOf("");
		const uint32_t sectors = uint32_t(good.size() / 2048);

		// Each case overwrites one field of one record: 0 is the record length, 2 the extent, 10
		// the data size, 32 the name length. A record with broken lengths ends the listing, since
		// the next one can no longer be found, while one with a bad extent or size is dropped
		// alone. The size 0xFFFFFFF0 would wrap to zero sectors if rounded up in 32 bits.
		const struct
		{
			const char* name;
			const char* record;
			size_t field;
			uint32_t value;
			int bytes;
			std::vector<wxString> listed;
			const wchar_t* warning;
			uint32_t dataEndsAfter = 0; // the root's length ends this far into the record
		} cases[] = {
			{"name past its record", "B.BIN;1", 32, 200, 1, {L".", L"..", L"A.BIN;1"}, L"Bad directory record"},
			{"record below 34 bytes", "B.BIN;1", 0, 20, 1, {L".", L"..", L"A.BIN;1"}, L"Bad directory record"},
			{"record past the directory's data", "Z.BIN;1", 0, 255, 1, {L".", L"..", L"A.BIN;1", L"B.BIN;1", L"LOOP"}, L"Bad directory record", 100},
			{"extent past the image", "A.BIN;1", 2, sectors + 1, 4, {L".", L"..", L"B.BIN;1", L"LOOP", L"Z.BIN;1"}, L"'A.BIN;1' lies past the end of the image"},
			{"size past the image", "B.BIN;1", 10, 0xFFFFFFF0u, 4, {L".", L"..", L"A.BIN;1", L"LOOP", L"Z.BIN;1"}, L"'B.BIN;1' lies past the end of the image"},
			{"directory that contains itself", "LOOP", 2, rootLba, 4, {L".", L"..", L"A.BIN;1", L"B.BIN;1", L"Z.BIN;1"}, L"Directory 'LOOP' contains itself"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			std::vector<uint8_t> image = good;
			const size_t record = RecordAt(image, rootLba, c.record);
			ASSERT_NE(0u, record);
			if (c.bytes == 1)
				image[record + c.field] = uint8_t(c.value);
			else
				Put32(image, record + c.field, c.value);
			// The root's own record sits at byte 156 of the primary descriptor, with its data
			// length 10 bytes in. Ending the data 100 bytes into the last record makes a record
			// length of 255 overrun the directory.
			if (c.dataEndsAfter)
				Put32(image, 16 * 2048 + 156 + 10, uint32_t(record % 2048) + c.dataEndsAfter);

			ConsoleCapture console;
			MemorySectorSource source(image);
			IsoFSDirectory root(source);
			EXPECT_EQ(c.listed, Names(root));
			EXPECT_TRUE(console.saw(c.warning));
		}

		// A root whose extent lies past the image lists nothing.
		std::vector<uint8_t> image = good;
		// Here the root's extent is changed, 2 bytes into the same record. The mount succeeds with
		// an empty listing and a warning.
		Put32(image, 16 * 2048 + 156 + 2, sectors + 100);
		ConsoleCapture console;
		MemorySectorSource source(image);
		IsoFSDirectory root(source);
		EXPECT_EQ(0u, root.GetCount());
		EXPECT_TRUE(console.saw(L"lies past the end of the image"));
	}
} // namespace
