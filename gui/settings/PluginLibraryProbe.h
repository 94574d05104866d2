#pragma once

// Recognises a plug-in library file: it must load as a dynamic library and
// export the three identification functions of the plug-in interface. The
// plug-in selector's enumeration probes every library file of the plug-ins
// folder this way and keeps one EnumeratedPluginInfo per file.

#include "pluginhost/PluginApi.h"

#include "Utilities/Exceptions.h"

#include <wx/dynlib.h>
#include <wx/string.h>

#include <cstdint>

class PluginLibraryProbe
{
public:
	// Loads and examines the file; throws Exception::BadStream ("File is not
	// a valid dynamic library.") or Exception::NotEnumerablePlugin, leaving
	// nothing loaded. On success the library stays loaded until destruction.
	explicit PluginLibraryProbe(const wxString& path);
	~PluginLibraryProbe();

	PluginLibraryProbe(const PluginLibraryProbe&) = delete;
	PluginLibraryProbe& operator=(const PluginLibraryProbe&) = delete;

	// The name the library reports for itself.
	wxString GetName() const;
	const wxString& GetPath() const { return m_path; }

	// The library's version word for one type bit.
	PS2EgetLibVersion2Fn GetLibVersion2 = nullptr;
	// The type bits the library implements, as it answered at construction.
	uint32_t TypeMask = 0;

protected:
	wxString m_path;
	wxDynamicLibrary m_library;
	PS2EgetLibTypeFn m_getLibType = nullptr;
	PS2EgetLibNameFn m_getLibName = nullptr;
};

// What the enumeration learnt of one library file.
struct EnumeratedPluginInfo
{
	uint32_t ValidTypes = 0;  // type bits whose interface version matched
	uint32_t ProbedTypes = 0; // type bits set while the library was examined
	wxString LibraryName;
	wxString Versions[PluginId_Count]; // by plug-in id
};
