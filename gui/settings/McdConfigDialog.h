#pragma once

// The memory-card manager: the card list panel (slots and the folder's card
// files, dragged between rows) and the auto-eject option, applied together
// with OK or Apply. While shown it keeps a running machine suspended.

#include "gui/settings/ApplicableConfigPanel.h"
#include "gui/settings/PagedSettingsDialog.h"

#include <functional>

class kvCheckBox;

// Builds the card list panel that the manager hosts: a settings panel that
// implements IMcdList. MemoryCardListPanel unless another is installed; with
// none (null) the manager hosts no list.
using McdListPanelFactory = std::function<BaseApplicableConfigPanel*(wxWindow* parent)>;
void SetMcdListPanelFactory(McdListPanelFactory factory);

// "McdEnableEjection" of the emulator settings.
class McdOptionsPanel : public BaseApplicableConfigPanel
{
public:
	explicit McdOptionsPanel(wxWindow* parent);
	~McdOptionsPanel() override = default;

	void Apply() override;
	void ReloadFromSettings() override;

	kvCheckBox* GetEjectionBox() const { return m_check_Ejection; }

protected:
	kvCheckBox* m_check_Ejection;
};

class McdConfigDialog : public PagedSettingsDialog
{
public:
	explicit McdConfigDialog(wxWindow* parent = nullptr);
	~McdConfigDialog() override = default;

	static wxString GetNameStatic();
	wxString GetDialogName() const override { return GetNameStatic(); }

	int ShowModal() override;
	bool Show(bool show = true) override;

	// Null when no list panel factory is installed.
	BaseApplicableConfigPanel* GetListPanel() const { return m_panel_mcdlist; }
	McdOptionsPanel* GetOptionsPanel() const { return m_panel_options; }

protected:
	wxString& GetRememberedPageSetting() override;
	// The list panel's refresh when the dialog comes up.
	void RefreshListPanel();

	BaseApplicableConfigPanel* m_panel_mcdlist;
	McdOptionsPanel* m_panel_options;
	// This dialog suspended the core thread and resumes it when hidden.
	bool m_needs_suspending;
};
