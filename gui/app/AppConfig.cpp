/*
 * Gives the application's settings their defaults, keeps them in range and carries them to and
 * from the ini file. Each LoadSave serves both directions: the same entry calls read or write
 * depending on the mode of the ini, and the order of steps around them matters, since flags must
 * be known before default folders are applied and values loaded before they are checked.
 * AppConfig::LoadSave runs the root items and memory cards first, then each option group, and
 * flushes at the end. Window checks share one replaceable source for the screen size.
 */
#include "gui/app/AppConfig.h"
#include "gui/app/Language.h"

#include "pluginhost/PluginTables.h"

#include "Utilities/FastFormatString.h"
#include "Utilities/IniInterface.h"

#include <algorithm>
#include <wx/gdicmn.h>

// Null until a record is installed; AppApplySettings returns at once while it is.
AppConfig* g_AppConfig = nullptr;

namespace
{
	// Names are matched to the enum by position and a null ends the list, so a new source has to
	// be added in enum order.
	const wxChar* const CdvdSourceNames[] = {L"Iso", L"Plugin", L"NoDisc", nullptr};
	const wxChar* const AspectRatioNames[] = {L"Stretch", L"4:3", L"16:9", nullptr};

	// The member folders in UseDefault's bit order.
	const FolderId DefaultFlagFolders[] = {
		FolderId_Bios,
		FolderId_Snapshots,
		FolderId_Savestates,
		FolderId_MemoryCards,
		FolderId_Logs,
		FolderId_Langs,
		FolderId_Cheats,
		FolderId_CheatsWS,
	};
	// Runs parallel to DefaultFlagFolders: index 3 is the memory cards in both, and bit 3 of
	// UseDefault. A change to one table must be made in the other.
	const wxChar* const DefaultFlagKeys[] = {
		L"UseDefaultBios",
		L"UseDefaultSnapshots",
		L"UseDefaultSavestates",
		L"UseDefaultMemoryCards",
		L"UseDefaultLogs",
		L"UseDefaultLangs",
		L"UseDefaultCheats",
		L"UseDefaultCheatsWS",
	};

	// The UseDefault bit of a member folder, or -1.
	int DefaultFlagBit(FolderId id)
	{
		// The plug-in, settings and theme folders are not in the table and give -1; their flags
		// are separate bools, which Set and IsDefault handle after this lookup.
		for (int bit = 0; bit < 8; ++bit)
			if (DefaultFlagFolders[bit] == id)
				return bit;
		return -1;
	}

	wxSize ToolkitScreenSize()
	{
		return wxGetDisplaySize();
	}

	// Never null, since SetScreenSizeProvider puts the toolkit's function in place of a null;
	// GetScreenSize can call it unchecked.
	ScreenSizeFn* screenSizeProvider = ToolkitScreenSize;

	// File and folder entries read relative paths, and write them in portable mode.
	bool RelativePaths(const IniInterface& ini)
	{
		return ini.IsLoading() || IsPortable();
	}

	FixedInt Clamped(FixedInt value, int lowest, int highest)
	{
		return FixedInt::FromRaw(std::clamp(value.Raw, lowest, highest));
	}
} // namespace

ScreenSizeFn* SetScreenSizeProvider(ScreenSizeFn* provider)
{
	// Handed back so that a caller can restore it after a temporary replacement.
	ScreenSizeFn* previous = screenSizeProvider;
	screenSizeProvider = provider ? provider : ToolkitScreenSize;
	return previous;
}

wxSize GetScreenSize()
{
	return screenSizeProvider();
}

// --------------------------------------------------------------------------------------
//  ConsoleLogOptions
// --------------------------------------------------------------------------------------
ConsoleLogOptions::ConsoleLogOptions()
	: Visible(true)
	, AutoDock(true)
	, DisplayPosition(wxDefaultPosition)
	, DisplaySize(680, 560)
	, FontSize(8)
	, Theme(L"Default")
{
}

void ConsoleLogOptions::LoadSave(IniInterface& ini)
{
	// The group stays open for the life of path, so the entries that follow are stored under it.
	ScopedIniGroup path(ini, L"ProgramLog");

	IniEntry(Visible);
	IniEntry(AutoDock);
	IniEntry(DisplayPosition);
	IniEntry(DisplaySize);
	// The toolkit asserts on a font of no size; no log needs more than this.
	IniEntryInRange(FontSize, 1, 72);
	IniEntry(Theme);

	if (ini.IsLoading())
		SanityCheck();
}

