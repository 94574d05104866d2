#include "gui/settings/ApplyPlugins.h"

#include "gui/app/App.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/PluginCommands.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/toolkit/AppCommandEvents.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/SysExecutor.h"

#include "system/SaveState.h"

#include "Utilities/Exceptions.h"

#include <memory>

ApplyPluginsDialog::ApplyPluginsDialog(BaseApplicableConfigPanel* panel)
	: WaitForTaskDialog(_("Applying settings..."))
	, m_panel(panel)
{
	SetTitle(_("Applying settings..."));
	// Only the swap's end closes it: the command writes to this dialog until
	// then, and a closed (destroyed) one would take its completion with it.
	Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& evt) {
		if (evt.CanVeto())
			evt.Veto();
		else
			evt.Skip();
	});
	ExecutorThread& executor = GetSysExecutorThread();
	if (!executor.IsRunning())
		return;
	executor.PostEvent(new SysExecEvent_ApplyPlugins(this, GetSyncState()));
	m_posted = true;
}

int ApplyPluginsDialog::ShowModal()
{
	// Nothing would ever close the dialog.
	if (!m_posted)
		throw Exception::RuntimeError().SetDiagnosticMessage(
			L"ApplyPluginsDialog: there is no executor to apply the new plugins on.");
	return WaitForTaskDialog::ShowModal();
}

void SysExecEvent_ApplyPlugins::InvokeEvent()
{
	ScopedCoreThreadPause paused;

	std::unique_ptr<VmStateBuffer> buffer;
	if (VmCoreThread.HasActiveMachine())
	{
		ApplyPluginsConfirmAction confirm(*m_dialog);
		wxGetApp().ProcessEventAndWait(confirm);

		// The writer reserves the 8 MiB the machine needs up front.
		buffer = std::make_unique<VmStateBuffer>(L"StateBuffer_ApplyNewPlugins");
		SaveStateWriter(*buffer).FreezeAll();
	}

	ScopedCoreThreadClose closed;

	// The host posts each stage's plug-in event itself, and sends the
	// folders before it loads and initialises.
	VmPlugins.Shutdown();
	VmPlugins.Unload();
	LoadPluginsImmediate();
	if (VmPlugins.NeedsInit())
		VmPlugins.Init();

	if (buffer)
		VmCoreThread.UploadStateCopy(*buffer);

	closed.AllowResume();
	paused.AllowResume();
}

void SysExecEvent_ApplyPlugins::CleanupEvent()
{
	if (m_dialog)
	{
		wxCommandEvent done(kvEvt_ThreadTaskComplete);
		m_dialog->GetEventHandler()->AddPendingEvent(done);
		m_dialog = nullptr;
	}
	SysExecEvent::CleanupEvent();
}

void ApplyPluginsConfirmAction::DoInvoke()
{
	wxDialogWithHelpers dialog(m_dialog, _("Shutdown PS2 virtual machine?"));
	dialog.GetSizer()->Add(
		dialog.NewHeading(_("Warning!  Changing plugins requires a complete shutdown and reset of the PS2 virtual machine. "
							"Kolvo will attempt to save and restore the state, but if the newly selected plugins are "
							"incompatible the recovery may fail, and current progress will be lost.\n\nAre you sure you "
							"want to apply settings now?")),
		wxSizerFlags().Expand());

	if (ShowDialogWithDisabler(dialog, MsgButtons(MsgButtons::OK | MsgButtons::Cancel), L"PluginSelector.ConfirmShutdown") ==
		wxID_CANCEL)
		throw Exception::CannotApplySettings(m_dialog->GetApplicableConfigPanel())
			.SetDiagnosticMessage(
				L"Cannot apply settings: canceled by user because plugins changed while the emulation state was active.");
}
