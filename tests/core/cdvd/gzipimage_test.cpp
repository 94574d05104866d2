/*
 * Holds GzipImageReader to the plain bytes its gzip image was made from. The first open scans the
 * image, makes an index of points from which inflating can start and saves it to a file; later
 * opens load that file. The fixture keeps the plain image in memory as the reference. Many tests
 * open once to get an index, alter the index or the image and open again, so file times and
 * console messages matter as well as bytes. An index that lies or is older than its image is
 * replaced, while a malformed one is left in place and a fresh scan used instead.
 */
#include "cdvd/GzipImageReader.h"
#include "cdvd/IsoFile.h"

#include "support/ConsoleCapture.h"
#include "support/GzipImageFiles.h"
#include "Utilities/Exceptions.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

using namespace KvTest;

namespace
{
	// 10 MB of image: three spans of the index.
	const uint32_t ImageBlocks = 5120;

	class GzipImage : public testing::Test
	{
	protected:
		void SetUp() override
		{
			image = MakeCompressibleImage(ImageBlocks);
			path = wxString::FromUTF8(folder.File("game.iso.gz"));
			ASSERT_TRUE(WriteGzipFile(folder.File("game.iso.gz"), image));
		}

		// There is no bounds check: offset + length must stay within the image's 10485760 bytes.
		std::vector<uint8_t> Bytes(int64_t offset, size_t length) const
		{
			return std::vector<uint8_t>(image.begin() + offset, image.begin() + offset + length);
		}

		wxString IndexPath() const { return GzipImageReader::IndexPathOf(path); }

		std::vector<uint8_t> IndexFile() const { return ReadWholeFile(std::string(IndexPath().utf8_str())); }

		// The image's time an hour before its index's.
		void AgeImage() const
		{
			const std::string index(IndexPath().utf8_str());
			std::filesystem::last_write_time(std::string(path.utf8_str()), std::filesystem::last_write_time(index) - std::chrono::hours(1));
		}

		void ExpectReadsMatch(GzipImageReader& reader, int reads, unsigned seed)
		{
			std::mt19937 random(seed);
			for (int i = 0; i < reads; ++i)
			{
				const uint32_t lsn = random() % ImageBlocks;
				// The count is held to what is left of the image: at sector 5119 the limit is 1,
				// so one sector is read. The largest read is 128 sectors, or 256 KB. The fixed
				// seed repeats the same reads on every run.
				const uint32_t count = 1 + random() % std::min<uint32_t>(128, ImageBlocks - lsn);
				std::vector<uint8_t> got(size_t(count) * 2048);
				ASSERT_EQ(int(got.size()), reader.ReadSync(got.data(), lsn, count)) << lsn << "+" << count;
				ASSERT_EQ(Bytes(int64_t(lsn) * 2048, got.size()), got) << lsn << "+" << count;
			}
		}

		TempFolder folder;
		std::vector<uint8_t> image;
		wxString path;
		ConsoleCapture console;
	};

	TEST_F(GzipImage, RandomReadsMatchThePlainImage)
	{
		GzipImageReader reader;
		ASSERT_TRUE(reader.Open(path));
		EXPECT_EQ(ImageBlocks, reader.GetBlockCount());
		EXPECT_TRUE(console.saw(L"Scanning compressed file to generate a quick access index..."));
		EXPECT_TRUE(console.saw(L"OK: Gzip quick access index file saved to disk: '" + IndexPath() + L"'"));
		ASSERT_NE(nullptr, reader.GetIndex());
		EXPECT_GE(reader.GetIndex()->points.size(), 3u);
		ExpectReadsMatch(reader, 300, 1);

		// Forward through a span, then back inside it, then the last block.
		std::vector<uint8_t> sector(2048);
		// Points lie about 4 MB apart and sector 2048 starts at 4 MB, so these sectors are around
		// the second span. The steps back to 2050 and 2049 cannot be served by inflating onward
		// from 2300.
		for (uint32_t lsn : {2100u, 2101u, 2300u, 2050u, 2049u, ImageBlocks - 1, 0u})
		{
			ASSERT_EQ(2048, reader.ReadSync(sector.data(), lsn, 1)) << lsn;
			EXPECT_EQ(Bytes(int64_t(lsn) * 2048, 2048), sector) << lsn;
		}
		// Nothing past the end of the data.
		EXPECT_EQ(-1, reader.ReadSync(sector.data(), ImageBlocks, 1));
		// The first of the two sectors exists, but a read that runs over the end fails as a whole.
		// At the end ReadBytes reports 0 where ReadSync reports -1.
		EXPECT_EQ(-1, reader.ReadSync(sector.data(), ImageBlocks - 1, 2));
		EXPECT_EQ(0, reader.ReadBytes(sector.data(), int64_t(ImageBlocks) * 2048, 2048));
	}