void ConsoleLogOptions::SanityCheck()
{
	const wxSize screen = GetScreenSize();
	// The inner max keeps the upper bound from falling below 160, which std::clamp does not allow.
	// The size is settled before the position because the test below uses it.
	DisplaySize.x = std::clamp(DisplaySize.x, 160, std::max(screen.x, 160));
	DisplaySize.y = std::clamp(DisplaySize.y, 160, std::max(screen.y, 160));
	// The whole window has to fit: on a 1920x1080 screen a 680x560 window at x 1500 would end at
	// 2180, so its position goes back to the default.
	if (DisplayPosition != wxDefaultPosition && !wxRect(wxPoint(0, 0), screen).Contains(wxRect(DisplayPosition, DisplaySize)))
		DisplayPosition = wxDefaultPosition;
}

// --------------------------------------------------------------------------------------
//  FolderOptions
// --------------------------------------------------------------------------------------
FolderOptions::FolderOptions()
	: UseDefault(0xFF)
	, Bios(GetDefaultFolder(FolderId_Bios))
	, Snapshots(GetDefaultFolder(FolderId_Snapshots))
	, Savestates(GetDefaultFolder(FolderId_Savestates))
	, MemoryCards(GetDefaultFolder(FolderId_MemoryCards))
	, Langs(GetDefaultFolder(FolderId_Langs))
	, Logs(GetDefaultFolder(FolderId_Logs))
	, CheatsWS(GetDefaultFolder(FolderId_CheatsWS))
	, RunIso(GetDocumentsFolder())
	, RunELF(GetDocumentsFolder())
{
	// Cheats starts empty; its default location comes with ApplyDefaults.
}

void FolderOptions::ApplyDefaults()
{
	// Replaces only the folders whose bit is set; a folder with a cleared bit keeps the path the
	// user chose.
	for (int bit = 0; bit < 8; ++bit)
		if (UseDefault & (1 << bit))
			(*this)[DefaultFlagFolders[bit]] = GetDefaultFolder(DefaultFlagFolders[bit]);
	if (UseDefaultPluginsFolder)
		PluginsFolder = GetDefaultFolder(FolderId_Plugins);
}

void FolderOptions::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"Folders");

	// A folder that follows its default is written at its current default.
	if (ini.IsSaving())
		ApplyDefaults();

	// Passes one bit through the ini as a bool and puts the answer back into the mask: with
	// UseDefault at 0xFF, a stored false for bit 3 leaves 0xF7.
	auto flag = [&](int bit) {
		const bool set = UseDefault & (1 << bit);
		const bool stored = ini.EntryBitBool(DefaultFlagKeys[bit], set, set);
		UseDefault = stored ? (UseDefault | (1 << bit)) : (UseDefault & ~(1 << bit));
	};
	for (int bit = 0; bit < 6; ++bit)
		flag(bit);
	IniEntry(UseDefaultPluginsFolder);
	flag(6);
	flag(7);

	const bool relative = RelativePaths(ini);
	ini.Entry(L"Bios", Bios, Bios, relative);
	ini.Entry(L"Snapshots", Snapshots, Snapshots, relative);
	ini.Entry(L"Savestates", Savestates, Savestates, relative);
	ini.Entry(L"MemoryCards", MemoryCards, MemoryCards, relative);
	ini.Entry(L"Logs", Logs, Logs, relative);
	ini.Entry(L"Langs", Langs, Langs, relative);
	ini.Entry(L"Cheats", Cheats, Cheats, relative);
	ini.Entry(L"CheatsWS", CheatsWS, CheatsWS, relative);
	// Unlike its neighbours, this entry has a fixed default, "plugins" in the install folder,
	// instead of the member's current value.
	ini.Entry(L"PluginsFolder", PluginsFolder, Install_Dir.CombineDir(wxDirName(L"plugins")), relative);
	ini.Entry(L"RunIso", RunIso, RunIso, relative);
	ini.Entry(L"RunELF", RunELF, RunELF, relative);

	if (ini.IsLoading())
	{
		// Has to follow both the flags and the paths: a folder flagged as default drops the path
		// just read from the file and takes today's default location.
		ApplyDefaults();
		// A folder not set yet stays empty rather than becoming the working folder.
		for (int id = 0; id < FolderId_COUNT; ++id)
		{
			// An id without a member folder yields the empty stand-by folder of operator[], which
			// the test below skips.
			wxDirName& folder = (*this)[FolderId(id)];
			if (!folder.ToString().IsEmpty())
				folder.Normalize(PathNormFull);
		}
	}
}

