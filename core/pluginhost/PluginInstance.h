#pragma once

// One plug-in library loaded for one plug-in type: found, loaded, identified,
// told the emulator's version, bound and tested by the constructor, which
// throws (leaving nothing loaded) when any step fails. Deleting the instance
// unloads the library; the program-wide type functions keep their values.

#include "pluginhost/PluginTables.h"

#include <wx/dynlib.h>
#include <wx/string.h>

// What the plug-ins are told through PS2EsetEmuVersion.
extern const char* const KolvoEmuName; // "Kolvo"
extern const uint32_t KolvoEmuVersion; // 0.9.7, bytes from the top 0, 9, 7, 0

class PluginInstance
{
public:
	int Id;
	bool IsInitialized = false; // changed by the host only
	bool IsOpen = false;        // changed by the host only

	wxString Path;    // the library file
	wxString Name;    // from PS2EgetLibName
	wxString Version; // "major.minor.patch" from PS2EgetLibVersion2

	PluginCommonApi CommonApi = {};

	wxDynamicLibrary Library;

	// Throws Exception::PluginInitError (empty path) or PluginLoadError.
	PluginInstance(int id, const wxString& path);
	virtual ~PluginInstance();

	PluginInstance(const PluginInstance&) = delete;
	PluginInstance& operator=(const PluginInstance&) = delete;

	// The three binding passes, in the order the constructor runs them.
	void BindCommonApi(int id);
	void BindPluginApi(int id);
	void BindOptionalApi(int id);

private:
	// The export of that exact name; null when missing or nothing is loaded.
	PluginFnPtr GetSymbol(const char* name) const;
	const PluginInfo& Info() const;
};
