/*
 * Holds the folder settings and works out the default folders. GetDefaultFolder joins a name from
 * its table to the program's folder or the documents folder; the latter follows the current mode
 * and environment at each call.
 */
#include "gui/app/AppFolders.h"

#include <cstdlib>
#include <wx/stdpaths.h>

UserMode CurrentUserMode = UserMode_Installed;

DocsModeType DocumentsFolderMode = DocsFolder_User;
wxDirName CustomDocumentsFolder;
wxDirName SettingsFolder;
wxDirName Install_Dir;
wxDirName ThemesFolder;
wxDirName PluginsFolder;
bool UseDefaultSettingsFolder = true;
bool UseDefaultThemesFolder = true;
bool UseDefaultPluginsFolder = true;

namespace
{
	// $XDG_DOCUMENTS_DIR, else ~/Documents: read each time, so a changed
	// HOME is followed.
	wxDirName PlatformDocumentsFolder()
	{
		const char* docs = std::getenv("XDG_DOCUMENTS_DIR");
		// An empty variable counts as unset. Without HOME the result is Documents under the
		// current directory.
		if (docs && *docs)
			return wxDirName(wxString::FromUTF8(docs));
		const char* home = std::getenv("HOME");
		return wxDirName(wxString::FromUTF8(home ? home : ".")).CombineDir(wxDirName(L"Documents"));
	}
} // namespace

bool IsPortable()
{
	return CurrentUserMode == UserMode_Portable;
}

wxDirName GetProgramFolder()
{
	static const wxDirName folder(wxFileName(wxStandardPaths::Get().GetExecutablePath()));
	return folder;
}

wxDirName GetDocumentsFolder()
{
	// Custom mode with no folder set falls back to the program's folder.
	if (DocumentsFolderMode == DocsFolder_Custom)
		return CustomDocumentsFolder.ToString().IsEmpty() ? GetProgramFolder() : CustomDocumentsFolder;
	return PlatformDocumentsFolder().CombineDir(wxDirName(L"KOLVO"));
}

wxDirName GetDefaultFolder(FolderId id)
{
	struct Default
	{
		bool underProgram; // else under the documents folder
		const wxChar* name;
	};
	// Indexed by FolderId, so the rows must keep the order of the enum.
	static const Default defaults[FolderId_COUNT] = {
		{true, L"plugins"},
		{false, L"inis"},
		{true, L"themes"},
		{false, L"bios"},
		{false, L"snaps"},
		{false, L"sstates"},
		{false, L"memcards"},
		{false, L"logs"},
		{true, L"Langs"},
		{false, nullptr},
		{true, L"cheats"},
		{false, L"cheats_ws"},
	};
	if (id == FolderId_Documents)
		return CustomDocumentsFolder;
	// An id outside the table gives an empty folder.
	if (id < 0 || id >= FolderId_COUNT)
		return wxDirName();
	const Default& entry = defaults[id];
	const wxDirName base = entry.underProgram ? GetProgramFolder() : GetDocumentsFolder();
	// In user mode with HOME=/home/user and XDG_DOCUMENTS_DIR unset, the sstates row gives
	// /home/user/Documents/KOLVO/sstates.
	return base.CombineDir(wxDirName(entry.name));
}
