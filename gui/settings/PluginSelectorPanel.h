#pragma once

// The "Plugins" page of the components dialog and of the first-time wizard:
// the libraries of the plug-ins folder, found by a background enumeration,
// one combo box per plug-in type, and the folder picker. Apply stores the
// chosen libraries and, when the set changed and every other panel applied
// too, swaps the running program's plug-ins (ApplyPluginsDialog).

#include "gui/app/AppEventListeners.h"
#include "gui/settings/BaseFolderScanPanel.h"

#include <wx/arrstr.h>

#include <memory>

class EnumProgressPanel;
class PluginComboPanel;
class PluginEnumThread;

class PluginSelectorPanel : public BaseFolderScanPanel, public EventListener_Plugins
{
public:
	explicit PluginSelectorPanel(wxWindow* parent);
	~PluginSelectorPanel() override;

	// Stores the chosen libraries; a changed set is swapped in only by
	// ApplyOnceAllApplied, so a refusal of another panel leaves the loaded
	// plug-ins as they were.
	void Apply() override;
	void ApplyOnceAllApplied() override;
	// The folder picker follows the settings.
	void ReloadFromSettings() override;

	// True at once while an enumeration runs; else scans the picker's folder
	// and answers whether it holds the same files as last time.
	bool RescanFolder() override;
	// Empties the combo boxes and enumerates the files of the last scan.
	void RebuildList() override;

	PluginComboPanel* GetComboPanel() const { return m_ComponentBoxes; }
	EnumProgressPanel* GetStatusPanel() const { return m_StatusPanel; }
	PluginEnumThread* GetEnumeration() const { return m_EnumeratorThread.get(); }
	// The files of the last scan; null when the folder had none.
	const wxArrayString* GetFileList() const { return m_FileList.get(); }

	// The gauge's range for a folder of n files.
	static int GaugeLengthFor(int fileCount);
	// Why every type needs a valid choice, for the refusals of Apply.
	static wxString GetApplyFailedMsg();

	// Only the loaded and unloaded events act.
	void DispatchEvent(const PluginStatus& status) override;

protected:
	void OnShowStatus(wxCommandEvent& evt);
	void OnEnumProgress(wxCommandEvent& evt);
	void OnEnumComplete(wxCommandEvent& evt);
	void OnComboSelected(wxCommandEvent& evt);
	void OnConfigureClicked(wxCommandEvent& evt);
	void OnPluginEvent(PluginStatus status);

	// The file of the type's selected entry; empty without a selection.
	wxString GetSelectedFile(int id) const;

	// The wizard's "Next" button, when the page sits in the wizard.
	void EnableForwardButton(bool enable);

	std::unique_ptr<wxArrayString> m_FileList;
	// Apply found a set of libraries other than the loaded one.
	bool m_swapPending = false;
	std::unique_ptr<PluginEnumThread> m_EnumeratorThread;
	EnumProgressPanel* m_StatusPanel;
	PluginComboPanel* m_ComponentBoxes;
};
