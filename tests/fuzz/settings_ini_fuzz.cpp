// The settings file: any bytes, read as the ini text the emulator loads its
// core settings from, must load into some settings without a fault.

#include "settings/Config.h"

#include "Utilities/IniInterface.h"

#include <cstddef>
#include <cstdint>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	wxLogNull noWxLog;
	wxMemoryInputStream in(data, size);
	wxFileConfig config(in, wxConvUTF8);
	IniLoader loader(config);
	EmuCoreSettings settings;
	settings.LoadSave(loader);
	return 0;
}
