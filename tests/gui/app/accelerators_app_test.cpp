// The program binds its keys from the keys file it finds in the settings
// folder, and never writes that file.
#include "support/TempDir.h"
#include "support/gui/RunKolvo.h"
#include "support/gui/ScratchSettings.h"

#include <gtest/gtest.h>

using namespace KvTest;

TEST(KolvoProgram, KeysFileMovesTheSaveKeyAndStaysAsItWas)
{
	TempDir settings;
	WriteRunnableSettings(settings.path());
	const std::string keys = "States_FreezeCurrentSlot=Ctrl+F5\n";
	const std::string path = settings.write("KOLVO_keys.ini", keys);
	KolvoRun run;
	run.args = {"--cfgpath=" + settings.path()};
	run.waitForLine = "Overriding 'States_FreezeCurrentSlot'";
	const KolvoRunResult result = RunKolvo(run);
	ASSERT_TRUE(result.started);
	EXPECT_TRUE(result.appeared) << result.out << result.err;
	EXPECT_NE((result.out + result.err).find("Overriding 'States_FreezeCurrentSlot': assigning Ctrl+F5 (instead of F1)"),
		std::string::npos);
	EXPECT_TRUE(result.exited);
	EXPECT_EQ(TempDir::read(path), keys);
}