	TEST_F(GzipImage, AReadAcrossAChunkBoundaryIsSplitThere)
	{
		GzipImageReader reader;
		ASSERT_TRUE(reader.Open(path));
		// The chunks are 262144 bytes. The first read has 1 byte before a boundary and 2047 after
		// it; the last has 1000 before the 4 MB mark and 1048 after.
		for (int64_t offset : {int64_t(262143), int64_t(262144) * 5 - 1, int64_t(4194304) - 1000})
		{
			std::vector<uint8_t> got(2048);
			ASSERT_EQ(2048, reader.ReadBytes(got.data(), offset, 2048)) << offset;
			EXPECT_EQ(Bytes(offset, 2048), got) << offset;
		}
		// Three chunks at once.
		std::vector<uint8_t> wide(600000);
		// Bytes 100000 to 699999 cross the boundaries at 262144 and 524288.
		ASSERT_EQ(600000, reader.ReadBytes(wide.data(), 100000, 600000));
		EXPECT_EQ(Bytes(100000, 600000), wide);
	}

	TEST_F(GzipImage, TheIndexFileRoundTrips)
	{
		GzipIndex built;
		{
			GzipImageReader first;
			ASSERT_TRUE(first.Open(path));
			const GzipIndex& index = *first.GetIndex();
			EXPECT_EQ(GzipIndexFileSize(index.points.size()), IndexFile().size());
			// The values are copied because the reader ends with this block, while the comparison
			// comes later.
			built.span = index.span;
			built.totalLength = index.totalLength;
			built.points = index.points;
		}
		// Without this the scan message of the first open would still be in the log and fail the
		// check below.
		console.clear();
		GzipImageReader second;
		ASSERT_TRUE(second.Open(path));
		EXPECT_TRUE(console.saw(L"OK: Gzip quick access index read from disk: '" + IndexPath() + L"'"));
		EXPECT_FALSE(console.saw(L"Scanning compressed file"));
		const GzipIndex& loaded = *second.GetIndex();
		EXPECT_EQ(built.span, loaded.span);
		EXPECT_EQ(int64_t(image.size()), loaded.totalLength);
		ASSERT_EQ(built.points.size(), loaded.points.size());
		for (size_t i = 0; i < built.points.size(); ++i)
		{
			EXPECT_EQ(built.points[i].out, loaded.points[i].out);
			EXPECT_EQ(built.points[i].in, loaded.points[i].in);
			EXPECT_EQ(built.points[i].bits, loaded.points[i].bits);
			EXPECT_EQ(0, std::memcmp(built.points[i].window, loaded.points[i].window, GzipWindowSize));
		}
		ExpectReadsMatch(second, 50, 2);
	}

	// Patches a little-endian field of the index file.
	void Patch(std::vector<uint8_t>& file, size_t at, uint64_t value, int bytes)
	{
		// The low byte goes first: 1048576 in four bytes is 00 00 10 00. The field must lie inside
		// the file, as nothing here grows it.
		for (int i = 0; i < bytes; ++i)
			file[at + i] = uint8_t(value >> (8 * i));
	}

