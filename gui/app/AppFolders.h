#pragma once

// Where the user's files live: the user mode chosen at start-up, the
// user-mode folders kept outside the UI settings file, and the default
// location of every folder the settings name.

#include "Utilities/Path.h"

// The user folders, as the settings dialogs and FolderOptions address them.
enum FolderId
{
	FolderId_Plugins = 0,
	FolderId_Settings,
	FolderId_Themes,
	FolderId_Bios,
	FolderId_Snapshots,
	FolderId_Savestates,
	FolderId_MemoryCards,
	FolderId_Logs,
	FolderId_Langs,
	FolderId_Documents,
	FolderId_Cheats,
	FolderId_CheatsWS,

	FolderId_COUNT
};

enum UserMode
{
	UserMode_Installed = 0,
	UserMode_Portable,
};

// Where the documents folder is: the platform's own or a folder of the user's.
enum DocsModeType
{
	DocsFolder_User = 0,
	DocsFolder_Custom,
};

// Decided at start-up, before any settings are read.
extern UserMode CurrentUserMode;
bool IsPortable();

// The user-mode settings and the folders stored beside them.
extern DocsModeType DocumentsFolderMode;
extern wxDirName CustomDocumentsFolder;
extern wxDirName SettingsFolder;
extern wxDirName Install_Dir;
extern wxDirName ThemesFolder;
extern wxDirName PluginsFolder;
extern bool UseDefaultSettingsFolder;
extern bool UseDefaultThemesFolder;
extern bool UseDefaultPluginsFolder;

// The folder of the running program, taken once.
wxDirName GetProgramFolder();
// CustomDocumentsFolder in custom mode (the program folder while that is
// unset), else the platform's documents folder + "KOLVO".
wxDirName GetDocumentsFolder();
// Where a folder lies when the user has not chosen one.
wxDirName GetDefaultFolder(FolderId id);
