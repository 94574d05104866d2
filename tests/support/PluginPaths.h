#pragma once

// Where the build puts the project's plug-ins: <build>/plugins/lib<name>.so.

#include <string>
#include <wx/string.h>

namespace KvTest
{
	inline std::string PluginLibraryFile(const std::string& name)
	{
		return std::string(KV_BUILD_DIR "/plugins/lib") + name + ".so";
	}

	inline wxString PluginPath(const char* name)
	{
		return wxString::FromUTF8(PluginLibraryFile(name).c_str());
	}
} // namespace KvTest
