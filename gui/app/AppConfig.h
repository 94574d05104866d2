#pragma once

// The application's settings record: everything the user interface owns
// (window places, last pages, language and theme, the current image, the
// card slots, the folders, the BIOS and plug-in files, the GS window and
// frame-rate options, the preset choice) and, as one member, the emulator
// core's settings. The core's member goes to the VM settings file through
// its own LoadSave; everything else to the UI settings file through
// AppConfig::LoadSave, one routine for both directions.

#include "gui/app/AppFolders.h"

#include "cdvd/CdvdSource.h"
#include "iop/FileMcd.h"
#include "pluginhost/PluginApi.h"
#include "settings/Config.h"

#include "Utilities/FixedPointTypes.h"
#include "Utilities/Path.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

class IniInterface;

enum AspectRatioType
{
	AspectRatio_Stretch = 0,
	AspectRatio_4_3,
	AspectRatio_16_9,
	AspectRatio_MaxCount
};

// The primary display's size, which GSWindowOptions::SanityCheck fits the
// window into. The program's asks the toolkit; headless hosts set their own.
typedef wxSize ScreenSizeFn();
// Installs a provider (null restores the toolkit's); returns the previous one.
ScreenSizeFn* SetScreenSizeProvider(ScreenSizeFn* provider);
wxSize GetScreenSize();

// --------------------------------------------------------------------------------------
//  McdSlotOptions
// --------------------------------------------------------------------------------------
// Slots 0 and 1 are the two ports; 2-4 the multitap slots 2-4 of port 1,
// 5-7 those of port 2.
struct McdSlotOptions
{
	wxFileName Filename; // relative to the memory-cards folder
	bool Enabled;
};

// --------------------------------------------------------------------------------------
//  ConsoleLogOptions
// --------------------------------------------------------------------------------------
struct ConsoleLogOptions
{
	bool Visible;
	bool AutoDock;
	wxPoint DisplayPosition;
	wxSize DisplaySize;
	int FontSize;
	wxString Theme;

	ConsoleLogOptions();
	void LoadSave(IniInterface& ini);
	// A stored size or place the screen cannot hold is made to fit as it is
	// read, before the window is built at it.
	void SanityCheck();
};

// --------------------------------------------------------------------------------------
//  FolderOptions
// --------------------------------------------------------------------------------------
// The folders of the "Folders" group. Plug-ins, settings, themes and
// documents are the user-mode globals; operator[] reaches them too.
struct FolderOptions
{
	// One bit per member folder that follows its default location, in the
	// order Bios, Snapshots, Savestates, MemoryCards, Logs, Langs, Cheats, CheatsWS.
	uint8_t UseDefault;

	wxDirName Bios;
	wxDirName Snapshots;
	wxDirName Savestates;
	wxDirName MemoryCards;
	wxDirName Langs;
	wxDirName Logs;
	wxDirName Cheats;
	wxDirName CheatsWS;

	wxDirName RunIso; // last folder a disc image was picked from
	wxDirName RunELF; // last folder an ELF was picked from

	FolderOptions();
	void LoadSave(IniInterface& ini);

	// Every folder that follows its default gets the default's current location.
	void ApplyDefaults();

	wxDirName& operator[](FolderId id);
	const wxDirName& operator[](FolderId id) const;
	void Set(FolderId id, const wxDirName& folder, bool useDefault);
	bool IsDefault(FolderId id) const;
};

// --------------------------------------------------------------------------------------
//  FilenameOptions
// --------------------------------------------------------------------------------------
struct FilenameOptions
{
	wxFileName Bios;
	wxFileName Plugins[PluginId_Count]; // by plug-in id

	FilenameOptions();
	void LoadSave(IniInterface& ini);

	const wxFileName& Plugin(PluginsEnum_t id) const { return Plugins[id]; }
};

// --------------------------------------------------------------------------------------
//  GSWindowOptions
// --------------------------------------------------------------------------------------
struct GSWindowOptions
{
	bool CloseOnEsc;
	bool DefaultToFullscreen;
	bool AlwaysHideMouse;
	bool DisableResizeBorders;
	bool DisableScreenSaver;