wxDirName& FolderOptions::operator[](FolderId id)
{
	// Shares the lookup of the const version. Casting the const away is allowed here because this
	// overload is only called on an object that is not const.
	return const_cast<wxDirName&>(static_cast<const FolderOptions&>(*this)[id]);
}

const wxDirName& FolderOptions::operator[](FolderId id) const
{
	switch (id)
	{
		case FolderId_Plugins: return PluginsFolder;
		case FolderId_Settings: return SettingsFolder;
		case FolderId_Themes: return ThemesFolder;
		case FolderId_Bios: return Bios;
		case FolderId_Snapshots: return Snapshots;
		case FolderId_Savestates: return Savestates;
		case FolderId_MemoryCards: return MemoryCards;
		case FolderId_Logs: return Logs;
		case FolderId_Langs: return Langs;
		case FolderId_Documents: return CustomDocumentsFolder;
		case FolderId_Cheats: return Cheats;
		case FolderId_CheatsWS: return CheatsWS;
		default: break;
	}
	// No folder has such an id: the caller gets an empty one.
	static wxDirName none;
	// Emptied on every such lookup, because the other overload hands it out writable and an
	// earlier caller may have stored a path in it. The reference is shared by all unknown ids.
	none = wxDirName();
	return none;
}

void FolderOptions::Set(FolderId id, const wxDirName& folder, bool useDefault)
{
	(*this)[id] = folder;
	// Exactly one flag is updated, either a mask bit or one of the three bools. Other folders,
	// such as the documents folder, have no flag, and useDefault is ignored for them. With
	// useDefault true, the next ApplyDefaults replaces the path given here for the mask folders
	// and the plug-in folder.
	const int bit = DefaultFlagBit(id);
	if (bit >= 0)
		UseDefault = useDefault ? (UseDefault | (1 << bit)) : (UseDefault & ~(1 << bit));
	else if (id == FolderId_Plugins)
		UseDefaultPluginsFolder = useDefault;
	else if (id == FolderId_Settings)
		UseDefaultSettingsFolder = useDefault;
	else if (id == FolderId_Themes)
		UseDefaultThemesFolder = useDefault;
}

bool FolderOptions::IsDefault(FolderId id) const
{
	const int bit = DefaultFlagBit(id);
	if (bit >= 0)
		return UseDefault & (1 << bit);
	switch (id)
	{
		case FolderId_Plugins: return UseDefaultPluginsFolder;
		case FolderId_Settings: return UseDefaultSettingsFolder;
		case FolderId_Themes: return UseDefaultThemesFolder;
		// Folders without a flag count as chosen by the user.
		default: return false;
	}
}

// --------------------------------------------------------------------------------------
//  FilenameOptions
// --------------------------------------------------------------------------------------
FilenameOptions::FilenameOptions()
	: Bios(L"Please Configure")
{
	for (wxFileName& plugin : Plugins)
		plugin = wxFileName(L"Please Configure");
}

void FilenameOptions::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"Filenames");

	// Portable settings move with the program: only the bare names are kept.
	const bool bare = ini.IsSaving() && IsPortable();
	// In the bare case a local copy goes through the ini, so saving does not strip the folder from
	// the live record: "/opt/plugins/gs.so" is written as "gs.so" while the member keeps its full
	// path.
	auto entry = [&](const wxString& key, wxFileName& file) {
		if (bare)
		{
			wxFileName name(file.GetFullName());
			ini.Entry(key, name, name);
		}
		else
			ini.Entry(key, file, file);
	};
	// The table is indexed by plug-in id here, so its rows must stand in the order of the ids.
	for (int id = 0; id < PluginId_Count; ++id)
		entry(PluginInfoTable[id].GetShortname(), Plugins[id]);
	entry(L"BIOS", Bios);
}

