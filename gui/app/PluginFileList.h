#pragma once

// Which plug-in library files to load, and which library files a folder holds.

#include "pluginhost/PluginApi.h"

#include "Utilities/Path.h"

#include <wx/arrstr.h>

// The file-name extension of a plug-in library.
constexpr const wxChar* PluginLibraryExtension = L".so";

// The file to load for each plug-in id, in table order: the command line's
// file for the type when it names an existing file (not a folder), else the
// configured one (the plug-ins folder joined with the type's file name).
void BuildPluginFileList(wxString (&files)[PluginId_Count], const wxFileName (&overrides)[PluginId_Count]);
// The same with this run's command-line files.
void BuildPluginFileList(wxString (&files)[PluginId_Count]);

// The plug-in library files directly in the folder (no sub-folders, no
// hidden files), appended to the list as absolute paths; answers how many
// were found, 0 when the folder does not exist. Without a list it only counts.
int EnumeratePluginsInFolder(const wxDirName& folder, wxArrayString* into = nullptr);