	AspectRatioType AspectRatio;
	FixedInt Zoom;
	FixedInt VerticalStretch; // carried for the GS window, not stored
	FixedInt OffsetX;
	FixedInt OffsetY;

	wxSize WindowSize;
	wxPoint WindowPos;
	bool IsMaximized;
	bool IsFullscreen;
	bool IsToggleFullscreenOnDoubleClick;

	GSWindowOptions();
	void LoadSave(IniInterface& ini);
	// Fits the window into the screen and the aspect ratio into its names.
	void SanityCheck();
};

// --------------------------------------------------------------------------------------
//  FramerateOptions
// --------------------------------------------------------------------------------------
struct FramerateOptions
{
	bool SkipOnLimit;
	bool SkipOnTurbo;

	FixedInt NominalScalar;
	FixedInt TurboScalar;
	FixedInt SlomoScalar;

	FramerateOptions();
	void LoadSave(IniInterface& ini);
	// Each scalar into 0.05 .. 10.00; the frame-rate panels call it on apply.
	void SanityCheck();
};

// --------------------------------------------------------------------------------------
//  AppConfig
// --------------------------------------------------------------------------------------
class AppConfig
{
public:
	wxPoint MainGuiPosition;

	// The page last shown in each settings dialog; "none" remembers none.
	wxString SysSettingsTabName;
	wxString McdSettingsTabName;
	wxString ComponentsTabName;
	wxString AppSettingsTabName;
	wxString GameDatabaseTabName;

	int LanguageId; // toolkit language id; 0 is the system's default
	wxString LanguageCode;
	int RecentIsoCount;
	wxString DeskTheme;
	int Listbook_ImageSize;
	int Toolbar_ImageSize;
	bool Toolbar_ShowLabels;

	bool McdCompressNTFS;
	bool EnableSpeedHacks;
	bool EnableGameFixes;
	bool EnablePresets;
	int PresetIndex; // 0 .. GetMaxPresetIndex()

	wxString CurrentIso;
	wxString CurrentELF;
	CdvdSourceType CdvdSource;

	McdSlotOptions McdSlots[McdSlotCount];
	ConsoleLogOptions ProgramLog;
	FolderOptions Folders;
	FilenameOptions Filenames;
	GSWindowOptions GSWindow;
	FramerateOptions Framerate;

	// Stored in the VM settings file, not by LoadSave.
	EmuCoreSettings EmuSettings;

	AppConfig();
	// Whole copies, EmuSettings included: the settings dialogs keep one to
	// restore when a panel refuses, and preset previews work on one.
	AppConfig(const AppConfig&) = default;
	AppConfig& operator=(const AppConfig&) = default;

	// The UI settings file's keys: the root ones, the cards, then each group.
	void LoadSave(IniInterface& ini);
	void LoadSaveRootItems(IniInterface& ini);
	void LoadSaveMemcards(IniInterface& ini);
	// The user-mode globals, kept outside the UI file; saving writes
	// nothing in portable mode.
	static void LoadSaveUserMode(IniInterface& ini);

	// A file of the folder's: an absolute name stands as it is.
	wxFileName GetMcdFilePath(unsigned slot) const;
	wxFileName GetBiosFilePath() const;
	wxFileName GetPluginFilePath(PluginsEnum_t id) const;
	// Whether the path names the file that the plug-in's setting names.
	bool PluginFileMatches(PluginsEnum_t id, const wxString& path) const;

	// Rewrites the record to a speed-hack preset (0 .. GetMaxPresetIndex());
	// false, with nothing changed, for an index out of range.
	bool ApplyPreset(int index);
};

// The live record.
extern AppConfig* g_AppConfig;

int GetMaxPresetIndex();
// The preset's label ("1 - Safest") and the name of its colour in the
// toolkit's colour database; false, with both left alone, for an index out of range.
bool GetPresetDescription(int index, wxString& label, wxString& colourName);