// --------------------------------------------------------------------------------------
//  GSWindowOptions
// --------------------------------------------------------------------------------------
GSWindowOptions::GSWindowOptions()
	: CloseOnEsc(true)
	, DefaultToFullscreen(false)
	, AlwaysHideMouse(false)
	, DisableResizeBorders(false)
	, DisableScreenSaver(true)
	, AspectRatio(AspectRatio_4_3)
	, Zoom(FixedInt::FromRaw(10000))
	, VerticalStretch(FixedInt::FromRaw(10000))
	, OffsetX(FixedInt::FromRaw(0))
	, OffsetY(FixedInt::FromRaw(0))
	, WindowSize(640, 480)
	, WindowPos(wxDefaultPosition)
	, IsMaximized(false)
	, IsFullscreen(false)
	, IsToggleFullscreenOnDoubleClick(true)
{
}

void GSWindowOptions::SanityCheck()
{
	const wxSize screen = GetScreenSize();
	// Leaves a margin of 16 by 48 pixels: a 1920x1080 screen allows at most 1904x1032. The lower
	// limit is applied last, so 8 wins even on a screen smaller than the margin.
	WindowSize.x = std::max(std::min(WindowSize.x, screen.x - 16), 8);
	WindowSize.y = std::max(std::min(WindowSize.y, screen.y - 48), 8);

	// Only the top left 48x48 pixels must be on the screen, so the window may hang over the right
	// or bottom edge. At 1920 pixels wide, x 1872 is kept and 1880 is reset. The default position
	// itself fails the test and is simply set again.
	if (!wxRect(wxPoint(0, 0), screen).Contains(wxRect(WindowPos, wxSize(48, 48))))
		WindowPos = wxDefaultPosition;

	if (AspectRatio < AspectRatio_Stretch || AspectRatio >= AspectRatio_MaxCount)
		AspectRatio = AspectRatio_4_3;
}

void GSWindowOptions::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"GSWindow");

	IniEntry(CloseOnEsc);
	IniEntry(DefaultToFullscreen);
	IniEntry(AlwaysHideMouse);
	IniEntry(DisableResizeBorders);
	IniEntry(DisableScreenSaver);

	IniEntry(WindowSize);
	IniEntry(WindowPos);
	IniEntry(IsMaximized);
	IniEntry(IsFullscreen);
	IniEntry(IsToggleFullscreenOnDoubleClick);

	ini.EnumEntry(L"AspectRatio", AspectRatio, AspectRatioNames, AspectRatio);
	IniEntry(Zoom);

	// Checked on loading only; a save writes the values as they stand.
	if (ini.IsLoading())
		SanityCheck();
}

// --------------------------------------------------------------------------------------
//  FramerateOptions
// --------------------------------------------------------------------------------------
FramerateOptions::FramerateOptions()
	: SkipOnLimit(false)
	, SkipOnTurbo(false)
	, NominalScalar(FixedInt::FromRaw(100))
	, TurboScalar(FixedInt::FromRaw(200))
	, SlomoScalar(FixedInt::FromRaw(50))
{
}

void FramerateOptions::SanityCheck()
{
	// The limits apply to the raw numbers: a raw 2 becomes 5, and the default 100 is left alone.
	NominalScalar = Clamped(NominalScalar, 5, 1000);
	TurboScalar = Clamped(TurboScalar, 5, 1000);
	SlomoScalar = Clamped(SlomoScalar, 5, 1000);
}

void FramerateOptions::LoadSave(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"Framerate");

	IniEntry(NominalScalar);
	IniEntry(TurboScalar);
	IniEntry(SlomoScalar);
	IniEntry(SkipOnLimit);
	IniEntry(SkipOnTurbo);
}

// --------------------------------------------------------------------------------------
//  AppConfig
// --------------------------------------------------------------------------------------
AppConfig::AppConfig()
	: MainGuiPosition(wxDefaultPosition)
	, SysSettingsTabName(L"Cpu")
	, McdSettingsTabName(L"none")
	, ComponentsTabName(L"Plugins")
	, AppSettingsTabName(L"Appearance")
	, GameDatabaseTabName(L"none")
	, LanguageId(0)
	, LanguageCode(L"default")
	, RecentIsoCount(12)
	, DeskTheme(L"default")
	, Listbook_ImageSize(32)
	, Toolbar_ImageSize(24)
	, Toolbar_ShowLabels(true)
	, McdCompressNTFS(true)
	, EnableSpeedHacks(true)
	, EnableGameFixes(false)
	, EnablePresets(false)
	, PresetIndex(0)
	, CdvdSource(CDVDsrc_Iso)
{
	// Every slot gets a default file name, but only the first two start enabled.
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
		McdSlots[slot] = {wxFileName(FileMcdDefaultName(slot)), slot < 2};
}