	// An index that is well formed but lies, and an image changed after its
	// index was made (its time set back, so only the data can tell): never
	// another byte handed out, and the index is built again. In an image of
	// three spans every point is checked when the index is opened.
	TEST_F(GzipImage, ALyingIndexGivesReadErrorsNeverWrongBytes)
	{
		{
			GzipImageReader builder;
			ASSERT_TRUE(builder.Open(path));
			ASSERT_GE(builder.GetIndex()->points.size(), 3u);
		}
		const std::vector<uint8_t> good = IndexFile();
		// This is the second point. Within a point the uncompressed offset is at 0, the compressed
		// offset at 8, the bits at 16 and the window at 20; the cases here and in the malformed
		// files below rely on that layout.
		const size_t point1 = GzipIndexHeaderSize + GzipAccessPointSize;
		const struct
		{
			const char* name;
			size_t at;
			int delta;
		} cases[] = {
			{"compressed offset shifted", point1 + 8, 1},
			{"uncompressed offset shifted", point1, 2048},
			{"window of the next point", point1 + GzipAccessPointSize + 20 + 1000, 1},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			std::vector<uint8_t> bad = good;
			bad[c.at] = uint8_t(bad[c.at] + c.delta);
			// 2048 is 8 * 256, so the byte addition above changes nothing and the shift has to go
			// into the second byte as 8.
			if (c.delta == 2048)
				bad[c.at + 1] = uint8_t(good[c.at + 1] + 8); // + 2048 in the low bytes
			folder.Write(std::string(IndexPath().utf8_str()).substr(folder.path().size() + 1), bad);

			console.clear();
			GzipImageReader reader;
			ASSERT_TRUE(reader.Open(path));
			EXPECT_TRUE(console.saw(L"OK: Gzip quick access index read from disk: '" + IndexPath() + L"'")) << "well formed";
			int failed = 0;
			std::vector<uint8_t> sector(2048);
			for (uint32_t lsn = 0; lsn < ImageBlocks; lsn += 5)
			{
				// Zeroed so that the bytes of the previous read cannot pass for this one's.
				std::fill(sector.begin(), sector.end(), 0);
				const int got = reader.ReadSync(sector.data(), lsn, 1);
				if (got < 0)
					++failed;
				else
					ASSERT_EQ(Bytes(int64_t(lsn) * 2048, 2048), sector) << lsn;
			}
			EXPECT_EQ(0, failed) << "found when the index is opened";
			EXPECT_EQ(1, console.countStartingWith(L"Error (-"));
			EXPECT_TRUE(console.saw(L"OK: Gzip quick access index file saved to disk: '" + IndexPath() + L"'"));
			EXPECT_EQ(good, IndexFile()) << "replaced by the index of the image";
		}
	}

	TEST_F(GzipImage, AnIndexOlderThanItsImageIsBuiltAgain)
	{
		{
			GzipImageReader builder;
			ASSERT_TRUE(builder.Open(path));
		}
		std::vector<uint8_t> file = IndexFile();
		Patch(file, GzipIndexHeaderSize + GzipAccessPointSize + 8, 1, 1); // a lie the rebuild removes
		folder.Write(std::string(IndexPath().utf8_str()).substr(folder.path().size() + 1), file);
		// This has to follow the write, which gives the file a new time. The patched byte is what
		// lets the comparison below tell a rebuilt file from the old one.
		std::filesystem::last_write_time(std::string(IndexPath().utf8_str()), std::filesystem::last_write_time(std::string(path.utf8_str())) - std::chrono::hours(1));

		console.clear();
		GzipImageReader reader;
		ASSERT_TRUE(reader.Open(path));
		EXPECT_TRUE(console.saw(L"The gzip quick access index is older than its image; it is built again: '" + IndexPath() + L"'"));
		EXPECT_NE(file, IndexFile()) << "replaced";
		ExpectReadsMatch(reader, 20, 6);
	}

	// The index is written beside its name and renamed over it: a link at
	// the name is replaced, and what it pointed to is left alone.
	TEST_F(GzipImage, TheIndexNeverFollowsALinkAtItsName)
	{
		const std::string victim = folder.Write("victim.txt", std::vector<uint8_t>{'k', 'e', 'e', 'p'});
		const std::string index(IndexPath().utf8_str());
		ASSERT_EQ(0, ::symlink(victim.c_str(), index.c_str()));
		// The time is set through the link, on victim.txt. It makes the index count as old, the
		// case in which an existing file is replaced and not kept.
		std::filesystem::last_write_time(index, std::filesystem::last_write_time(std::string(path.utf8_str())) - std::chrono::hours(1));
		{
			GzipImageReader reader;
			ASSERT_TRUE(reader.Open(path));
		}
		EXPECT_EQ(std::vector<uint8_t>({'k', 'e', 'e', 'p'}), ReadWholeFile(victim));
		EXPECT_FALSE(std::filesystem::is_symlink(index));
		EXPECT_EQ(GzipIndexFileSize(3), IndexFile().size());
	}

