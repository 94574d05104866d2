// guestrun --disc: an IOP guest program reads sectors 16-18 of an ISO made
// here with N-command 0x06 and DMA channel 3, and prints each sector's word
// sum; the sums must be those of the file's own bytes.

#include "support/GuestRun.h"
#include "support/IsoImageBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(GuestDisc, CdReadDeliversTheImageBytes)
{
	const char* rom = "cdvdread";
	if (!KvTest::GuestRomBuilt(rom))
		GTEST_SKIP() << KvTest::GuestRomPath(rom) << " is not built";
	KvTest::IsoImageBuilder builder;
	std::string content;
	for (int i = 0; i < 3 * 2048; i++)
		content += char(i * 31 + i / 2048);
	builder.AddFile("DATA.BIN", content);
	const std::vector<uint8_t> image = builder.Build(40);
	KvTest::TempDir dir("guestdisc");
	const std::string path = dir.write("disc.iso", std::string(image.begin(), image.end()));

	for (const char* iop : {" --iop=interp", " --iop=rec"})
	{
		int exitCode;
		const auto r = KvTest::RunGuestProgram(rom, exitCode, std::string(iop) + " --cycles 2000000000 --disc " + path);
		ASSERT_EQ(exitCode, 0) << iop;
		for (uint32_t sector = 16; sector < 19; sector++)
		{
			uint32_t sum = 0;
			for (uint32_t i = 0; i < 2048; i += 4)
			{
				uint32_t word;
				std::memcpy(&word, image.data() + sector * 2048 + i, 4);
				sum += word;
			}
			char label[16];
			std::snprintf(label, sizeof(label), "SUM%08x", sector);
			ASSERT_EQ(r.count(label), 1u) << iop << " " << label;
			EXPECT_EQ(r.at(label), sum) << iop << " " << label;
		}
	}
}
