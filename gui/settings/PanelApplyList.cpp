#include "gui/settings/PanelApplyList.h"

#include "gui/app/App.h"
#include "gui/app/AppApplySettings.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/AppFolders.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/settings/ApplicableConfigPanel.h"
#include "Utilities/Exceptions.h"
#include "gui/toolkit/MessageBoxes.h"

#include <wx/intl.h>

namespace
{
	// The user-mode settings, the folders kept beside them (the plug-ins,
	// themes and documents folders, which a folder picker writes as it writes
	// the record's own) and the run's command-line overrides (which a panel may
	// end: the game-fixes page does) live outside AppConfig, so a copy of the
	// record alone would not bring them back.
	struct UserModeSnapshot
	{
		DocsModeType documentsFolderMode = DocumentsFolderMode;
		wxDirName customDocumentsFolder = CustomDocumentsFolder;
		wxDirName settingsFolder = SettingsFolder;
		bool useDefaultSettingsFolder = UseDefaultSettingsFolder;
		wxDirName pluginsFolder = PluginsFolder;
		bool useDefaultPluginsFolder = UseDefaultPluginsFolder;
		wxDirName themesFolder = ThemesFolder;
		bool useDefaultThemesFolder = UseDefaultThemesFolder;
		KolvoApp* app = dynamic_cast<KolvoApp*>(wxTheApp);
		CommandLineOverrides overrides = app ? app->Overrides : CommandLineOverrides();

		void Restore() const
		{
			DocumentsFolderMode = documentsFolderMode;
			CustomDocumentsFolder = customDocumentsFolder;
			SettingsFolder = settingsFolder;
			UseDefaultSettingsFolder = useDefaultSettingsFolder;
			PluginsFolder = pluginsFolder;
			UseDefaultPluginsFolder = useDefaultPluginsFolder;
			ThemesFolder = themesFolder;
			UseDefaultThemesFolder = useDefaultThemesFolder;
			if (app)
				app->Overrides = overrides;
		}
	};

	void CreateIfMissing(const wxDirName& folder)
	{
		if (!folder.DirExists())
			folder.Mkdir();
	}
} // namespace

PanelApplyList::PanelApplyList()
	: CurrentPage(wxID_NONE)
	, CurrentBook(nullptr)
{
}

void PanelApplyList::Clear()
{
	Panels.clear();
	CurrentBook = nullptr;
}

bool PanelApplyList::ApplyAll()
{
	const UserModeSnapshot userMode;
	const AppConfig previous(*g_AppConfig);
	const ScopedSettingsSavesHeld savesHeld;

	try
	{
		{
			// Every panel of the window, on whichever page, seen or not; then
			// what no rollback could undo, once none of them has refused. A
			// resume meanwhile (a panel's question runs the event loop) gives
			// the machine the settings of before.
			ScopedSettingsBeingApplied applying(previous);
			for (BaseApplicableConfigPanel* panel : Panels)
				panel->Apply();
			for (BaseApplicableConfigPanel* panel : Panels)
				panel->ApplyOnceAllApplied();
		}

		CreateIfMissing(GetDefaultFolder(FolderId_Settings));
		CreateIfMissing(GetDefaultFolder(FolderId_Bios));

		AppApplySettings(&previous);
	}
	catch (const Exception::CannotApplySettings& refusal)
	{
		userMode.Restore();
		*g_AppConfig = previous;

		if (refusal.Verbose)
		{
			ShowAlertBox(_("Cannot apply settings..."), refusal.FormatDisplayMessage());
			if (refusal.Panel)
				refusal.Panel->ShowOwnerPage();
		}
		return false;
	}
	catch (...)
	{
		userMode.Restore();
		*g_AppConfig = previous;
		throw;
	}
	return true;
}