	TEST_F(GzipImage, HostileIndexFilesAreRebuiltAndKept)
	{
		{
			GzipImageReader builder;
			ASSERT_TRUE(builder.Open(path));
		}
		const std::vector<uint8_t> good = IndexFile();
		const size_t point1 = GzipIndexHeaderSize + GzipAccessPointSize;
		// Each case breaks one field: the point count is at 20, the span at 32, the total length
		// at 36. The span 0xFFFF8000 is -32768 when signed and 0x7FFF8000 is 2147450880; both are
		// multiples of 32 KB, so only a check of sign or size can refuse them. A length of 4096
		// ends before the second point, near 4 MB, and 2^40 is more than deflate's ratio of about
		// 1032 to 1 allows for so small a file.
		const struct
		{
			const char* name;
			size_t at;
			uint64_t value;
			int bytes;
			const wchar_t* report;
		} cases[] = {
			{"magic", 0, 'X', 1, L"Error: Incompatible gzip index, please delete it manually: '"},
			{"span 0", 32, 0, 4, L"Error: Incompatible gzip index"},
			{"span not a multiple of 32 KB", 32, 4194304 + 1, 4, L"Error: Incompatible gzip index"},
			{"negative span", 32, 0xFFFF8000u, 4, L"Error: Incompatible gzip index"},
			{"huge span", 32, 0x7FFF8000u, 4, L"Error: Incompatible gzip index"},
			{"negative length", 36, uint64_t(-2048), 8, L"Error: Incompatible gzip index"},
			{"length below a point", 36, 4096, 8, L"Error: Incompatible gzip index"},
			{"length deflate cannot reach", 36, uint64_t(1) << 40, 8, L"Error: Incompatible gzip index"},
			{"bits 8", point1 + 16, 8, 4, L"Error: Incompatible gzip index"},
			{"offsets descending", point1, 0, 8, L"Error: Incompatible gzip index"},
			{"compressed offsets descending", point1 + 8, 0, 8, L"Error: Incompatible gzip index"},
			{"more points than the file", 20, 100, 4, L"Error: unexpected size of gzip index, please delete it manually: '"},
			{"negative point count", 20, 0xFFFFFFFFu, 4, L"Error: unexpected size of gzip index"},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.name);
			std::vector<uint8_t> bad = good;
			Patch(bad, c.at, c.value, c.bytes);
			folder.Write(std::string(IndexPath().utf8_str()).substr(folder.path().size() + 1), bad);

			console.clear();
			GzipImageReader reader;
			ASSERT_TRUE(reader.Open(path));
			EXPECT_TRUE(console.saw(c.report));
			EXPECT_TRUE(console.saw(L"Scanning compressed file to generate a quick access index..."));
			EXPECT_TRUE(console.saw(L"WARNING: Won't write index - file name exists (please delete it manually): '" + IndexPath() + L"'"));
			EXPECT_EQ(bad, IndexFile()) << "left as it was";
			ExpectReadsMatch(reader, 20, 3);
		}

