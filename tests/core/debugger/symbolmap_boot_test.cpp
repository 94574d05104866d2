// The symbol map end to end on the core thread, as the headless runner
// drives it: a guest ELF booted through osdboot.rom with a disc image in the
// tray whose ".sym" file sits beside it. With the debugger enabled the
// file's functions are in the map before the game starts and the scan's
// "z_un_" functions after it; with the debugger off, neither.

// The runner's machine, built into this test as the runner builds it.
#include "tools/guestrun/GuestConsole.cpp"
#include "tools/guestrun/GuestCoreThread.cpp"
#include "tools/guestrun/GuestMachine.cpp"

#include "cdvd/CdvdElfInfo.h"
#include "debugger/SymbolMap.h"
#include "settings/Config.h"

#include "support/IsoImageBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace
{
	const std::string Rom = std::string(KV_BUILD_DIR) + "/roms/osdboot.rom";
	const std::string Elf = std::string(KV_BUILD_DIR) + "/roms/bootelf.elf";

	bool Exists(const std::string& path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}

	// Whether a function of the scan is in the map.
	bool Scanned()
	{
		uint32_t at = 0;
		for (int i = 0; i < 64 && (at = symbolMap.GetNextSymbolAddress(at, ST_FUNCTION)) != SymbolMap::None; ++i)
			if (symbolMap.GetLabelText(at).rfind("z_un_", 0) == 0)
				return true;
		return false;
	}
} // namespace

TEST(SymbolMapBoot, SymbolFileBeforeTheGameAndTheScanAfter)
{
	if (!Exists(Rom) || !Exists(Elf))
		GTEST_SKIP() << "the guest programs are not built";
	KvTest::TempDir dir("kv_symboot");
	KvTest::IsoImageBuilder builder;
	builder.AddFile("README.TXT", "a disc beside its symbols");
	const std::vector<uint8_t> image = builder.Build();
	const std::string disc = dir.write("game.iso", std::string(image.begin(), image.end()));
	dir.write("game.sym", "00100008 from_file,00000010\n00200000 g_label\n");

	const EmuCoreSettings saved = EmuConfig;
	GuestMachine machine;
	GuestMachineOptions options;
	options.elf = wxString::FromUTF8(Elf.c_str());
	options.disc = wxString::FromUTF8(disc.c_str());
	for (bool debugger : {true, false})
	{
		SCOPED_TRACE(debugger ? "debugger on" : "debugger off");
		EmuConfig.Debugger.EnableDebugger = debugger;
		options.debugger = debugger; // the machine's reset applies its own settings
		symbolMap.Clear();           // as the boot command does
		machine.Reset(wxString::FromUTF8(Rom.c_str()), options);
		if (debugger)
		{
			EXPECT_EQ(symbolMap.GetFunctionStart(0x0010000C), 0x00100008u);
			EXPECT_EQ(symbolMap.GetLabelText(0x00200000), "g_label");
			EXPECT_EQ(symbolMap.GetLabelName(0x00100000), nullptr) << "nothing scanned yet";
		}
		else
			EXPECT_TRUE(symbolMap.IsEmpty());

		machine.Run(debugger ? 200000000 : 20000000, 60, Scanned);
		if (debugger)
		{
			ASSERT_TRUE(Scanned()) << "the game did not start";
			EXPECT_EQ(symbolMap.GetLabelText(0x00100008), "from_file") << "a known function keeps its name";
			EXPECT_EQ(symbolMap.GetFunctionSize(0x00100008), 0x10u);
			EXPECT_EQ(symbolMap.GetLabelText(0x00100018), "z_un_00100018") << "the scan goes on after it";
			EXPECT_EQ(symbolMap.GetLabelText(0x00200000), "g_label");
		}
		else
		{
			EXPECT_NE(ElfEntry, 0xFFFFFFFFu) << "the game was booted";
			EXPECT_TRUE(symbolMap.IsEmpty());
		}
	}
	symbolMap.Clear();
	EmuConfig = saved;
}
