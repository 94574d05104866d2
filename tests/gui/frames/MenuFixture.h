#pragma once

// What the tests of the main window's commands share: a HOME of their own,
// osdboot as the BIOS, the machine's memory mapped and a plug-in set loaded
// (the null ones unless a test names others), commands posted by id as a
// menu click posts them, a scripted file chooser, the guest programs' paths.

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/frames/MainFrame.h"
#include "gui/toolkit/FileChooser.h"

#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginTables.h"
#include "system/VmHostMemory.h"

#include "plugins/testRecorder/RecorderControl.h"

#include "support/IsoImageBuilder.h"
#include "support/PluginPaths.h"
#include "support/TempDir.h"
#include "support/WxText.h"

#include <wx/confbase.h>
#include <wx/menu.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace KvTest
{
	inline const std::string& RomsFolder()
	{
		static const std::string roms = std::string(KV_BUILD_DIR) + "/roms";
		return roms;
	}

	inline bool FileExists(const std::string& path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0;
	}

	inline std::string ReadWholeFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		return out.str();
	}

	inline bool GuestProgramsBuilt()
	{
		return FileExists(RomsFolder() + "/osdboot.rom") && FileExists(RomsFolder() + "/demo.elf");
	}

	// Every request the chooser saw; it answers the queued paths, then cancels.
	struct ScriptedChooser
	{
		std::vector<FileChooserRequest> requests;
		std::vector<wxString> answers;
		std::function<void()> onRequest; // runs inside the chooser, before it answers
		ScriptedChooser()
		{
			SetFileChooser([this](const FileChooserRequest& request) {
				requests.push_back(request);
				if (onRequest)
					onRequest();
				if (answers.empty())
					return wxString();
				const wxString answer = answers.front();
				answers.erase(answers.begin());
				return answer;
			});
		}
		~ScriptedChooser() { SetFileChooser(FileChooserFn()); }
	};

	struct MenuFixture
	{
		TempDir home{"kv_menucmds"};
		wxString plugins[PluginId_Count];
		MenuFixture()
		{
			setenv("HOME", home.path().c_str(), 1);
			setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
			NullPluginPaths(plugins);
		}
		// Inside the running application, before the first command.
		void Prepare(CdvdSourceType source)
		{
			g_AppConfig->CdvdSource = source;
			const wxDirName cards(Wx(home / "cards"));
			cards.Mkdir();
			g_AppConfig->Folders.Set(FolderId_MemoryCards, cards, false);
			g_AppConfig->Folders.Set(FolderId_Bios, wxDirName(Wx(RomsFolder())), false);
			g_AppConfig->Filenames.Bios = L"osdboot.rom";
			g_AppConfig->EmuSettings.BiosFilename = g_AppConfig->GetBiosFilePath();
			GetVmReserve().MapHostMemory();
			VmPlugins.Load(plugins);
		}
		// A disc image whose SYSTEM.CNF boots demo.elf as SLUS_200.01.
		std::string WriteDemoIso(const std::string& name) const
		{
			IsoImageBuilder builder;
			builder.AddFile("SYSTEM.CNF;1", "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
			builder.AddFile("SLUS_200.01;1", ReadWholeFile(RomsFolder() + "/demo.elf"));
			const std::vector<uint8_t> image = builder.Build();
			return home.write(name, std::string(image.begin(), image.end()));
		}
	};

	inline MainFrame& Frame(KolvoApp& app) { return *dynamic_cast<MainFrame*>(app.GetMainFrame()); }

	// Runs the command as a click does and lets its handler run.
	inline void Click(KolvoApp& app, int id)
	{
		wxCommandEvent evt(wxEVT_MENU, id);
		evt.SetEventObject(&Frame(app));
		Frame(app).GetEventHandler()->ProcessEvent(evt);
	}

	inline wxString Label(KolvoApp& app, int id) { return Frame(app).GetMenuBar()->FindItem(id)->GetItemLabelText(); }

	// A stored popup-disabler answer, as the dialog's check box stores it.
	inline void StoreDisablerAnswer(const wxString& key, const wxString& button)
	{
		wxConfigBase::Get(false)->Write(L"/PopupDisablers/" + key, L"disabled," + button);
	}

	// The recorder plug-in's log, read through the library the host loaded.
	struct RecorderLog
	{
		void* handle = dlopen(PluginLibraryFile("testRecorder").c_str(), RTLD_NOW);
		~RecorderLog()
		{
			if (handle)
				dlclose(handle);
		}
		template <typename Fn>
		Fn Control(const char* name) const
		{
			return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
		}
		std::string Read() const
		{
			auto read = Control<kvtest_ReadLogFn>(KV_RECORDER_READ_LOG);
			if (!read)
				return std::string();
			std::string log(read(nullptr, 0) + 1, '\0');
			read(&log[0], uint32_t(log.size()));
			log.resize(log.size() - 1);
			return log;
		}
		void Clear() const
		{
			if (auto clear = Control<kvtest_ClearLogFn>(KV_RECORDER_CLEAR_LOG))
				clear();
		}
		void SetResult(const char* name, int32_t value) const
		{
			if (auto set = Control<kvtest_SetResultFn>(KV_RECORDER_SET_RESULT))
				set(name, value);
		}
	};

	// The core thread runs the machine (neither paused nor suspended).
	inline bool MachineRuns() { return VmCoreThread.GetExecutionMode() == SysExecutionStates::ExecMode_Opened; }
} // namespace KvTest
