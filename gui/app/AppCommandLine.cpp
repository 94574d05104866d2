/*
 * Declares the command line's entries and turns the parsed result into a start-up request and a
 * set of overrides for one run. The option names used in declaring and in parsing must match, the
 * plug-in options being built from the same table on both sides. Parsing stores its results in the
 * records it is handed, and only a plug-in file that does not exist brings up a question, whose
 * answer can end the parsing early. The disc source is handled apart: it is put into the live
 * settings and exchanged for the user's own while a scope object lives.
 */
#include "gui/app/AppCommandLine.h"

#include "gui/app/AppSettingsFiles.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/GuiUtilities.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"
#include "pluginhost/PluginTables.h"

#include "Utilities/Console.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/stattext.h>
#include <wx/windowptr.h>

namespace
{
	wxString GamefixNameList()
	{
		wxString names;
		for (GamefixId id = GamefixId_FIRST; EnumIsValid(id); ++id)
		{
			if (!names.IsEmpty())
				names += L',';
			names += EnumToString(id);
		}
		return names;
	}

	// A name given on the command line is relative to the shell's folder; the
	// image's is stored in the settings, so it must stand on its own.
	wxString AbsolutePath(const wxString& path)
	{
		wxFileName name(path);
		name.MakeAbsolute();
		return name.GetFullPath();
	}
} // namespace

CommandLineOverrides::CommandLineOverrides()
{
	// The FilenameOptions constructor fills in "Please Configure"; the names are cleared here
	// because an empty one marks a file that is not overridden.
	Filenames.Bios.Clear();
	for (wxFileName& plugin : Filenames.Plugins)
		plugin.Clear();
}

void CommandLineRunValues::Apply(AppConfig& conf, CdvdSourceType source)
{
	// Only the first call records the user's source. By a second call conf already holds the
	// run's: with Iso configured, applying NoDisc and then Plugin must still leave Iso as the
	// source to save.
	if (!m_active)
		m_userSource = conf.CdvdSource;
	m_active = true;
	m_runSource = source;
	conf.CdvdSource = source;
}

CommandLineRunValues::ScopedUserValues::ScopedUserValues(const CommandLineRunValues& values, AppConfig& conf)
	: m_values(values)
	, m_conf(conf)
	, m_swapped(values.m_active && conf.CdvdSource == values.m_runSource)
{
	// Whether to swap is decided once, at construction. If the run started with NoDisc and the
	// user has since chosen Plugin, the record no longer matches the run's source, so nothing is
	// swapped and Plugin is saved.
	if (m_swapped)
		conf.CdvdSource = values.m_userSource;
}

CommandLineRunValues::ScopedUserValues::~ScopedUserValues()
{
	// Puts the run's source back over whatever the record holds, so code inside a swapped scope
	// must not change the source. Both referenced objects have to outlive the scope.
	if (m_swapped)
		m_conf.CdvdSource = m_values.m_runSource;
}

wxString CommandLineBanner()
{
	return wxString::Format(L" >>  %s  --  A Playstation2 Emulator for the PC  <<", kvGetAppName());
}

