// The built-in memory-card plug-in on real card files in a temporary folder:
// creation of missing cards, the slot lines, size information, the flash AND
// rule and the running checksum, PS1 and headered images, files of unknown
// sizes, failing writes that must leave the card as it was, the names and
// the verdicts of the card manager's name check.

#include "support/ConsoleCapture.h"
#include "support/McdTestSettings.h"
#include "support/TempDir.h"

#include "iop/FileMcd.h"
#include "pluginhost/PluginApi.h"
#include "settings/Config.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;
	// 16384 pages of 528 bytes, each made of 512 data bytes and 16 ECC bytes.
	constexpr uint64_t Card8MB = 8650752;

	// Gives each test its own folder and plug-in instance, with slot 0 as the only enabled base
	// slot and both multitaps off. Tests change m_cards or write a file first and then call open,
	// because the plug-in looks at the settings and the card files when it opens.
	class FileMcdTest : public ::testing::Test
	{
	protected:
		KvTest::TempDir m_dir{"kv_mcd"};
		KvTest::McdTestSettings m_cards;
		// Copied when the fixture is constructed, so it holds the settings from before SetUp
		// changes them.
		EmuCoreSettings m_savedEmu = EmuConfig;
		void (*m_savedAlert)(const wxString&, const wxString&) = mcdShowAlertBox;
		Component_FileMcd* m_mcd = nullptr;
		// Static because mcdShowAlertBox is a plain function pointer and recordAlert has no
		// fixture object to write to. The list outlives a test, so SetUp empties it.
		static inline std::vector<wxString> alerts;

		static void recordAlert(const wxString& title, const wxString& message)
		{
			EXPECT_EQ(title, wxString(L"KOLVO Message"));
			alerts.push_back(message);
		}

		void SetUp() override
		{
			ASSERT_FALSE(m_dir.path().empty());
			alerts.clear();
			mcdShowAlertBox = recordAlert;
			m_cards.Folder = m_dir.path();
			m_cards.Slots[1].Enabled = false;
			EmuConfig.MultitapPort0_Enabled = false;
			EmuConfig.MultitapPort1_Enabled = false;
			m_mcd = FileMcdComponentTable.NewInstance(PluginId_Mcd);
			ASSERT_NE(m_mcd, nullptr);
		}

		void TearDown() override
		{
			// TearDown also runs after a failed assertion in SetUp, when there may be no instance.
			// An existing one is closed before it is deleted, which tests that already called
			// close rely on being harmless.
			if (m_mcd)
			{
				m_mcd->api.Close(m_mcd);
				FileMcdComponentTable.DeleteInstance(m_mcd);
			}
			EmuConfig = m_savedEmu;
			mcdShowAlertBox = m_savedAlert;
		}

		void open() { m_mcd->api.Open(m_mcd, nullptr); }
		void close() { m_mcd->api.Close(m_mcd); }
		bool present(uint32_t port = 0, uint32_t slot = 0) { return m_mcd->api.IsPresent(m_mcd, port, slot); }
		std::string card() const { return m_dir / "Mcd001.ps2"; }

		// Writes to port 0, slot 0 and returns the plug-in's own result, 1 for success and 0 for
		// failure, so that tests can check failing writes as well.
		int save(const std::vector<uint8_t>& data, uint32_t address) { return m_mcd->api.Save(m_mcd, 0, 0, data.data(), address, int(data.size())); }
		std::vector<uint8_t> read(uint32_t address, int size)
		{
			// The buffer starts as 0xEE, which is neither erased flash (0xFF) nor the zeros of an
			// absent card, so bytes the plug-in did not fill stand out.
			std::vector<uint8_t> out(size_t(size), 0xEE);
			EXPECT_EQ(m_mcd->api.Read(m_mcd, 0, 0, out.data(), address, size), 1);
			return out;
		}
		uint64_t crc() { return m_mcd->api.GetCRC(m_mcd, 0, 0); }

		// A card file of `length` bytes of 0xFF with `head` at its start.
		std::string makeCard(uint64_t length, const std::string& head = "")
		{
			std::string bytes(length, '\xFF');
			std::copy(head.begin(), head.end(), bytes.begin());
			return m_dir.write("Mcd001.ps2", bytes);
		}

		static std::string fileBytes(const std::string& path, uint64_t offset, size_t count)
		{
			return KvTest::TempDir::read(path).substr(offset, count);
		}

		// Computes the expected checksum independently: the XOR of all whole 8-byte words in host
		// byte order. Up to 7 bytes at the end that do not fill a word are ignored.
		static uint64_t xorOfWords(const std::string& bytes)
		{
			uint64_t x = 0;
			for (size_t i = 0; i + 8 <= bytes.size(); i += 8)
			{
				uint64_t w;
				std::memcpy(&w, bytes.data() + i, 8);
				x ^= w;
			}
			return x;
		}
	};
} // namespace

