// The settings file: any bytes, made readable as the program makes a
// hand-edited file readable and read as the ini text the emulator loads its
// core settings from, must load into some settings without a fault, and
// without an assertion of the toolkit's ini reader.

#include "settings/Config.h"

#include "Utilities/IniInterface.h"
#include "Utilities/SettingsFileText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <wx/convauto.h>
#include <wx/debug.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace
{
	void AbortOnAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) { std::abort(); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const wxAssertHandler_t installed = wxSetAssertHandler(&AbortOnAssertion);
	(void)installed;
	wxLogNull noWxLog;
	std::vector<std::string> warnings;
	const std::string text = CleanSettingsText(SettingsTextAsUtf8(std::string(reinterpret_cast<const char*>(data), size)), warnings);
	wxMemoryInputStream in(text.data(), text.size());
	wxFileConfig config(in, wxConvAuto());
	IniLoader loader(config);
	EmuCoreSettings settings;
	settings.LoadSave(loader);
	return 0;
}