void DeclareCommandLine(wxCmdLineParser& parser)
{
	parser.SetLogo(CommandLineBanner() + L"\n\n" + _("All options are for the current session only and will not be saved.\n"));

	parser.AddParam(_("IsoFile"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
	parser.AddSwitch(L"h", L"help", _("displays this list of command line options"), wxCMD_LINE_OPTION_HELP);
	parser.AddSwitch(wxEmptyString, L"console", _("forces the program log/console to be visible"));
	parser.AddSwitch(wxEmptyString, L"fullscreen", _("use fullscreen GS mode"));
	parser.AddSwitch(wxEmptyString, L"windowed", _("use windowed GS mode"));

	parser.AddSwitch(wxEmptyString, L"nogui", _("disables display of the gui while running games"));
	parser.AddOption(wxEmptyString, L"elf", _("executes an ELF image"));
	parser.AddSwitch(wxEmptyString, L"nodisc", _("boots an empty dvd tray; use to enter the PS2 system menu"));
	parser.AddSwitch(wxEmptyString, L"usecd", _("boots from the CDVD plugin (overrides IsoFile parameter)"));

	parser.AddSwitch(wxEmptyString, L"nohacks", _("disables all speedhacks"));
	parser.AddOption(wxEmptyString, L"gamefixes", _("use the specified comma or pipe-delimited list of gamefixes.") + L" " + GamefixNameList());
	parser.AddSwitch(wxEmptyString, L"fullboot", _("disables fast booting"));

	parser.AddOption(wxEmptyString, L"cfgpath", _("changes the configuration file path"));
	parser.AddOption(wxEmptyString, L"cfg", _("specifies the KOLVO configuration file to use"));
	parser.AddSwitch(wxEmptyString, L"forcewiz", wxString::Format(_("forces %s to start the First-time Wizard"), kvGetAppName()));
	parser.AddSwitch(wxEmptyString, L"portable", _("enables portable mode operation (requires admin/root access)"));

	// A null shortname ends the table. The option is the short name in lower case, the spelling
	// ParseCommandLineOverrides looks up.
	for (const PluginInfo* pi = PluginInfoTable; pi->shortname; ++pi)
	{
		const wxString shortname = pi->GetShortname();
		parser.AddOption(wxEmptyString, shortname.Lower(), wxString::Format(_("specify the file to use as the %s plugin"), shortname));
	}
}

void ParseStartupRequest(const wxCmdLineParser& parser, StartupRequest& request)
{
	request.consoleForced = parser.Found(L"console");
	request.fullBoot = parser.Found(L"fullboot");
	request.wizardForced = parser.Found(L"forcewiz");
	request.portableRequested = parser.Found(L"portable");

	// The source options are read in rising priority, each overwriting the one before: an image
	// with "--usecd" keeps its isoFile but boots from the plug-in, and "--nodisc" beats both.
	if (parser.GetParamCount() > 0)
	{
		request.isoFile = AbsolutePath(parser.GetParam(0));
		// An image given boots that image (the default source is the empty tray).
		request.cdvdSource = CDVDsrc_Iso;
		request.autoBoot = true;
	}
	if (parser.Found(L"usecd"))
	{
		request.cdvdSource = CDVDsrc_Plugin;
		request.autoBoot = true;
	}
	wxString elf;
	// Leaves cdvdSource alone, so an ELF given without an image or "--usecd" runs with the default
	// NoDisc.
	if (parser.Found(L"elf", &elf) && !elf.IsEmpty())
	{
		request.elfFile = AbsolutePath(elf);
		request.autoBoot = true;
	}
	if (parser.Found(L"nodisc"))
	{
		request.cdvdSource = CDVDsrc_NoDisc;
		request.autoBoot = true;
	}
}

bool ParseCommandLineOverrides(const wxCmdLineParser& parser, CommandLineOverrides& overrides, SettingsFileOverrides& files)
{
	// Shared by all the options below. Found fills it only when the option is present, so its text
	// counts only after Found has answered true; otherwise it may be left from an earlier option.
	wxString value;
	if (parser.Found(L"cfgpath", &value) && !value.IsEmpty())
	{
		Console.Warning(L"Config path override: " + value);
		files.SettingsFolder = wxDirName(value);
	}
	if (parser.Found(L"cfg", &value) && !value.IsEmpty())
	{
		Console.Warning(L"Config file override: " + value);
		files.VmSettingsFile = wxFileName(value);
	}

	overrides.speedhacksOff = parser.Found(L"nohacks");

	if (parser.Found(L"gamefixes", &value) && !value.IsEmpty())
	{
		overrides.customGamefixes = true;
		overrides.gamefixes.SetFromList(value);
	}

	if (parser.Found(L"fullscreen"))
		overrides.gsWindowMode = 2;
	// Tested after "--fullscreen", so windowed wins when both are given.
	if (parser.Found(L"windowed"))
		overrides.gsWindowMode = 1;

	for (const PluginInfo* pi = PluginInfoTable; pi->shortname; ++pi)
	{
		// Returning false from this loop leaves the overrides read so far in place; the caller has
		// to end start-up rather than use them.
		const wxString shortname = pi->GetShortname();
		if (!parser.Found(shortname.Lower(), &value) || value.IsEmpty())
			continue;
		if (wxFileName::FileExists(value))
			Console.Warning(shortname + L" override: " + value);
		else if (!ConfirmMissingPluginOverride(shortname, value))
			return false;
		// A missing file makes the loader fall back on the configured plug-in.
		overrides.Filenames.Plugins[pi->id] = wxFileName(AbsolutePath(value));
	}
	return true;
}

bool ConfirmMissingPluginOverride(const wxString& shortname, const wxString& value)
{
	// wxWindowPtr ends the dialog with Destroy() instead of delete, as the toolkit requires for
	// top-level windows.
	wxWindowPtr<wxDialogWithHelpers> dialog(new wxDialogWithHelpers(nullptr, wxString::Format(_("Plugin Override Error - %s"), kvGetAppName())));
	wxSizer& sizer = *dialog->GetSizer();
	const int blankLine = dialog->GetCharHeight();

	// The message's own trailing blank lines would double the blank line
	// drawn below it; the path sits centred under the centred headings.
	wxString heading = wxString::Format(
		_("%s Plugin Override Error!  The following file does not exist or is not a valid %s plugin:\n\n"), shortname,
		shortname);
	heading.Trim();
	sizer.Add(dialog->NewHeading(heading), kvSizerFlags::StdExpand(&sizer));
	SizerAddSpacer(sizer, blankLine);
	sizer.Add(dialog->NewStaticText(value), kvSizerFlags::StdCenter(&sizer).Border(wxLEFT | wxRIGHT, 4));
	SizerAddSpacer(sizer, blankLine);
	sizer.Add(dialog->NewHeading(wxString::Format(
				  _("Press OK to use the default configured plugin, or Cancel to close %s."), kvGetAppName())),
		kvSizerFlags::StdExpand(&sizer));

	// Only OK continues; any other result counts as the wish to end start-up.
	return AddMessageButtons(*dialog, MsgButtons(MsgButtons::OK | MsgButtons::Cancel)) == wxID_OK;
}
