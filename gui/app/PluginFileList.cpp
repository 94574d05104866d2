#include "gui/app/PluginFileList.h"

#include "gui/app/AppConfig.h"

#include <wx/dir.h>

namespace
{
	// This run's command-line plug-in files; none until the command line
	// fills them.
	const wxFileName s_noOverrides[PluginId_Count];
} // namespace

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
	BuildPluginFileList(files, s_noOverrides);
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
