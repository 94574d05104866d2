#pragma once

// A settings folder with which the real program can boot: osdboot.rom of
// build/roms as the BIOS and the project's null plug-ins of build/plugins,
// the log file and the memory cards in folders of its own. Give it to the
// program with "--cfgpath" (RunKolvo's or KolvoAppDriver's arguments).

#include "support/PluginPaths.h"
#include "support/TempDir.h"

#include <string>
#include <sys/stat.h>

namespace KvTest
{
	// The folder build/roms, where the guest programs are built.
	inline std::string GuestRomsFolder() { return std::string(KV_BUILD_DIR) + "/roms"; }

	// Whether osdboot.rom and demo.elf have been built (they need the MIPS tools).
	inline bool BootableGuestProgramsBuilt()
	{
		struct stat st;
		return stat((GuestRomsFolder() + "/osdboot.rom").c_str(), &st) == 0 &&
			stat((GuestRomsFolder() + "/demo.elf").c_str(), &st) == 0;
	}

	// Writes the UI settings file "KOLVO_ui.ini" into folder: osdboot.rom as
	// the BIOS, the null plug-ins with build/plugins as the plug-ins folder, the
	// logs in folder/logs and the memory cards in folder/memcards. Answers the
	// file's path.
	inline std::string WriteRunnableSettings(const std::string& folder)
	{
		const std::string plugins = std::string(KV_BUILD_DIR) + "/plugins";
		std::string ini = "[Folders]\n"
						  "UseDefaultBios=disabled\n"
						  "UseDefaultLogs=disabled\n"
						  "UseDefaultMemoryCards=disabled\n"
						  "UseDefaultPluginsFolder=disabled\n"
						  "Bios=" +
			GuestRomsFolder() + "\nLogs=" + folder + "/logs\nMemoryCards=" + folder + "/memcards\nPluginsFolder=" + plugins +
			"\n[Filenames]\n";
		static const char* const keys[] = {"GS", "PAD", "SPU2", "CDVD", "USB", "FW", "DEV9"};
		wxString files[sizeof(keys) / sizeof(keys[0])];
		NullPluginPaths(files);
		for (size_t id = 0; id < sizeof(keys) / sizeof(keys[0]); ++id)
			ini += std::string(keys[id]) + "=" + files[id].AfterLast(L'/').ToStdString() + "\n";
		ini += "BIOS=osdboot.rom\n";

		const std::string path = folder + "/KOLVO_ui.ini";
		std::ofstream(path, std::ios::binary) << ini;
		return path;
	}

	// A temporary settings folder written by WriteRunnableSettings.
	struct ScratchSettings
	{
		TempDir folder{"kv_scratch_settings"};
		ScratchSettings() { WriteRunnableSettings(folder.path()); }

		// The program's argument that selects this folder.
		std::string CfgPathArg() const { return "--cfgpath=" + folder.path(); }
		// The program's log file.
		std::string LogFile() const { return folder / "logs/emuLog.txt"; }
		std::string LogText() const { return TempDir::read(LogFile()); }
		// Gives a key of the UI settings file another value (keys are unique
		// across its groups here); false when the file has no such key.
		bool SetUiSetting(const std::string& key, const std::string& value) const
		{
			std::string text = TempDir::read(folder / "KOLVO_ui.ini");
			const size_t at = text.find("\n" + key + "=");
			if (at == std::string::npos)
				return false;
			text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + "=" + value);
			folder.write("KOLVO_ui.ini", text);
			return true;
		}
		// Adds groups of the test's own to the UI settings file ("[Group]\nKey=value\n").
		void AppendUiSettings(const std::string& text) const
		{
			std::ofstream(folder / "KOLVO_ui.ini", std::ios::binary | std::ios::app) << text;
		}
	};
} // namespace KvTest
