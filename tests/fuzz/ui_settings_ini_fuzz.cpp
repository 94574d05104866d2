// The UI settings file: any bytes, read as the ini text the application
// loads its own settings from (with the user-mode keys and the log-source
// switches), must load into some record, pass the window's sanity check and
// save again without a fault.

#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/LogSourceSettings.h"
#include "gui/frames/ConsoleLogSources.h"

#include "settings/TraceLog.h"

#include "Utilities/Console.h"
#include "Utilities/IniInterface.h"
#include "Utilities/SettingsFileText.h"

#include "fuzz/FuzzInputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <wx/convauto.h>
#include <wx/fileconf.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>

namespace
{
	// The program folder comes from the toolkit's standard paths, which
	// need an application object; the screen is a fixed one. The warnings
	// of bad values would pile up in the console's start-up buffer.
	struct UiSettingsFuzzHost
	{
		wxInitializer toolkit;
		UiSettingsFuzzHost()
		{
			KvFuzz::SilenceConsole();
			// The toolkit's own checks on odd file texts would walk the
			// stack for a report each time.
			wxDisableAsserts();
			SetScreenSizeProvider([] { return wxSize(1024, 768); });
			for (int i = 0; i < ConsoleLogSourceCount; ++i)
				if (!ConsoleLogSourceList()[i].IsSeparator())
					switches.push_back(ConsoleLogSourceList()[i].Enabled);
			for (TraceLogSource* source : TraceLogSourceList)
				switches.push_back(&source->Enabled);
			switches.push_back(&DevConsoleEnabled);
		}

		// Each input starts from the same globals, so a finding replays alone.
		void Restart()
		{
			DocumentsFolderMode = DocsFolder_Custom;
			CustomDocumentsFolder = wxDirName(L"/kolvo-fuzz-docs");
			UseDefaultSettingsFolder = true;
			SettingsFolder = wxDirName();
			Install_Dir = wxDirName(L"/kolvo-fuzz-install");
			RelativePathBase = Install_Dir;
			ThemesFolder = wxDirName();
			for (bool* flag : switches)
				*flag = false;
		}

		std::vector<bool*> switches;
	};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static UiSettingsFuzzHost host;
	host.Restart();
	wxLogNull noWxLog;
	// Made readable as the program makes a hand-edited file readable.
	std::vector<std::string> warnings;
	const std::string text = CleanSettingsText(SettingsTextAsUtf8(std::string(reinterpret_cast<const char*>(data), size)), warnings);
	wxMemoryInputStream in(text.data(), text.size());
	wxFileConfig config(in, wxConvAuto());
	LoadUserModeSettings(&config);
	AppConfig settings;
	{
		IniLoader loader(config);
		LoadSaveConsoleLogSources(loader);
		LoadSaveTraceLogSources(loader);
		settings.LoadSave(loader);
	}
	settings.ApplyPreset(settings.PresetIndex);
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
		settings.GetMcdFilePath(slot);

	wxStringInputStream empty(wxEmptyString);
	wxFileConfig out(empty);
	SaveUserModeSettings(&out);
	IniSaver saver(out);
	settings.LoadSave(saver);
	LoadSaveConsoleLogSources(saver);
	LoadSaveTraceLogSources(saver);
	return 0;
}
