#pragma once

// Putting a new choice of plug-in libraries into effect in the running
// program: one executor command shuts the plug-ins down, unloads them, loads
// and initialises the new ones, carrying an active machine's state across in
// a memory buffer, while the GUI shows a modal waiting dialog. With an active
// machine the user confirms the shutdown first.

#include "gui/toolkit/AppEvents.h"
#include "gui/toolkit/SysExecEvent.h"
#include "gui/toolkit/WaitForTaskDialog.h"

class BaseApplicableConfigPanel;

class ApplyPluginsDialog : public WaitForTaskDialog
{
public:
	// Posts the swap to the executor (nothing when there is none).
	explicit ApplyPluginsDialog(BaseApplicableConfigPanel* panel = nullptr);

	// wxID_OK once the swap ended; rethrows its exception. Without an
	// executor there is nothing to wait for: it throws at once.
	int ShowModal() override;

	BaseApplicableConfigPanel* GetApplicableConfigPanel() const { return m_panel; }

protected:
	BaseApplicableConfigPanel* m_panel;
	bool m_posted = false;
};

class SysExecEvent_ApplyPlugins : public SysExecEvent
{
public:
	SysExecEvent_ApplyPlugins(ApplyPluginsDialog* dialog, SynchronousActionState& sync)
		: SysExecEvent(&sync)
		, m_dialog(dialog)
	{}
	SysExecEvent_ApplyPlugins* Clone() const override { return new SysExecEvent_ApplyPlugins(*this); }
	wxString GetEventName() const override { return L"PluginSelectorPanel::ApplyPlugins"; }

protected:
	void InvokeEvent() override;
	// Closes the dialog, whether the swap succeeded or threw.
	void CleanupEvent() override;

	ApplyPluginsDialog* m_dialog; // cleared once the dialog was told to close
};

// Asks, on the GUI thread, whether the active machine may be shut down;
// throws Exception::CannotApplySettings when the user says no.
class ApplyPluginsConfirmAction : public kvActionEvent
{
public:
	explicit ApplyPluginsConfirmAction(ApplyPluginsDialog& dialog)
		: m_dialog(&dialog)
	{}
	wxEvent* Clone() const override { return new ApplyPluginsConfirmAction(*this); }

protected:
	void DoInvoke() override;

	ApplyPluginsDialog* m_dialog;
};
