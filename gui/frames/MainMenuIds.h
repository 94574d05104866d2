#pragma once

// The command identifiers of the main window's menus. Some carry no menu item
// (ID_RESTART, ID_CONFIG_GSWINDOW, ...): their commands are bound all the same.
// 305 is both the CD/VD menu's "Plugin Menu" and the "Plugin Settings..."
// item inside the CDVD plug-in's menu; a search from the menu bar finds the
// outer one, a search inside the plug-in's menu the inner one.

enum MenuIdentifiers
{
	ID_SRC_ISO = 22,
	ID_SRC_PLUGIN = 23,
	ID_SRC_NODISC = 24,
	ID_ISO_SELECTOR = 26,

	ID_ISO_BROWSE = 127,
	ID_BOOT_FULL = 128,
	ID_BOOT_FAST = 129,
	ID_RUN_ELF = 130,
	ID_SUSPEND_RESUME = 131,
	ID_RESTART = 132,
	ID_SHUTDOWN = 133,
	ID_LOAD_STATE = 134,
	ID_SAVE_STATE = 135,
	ID_BACKUP_STATES = 136,
	ID_ENABLE_PATCHES = 137,
	ID_ENABLE_CHEATS = 138,
	ID_ENABLE_WIDESCREEN = 139,
	ID_ENABLE_HOSTFS = 140,

	ID_LOAD_SLOT_FIRST = 144, // slots 0..9: 144..153
	ID_LOAD_BACKUP = 163,
	ID_SAVE_SLOT_FIRST = 167, // slots 0..9: 167..176

	ID_CONFIG_EMULATION = 187,
	ID_CONFIG_MEMCARDS = 188,
	ID_CONFIG_GSWINDOW = 189,
	ID_CONFIG_GAMEDB = 190,
	ID_CONFIG_COMPONENTS = 191,
	ID_CONFIG_APPEARANCE = 192,
	ID_CONFIG_GS = 193,
	ID_CONFIG_PAD = 194,
	ID_CONFIG_SPU2 = 195,
	ID_CONFIG_USB = 197,
	ID_CONFIG_FW = 198,
	ID_CONFIG_DEV9 = 199,
	ID_MULTITAP1 = 201,
	ID_MULTITAP2 = 202,

	ID_CDVD_PLUGIN_MENU = 305,

	ID_GS_CORE_SETTINGS = 512,
	ID_GS_WINDOW_SETTINGS = 513,
	ID_SHOW_CONSOLE = 516,
	ID_CHANGE_LANGUAGE = 517,
	ID_CONSOLE_TO_STDIO = 518,
	ID_DEBUG_OPEN = 519,
	ID_DEBUG_NOOP = 520,
	ID_DEBUG_LOGGING = 521,
	ID_RESET_ALL_SETTINGS = 522,
};

// The items of the menu of plug-in index i (0..6, the plug-in ids).
constexpr int GetPluginMenuId_Name(int i) { return (i + 16) * 16; }
constexpr int GetPluginMenuId_Settings(int i) { return i * 16 + 257; }
