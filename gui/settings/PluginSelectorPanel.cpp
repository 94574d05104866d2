/*
 * Offers the libraries of the plug-ins folder for each plug-in type and turns the choices into
 * settings. RescanFolder reads the file list, RebuildList starts a worker on it, the progress
 * handler adds each finished file to the combo boxes, and the completion handler fills open
 * selections and ends the worker. Combo entries carry an index into m_FileList, so a changed list
 * needs new entries. Apply writes the chosen paths and ApplyOnceAllApplied runs the load dialog if
 * they changed; a refusal from either makes the apply list restore the old settings.
 */
#include "gui/settings/PluginSelectorPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/PluginCommands.h"
#include "gui/app/PluginFileList.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/settings/ApplyPlugins.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/settings/EnumProgressPanel.h"
#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginEnumThread.h"
#include "gui/toolkit/GuiUtilities.h"

#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"

#include "settings/SettingsFolder.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dynlib.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

namespace
{
	bool PluginsAreLoaded()
	{
		const SysCorePlugins* host = GetCorePlugins();
		return host && host->AreLoaded();
	}

	// Calls the type's folder export, when the library has it, with the folder
	// as UTF-8 (the host's own conversion for these calls).
	void SendFolderTo(wxDynamicLibrary& library, const wxString& exportName, const wxString& folder)
	{
		// A library without the export is skipped. The UTF-8 buffer is a temporary, so the pointer
		// is valid only during the call.
		if (void* symbol = library.GetSymbol(exportName))
			reinterpret_cast<PluginSetDirFn>(symbol)(folder.utf8_str().data());
	}
} // namespace

PluginSelectorPanel::PluginSelectorPanel(wxWindow* parent)
	: BaseFolderScanPanel(parent)
{
	// Not in the sizer: it is laid over the combo panel while enumerating.
	m_StatusPanel = new EnumProgressPanel(this);
	m_ComponentBoxes = new PluginComboPanel(this);

	// Even when hidden, the combo panel keeps its place in the layout, so its width can still size
	// the progress panel laid over it.
	GetSizer()->Add(m_ComponentBoxes, wxSizerFlags().Expand().Border(wxALL, 4).ReserveSpaceEvenIfHidden());
	m_StatusPanel->Hide();
	m_ComponentBoxes->Hide();

	Bind(PluginEnumNextEvent, &PluginSelectorPanel::OnEnumProgress, this);
	Bind(PluginEnumDoneEvent, &PluginSelectorPanel::OnEnumComplete, this);
	Bind(PluginEnumShowStatusEvent, &PluginSelectorPanel::OnShowStatus, this);
	Bind(wxEVT_COMBOBOX, &PluginSelectorPanel::OnComboSelected, this);
	Bind(wxEVT_BUTTON, &PluginSelectorPanel::OnConfigureClicked, this, PluginConfigureButtonId);
}

PluginSelectorPanel::~PluginSelectorPanel()
{
	// The thread reads the file list: it ends first.
	m_EnumeratorThread.reset();
	m_FileList.reset();
}

wxString PluginSelectorPanel::GetApplyFailedMsg()
{
	return wxString::Format(_("All plugins must have valid selections for %s to run.  If you are unable to make a valid "
							  "selection due to missing plugins or an incomplete install of %s, then press Cancel to close "
							  "the Configuration panel."),
		kvGetAppName(), kvGetAppName());
}

wxString PluginSelectorPanel::GetSelectedFile(int id) const
{
	const wxComboBox* combo = m_ComponentBoxes->GetCombo(id);
	const int entry = combo->GetSelection();
	if (!m_FileList || entry == wxNOT_FOUND)
		return wxString();
	// An entry's position is not its file's index: if files 0 and 1 do not qualify for the type
	// and file 2 does, entry 0 carries 2.
	const size_t index = (size_t)(intptr_t)combo->GetClientData(entry);
	return index < m_FileList->size() ? (*m_FileList)[index] : wxString();
}

