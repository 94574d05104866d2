// Once through the built program: a disc image given on the command line is
// booted at start-up with the plug-ins and the BIOS of the settings folder,
// the same boot the menus' disc commands start inside the application.
#include "MenuFixture.h"

#include "support/gui/DemoProgram.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"

#include <gtest/gtest.h>

using namespace KvTest;

TEST(KolvoProgram, BootsTheImageOfTheCommandLine)
{
	if (!BootableGuestProgramsBuilt())
		GTEST_SKIP() << "osdboot.rom or demo.elf is not built";
	MenuFixture images;
	const std::string iso = images.WriteDemoIso("game.iso");
	ScratchSettings settings;
	const KolvoRunResult result = RunKolvo(DemoRun(settings, {iso}));
	ASSERT_TRUE(result.started);
	const std::string log = settings.LogText();
	EXPECT_TRUE(result.appeared) << log << result.err;
	EXPECT_NE(log.find("isoFile open ok: " + iso), std::string::npos) << log;
	EXPECT_NE(log.find("cdrom0:\\SLUS_200.01;1"), std::string::npos) << "the disc's boot file, by osdboot\n"
																	 << log;
	EXPECT_NE(log.find("Hello from the KOLVO demo ROM"), std::string::npos) << log;
	EXPECT_TRUE(result.exited) << log << result.err;
	EXPECT_EQ(result.exitCode, 0) << result.err;
}
