// Once per emulated frame the core thread hands the GUI thread its share: the
// frame rate, the software renderer while a video plays, the managed vsync and
// the pad plug-in's keys.
#include "gui/app/App.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/FmvRendererSwitch.h"
#include "gui/app/AppCorePlugins.h"
#include "gui/app/KeyCommandMap.h"
#include "gui/app/RenderSwitch.h"
#include "gui/frames/GSFrame.h"
#include "gui/frames/GSPanel.h"

#include "ee/R5900.h"
#include "gs/Gs.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"
#include "settings/Config.h"
#include "system/SysCoreThread.h"

#include "Utilities/Console.h"

namespace
{
	// A pad plug-in that never answers "no more" still gives up the frame.
	constexpr int MaxPadKeysPerFrame = 256;

	void LogicalVsyncOnApp()
	{
		if (wxTheApp)
			wxGetApp().LogicalVsync();
	}

	// Both directions use the same toggle, so On and Off requests have to alternate for the
	// renderer to follow the video.
	void ApplyFmvSwitch()
	{
		switch (TakeFmvSwitchRequest(cpuRegs.cycle))
		{
			case FmvSwitch_On:
				Console.Warning(L"FMV on");
				ToggleRenderSwitch();
				break;
			case FmvSwitch_Off:
				Console.Warning(L"FMV off");
				ToggleRenderSwitch();
				break;
			case FmvSwitch_None: break;
		}
	}
} // namespace

void KolvoApp::InstallPerFrameWork()
{
	VmCoreThread.vsyncListener = &LogicalVsyncOnApp;
	Bind(wxEVT_KEY_DOWN, &KolvoApp::OnPadKeyDown, this, PadKeyEventId);
}

void KolvoApp::RemovePerFrameWork()
{
	// A listener that someone else installed in the meantime is left alone.
	if (VmCoreThread.vsyncListener == &LogicalVsyncOnApp)
		VmCoreThread.vsyncListener = nullptr;
}

void KolvoApp::LogicalVsync()
{
	// The core thread's call is posted and ends here; the posted LogicalVsyncOnApp comes back on
	// the GUI thread, where nothing is posted and the work below runs.
	if (TryPostToGuiThread(&LogicalVsyncOnApp))
		return;
	// By the time a posted call is served the machine may be gone.
	if (!GetCoreThread().HasActiveMachine())
		return;

	FpsManager.DoFrame();

	if (EmuConfig.Gamefixes.FMVinSoftwareHack)
		ApplyFmvSwitch();

	const GsSettings& gs = EmuConfig.Gs;
	if (gs.ManagedVsync && gs.VsyncEnable)
	{
		// With the limiter off or in another mode, Frame gets 0.0 instead of the measured rate.
		const bool limiterNormal = FrameLimitMode == 0 && gs.FrameLimitEnable;
		const GsRegionMode region = gsDisplayMode == 1 ? Region_PAL : Region_NTSC;
		const double fps = limiterNormal ? FpsManager.GetFramerate() : 0.0;
		const ManagedVsync::Action action = m_ManagedVsync.Frame(fps, region, limiterNormal);
		if (action != ManagedVsync::Action_None && GSsetVsync != nullptr)
			GSsetVsync(action);
	}

	if (PADupdate != nullptr && GSopen2 != nullptr && GetGsFrame() != nullptr)
		PADupdate(0);

	if (PADkeyEvent == nullptr)
		return;
	SysCorePlugins* plugins = GetCorePlugins();
	for (int i = 0; i < MaxPadKeysPerFrame; ++i)
	{
		const PluginKeyEvent* report = PADkeyEvent();
		if (report == nullptr || report->key == 0)
			break;
		// Copied before use: the pointer leads to the plug-in's storage, which the next
		// PADkeyEvent may reuse.
		const PluginKeyEvent copy = *report;
		if (plugins != nullptr)
			plugins->KeyEvent(copy);
		DispatchPadKey(copy);
	}
}

void KolvoApp::DispatchPadKey(const PluginKeyEvent& report)
{
	if (!ApplyPadKeyReport(report, m_PadKeys))
		return;

	wxKeyEvent evt(wxEVT_KEY_DOWN);
	evt.m_keyCode = m_PadKeys.keyCode;
	evt.SetControlDown(m_PadKeys.control);
	evt.SetShiftDown(m_PadKeys.shift);
	evt.SetAltDown(m_PadKeys.alt);

	// An open GS window takes the key, and it goes no further even when the frame has no panel.
	// Without a window the event gets PadKeyEventId, the id OnPadKeyDown is bound to, and is tried
	// as a global accelerator.
	if (GSFrame* frame = GetGsFrame())
	{
		if (GSPanel* panel = frame->FindPanel())
			panel->HandleKeyEvent(evt);
		return;
	}
	evt.SetId(PadKeyEventId);
	ProcessEvent(evt);
}

void KolvoApp::OnPadKeyDown(wxKeyEvent& evt)
{
	if (GlobalAccelerators != nullptr &&
		RunBoundKeyCommand(*GlobalAccelerators, KeyCombinationCode(evt.GetKeyCode(), evt.AltDown(), evt.ControlDown(), evt.ShiftDown())))
		return;
	// A key without a bound command is passed on to the other handlers.
	evt.Skip();
}
