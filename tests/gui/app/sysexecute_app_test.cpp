// Booting inside the running application through "SysExecute": osdboot as
// the BIOS, the null plug-ins, the interpreters; an ELF given as the
// override, and an ISO image whose SYSTEM.CNF names its boot file.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppEventListeners.h"

#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginTables.h"
#include "system/VmHostMemory.h"

#include "support/ConsoleCapture.h"
#include "support/IsoImageBuilder.h"
#include "support/PluginPaths.h"
#include "support/TempDir.h"
#include "support/gui/KolvoAppDriver.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

using namespace KvTest;

namespace
{
	const std::string Roms = std::string(KV_BUILD_DIR) + "/roms";

	bool Exists(const std::string& path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}

	std::mutex s_titleLock;
	wxString s_title;
	void RecordTitle(const wxString& title)
	{
		std::lock_guard<std::mutex> lock(s_titleLock);
		s_title = title;
	}
	wxString Title()
	{
		std::lock_guard<std::mutex> lock(s_titleLock);
		return s_title;
	}

	struct UiSaveCounter : EventListener_AppStatus
	{
		int saves = 0;
		void OnUiSettingsLoadSave(const SettingsEventRecord& evt) override { saves += evt.evt_type == AppStatus_UiSettingsSave; }
	};

	// A HOME of its own, osdboot as the BIOS, the machine's memory mapped and
	// the null plug-ins loaded (what start-up has done already, done again
	// after the settings changed).
	struct BootFixture
	{
		TempDir home{"kv_sysexecute"};
		BootFixture()
		{
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
		}
		// The callers of the boot store the source they boot with and the fast
		// boot in the settings: each resume selects the configured source.
		void Prepare(bool loadPlugins, CdvdSourceType source = CDVDsrc_NoDisc)
		{
			g_AppConfig->CdvdSource = source;
			g_AppConfig->EmuSettings.UseFastBoot = true;
			// The cards are made in a folder that exists.
			const wxDirName cards(wxString::FromUTF8((home / "cards").c_str()));
			cards.Mkdir();
			g_AppConfig->Folders.Set(FolderId_MemoryCards, cards, false);
			g_AppConfig->Folders.Set(FolderId_Bios, wxDirName(wxString::FromUTF8(Roms.c_str())), false);
			g_AppConfig->Filenames.Bios = L"osdboot.rom";
			g_AppConfig->EmuSettings.BiosFilename = g_AppConfig->GetBiosFilePath();
			GetVmReserve().MapHostMemory();
			if (!loadPlugins)
				return;
			wxString nullPlugins[PluginId_Count];
			NullPluginPaths(nullPlugins);
			VmPlugins.Load(nullPlugins);
		}
	};

	std::string ReadFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		return out.str();
	}
} // namespace

TEST(SysExecute, WithThePluginsNotLoadedItOnlySavesTheSettings)
{
	BootFixture fixture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			// Those start-up loaded go again.
			ASSERT_TRUE(PumpUntil([] { return VmPlugins.AreLoaded(); }));
			VmPlugins.Unload();
			fixture.Prepare(false);
			UiSaveCounter counter;
			app.SysExecute(CDVDsrc_NoDisc, wxString::FromUTF8((Roms + "/demo.elf").c_str()));
			EXPECT_TRUE(PumpUntil([&] { return counter.saves > 0; }));
			PumpFor(300);
			EXPECT_FALSE(VmCoreThread.IsRunning());
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(), 0);
}

TEST(SysExecute, BootsAnElfThroughTheBios)
{
	if (!Exists(Roms + "/osdboot.rom") || !Exists(Roms + "/demo.elf"))
		GTEST_SKIP() << "the guest programs are not built";
	BootFixture fixture;
	std::unique_ptr<ConsoleCapture> capture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(true);
			capture.reset(new ConsoleCapture);
			app.SysExecute(CDVDsrc_NoDisc, wxString::FromUTF8((Roms + "/demo.elf").c_str()));
			EXPECT_TRUE(PumpUntil([&] { return capture->saw(L"Hello from the KOLVO demo ROM"); }, 30000))
				<< capture->text();
			EXPECT_TRUE(capture->saw(L"host:")) << "osdboot names the ELF it boots";
			capture.reset();
			// The program then ends with the machine running.
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
}

TEST(SysExecute, BootsAnIsoImageFromItsSystemCnf)
{
	if (!Exists(Roms + "/osdboot.rom") || !Exists(Roms + "/demo.elf"))
		GTEST_SKIP() << "the guest programs are not built";
	BootFixture fixture;
	IsoImageBuilder builder;
	builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
	builder.AddFile("SLUS_200.01;1", ReadFile(Roms + "/demo.elf"));
	const std::vector<uint8_t> image = builder.Build();
	const std::string iso = fixture.home.write("game.iso", std::string(image.begin(), image.end()));

	std::unique_ptr<ConsoleCapture> capture;
	KolvoAppDriver driver;
	driver
		.Step([&](KolvoApp& app) {
			fixture.Prepare(true, CDVDsrc_Iso);
			g_AppConfig->CurrentIso = wxString::FromUTF8(iso.c_str());
			capture.reset(new ConsoleCapture);
			Console.SetTitle = &RecordTitle;
			app.SysExecute(CDVDsrc_Iso);
			EXPECT_TRUE(PumpUntil([&] { return capture->saw(L"Hello from the KOLVO demo ROM"); }, 30000))
				<< capture->text();
			EXPECT_TRUE(capture->saw(L"cdrom0:")) << "osdboot prints the disc's boot name";
			EXPECT_TRUE(PumpUntil([&] { return Title().Contains(L"[SLUS-20001]"); })) << Title();
			VmCoreThread.Cancel();
			capture.reset();
		})
		.CloseMainWindow();
	EXPECT_EQ(driver.Run(60000), 0);
}
