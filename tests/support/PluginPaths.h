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

	// The project's null plug-in of every type, by plug-in id (GS, PAD, SPU2,
	// CDVD, USB, FW, DEV9).
	template <size_t Count>
	void NullPluginPaths(wxString (&paths)[Count])
	{
		static const char* const names[] = {"nullGS", "nullPAD", "nullSPU2", "nullCDVD", "nullUSB", "nullFW", "nullDEV9"};
		static_assert(Count == sizeof(names) / sizeof(names[0]), "one path per plug-in type");
		for (size_t id = 0; id < Count; ++id)
			paths[id] = PluginPath(names[id]);
	}
} // namespace KvTest
