#include "gui/app/UserMode.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppFolders.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/LogSourceSettings.h"
#include "gui/frames/ConsoleLogSources.h"
#include "gui/settings/ApplicableWizardPage.h"
#include "gui/settings/FirstTimeWizard.h"
#include "gui/toolkit/DialogWithHelpers.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{
	const wxChar* const RunWizardKey = L"RunWizard";

	std::unique_ptr<wxConfigBase> OpenPortableConfiguration(const wxDirName& programFolder)
	{
		std::unique_ptr<wxConfigBase> conf(OpenFileConfig(GetPortableIniPath(programFolder)));
		conf->SetRecordDefaults(false);
		return conf;
	}

	// Retry, Cancel or the switch to installed mode (kvID_CustomButton).
	int ShowPortableModeError(const wxString& missing, const wxString& notWritable)
	{
		wxDialogWithHelpers dialog(nullptr, AddAppName(_("Portable mode error - %s")));
		wxSizer& sizer = *dialog.GetSizer();
		sizer.Add(dialog.NewHeading(
			_("KOLVO has been installed as a portable application but cannot run due to the following errors:")));

		wxString errors;
		for (const wxString& text : {missing, notWritable})
			if (!text.IsEmpty())
				errors += text + L"\n";
		wxTextCtrl* box = new wxTextCtrl(&dialog, wxID_ANY, errors, wxDefaultPosition, wxDefaultSize,
			wxTE_READONLY | wxTE_MULTILINE, wxDefaultValidator, L"PortableModeErrors");
		sizer.Add(box, wxSizerFlags().Expand().Border(wxALL, 16));
		sizer.AddSpacer(6);
		sizer.Add(dialog.NewText(_("Please ensure that these folders are created and that your user account is granted "
								   "write permissions to them -- or re-run KOLVO with elevated (administrator) rights, "
								   "which should grant KOLVO the ability to create the necessary folders itself.  If you "
								   "do not have elevated rights on this computer, then you will need to switch to User "
								   "Documents mode (click button below).")),
			wxSizerFlags().Center());

		MsgButtons buttons(MsgButtons::Retry | MsgButtons::Cancel);
		buttons.customLabel = _("Switch to User Documents Mode");
		buttons.customId = L"switchmode";
		return AddMessageButtons(dialog, buttons);
	}

	void ShowSwitchingToInstalledMode()
	{
		wxDialogWithHelpers dialog(nullptr, AddAppName(_("%s is switching to local install mode.")));
		dialog.GetSizer()->Add(dialog.NewHeading(_("Try to remove the file called \"portable.ini\" from your installation directory manually.")));
		AddMessageButtons(dialog, MsgButtons(MsgButtons::OK));
	}

	// "RunWizard" as the program writes it (0 or 1), or as a person does
	// ("false", "true", and the "disabled"/"enabled" of the other settings
	// files); a missing key or any other text counts as true.
	bool ReadRunWizard(const wxConfigBase& conf)
	{
		wxString text;
		if (!conf.Read(RunWizardKey, &text))
			return true;
		text = text.Strip(wxString::both).Lower();
		long number;
		if (text.ToLong(&number))
			return number != 0;
		return !(text == L"false" || text == L"disabled" || text == L"no");
	}

	// The wizard's settings start afresh and are saved without being read
	// first; the log sources take their defaults only when read, so they are
	// read from an empty configuration (the guest's console output is on).
	void StartLogSourcesFromDefaults()
	{
		IniLoader defaults(NullConfig::Instance());
		LoadSaveConsoleLogSources(defaults);
		LoadSaveTraceLogSources(defaults);
	}

	// The configuration of this run's user mode: "portable.ini" or the user-mode ini.
	std::unique_ptr<wxConfigBase> OpenThisRunsConfiguration()
	{
		KolvoApp* app = dynamic_cast<KolvoApp*>(wxTheApp);
		std::unique_ptr<wxConfigBase> conf = DetectUserMode(GetProgramFolder(), app && app->Startup.portableRequested);
		if (!conf)
			conf.reset(OpenUserConfiguration());
		conf->SetRecordDefaults(false);
		return conf;
	}
} // namespace

wxString GetPortableIniPath(const wxDirName& programFolder)
{
	return programFolder.Combine(wxFileName(L"portable.ini")).GetFullPath();
}

