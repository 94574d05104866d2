#include "gui/app/PluginFileList.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"

#include <wx/dir.h>

void BuildPluginFileList(wxString (&files)[PluginId_Count], const wxFileName (&overrides)[PluginId_Count])
{
	for (int id = 0; id < PluginId_Count; ++id)
	{
		files[id] = overrides[id].GetFullPath();
		if (files[id].IsEmpty() || !wxFileName::FileExists(files[id]))
			files[id] = g_AppConfig ? g_AppConfig->GetPluginFilePath(PluginsEnum_t(id)).GetFullPath() : wxString();
	}
}

void BuildPluginFileList(wxString (&files)[PluginId_Count])
{
	// Without the application (a headless host) no command line was read.
	static const wxFileName none[PluginId_Count];
	KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp);
	BuildPluginFileList(files, app ? app->Overrides.Filenames.Plugins : none);
}

int EnumeratePluginsInFolder(const wxDirName& folder, wxArrayString* into)
{
	if (!folder.DirExists())
		return 0;

	wxArrayString counted;
	wxArrayString& list = into ? *into : counted;
	const size_t first = list.size();
	const size_t found = wxDir::GetAllFiles(folder.ToString(), &list, wxString::Format(L"*%s", PluginLibraryExtension), wxDIR_FILES);
	for (size_t i = first; i < list.size(); ++i)
		list[i] = Path::MakeAbsolute(list[i]);
	return int(found);
}