		// A cut file and an empty one.
		for (size_t size : {good.size() - 1, size_t(0)})
		{
			std::vector<uint8_t> cut(good.begin(), good.begin() + size);
			folder.Write(std::string(IndexPath().utf8_str()).substr(folder.path().size() + 1), cut);
			console.clear();
			GzipImageReader reader;
			ASSERT_TRUE(reader.Open(path));
			// An empty file is reported as one that cannot be opened, not as one of the wrong
			// size.
			EXPECT_TRUE(console.saw(size ? L"Error: unexpected size of gzip index" : L"Error: Can't open index file: '"));
			EXPECT_EQ(cut, IndexFile());
		}
	}

	TEST_F(GzipImage, AnIndexWithOneMegabyteSpansWorksWithItsNotes)
	{
		{
			GzipImageReader builder;
			ASSERT_TRUE(builder.Open(path));
		}
		std::vector<uint8_t> file = IndexFile();
		// Only the span field changes; the points stay about 4 MB apart. The reads must still
		// match, so they may not depend on the span agreeing with the real distance between
		// points.
		Patch(file, 32, 1048576, 4);
		folder.Write(std::string(IndexPath().utf8_str()).substr(folder.path().size() + 1), file);

		console.clear();
		GzipImageReader reader;
		ASSERT_TRUE(reader.Open(path));
		EXPECT_TRUE(console.saw(L"Note: This index has 1.0 MB intervals, while the current default for new indexes is 4.0 MB."));
		EXPECT_TRUE(console.saw(L"It will work fine, but if you want to generate a new index with default intervals, delete this index file."));
		EXPECT_TRUE(console.saw(L"(smaller intervals mean bigger index file and quicker but more frequent decompressions)"));
		ExpectReadsMatch(reader, 100, 4);
	}

	TEST_F(GzipImage, IsoFileOpensItAndTheGzipCommandsOutputReadsTheSame)
	{
		isoFile iso;
		ASSERT_TRUE(iso.Open(path));
		EXPECT_EQ(ImageBlocks, iso.GetBlockCount());
		EXPECT_EQ(ISOTYPE_CD, iso.GetType());
		std::vector<uint8_t> sector(2048);
		iso.ReadTrack(4000);
		ASSERT_EQ(0, iso.GetBuffer(sector.data(), 3));
		EXPECT_EQ(Bytes(4000 * 2048, 2048), sector);

		const std::string plain = folder.Write("plain.iso", image);
		// The -k option keeps plain.iso and writes plain.iso.gz beside it. Here gzip itself
		// chooses the block layout, but the plain bytes are the same, so `image` remains the
		// reference.
		ASSERT_EQ(0, std::system(("gzip -9 -k '" + plain + "'").c_str()));
		GzipImageReader reader;
		path = wxString::FromUTF8(plain + ".gz");
		ASSERT_TRUE(reader.Open(path));
		ExpectReadsMatch(reader, 50, 5);
	}

	TEST_F(GzipImage, DamagedStreamsAreReadErrorsNotCrashes)
	{
		{
			GzipImageReader builder;
			ASSERT_TRUE(builder.Open(path));
		}
		// Damage the compressed data after the index was made, and cut it
		// short: reads that need the lost part fail, the ones before work.
		// Damage that still decodes is beyond the reach of a raw inflate
		// (the stream's check sum covers the whole image).
		std::vector<uint8_t> compressed = ReadWholeFile(std::string(path.utf8_str()));
		const size_t damageAt = compressed.size() / 2;
		std::vector<uint8_t> damaged = compressed;
		std::fill(damaged.begin() + damageAt, damaged.begin() + damageAt + 4096, 0xFF);
		damaged.resize(compressed.size() * 3 / 4);
		folder.Write("game.iso.gz", damaged);
		// Writing the file made it newer than its index. With that time, Open would scan the
		// damaged stream instead of loading the index.
		AgeImage(); // as if the index had been made after the damage

		GzipImageReader reader;
		ASSERT_TRUE(reader.Open(path));
		std::vector<uint8_t> sector(2048);
		int failed = 0;
		for (uint32_t lsn = 0; lsn < ImageBlocks; lsn += 7)
		{
			const int got = reader.ReadSync(sector.data(), lsn, 1);
			failed += got < 0;
			// The first third of the sectors lies before the damage, which starts half way through
			// the compressed data, so these reads have to be right. Later sectors are not
			// compared, because damage may decode to other bytes.
			if (lsn < ImageBlocks / 3)
			{
				EXPECT_EQ(Bytes(int64_t(lsn) * 2048, 2048), sector) << lsn;
			}
		}
		// The bound is 5120 / 7 / 5 = 146 of the 732 reads. The cut alone loses about the last
		// quarter of the image, some 183 reads.
		EXPECT_GT(failed, ImageBlocks / 7 / 5);
		EXPECT_TRUE(console.saw(L"Error: iso-gzip read unsuccessful."));

		// A cut stream cannot be indexed: the image does not open.
		folder.Write("cut.iso.gz", std::vector<uint8_t>(compressed.begin(), compressed.begin() + compressed.size() / 2));
		const wxString cut = wxString::FromUTF8(folder.File("cut.iso.gz"));
		// The same reader is opened again on another file. It returns false for a stream without
		// its end, while isoFile reports the same failure as an exception.
		EXPECT_FALSE(reader.Open(cut));
		EXPECT_TRUE(console.saw(L"ERROR (-3): index could not be generated for file '" + cut + L"'"));
		isoFile iso;
		EXPECT_THROW(iso.Open(cut), Exception::BadStream);
		// Not gzip at all.
		folder.Write("plain.gz", image);
		EXPECT_FALSE(reader.Open(wxString::FromUTF8(folder.File("plain.gz"))));
	}
} // namespace