TEST_F(FileMcdTest, MissingCardIsCreatedErasedAndOpened)
{
	KvTest::ConsoleCapture capture;
	open();
	ASSERT_TRUE(present());
	EXPECT_EQ(fs::file_size(card()), Card8MB);
	const std::string bytes = KvTest::TempDir::read(card());
	EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\xFF'), std::ptrdiff_t(Card8MB));
	// 8650752 / 8 is 1081344 words, an even number, so the all-ones words cancel in pairs.
	EXPECT_EQ(crc(), 0u) << "the XOR of the card's words: an even count of all-ones words";
	EXPECT_FALSE(m_mcd->api.IsPSX(m_mcd, 0, 0));
	EXPECT_TRUE(capture.saw(L"(FileMcd) Creating new 8MB memory card: " + wxString(card())));
	EXPECT_EQ(capture.count(L"McdSlot 0: Mcd001.ps2", ConsoleColor::Green), 1);
	EXPECT_EQ(capture.count(L"McdSlot 1: [disabled]", ConsoleColor::Gray), 1);
	EXPECT_EQ(capture.countStartingWith(L"McdSlot 2"), 0) << "the multitap slots of a port without multitap are not listed";
	// The card is built under a temporary name ending in .new, and nothing of that may remain once
	// it is in place.
	EXPECT_FALSE(fs::exists(card() + ".new"));
	EXPECT_FALSE(present(1, 0));
	EXPECT_FALSE(present(0, 1));

	McdSizeInfo info = {};
	m_mcd->api.GetSizeInfo(m_mcd, 0, 0, &info);
	EXPECT_EQ(info.SectorSize, 512);
	EXPECT_EQ(info.EraseBlockSizeInSectors, 16);
	EXPECT_EQ(info.McdSizeInSectors, 16384u);
	// Equals the XOR of the bytes of the three sizes: 512 is 0x0200, 16 is 0x10 and 16384 is
	// 0x4000, so 0x02 ^ 0x10 ^ 0x40 = 0x52.
	EXPECT_EQ(info.Xor, 0x52);
	m_mcd->api.GetSizeInfo(m_mcd, 1, 0, &info);
	EXPECT_EQ(info.McdSizeInSectors, 0x4000u) << "an absent card answers the 8 MB size";

	// With the multitap on, its slots are listed (and their cards made).
	close();
	// Slots 2 to 4 belong to the multitap of port 0. Slot 2 is disabled and is only listed, slot 3
	// gets a card, and slot 5 stays unlisted because the multitap of port 1 is still off.
	EmuConfig.MultitapPort0_Enabled = true;
	m_cards.Slots[3].Enabled = true;
	capture.clear();
	open();
	EXPECT_EQ(capture.count(L"McdSlot 2: [disabled]", ConsoleColor::Gray), 1);
	EXPECT_EQ(capture.count(L"McdSlot 3: Mcd-Multitap1-Slot03.ps2", ConsoleColor::Green), 1);
	EXPECT_EQ(capture.countStartingWith(L"McdSlot 5"), 0);
	EXPECT_TRUE(present(0, 2));
}

