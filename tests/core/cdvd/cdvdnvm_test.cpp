// The NVM and MEC files beside the BIOS: creation defaults (seen by the
// access that creates them), the layouts split at BIOS version 0x146, and
// the configuration-block access rules.

#include "cdvd/Cdvd.h"
#include "cdvd/CdvdNvm.h"
#include "system/BiosImage.h"
#include "settings/Config.h"
#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
	using KvTest::TempDir;

	// The globals cdvd, EmuConfig and BiosVersion are shared by the whole process. The member
	// initialisers save the last two before SetUp changes them, and TearDown puts them back.
	class CdvdNvm : public testing::Test
	{
	protected:
		TempDir m_dir{"cdvdnvm"};
		KvTest::ConsoleCapture m_capture;
		wxFileName m_savedBios = EmuConfig.BiosFilename;
		uint32_t m_savedVersion = BiosVersion;

		void SetUp() override
		{
			// Only the name matters: no scph.bin is written, and the NVM and MEC files are found
			// beside it under the same stem.
			EmuConfig.BiosFilename = wxFileName(wxString::FromUTF8(m_dir / "scph.bin"));
			std::memset(&cdvd, 0, sizeof(cdvd));
		}
		void TearDown() override
		{
			EmuConfig.BiosFilename = m_savedBios;
			BiosVersion = m_savedVersion;
		}
		std::string nvm() const { return TempDir::read(m_dir / "scph.nvm"); }
	};

	TEST_F(CdvdNvm, CreationDefaultsFollowTheLayoutAndAreReadAtOnce)
	{
		const uint8_t expected[8] = {0x00, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xB9, 0x86};
		// The two versions sit on either side of the split, so the same field moves from 0x1C0 to
		// 0x1E0.
		for (const auto& [version, offset] : {std::pair{0x145u, 0x1C0u}, std::pair{0x146u, 0x1E0u}})
		{
			// Without the removal the second pass would read the file made under the first layout,
			// and no defaults would be written at 0x1E0.
			std::remove((m_dir / "scph.nvm").c_str());
			BiosVersion = version;
			EXPECT_EQ(cdvdGetNvmLayout()[NvmWord_Field12], offset);
			uint8_t field[8] = {};
			cdvdReadNvmField(field, NvmWord_Field12);
			EXPECT_EQ(std::memcmp(field, expected, 8), 0) << std::hex << version << ": the creating access reads the defaults";
			const std::string file = nvm();
			ASSERT_EQ(file.size(), 1024u);
			EXPECT_EQ(std::memcmp(file.data() + offset, expected, 8), 0);
			EXPECT_EQ(file[0], 0);
		}
		uint8_t mec[4] = {};
		cdvdReadMecVersion(mec);
		EXPECT_EQ((std::vector<uint8_t>(mec, mec + 4)), (std::vector<uint8_t>{0x03, 0x06, 0x02, 0x00}));
		EXPECT_EQ(TempDir::read(m_dir / "scph.mec"), std::string("\x03\x06\x02\x00", 4));
	}

	TEST_F(CdvdNvm, FieldsAndAccessesStayInsideTheFile)
	{
		BiosVersion = 0x146;
		const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
		// The last argument is an offset into the field: the field starts at 0x1B0, so the bytes
		// land at 0x1B8.
		cdvdWriteNvmField(data, NvmWord_Field17, 8);
		EXPECT_EQ(std::memcmp(nvm().data() + 0x1B0 + 8, data, 8), 0);
		uint8_t back[8] = {};
		cdvdReadNvmField(back, NvmWord_Field17, 8);
		EXPECT_EQ(std::memcmp(back, data, 8), 0);

		cdvdWriteNvm(data, 1020, 8); // runs past the end: cut at 1024 bytes
		cdvdWriteNvm(data, 5000, 8);
		EXPECT_EQ(nvm().size(), 1024u);
		EXPECT_EQ(nvm().substr(1020), std::string("\x01\x02\x03\x04", 4));
	}

	TEST_F(CdvdNvm, ConfigBlocksFollowModeCountAndAreaSize)
	{
		BiosVersion = 0x146;
		uint8_t block[16];
		std::memset(block, 0x5A, sizeof(block));

		// Area 1 holds 2 blocks: the third write answers 0 and writes nothing.
		cdvd.nvmArea = 1;
		cdvd.nvmMode = 1;
		// The count of 4 is larger than the area, so it is the area size that stops the third
		// write and not the count.
		cdvd.nvmBlockCount = 4;
		EXPECT_EQ(cdvdWriteConfigBlock(block), 0);
		EXPECT_EQ(cdvdWriteConfigBlock(block), 0);
		EXPECT_EQ(cdvdWriteConfigBlock(block), 0);
		EXPECT_EQ(cdvd.nvmBlock, 2);
		const std::string file = nvm();
		EXPECT_EQ(file.substr(0x2B0, 32), std::string(32, '\x5A'));
		// Two blocks of 16 bytes from 0x2B0 end at 0x2D0, the first byte that has to stay
		// untouched.
		EXPECT_EQ(file.substr(0x2D0, 16), std::string(16, '\0'));

		// Reading while opened for writing answers 0x80 and zeros.
		uint8_t out[16];
		EXPECT_EQ(cdvdReadConfigBlock(out), 1);
		EXPECT_EQ(out[0], 0x80);
		EXPECT_EQ(std::count(out + 1, out + 16, 0), 15);

		cdvd.nvmMode = 0;
		cdvd.nvmBlock = 0;
		// With a count of 3 the third read passes the count check and meets the end of the area
		// instead. It answers 0 with zeros, and nvmBlock stays at 2.
		cdvd.nvmBlockCount = 3;
		EXPECT_EQ(cdvdReadConfigBlock(out), 0);
		EXPECT_EQ(out[15], 0x5A);
		EXPECT_EQ(cdvdReadConfigBlock(out), 0);
		std::memset(out, 0x11, sizeof(out));
		EXPECT_EQ(cdvdReadConfigBlock(out), 0) << "beyond the area: zeros";
		EXPECT_EQ(std::count(out, out + 16, 0), 16);
		EXPECT_EQ(cdvd.nvmBlock, 2);
		// Block 3 equals the count of 3, so the read answers 1 and leaves the buffer alone: the
		// 0x11 filler survives.
		cdvd.nvmBlock = 3;
		std::memset(out, 0x11, sizeof(out));
		EXPECT_EQ(cdvdReadConfigBlock(out), 1) << "count reached";
		EXPECT_EQ(out[0], 0x11);

		cdvd.nvmMode = 1;
		// The count check holds for writes too, and is seen here through the return value 1.
		cdvd.nvmBlock = 3;
		EXPECT_EQ(cdvdWriteConfigBlock(block), 1);
	}

	TEST_F(CdvdNvm, AFileThatCannotBeCreatedThrows)
	{
		// The parent folders do not exist, so neither file can be created beside this name.
		EmuConfig.BiosFilename = wxFileName(wxString::FromUTF8(m_dir / "missing/dir/scph.bin"));
		EXPECT_THROW(cdvdOpenNvmFile(), Exception::CannotCreateStream);
		EXPECT_THROW(cdvdOpenMecFile(), Exception::CannotCreateStream);
	}
} // namespace