void AppConfig::LoadSave(IniInterface& ini)
{
	// The root items are handled while no group is open; each later step opens its own and closes
	// it on return.
	LoadSaveRootItems(ini);
	LoadSaveMemcards(ini);

	ProgramLog.LoadSave(ini);
	Folders.LoadSave(ini);
	Filenames.LoadSave(ini);
	GSWindow.LoadSave(ini);
	Framerate.LoadSave(ini);

	ini.Flush();
}

void AppConfig::LoadSaveRootItems(IniInterface& ini)
{
	IniEntry(MainGuiPosition);
	IniEntry(SysSettingsTabName);
	IniEntry(McdSettingsTabName);
	IniEntry(ComponentsTabName);
	IniEntry(AppSettingsTabName);
	IniEntry(GameDatabaseTabName);
	// Both language entries must be read before StoredLanguageId runs, as it judges the id by the
	// code stored with it.
	IniEntry(LanguageId);
	IniEntry(LanguageCode);
	// An id the toolkit's table gives another language (an older table's) is no id.
	if (ini.IsLoading())
		LanguageId = StoredLanguageId(LanguageId, LanguageCode);
	IniEntry(RecentIsoCount);
	IniEntry(DeskTheme);
	IniEntryInRange(Listbook_ImageSize, 8, 256);
	IniEntryInRange(Toolbar_ImageSize, 8, 256);
	IniEntry(Toolbar_ShowLabels);

	// A relative image in the file lies in the install folder; portable
	// settings write it relative to that folder. No image stays no image.
	wxFileName iso(CurrentIso);
	ini.Entry(L"CurrentIso", iso, iso, RelativePaths(ini));
	CurrentIso = iso.HasName() ? iso.GetFullPath() : wxString();

	IniEntry(CurrentELF);
	IniEntry(EnableSpeedHacks);
	IniEntry(EnableGameFixes);
	IniEntry(EnablePresets);
	IniEntry(PresetIndex);
	IniEntry(McdCompressNTFS);
	ini.EnumEntry(L"CdvdSource", CdvdSource, CdvdSourceNames, CdvdSource);
}

void AppConfig::LoadSaveMemcards(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"MemoryCards");

	// Slot 1 of each multitap is the port's own card: the multitap keys
	// number slots 2-4 only.
	for (unsigned slot = 0; slot < McdSlotCount; ++slot)
	{
		// Numbers in the keys start at 1: slot 0, when it is no multitap slot, is stored as
		// "Slot1_Enable", and the second slot of port 0's multitap as "Multitap1_Slot2_Enable".
		const wxString prefix = FileMcdIsMultitapSlot(slot)
			? FormatText(L"Multitap%u_Slot%u_", FileMcdPortOfSlot(slot) + 1, FileMcdMultitapSlotOfSlot(slot) + 1)
			: FormatText(L"Slot%u_", slot + 1);
		McdSlotOptions& options = McdSlots[slot];
		ini.Entry(prefix + L"Enable", options.Enabled, options.Enabled);
		ini.Entry(prefix + L"Filename", options.Filename, options.Filename);
	}
}

wxFileName AppConfig::GetMcdFilePath(unsigned slot) const
{
	// An index out of range gives an empty name instead of reading past McdSlots, so callers have
	// to expect one.
	if (slot >= McdSlotCount)
		return wxFileName();
	return Folders.MemoryCards.Combine(McdSlots[slot].Filename);
}

wxFileName AppConfig::GetBiosFilePath() const
{
	return Folders.Bios.Combine(Filenames.Bios);
}

wxFileName AppConfig::GetPluginFilePath(PluginsEnum_t id) const
{
	// Checked from both sides because the enum parameter can carry a negative or too large value;
	// the answer is then an empty name.
	if (id < 0 || id >= PluginId_Count)
		return wxFileName();
	return PluginsFolder.Combine(Filenames.Plugin(id));
}

bool AppConfig::PluginFileMatches(PluginsEnum_t id, const wxString& path) const
{
	// Repeats the range check because GetPluginFilePath answers a bad id with an empty name, which
	// an empty path could match. SameAs compares the files the two names lead to, not their
	// spelling.
	return id >= 0 && id < PluginId_Count && GetPluginFilePath(id).SameAs(wxFileName(path));
}
