#pragma once

// The command line: its entries, and what one run asks for through them (the
// start-up request) and changes of the settings for that run only (the
// overrides). Nothing read here is written to a settings file.

#include "gui/app/AppConfig.h"

#include "settings/Config.h"

#include <wx/string.h>

class wxCmdLineParser;
struct SettingsFileOverrides;

struct StartupRequest
{
	bool wizardForced = false;
	bool consoleForced = false;
	bool portableRequested = false;
	bool fullBoot = false;
	// The usage was asked for ("--help"): start-up ends, and that is no failure.
	bool helpShown = false;
	wxString isoFile;
	// "--elf": booted in place of the disc's own program.
	wxString elfFile;
	CdvdSourceType cdvdSource = CDVDsrc_NoDisc;
	bool autoBoot = false;
};

// The disc source that start-up sets for the command line's boot: the run
// works with it in the live settings, while a save writes the user's own, as
// long as the run's stands unchanged (a change made during the run is the
// user's and is saved).
class CommandLineRunValues
{
public:
	// Records the user's source of conf and puts the run's in its place.
	void Apply(AppConfig& conf, CdvdSourceType source);

	// For the life of the scope the record holds the user's source when it
	// still holds the run's: a save made inside writes none of the run's.
	class ScopedUserValues
	{
	public:
		ScopedUserValues(const CommandLineRunValues& values, AppConfig& conf);
		~ScopedUserValues();

	private:
		const CommandLineRunValues& m_values;
		AppConfig& m_conf;
		bool m_swapped = false;
	};

private:
	bool m_active = false;
	CdvdSourceType m_userSource = CDVDsrc_Iso;
	CdvdSourceType m_runSource = CDVDsrc_Iso;
};

// The settings folder and VM settings file go to g_SettingsOverrides, where
// the settings files read them.
struct CommandLineOverrides
{
	FilenameOptions Filenames; // empty: the configured file
	bool speedhacksOff = false;
	bool customGamefixes = false;
	GamefixSettings gamefixes;
	int gsWindowMode = 0; // 0 as configured, 1 windowed, 2 full screen
	CommandLineRunValues runValues;

	CommandLineOverrides();
};

// " >>  KOLVO  --  ...  <<", the first line of the usage.
wxString CommandLineBanner();

// The logo and every entry, in the order the usage lists them.
void DeclareCommandLine(wxCmdLineParser& parser);

// The request of a parsed command line.
void ParseStartupRequest(const wxCmdLineParser& parser, StartupRequest& request);

// The overrides of a parsed command line. A plug-in option naming no file
// (a folder included) asks whether to go on with the configured plug-in;
// false when the user chose to end start-up.
bool ParseCommandLineOverrides(const wxCmdLineParser& parser, CommandLineOverrides& overrides, SettingsFileOverrides& files);

// The question of a plug-in option that names no file: true for OK.
bool ConfirmMissingPluginOverride(const wxString& shortname, const wxString& value);