TEST_F(FileMcdTest, FlashWritesOnlyClearBitsAndFeedTheChecksum)
{
	// Fills page 0 with 0x0F, a value with both set and cleared bits, and zeros the first 8 bytes
	// of page 1, which begins at 528. The rest is erased.
	makeCard(Card8MB, std::string(528, '\x0F') + std::string(8, '\0'));
	open();
	ASSERT_TRUE(present());
	const uint64_t start = crc();
	EXPECT_EQ(start, xorOfWords(KvTest::TempDir::read(card()))) << "the checksum of the card's contents";

	KvTest::ConsoleCapture capture;
	// No warning is due here, because 0x00 AND 0x0F is 0x00, exactly what was asked for. The next
	// write asks for 0xF0 but also ends as 0x00, and that mismatch is what gets logged.
	EXPECT_EQ(save({0x00}, 0), 1);
	EXPECT_EQ(read(0, 1)[0], 0x00);
	EXPECT_EQ(capture.countStartingWith(L"(FileMcd) Warning: writing to uncleared data."), 0);
	EXPECT_EQ(save({0xF0}, 1), 1);
	EXPECT_EQ(read(1, 1)[0], 0x00) << "0xF0 over 0x0F stores their AND";
	EXPECT_EQ(capture.count(L"(FileMcd) Warning: writing to uncleared data. (0) [00000001]"), 1);

	// The same 16 bytes twice to an erased area: their words XOR in twice.
	const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}; // the 17th byte is no whole word
	EXPECT_EQ(save(data, 0x1000), 1);
	uint64_t w0, w1;
	std::memcpy(&w0, data.data(), 8);
	std::memcpy(&w1, data.data() + 8, 8);
	// Only w0 and w1 enter the checksum. The 17th byte and the two single-byte writes above fill
	// no word and leave it alone, which is why start is still the base.
	EXPECT_EQ(crc(), start ^ w0 ^ w1);
	// The second write changes no byte on the card, since a value ANDed with itself stays the
	// same, but its words are XORed in again and cancel. The running checksum thus follows the
	// writes, not the contents.
	EXPECT_EQ(save(data, 0x1000), 1);
	EXPECT_EQ(crc(), start);

	// Address 528 is the start of page 1. A write there is allowed and returns success, but it is
	// logged.
	EXPECT_EQ(save({0xFF}, 528), 1);
	EXPECT_TRUE(capture.saw(L"(FileMcd) Warning: checksum sector overwritten. (0)"));

	// Erase restores 0xFF; closing writes nothing of its own into the card.
	EXPECT_EQ(m_mcd->api.EraseBlock(m_mcd, 0, 0, 0), 1);
	EXPECT_EQ(read(0, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
	EXPECT_EQ(save(data, 0x1000), 1);
	const std::string before = KvTest::TempDir::read(card());
	close();
	EXPECT_EQ(KvTest::TempDir::read(card()), before);
	EXPECT_EQ(fs::file_size(card()), Card8MB);
}

// The guest's page 1 (with its ECC bytes) survives a close and an open
// whole: the running checksum lives outside the card.
TEST_F(FileMcdTest, PageOneIsTheGuestsAcrossCloseAndOpen)
{
	open();
	ASSERT_TRUE(present());
	std::vector<uint8_t> page(528);
	// The pattern differs from byte to byte, so shifted or swapped data would show, and few bytes
	// equal the erased 0xFF.
	for (size_t i = 0; i < page.size(); ++i)
		page[i] = uint8_t(0x5A ^ i);
	EXPECT_EQ(save(page, 528), 1);
	const uint64_t written = crc();
	close();
	open();
	ASSERT_TRUE(present());
	EXPECT_EQ(read(528, 528), page);
	// The page fills exactly 66 words. Those it replaced were 66 all-ones words, an even number
	// that cancels out, so the running checksum and the one recomputed from the file agree.
	EXPECT_EQ(crc(), xorOfWords(KvTest::TempDir::read(card()))) << "computed again from the contents";
	EXPECT_EQ(crc(), written) << "an erased card's checksum plus the words written";
}

// Two slots naming one file: the second is refused, so one writer owns it.
TEST_F(FileMcdTest, SecondSlotOnTheSameFileIsRefused)
{
	m_cards.Slots[1].Enabled = true;
	// Both slots now lead to the same path. Slots are opened in order, so slot 0 gets the file and
	// slot 1 is the one turned off.
	m_cards.Slots[1].Filename = m_cards.Slots[0].Filename;
	KvTest::ConsoleCapture capture;
	open();
	EXPECT_TRUE(present(0, 0));
	EXPECT_FALSE(present(1, 0));
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_TRUE(alerts[0].Contains(L"already in use by another slot")) << alerts[0];
	EXPECT_TRUE(alerts[0].Contains(L"The PS2-slot 1 has been automatically disabled."));
}

TEST_F(FileMcdTest, Ps1AndHeaderedImages)
{
	struct Case
	{
		uint64_t length;
		// The length of the header before the card data, which is what the file has beyond 0x20000
		// bytes: 0x20040 gives 64 and 0x20F40 gives 3904.
		uint32_t shift;
	} cases[] = {{0x20000, 0}, {0x20040, 64}, {0x20F40, 3904}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.length);
		// Zeros fill the header and the bytes 0x10 to 0x1F start the card data, so a read that
		// ignored the shift would return zeros for the headered images.
		std::string head(c.shift + 16, '\0');
		for (int i = 0; i < 16; ++i)
			head[c.shift + i] = char(0x10 + i);
		const std::string path = makeCard(c.length, head);
		open();
		ASSERT_TRUE(present());
		EXPECT_TRUE(m_mcd->api.IsPSX(m_mcd, 0, 0)) << "every PS1 image gets PS1 write semantics";
		EXPECT_EQ(read(0, 4), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13})) << "read through the header shift";
		EXPECT_EQ(FileMcdHeaderShift(c.length), c.shift);

		// A PS1 write is stored as it is, not ANDed.
		EXPECT_EQ(save({0xF0, 0xAA}, 0), 1);
		EXPECT_EQ(read(0, 2), (std::vector<uint8_t>{0xF0, 0xAA}));
		const std::string before = KvTest::TempDir::read(path);
		close();
		EXPECT_EQ(KvTest::TempDir::read(path), before) << "closing writes no checksum into a PS1 file";
		// Looks at the raw file: the write at card address 0 must land right behind the header, at
		// file offset shift.
		EXPECT_EQ(fileBytes(path, c.shift, 2), std::string("\xF0\xAA"));
		fs::remove(path);
	}
}