void PluginSelectorPanel::Apply()
{
	m_swapPending = false;
	if (!m_FileList)
		return;

	const AppConfig before(*g_AppConfig);
	for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
	{
		const wxString path = GetSelectedFile(row->id);
		if (path.IsEmpty())
		{
			const wxString name = row->GetShortname();
			throw Exception::CannotApplySettings(this)
				.SetDiagnosticMessage(
					wxString::Format(L"PluginSelectorPanel: Invalid or missing selection for the %s plugin.", name))
				.SetUserMessage(wxString::Format(_("Please select a valid plugin for the %s."), name) + L"\n\n" +
					GetApplyFailedMsg());
		}
		// Written row by row: a refusal at a later row leaves these entries changed, and the apply
		// list's rollback undoes that.
		g_AppConfig->Filenames.Plugins[row->id] = wxFileName(path);
	}
	g_AppConfig->Folders.ApplyDefaults();

	// Only a path that differs from before makes the swap pending, so applying unchanged choices
	// opens no load dialog.
	bool changed = false;
	for (int id = 0; id < PluginId_Count; ++id)
		changed |= before.GetPluginFilePath(PluginsEnum_t(id)).GetFullPath() !=
			g_AppConfig->GetPluginFilePath(PluginsEnum_t(id)).GetFullPath();
	m_swapPending = changed;
}

void PluginSelectorPanel::ApplyOnceAllApplied()
{
	if (!m_swapPending)
		return;
	// Cleared before the dialog runs, so a cancel or a failed load leaves no swap pending.
	m_swapPending = false;
	try
	{
		ApplyPluginsDialog dialog(this);
		if (dialog.ShowModal() == wxID_CANCEL)
			throw Exception::CannotApplySettings(this).SetDiagnosticMessage(L"User canceled plugin load process.");
	}
	catch (const Exception::PluginError& ex)
	{
		throw Exception::CannotApplySettings(this)
			.SetDiagnosticMessage(ex.FormatDiagnosticMessage())
			.SetUserMessage(wxString::Format(_("The selected %s plugin failed to load.\n\nReason: %s\n\n"),
								GetPluginShortName(ex.PluginId), ex.FormatDisplayMessage()) +
				GetApplyFailedMsg());
	}
}

void PluginSelectorPanel::ReloadFromSettings() { m_ComponentBoxes->GetDirPicker()->ReloadFromSettings(); }

// Takes off an eighth of the files and one more, but never goes below 1: 20 files give 20 - 2 - 1
// = 17, and a single file gives 0, raised to 1.
int PluginSelectorPanel::GaugeLengthFor(int fileCount) { return std::max(fileCount - fileCount / 8 - 1, 1); }

// True means the list is as before; that is also the answer while a worker runs, and the folder is
// then not read.
bool PluginSelectorPanel::RescanFolder()
{
	// The thread reads the list: it is not replaced under it.
	if (m_EnumeratorThread)
		return true;

	auto files = std::make_unique<wxArrayString>();
	EnumeratePluginsInFolder(m_ComponentBoxes->GetDirPicker()->GetPath(), files.get());
	// Compared before the old list is replaced. An empty folder leaves m_FileList null, never an
	// empty list, and so answers false each time.
	const bool same = m_FileList && *m_FileList == *files;

	if (files->empty())
		m_FileList.reset();
	else
	{
		m_StatusPanel->SetGaugeLength(GaugeLengthFor(int(files->size())));
		m_FileList = std::move(files);
	}
	return same;
}

