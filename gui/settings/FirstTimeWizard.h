#pragma once

// The three-page wizard of a first start: the interface language and where the
// settings live, the plug-ins, the BIOS. Leaving a page forwards (Finish too)
// applies its settings panels, so the wizard holds no settings logic of its
// own; a refusal keeps the page, Back applies nothing. The language panel's
// Apply ends it with kvID_RestartWizard, for a fresh wizard in that language.

#include "gui/toolkit/PanelWithHelpers.h"

#include <wx/wizard.h>

class ApplicableWizardPage;
class BaseApplicableConfigPanel;
class BiosSelectorPanel;
class DirPickerPanel;
class LanguageSelectionPanel;
class PluginSelectorPanel;

class FirstTimeWizard : public wxWizard
{
public:
	// The first page's panel: language, documents and settings folders, and
	// the welcome texts with the guides' links.
	class UsermodePage : public wxPanelWithHelpers
	{
	public:
		explicit UsermodePage(wxWindow* parent);

		LanguageSelectionPanel* GetLanguagePanel() const { return m_panel_LangSel; }
		// Null in portable mode, where the documents folder is the program's.
		BaseApplicableConfigPanel* GetDocumentsFolderPanel() const { return m_panel_DocsFolder; }
		DirPickerPanel* GetSettingsFolderPanel() const { return m_dirpick_Settings; }

	protected:
		LanguageSelectionPanel* m_panel_LangSel;
		BaseApplicableConfigPanel* m_panel_DocsFolder;
		DirPickerPanel* m_dirpick_Settings;
	};

	explicit FirstTimeWizard(wxWindow* parent);
	~FirstTimeWizard() override;

	wxWizardPage* GetFirstPage() const;
	ApplicableWizardPage* GetUsermodePage() const { return m_page_intro; }
	ApplicableWizardPage* GetPluginsPage() const { return m_page_plugins; }
	ApplicableWizardPage* GetBiosPage() const { return m_page_bios; }
	UsermodePage* GetUsermodePanel() const { return m_panel_Intro; }
	PluginSelectorPanel* GetPluginsPanel() const { return m_panel_PluginSel; }
	BiosSelectorPanel* GetBiosPanel() const { return m_panel_BiosSel; }

protected:
	virtual void OnPageChanging(wxWizardEvent& evt);
	virtual void OnPageChanged(wxWizardEvent& evt);
	// A double-click in any list of the wizard presses Next (Finish on the last page).
	virtual void OnDoubleClicked(wxCommandEvent& evt);
	void OnRestartWizard(wxCommandEvent& evt);

	ApplicableWizardPage* m_page_intro;
	ApplicableWizardPage* m_page_plugins;
	ApplicableWizardPage* m_page_bios;

	UsermodePage* m_panel_Intro;
	PluginSelectorPanel* m_panel_PluginSel;
	BiosSelectorPanel* m_panel_BiosSel;
};