TEST_F(FileMcdTest, CardsOfUnknownSizeAreRefused)
{
	// Near misses: one byte off the 8 MB size either way, one erase block of 0x2100 bytes too
	// many, one byte short of a PS1 image, and a single page. The casts give the list one element
	// type, which the loop needs.
	for (uint64_t length : {Card8MB - 1, Card8MB + 1, Card8MB + 0x2100, uint64_t(0x1FFFF), uint64_t(528)})
	{
		SCOPED_TRACE(length);
		alerts.clear();
		const std::string path = makeCard(length);
		KvTest::ConsoleCapture capture;
		open();
		EXPECT_FALSE(present());
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_TRUE(alerts[0].Contains(L"no known card format")) << alerts[0];
		EXPECT_TRUE(alerts[0].Contains(L"The PS2-slot 0 has been automatically disabled."));
		EXPECT_EQ(fs::file_size(path), length) << "the file is left as it is";
		close();
		fs::remove(path);
	}
	for (uint64_t mb : {16, 32, 64})
	{
		const std::string path = makeCard(mb * McdBytesPerMB);
		open();
		EXPECT_TRUE(present()) << mb;
		McdSizeInfo info = {};
		m_mcd->api.GetSizeInfo(m_mcd, 0, 0, &info);
		// One megabyte is 2048 sectors of 512 data bytes, so 16 MB must report 32768.
		EXPECT_EQ(info.McdSizeInSectors, mb * 2048);
		close();
		fs::remove(path);
	}
}