bool TestFolderPermissions(const wxDirName& root, wxString& missing, wxString& notWritable)
{
	wxString missingList, notWritableList;
	// The lists say what failed; the toolkit's own error boxes would say it twice.
	wxLogNull noLogs;
	for (const wxChar* name : {L"inis", L"memcards", L"sstates", L"snaps", L"logs", L"cheats_ws"})
	{
		const wxDirName folder(root.CombineDir(wxDirName(name)));
		const wxString path = folder.ToString();
		if (!folder.Mkdir())
			missingList += path + L"\n";
		if (!wxFileName::IsDirWritable(path))
			notWritableList += path + L"\n";
	}

	missing.clear();
	notWritable.clear();
	if (!notWritableList.IsEmpty())
		notWritable = _("The following folders exist, but are not writable:") + L"\n" + notWritableList;
	if (!missingList.IsEmpty())
		missing = _("The following folders are missing and cannot be created:") + L"\n" + missingList;
	return missing.IsEmpty() && notWritable.IsEmpty();
}

std::unique_ptr<wxConfigBase> DetectUserMode(const wxDirName& programFolder, bool portableRequested)
{
	CurrentUserMode = UserMode_Installed;
	const wxString iniPath = GetPortableIniPath(programFolder);
	if (!portableRequested && !wxFileName::FileExists(iniPath))
		return nullptr;

	if (portableRequested)
		Console.WriteLn(L"(UserMode) Portable mode requested via commandline switch!");
	else
		Console.WriteLn(L"(UserMode) Found portable install ini @ %s", iniPath.wc_str());

	std::unique_ptr<wxConfigBase> conf = OpenPortableConfiguration(programFolder);
	for (;;)
	{
		wxString missing, notWritable;
		if (TestFolderPermissions(programFolder, missing, notWritable))
		{
			CurrentUserMode = UserMode_Portable;
			DocumentsFolderMode = DocsFolder_Custom;
			CustomDocumentsFolder = programFolder;
			return conf;
		}

		const int result = ShowPortableModeError(missing, notWritable);
		if (result == kvID_CustomButton)
			break;
		if (result == wxID_CANCEL)
			throw Exception::StartupAborted(L"User canceled portable mode due to insufficient user access/permissions.");
	}

	ShowSwitchingToInstalledMode();
	return nullptr;
}

void EstablishUserMode(const UserModeRequest& request)
{
	std::unique_ptr<wxConfigBase> conf = DetectUserMode(request.programFolder, request.portableRequested);
	if (!conf)
		conf.reset(OpenUserConfiguration());
	conf->SetRecordDefaults(false);

	const bool runWizard = ReadRunWizard(*conf);
	LoadUserModeSettings(conf.get());

	if (request.wizardForced || runWizard)
	{
		// The record the wizard fills was built before the user mode was
		// known: its choosers start in the documents folder decided now.
		if (g_AppConfig)
			g_AppConfig->Folders.RunIso = g_AppConfig->Folders.RunELF = GetDocumentsFolder();
		StartLogSourcesFromDefaults();
		if (request.runWizard)
			request.runWizard();
		SaveUserModeSettings(conf.get());
		// The wizard has settled whether the files found there were imported.
		OnSettingsFolderChanged(true);
		AppSaveSettings();
		conf->Write(RunWizardKey, false);
	}
	else
		OnSettingsFolderChanged(false);
	conf->Flush();
}

void RunFirstTimeWizard()
{
	for (;;)
	{
		FirstTimeWizard* wizard = new FirstTimeWizard(nullptr);
		const bool finished = wizard->RunWizard(wizard->GetFirstPage());
		const int code = wizard->GetReturnCode();
		wizard->Destroy();
		if (finished)
			return;
		if (code != kvID_RestartWizard)
			throw Exception::StartupAborted(L"User canceled FirstTime Wizard.");
		// The language chosen on the first page takes effect in the new wizard.
		Console.WriteLn(ConsoleColor::BoldBlack, L"Restarting First Time Wizard!");
	}
}

void ForceWizardOnNextRun()
{
	std::unique_ptr<wxConfigBase> conf = OpenThisRunsConfiguration();
	conf->Write(RunWizardKey, true);
	conf->Flush();
}

void ClearRunWizardFlag()
{
	std::unique_ptr<wxConfigBase> conf(IsPortable() ? OpenFileConfig(GetPortableIniPath(GetProgramFolder())) : OpenUserConfiguration());
	conf->DeleteEntry(RunWizardKey);
	conf->Flush();
}
