/*
 * Chooses the library file for each plug-in id and lists the libraries in a folder. Nothing is
 * loaded here; callers get paths or a count.
 */
#include "gui/app/PluginFileList.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"

#include "Utilities/HostFiles.h"

#include <wx/dir.h>

void BuildPluginFileList(wxString (&files)[PluginId_Count], const wxFileName (&overrides)[PluginId_Count])
{
	for (int id = 0; id < PluginId_Count; ++id)
	{
		files[id] = overrides[id].GetFullPath();
		// An override that is empty or names no existing file falls back to the settings, and to
		// an empty path when there are none.
		if (files[id].IsEmpty() || !wxFileName::FileExists(files[id]))
			files[id] = g_AppConfig ? g_AppConfig->GetPluginFilePath(PluginsEnum_t(id)).GetFullPath() : wxString();
	}
}

void BuildPluginFileList(wxString (&files)[PluginId_Count])
{
	// Without the application (a headless host) no command line was read.
	static const wxFileName none[PluginId_Count];
	// The cast gives null when there is no application object or it is of another class.
	KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp);
	BuildPluginFileList(files, app ? app->Overrides.Filenames.Plugins : none);
}

int EnumeratePluginsInFolder(const wxDirName& folder, wxArrayString* into)
{
	if (!folder.DirExists())
		return 0;

	wxArrayString counted;
	wxArrayString& list = into ? *into : counted;
	wxArrayString named;
	wxDir::GetAllFiles(folder.ToString(), &named, wxString::Format(L"*%s", PluginLibraryExtension), wxDIR_FILES);
	// Loading a FIFO or device named like a library would block for good.
	int found = 0;
	for (const wxString& file : named)
	{
		// The name filter alone is not enough, so entries that are not regular files are left out
		// of both the list and the count.
		if (!HostFiles::IsRegularFile(std::string(file.fn_str())))
			continue;
		list.push_back(Path::MakeAbsolute(file));
		++found;
	}
	return found;
}