TEST_F(FileMcdTest, FailedWriteLeavesTheCardAsItWas)
{
	// Non-erased bytes fill the area around the writes, so partly stored zeros or 0xFF from an
	// erase would differ from them.
	makeCard(Card8MB, std::string(0x4000, '\x55'));
	open();
	ASSERT_TRUE(present());
	const std::string before = KvTest::TempDir::read(card());

	// A file-size limit in the middle of the write: the host stores part of it, then refuses.
	struct sigaction ignore = {}, saved = {};
	// Going over the file-size limit raises SIGXFSZ, which ends the process by default. When it is
	// ignored, the write call fails with an error the plug-in can handle.
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGXFSZ, &ignore, &saved);
	rlimit savedLimit;
	getrlimit(RLIMIT_FSIZE, &savedLimit);
	rlimit limit = savedLimit;
	// Of the 250 bytes written at 0x3000, 100 fit below the limit and 150 do not. The erase begins
	// 0x20 bytes earlier, so 132 of its 0x2100 bytes fit. Only the soft limit is lowered, which
	// allows raising it again afterwards.
	limit.rlim_cur = 0x3000 + 100;
	setrlimit(RLIMIT_FSIZE, &limit);

	KvTest::ConsoleCapture capture;
	const std::vector<uint8_t> data(250, 0x00);
	// The results are kept and checked later, because the limit applies to the whole process and
	// would also hit test output written to a file.
	const int saved1 = save(data, 0x3000);
	const int erased = m_mcd->api.EraseBlock(m_mcd, 0, 0, 0x3000 - 0x20);
	setrlimit(RLIMIT_FSIZE, &savedLimit);
	sigaction(SIGXFSZ, &saved, nullptr);

	EXPECT_EQ(saved1, 0) << "the failure is reported to the caller";
	EXPECT_EQ(erased, 0);
	EXPECT_TRUE(capture.saw(L"(FileMcd) A write to the memory card failed"));
	EXPECT_TRUE(capture.saw(L"the card holds its former data"));
	EXPECT_EQ(KvTest::TempDir::read(card()), before) << "nothing of the failed writes stays";

	// Writes and erases that would run past the end of the card change nothing.
	EXPECT_EQ(save(data, uint32_t(Card8MB - 10)), 0);
	EXPECT_EQ(m_mcd->api.EraseBlock(m_mcd, 0, 0, uint32_t(Card8MB - 0x2000)), 0);
	EXPECT_EQ(fs::file_size(card()), Card8MB);
	EXPECT_EQ(read(uint32_t(Card8MB - 2), 4), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0})) << "past the end reads zeros";
}

// The file system's immutable flag: read-only even for root.
bool setImmutable(const std::string& path, bool on)
{
	const int fd = ::open(path.c_str(), O_RDONLY);
	if (fd < 0)
		return false;
	int flags = 0;
	bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
	flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
	ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
	::close(fd);
	return ok;
}

TEST_F(FileMcdTest, ReadOnlyCardFileIsRefusedAndKept)
{
	const std::string path = makeCard(Card8MB, "card data");
	fs::permissions(path, fs::perms::owner_read);
	const bool root = geteuid() == 0;
	// Permission bits do not stop root, so root needs the immutable flag to meet a refusal at all.
	// Other users never get to the second condition.
	if (root && !setImmutable(path, true))
		GTEST_SKIP() << "root writes to read-only files, and this file system has no immutable flag";
	KvTest::ConsoleCapture capture;
	open();
	// Cleared right after open and before any assertion can leave the test, because an immutable
	// file can't be deleted with the temporary folder.
	if (root)
		setImmutable(path, false);
	EXPECT_FALSE(present());
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_TRUE(alerts[0].StartsWith(L"Access denied to memory card: \n\n" + wxString(path))) << alerts[0];
	EXPECT_TRUE(capture.saw(L"can't open file '" + wxString(path) + L"'"));
	EXPECT_EQ(fs::file_size(path), Card8MB);
	EXPECT_EQ(fileBytes(path, 0, 9), "card data");
}

// Uses no fixture, since only the library's entry table is queried. The one NewInstance call asks
// for a plug-in type this library does not offer and gets null, so there is nothing to delete.
TEST(FileMcdComponent, LibraryTable)
{
	EXPECT_STREQ(FileMcdComponentTable.GetName(), "ZuvivEvez Mcd");
	const McdComponentVersion* v = FileMcdComponentTable.GetVersion();
	EXPECT_EQ((std::vector<uint16_t>{v->ApiVersion, v->Major, v->Minor, v->Patch}), (std::vector<uint16_t>{0, 1, 0, 0}));
	EXPECT_TRUE(FileMcdComponentTable.IsCompatible(PluginId_Mcd));
	EXPECT_FALSE(FileMcdComponentTable.IsCompatible(PluginId_PAD));
	EXPECT_EQ(FileMcdComponentTable.NewInstance(PluginId_PAD), nullptr);
}

