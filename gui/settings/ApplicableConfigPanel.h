#pragma once

// The base of every settings panel: it joins the apply list of the dialog or
// wizard page it sits in, fills its controls from the live settings once it
// is built and whenever the settings were applied, and writes them back when
// its window applies (refusing with Exception::CannotApplySettings).

#include "gui/app/AppEventListeners.h"
#include "gui/toolkit/PanelWithHelpers.h"

#include <wx/event.h>

class AppConfig;
class ApplyListHolder;
class wxBookCtrlBase;

// Asks the panel whose window id the event carries to refill its controls.
// It travels on up the parent chain, where nobody else answers it.
wxDECLARE_EVENT(kvEvt_SettingsReload, wxCommandEvent);

class BaseApplicableConfigPanel : public wxPanelWithHelpers
{
public:
	BaseApplicableConfigPanel(wxWindow* parent, wxOrientation orient = wxVERTICAL);
	BaseApplicableConfigPanel(wxWindow* parent, wxOrientation orient, const wxString& staticBoxLabel);
	~BaseApplicableConfigPanel() override;

	// Writes the controls into the live settings; throws
	// Exception::CannotApplySettings to refuse.
	virtual void Apply() = 0;
	// Called once every panel of the list has applied: what cannot be undone
	// when a later panel refuses (the plug-ins swapped) is done here. It may
	// still refuse, which rolls the settings back as Apply's refusal does.
	virtual void ApplyOnceAllApplied() {}
	// Refills the controls from the live settings.
	virtual void ReloadFromSettings() = 0;
	virtual void HandleUiSettingsEvent(const SettingsEventRecord&) {}
	virtual void HandleVmSettingsEvent(const SettingsEventRecord&) {}
	virtual void HandleAppExit() {}
	// Whether the panel can show a record other than the live one.
	virtual bool TakesConfigCopy() const { return false; }

	// The nearest applicable window's holder among the ancestors, or null.
	ApplyListHolder* FindApplyList() const;
	// Brings the panel's page to the front of its book, when it has one.
	void ShowOwnerPage();

	int GetOwnerPage() const { return OwnerPage; }
	wxBookCtrlBase* GetOwnerBook() const { return OwnerBook; }

	// The application-status events, forwarded by the listener below.
	void AppStatusEvent_OnSettingsApplied() { ReloadFromSettings(); }
	void AppStatusEvent_OnUiSettingsLoadSave(const SettingsEventRecord& evt) { HandleUiSettingsEvent(evt); }
	void AppStatusEvent_OnVmSettingsLoadSave(const SettingsEventRecord& evt) { HandleVmSettingsEvent(evt); }
	void AppStatusEvent_OnExit() { HandleAppExit(); }

protected:
	virtual void OnSettingsReloadEvent(wxCommandEvent& evt);

	// wxID_NONE and null when the panel joined no list (or the list had no page).
	int OwnerPage;
	wxBookCtrlBase* OwnerBook;

private:
	void Init();

	EventListenerHelper_AppStatus<BaseApplicableConfigPanel> m_AppStatusHelper;
};

// A panel whose controls can show any settings record, so a dialog can
// preview one (a preset) without touching the live settings.
class BaseApplicableConfigPanel_WithConfig : public BaseApplicableConfigPanel
{
public:
	// LoadFromConfig flags: only the emulator part of the record is shown;
	// embedded settings panels are loaded too (with LoadEmuSettingsOnly).
	enum
	{
		LoadEmuSettingsOnly = 1,
		LoadSubPanels = 2,
	};

	BaseApplicableConfigPanel_WithConfig(wxWindow* parent, wxOrientation orient = wxVERTICAL);

	bool TakesConfigCopy() const override { return true; }
	void ReloadFromSettings() override;

	virtual void LoadFromConfig(const AppConfig& configToLoad, int flags) = 0;
};