void PluginSelectorPanel::RebuildList()
{
	m_ComponentBoxes->Reset();
	if (!m_FileList)
	{
		// An event without client data passes the handler's test for stale events, so an empty
		// folder ends by the same path as a finished worker.
		wxCommandEvent nothing;
		OnEnumComplete(nothing);
		return;
	}

	m_ComponentBoxes->Hide();
	EnableForwardButton(false);
	// Queued before the worker starts, so the progress panel is shown ahead of that worker's
	// events and its completion can hide it.
	wxQueueEvent(this, new wxCommandEvent(PluginEnumShowStatusEvent));

	// Ended first: assignment alone would build the new worker before joining the old one.
	m_EnumeratorThread.reset();
	m_EnumeratorThread = std::make_unique<PluginEnumThread>(*this, *m_FileList);
	m_EnumeratorThread->Start();
}

void PluginSelectorPanel::OnShowStatus(wxCommandEvent&)
{
	wxSize size = m_StatusPanel->GetSize();
	size.SetWidth(m_ComponentBoxes->GetClientSize().GetWidth() - 8);
	m_StatusPanel->SetSize(size);
	m_StatusPanel->CentreOnParent(wxBOTH);
	m_StatusPanel->Show();
}

void PluginSelectorPanel::OnEnumProgress(wxCommandEvent& evt)
{
	// Also the queued events of a thread deleted meanwhile.
	if (!m_FileList || !m_EnumeratorThread || !m_EnumeratorThread->IsEventOf(evt))
		return;

	const int count = int(m_FileList->size());
	const long index = evt.GetExtraLong();
	if (index < 0 || index >= count || index >= m_EnumeratorThread->GetResultCount())
		return;

	// The label names the file after the finished one, which is next to be probed: with 3 files,
	// event 0 shows file 1 and event 2 the closing text.
	m_StatusPanel->AdvanceProgress(index < count - 1 ? (*m_FileList)[index + 1] : wxString(_("Completing tasks...")));

	const wxString& path = (*m_FileList)[index];
	const EnumeratedPluginInfo& info = m_EnumeratorThread->GetResult(int(index));
	if (info.ProbedTypes == 0)
		Console.Error(L"Some kinda plugin failure: " + path);

	const wxString fileName = wxFileName(path).GetName();
	for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
	{
		if (!(info.ProbedTypes & row->typemask) || !(info.ValidTypes & row->typemask))
			continue;
		wxComboBox* combo = m_ComponentBoxes->GetCombo(row->id);
		const int entry = combo->Append(
			wxString::Format(L"%s %s [%s]", info.LibraryName, info.Versions[row->id], fileName), (void*)(intptr_t)index);
		// The file named in the settings is preselected, and it may be configured even while
		// plug-ins are loaded.
		if (g_AppConfig->PluginFileMatches(PluginsEnum_t(row->id), path))
		{
			combo->SetSelection(entry);
			m_ComponentBoxes->GetConfigureButton(row->id)->Enable();
		}
	}
}

void PluginSelectorPanel::OnEnumComplete(wxCommandEvent& evt)
{
	// The end of a thread deleted meanwhile must not end the current one.
	if (evt.GetClientData() && (!m_EnumeratorThread || !m_EnumeratorThread->IsEventOf(evt)))
		return;
	// Joins the worker, which may still be returning, and frees its results; the combo boxes
	// already hold what is needed.
	m_EnumeratorThread.reset();

	// A box without the configured file falls back to its first entry, whose button stays disabled
	// while plug-ins are loaded. An empty box keeps no selection, which Apply refuses when there
	// is a file list.
	const bool enableConfigure = !PluginsAreLoaded();
	for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
	{
		wxComboBox* combo = m_ComponentBoxes->GetCombo(row->id);
		if (combo->GetCount() == 0 || combo->GetSelection() != wxNOT_FOUND)
			continue;
		combo->SetSelection(0);
		m_ComponentBoxes->GetConfigureButton(row->id)->Enable(enableConfigure);
	}

	m_ComponentBoxes->Show();
	m_StatusPanel->Hide();
	m_StatusPanel->Reset();
	EnableForwardButton(true);
}