TEST_F(FileMcdTest, CreationFailureDisablesTheSlot)
{
	// The folder is never made, so creating the card has to fail; the plug-in does not create
	// missing folders itself.
	m_cards.Folder = m_dir / "missing-folder";
	open();
	EXPECT_FALSE(present());
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0], L"Could not create a memory card: \n\n" + wxString(m_dir / "missing-folder/Mcd001.ps2") + L"\n\n" + SlotDisabledText(0));

	// A slot without a card answers reads with zeros and ignores writes.
	std::vector<uint8_t> out(4, 0xEE);
	EXPECT_EQ(m_mcd->api.Read(m_mcd, 0, 0, out.data(), 0, 4), 1);
	EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0}));
	// Success is reported although nothing is stored. A result of 0 is kept for a card that is
	// present but could not be written.
	EXPECT_EQ(save({1}, 0), 1);
	EXPECT_EQ(m_mcd->api.EraseBlock(m_mcd, 0, 0, 0), 1);
	EXPECT_EQ(crc(), 0u);

	// No folder configured: no path, the slot is off.
	m_cards.Folder.clear();
	KvTest::ConsoleCapture capture;
	open();
	EXPECT_EQ(capture.count(L"McdSlot 0: [empty filename]", ConsoleColor::Gray), 1);
}