void PluginSelectorPanel::OnComboSelected(wxCommandEvent& evt)
{
	if (IsBeingDeleted() || m_ComponentBoxes->IsBeingDeleted())
		return;
	for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
	{
		if (m_ComponentBoxes->GetCombo(row->id)->GetId() != evt.GetId())
			continue;
		// With plug-ins loaded, only the file named in the settings may be configured; with none
		// loaded, any choice may.
		const bool enable =
			!PluginsAreLoaded() || g_AppConfig->PluginFileMatches(PluginsEnum_t(row->id), GetSelectedFile(row->id));
		m_ComponentBoxes->GetConfigureButton(row->id)->Enable(enable);
		if (!enable)
			evt.Skip();
		return;
	}
}

void PluginSelectorPanel::DispatchEvent(const PluginStatus& status) { OnPluginEvent(status); }

void PluginSelectorPanel::OnPluginEvent(PluginStatus status)
{
	if ((status != PluginStatus_Loaded && status != PluginStatus_Unloaded) || IsBeingDeleted())
		return;
	for (const PluginInfo* row = PluginInfoTable; row->shortname != nullptr; ++row)
	{
		if (m_ComponentBoxes->GetCombo(row->id)->GetSelection() == wxNOT_FOUND)
			continue;
		const bool enable = m_FileList && !m_FileList->empty() &&
			g_AppConfig->PluginFileMatches(PluginsEnum_t(row->id), GetSelectedFile(row->id));
		m_ComponentBoxes->GetConfigureButton(row->id)->Enable(enable);
	}
}

void PluginSelectorPanel::OnConfigureClicked(wxCommandEvent& evt)
{
	if (IsBeingDeleted())
		return;
	const wxWindow* button = wxDynamicCast(evt.GetEventObject(), wxWindow);
	if (!button)
		return;
	const int id = int((intptr_t)button->GetClientData());
	const PluginInfo* row = FindPluginInfo(id);
	if (!row || id < 0 || id >= PluginId_Count)
		return;

	const wxString path = GetSelectedFile(id);
	if (path.IsEmpty())
		return;
	// Tests the rule of OnComboSelected again at the click, since plug-ins may have been loaded
	// after the button was enabled.
	if (PluginsAreLoaded() && !g_AppConfig->PluginFileMatches(PluginsEnum_t(id), path))
	{
		Console.Warning(L"(PluginSelector) Plugin name mismatch, configuration request ignored.");
		return;
	}

	// Declared before the pause and the window disabler so that it is destroyed after them;
	// configure points into this library, which must stay loaded while it runs.
	wxDynamicLibrary library;
	PluginConfigureFn configure = nullptr;
	{
		wxLogNull silence;
		if (!library.Load(path, wxDL_NOW))
			return;
		configure = reinterpret_cast<PluginConfigureFn>(library.GetSymbol(row->GetShortname() + L"configure"));
	}
	if (!configure)
		return;

	wxWindowDisabler disabled;
	wxLogNull silence;
	ScopedCoreThreadPause paused(new SysExecEvent_SaveSinglePlugin(PluginsEnum_t(id)));
	// Loaded plug-ins already have both folders from the host.
	if (!PluginsAreLoaded())
	{
		// The folders go in before configure runs; a library lacking either export is still
		// configured.
		SendFolderTo(library, row->GetShortname() + L"setSettingsDir", GetSettingsFolder());
		SendFolderTo(library, row->GetShortname() + L"setLogDir", GetLogFolder().ToString());
	}
	configure();
	paused.AllowResume();
}

void PluginSelectorPanel::EnableForwardButton(bool enable)
{
	// wxID_FORWARD is the id of a wizard's Next button; where the grandparent holds no such
	// window, nothing happens.
	if (wxWindow* grandParent = GetGrandParent())
		if (wxWindow* forward = grandParent->FindWindow(wxID_FORWARD))
			forward->Enable(enable);
}