TEST_F(FileMcdTest, SlotNumbersAndNames)
{
	struct Case
	{
		uint32_t port, slot;
		unsigned index;
		const wchar_t* name;
	} cases[] = {
		{0, 0, 0, L"Mcd001.ps2"},
		{1, 0, 1, L"Mcd002.ps2"},
		{0, 1, 2, L"Mcd-Multitap1-Slot02.ps2"},
		{0, 3, 4, L"Mcd-Multitap1-Slot04.ps2"},
		{1, 1, 5, L"Mcd-Multitap2-Slot02.ps2"},
		{1, 3, 7, L"Mcd-Multitap2-Slot04.ps2"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(FileMcdConvertToSlot(c.port, c.slot), c.index);
		EXPECT_EQ(FileMcdPortOfSlot(c.index), c.port);
		EXPECT_EQ(FileMcdMultitapSlotOfSlot(c.index), c.slot);
		EXPECT_EQ(FileMcdIsMultitapSlot(c.index), c.slot != 0);
		EXPECT_EQ(FileMcdDefaultName(c.index), wxString(c.name));
	}
	EXPECT_EQ(SlotDisabledText(3), wxString(L"The PS2-slot 3 has been automatically disabled.  You can correct the problem\nand re-enable it at any time using Config:Memory cards from the main menu."));
}

TEST_F(FileMcdTest, NewFileNameVerdicts)
{
	m_dir.write("taken.ps2", "x");
	fs::create_directory(m_dir / "sub");
	struct Case
	{
		std::string folder, name;
		bool ok;
		const wchar_t* text;
	} cases[] = {
		{m_dir.path(), "", false, L"File name empty or too short"},
		{m_dir.path(), "ab", false, L"File name empty or too short"},
		{m_dir.path(), "../other.ps2", false, L"File name outside of required directory"},
		{m_dir.path(), "sub/inner.ps2", false, L"File name outside of required directory"},
		{m_dir.path(), "taken.ps2", false, L"File name already exists"},
		{m_dir.path(), "fresh.ps2", true, L"[OK - New file name is valid]"},
		{m_dir.path() + "/", "fresh.ps2", true, L"[OK - New file name is valid]"},
		{m_dir.path(), "sub", false, L"The Operating-System prevents this file from being created"},
		{m_dir / "gone", "fresh.ps2", false, L"The Operating-System prevents this file from being created"},
	};
	for (const Case& c : cases)
	{
		const auto verdict = CheckNewMcdFilename(c.folder, c.name, 3);
		EXPECT_EQ(verdict.first, c.ok) << c.name;
		EXPECT_EQ(verdict.second, wxString(c.text)) << c.name;
	}
	EXPECT_FALSE(fs::exists(m_dir / "fresh.ps2")) << "the trial file is removed again";
}

TEST_F(FileMcdTest, StreamErrorsFromErrno)
{
	struct Case
	{
		int error;
		const char* type;
		const wchar_t* diagnostic; // part of the text, or null for the class's own
	} cases[] = {
		{ENOENT, "FileNotFound", nullptr},
		{EMFILE, "CannotCreateStream", L"Too many open files"},
		{EACCES, "AccessDenied", nullptr},
		{EBADF, "BadStream", L"Stream object or handle is invalid"},
		{ETXTBSY, "AccessDenied", L"Sharing violation"},
		{EIO, "BadStream", L"Input/output error"}, // the host's own words
	};
	for (const Case& c : cases)
	{
		// Set directly before the call, because any library call in between could overwrite errno.
		errno = c.error;
		const std::unique_ptr<Exception::BadStream> e = StreamErrorFromLastError("/cards/x.ps2");
		ASSERT_NE(e, nullptr);
		EXPECT_EQ(e->StreamName, wxString(L"/cards/x.ps2"));
		// Yields the dynamic type, as the pointer is declared with the base class. The name is in
		// the compiler's encoded form, so the test only searches it for the class name.
		const std::string type = typeid(*e).name();
		EXPECT_NE(type.find(c.type), std::string::npos) << type;
		if (c.diagnostic)
		{
			EXPECT_TRUE(e->FormatDiagnosticMessage().Contains(c.diagnostic)) << e->FormatDiagnosticMessage();
		}
	}

	// The host has no per-file compression: switching it changes nothing.
	const std::string path = m_dir.write("c.ps2", "abc");
	SetNtfsCompression(path, true);
	SetNtfsCompression(m_dir.path(), false);
	EXPECT_EQ(KvTest::TempDir::read(path), "abc");
}

// A card path that names something other than a regular file (a device, a
// FIFO, a folder, a dangling link) is refused with a box naming it and never
// becomes a card; a link at the card's temporary name is not followed.
TEST_F(FileMcdTest, SpecialFilesAtTheCardPathAreRefusedAndNeverReplaced)
{
	ASSERT_EQ(::mkfifo((m_dir / "pipe").c_str(), 0600), 0);
	fs::create_directory(m_dir / "folder.ps2");
	struct Case
	{
		const char* name;
		std::string link; // what the card name links to; empty: the name itself is the file
		std::string file; // the special file
	} cases[] = {
		{"link to /dev/null", "/dev/null", "/dev/null"},
		{"link to /dev/zero", "/dev/zero", "/dev/zero"},
		{"link to a FIFO", m_dir / "pipe", m_dir / "pipe"},
		{"dangling link", m_dir / "nowhere.ps2", m_dir / "nowhere.ps2"},
		{"folder", "", m_dir / "folder.ps2"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Deletes the link left by the previous round, not its target. Without this,
		// create_symlink would fail because the name exists.
		fs::remove(card());
		m_cards.Slots[0].Filename = c.link.empty() ? "folder.ps2" : "Mcd001.ps2";
		if (!c.link.empty())
			fs::create_symlink(c.link, card());
		const std::string path = m_dir / m_cards.Slots[0].Filename;
		struct stat before;
		// stat follows links, so before describes the device, FIFO or folder itself. For the
		// dangling link the call has to fail, and before stays unset.
		ASSERT_EQ(::stat(c.file.c_str(), &before) == 0, c.name != std::string("dangling link"));

		alerts.clear();
		open();
		EXPECT_FALSE(present());
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_TRUE(alerts[0].Contains(L"not a regular file")) << alerts[0];
		// The message has to give the configured card path, not the place a link leads to.
		EXPECT_TRUE(alerts[0].Contains(wxString::FromUTF8(path))) << alerts[0];
		close();

		struct stat after;
		if (c.name == std::string("dangling link"))
			EXPECT_FALSE(fs::exists(c.file)) << "no card is made at the link's target";
		else
		{
			ASSERT_EQ(::stat(c.file.c_str(), &after), 0);
			// The same file type and inode number show that the special file was neither replaced
			// nor recreated.
			EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
			EXPECT_EQ(after.st_ino, before.st_ino);
		}
		EXPECT_EQ(fs::is_symlink(path), !c.link.empty());
		EXPECT_FALSE(fs::exists(path + ".new"));
	}

	// A link left at the temporary name: the new card is made beside it, the
	// link's target stays as it was.
	fs::remove(card());
	m_cards.Slots[0].Filename = "Mcd001.ps2";
	const std::string victim = m_dir.write("victim", "precious");
	// Anything that opened the temporary name by following the link would write the new card over
	// the victim file.
	fs::create_symlink(victim, card() + ".new");
	open();
	EXPECT_TRUE(present());
	EXPECT_EQ(fs::file_size(card()), Card8MB);
	// The card must be a file of its own; renaming the planted link into place would have made it
	// a symlink.
	EXPECT_FALSE(fs::is_symlink(card()));
	EXPECT_EQ(KvTest::TempDir::read(victim), "precious");
}
