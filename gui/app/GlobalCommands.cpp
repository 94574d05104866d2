/*
 * Holds the handlers behind the named key commands, the table that pairs them with ids, and the
 * default keys that refer to those ids. Handlers change the settings in g_AppConfig or call the
 * core, the plug-ins and the GS window directly. FillCommandTable has to run before a key map is
 * built, because binding a key looks its id up in GlobalCommands(). InstallKeyCommands then
 * publishes the maps through global pointers, which RemoveKeyCommands clears again. The turbo and
 * slow-motion toggles share FrameLimitMode, so either one can replace the other.
 */
#include "gui/app/GlobalCommands.h"

#include "gui/app/App.h"
#include "gui/app/AppApplySettings.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/RenderSwitch.h"
#include "gui/app/SaveSlots.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/frames/GSFrame.h"
#include "gui/frames/GSPanel.h"
#include "gui/settings/SettingsDialogs.h"

#include "gs/MTGS.h"
#include "pluginhost/Plugins.h"

#include "Utilities/Console.h"

#include <wx/defs.h>

int FrameLimitMode = 0;
bool RecordingActive = false;

namespace
{
	AppConfig& Conf() { return *g_AppConfig; }
	double Percent(const FixedInt& value) { return value.ToDouble(); }
	// The raw value counts hundredths of a percent, so 101 is stored as 10100. The cast cuts off
	// anything finer: 92.509 becomes 9250.
	FixedInt FromPercent(double value) { return FixedInt::FromRaw(static_cast<int>(value * 100)); }

	// The setters below also run while there is no application object, GS window or panel; the new
	// setting is then stored and only the resize is skipped.
	void ResizeGsPanel()
	{
		if (!wxTheApp)
			return;
		if (GSFrame* frame = wxGetApp().GetGsFrame())
			if (GSPanel* panel = frame->FindPanel())
				panel->DoResize();
	}

	// The command table takes plain functions without arguments, so these wrappers fix the
	// argument: false loads the slot itself, true its backup.
	void SaveCurrentSlot() { States_SaveCurrentSlot(); }
	void LoadCurrentSlot() { States_LoadCurrentSlot(false); }
	void LoadCurrentSlotBackup() { States_LoadCurrentSlot(true); }
	void CycleSlotForward()
	{
		CurrentSaveSlot = (CurrentSaveSlot + 1) % 10;
		States_OnSlotSelected();
	}
	void CycleSlotBackward()
	{
		// Adding 9 steps back by one without going below zero: slot 3 gives 12 % 10 = 2, and slot
		// 0 wraps to 9.
		CurrentSaveSlot = (CurrentSaveSlot + 9) % 10;
		States_OnSlotSelected();
	}

	void SetVsync(bool enabled)
	{
		// The plug-in entry point is a pointer that can be null, in which case the request is
		// dropped.
		if (GSsetVsync != nullptr)
			GSsetVsync(enabled ? 1 : 0);
	}

	void FrameskipToggle()
	{
		GsSettings& gs = Conf().EmuSettings.Gs;
		gs.FrameSkipEnable = !gs.FrameSkipEnable;
		// The flag goes into the live EmuConfig as well as the stored settings, because nothing
		// called here would carry it from one to the other.
		EmuConfig.Gs.FrameSkipEnable = gs.FrameSkipEnable;
		if (gs.FrameSkipEnable)
			Console.WriteLn(L"(FrameSkipping) Enabled : FrameDraws=%d, FrameSkips=%d", gs.FramesToDraw, gs.FramesToSkip);
		else
			Console.WriteLn(L"(FrameSkipping) Disabled.");
	}

	// Pressing the key leads to turbo from every state but turbo with the limiter on, which goes
	// back to normal. From slow motion it therefore switches straight to turbo. In each case the
	// frame-skip flag is replaced by the configured choice for the new mode, whatever
	// FrameskipToggle had set.
	void TurboToggle()
	{
		// The core is paused while the mode, scalar and frame-skip flag change together.
		// AllowResume comes last, so an early return added in between would have to call it too.
		ScopedCoreThreadPause pause;
		GsSettings& gs = Conf().EmuSettings.Gs;
		const FramerateOptions& rates = Conf().Framerate;
		// Turbo here is a scaled limit, so a limiter that is off is switched on first, with the
		// turbo scalar already in place.
		if (!gs.FrameLimitEnable)
		{
			gs.FrameLimitEnable = true;
			FrameLimitMode = 1;
			gs.LimitScalar = rates.TurboScalar;
			Console.WriteLn(L"(FrameLimiter) Turbo + FrameLimit ENABLED.");
			gs.FrameSkipEnable = rates.SkipOnTurbo;
		}
		else if (FrameLimitMode == 1)
		{
			// Leaving turbo gives vsync back its configured state, which entering turbo from a
			// running limiter had overridden with off.
			SetVsync(gs.VsyncEnable);
			FrameLimitMode = 0;
			gs.LimitScalar = rates.NominalScalar;
			gs.FrameSkipEnable = rates.SkipOnLimit;
			Console.WriteLn(gs.FrameSkipEnable ? L"(FrameLimiter) Turbo DISABLED. Frameskip ENABLED" : L"(FrameLimiter) Turbo DISABLED.");
		}
		else
		{
			SetVsync(false);
			FrameLimitMode = 1;
			gs.LimitScalar = rates.TurboScalar;
			gs.FrameSkipEnable = rates.SkipOnTurbo;
			Console.WriteLn(gs.FrameSkipEnable ? L"(FrameLimiter) Turbo + Frameskip ENABLED." : L"(FrameLimiter) Turbo ENABLED.");
		}
		pause.AllowResume();
	}

	void SlomoToggle()
	{
		ScopedCoreThreadPause pause;
		GsSettings& gs = Conf().EmuSettings.Gs;
		// Turbo may have switched vsync off, and this toggle can take over directly from turbo, so
		// the configured state is restored before the mode is looked at.
		SetVsync(gs.VsyncEnable);
		if (FrameLimitMode == 2)
		{
			FrameLimitMode = 0;
			gs.LimitScalar = Conf().Framerate.NominalScalar;
			Console.WriteLn(L"(FrameLimiter) SlowMotion DISABLED.");
		}
		else
		{
			FrameLimitMode = 2;
			gs.LimitScalar = Conf().Framerate.SlomoScalar;
			Console.WriteLn(L"(FrameLimiter) SlowMotion ENABLED.");
			// Slow motion works through the limiter's scalar, so the limiter has to be on for it.
			gs.FrameLimitEnable = true;
		}
		pause.AllowResume();
	}

	// FrameLimitMode and LimitScalar are left alone, so a limiter switched off during slow motion
	// comes back in slow motion.
	void MasterToggle()
	{
		ScopedCoreThreadPause pause;
		GsSettings& gs = Conf().EmuSettings.Gs;
		gs.FrameLimitEnable = !gs.FrameLimitEnable;
		// Vsync would hold the frame rate down by itself, so it is on only when both the limiter
		// and the user's vsync setting are.
		SetVsync(gs.FrameLimitEnable && gs.VsyncEnable);
		Console.WriteLn(L"(FrameLimiter) %s.", gs.FrameLimitEnable ? L"ENABLED" : L"DISABLED");
		pause.AllowResume();
	}

	void CycleAspectRatio()
	{
		// A reference into the settings: the assignments below store the new ratio directly. The
		// cycle runs Stretch, 4:3, 16:9 and back to Stretch; any other value stays as it is and is
		// logged as not modified.
		AspectRatioType& ratio = Conf().GSWindow.AspectRatio;
		const wxChar* name = L"Not modified";
		switch (ratio)
		{
			case AspectRatio_Stretch:
				ratio = AspectRatio_4_3;
				name = L"AspectRatio_4_3";
				break;
			case AspectRatio_4_3:
				ratio = AspectRatio_16_9;
				name = L"AspectRatio_16:9";
				break;
			case AspectRatio_16_9:
				ratio = AspectRatio_Stretch;
				name = L"AspectRatio_Stretch";
				break;
			default: break;
		}
		Console.WriteLn(L"(GSwindow) Aspect ratio: %s.", name);
		ResizeGsPanel();
	}

	// A stored zoom of 0 means automatic, not a size. Counting it as 100 makes the first step from
	// automatic 101 or 99 instead of 1 or -1.
	double ZoomPercent()
	{
		const double zoom = Percent(Conf().GSWindow.Zoom);
		return zoom == 0 ? 100 : zoom;
	}
	void ZoomIn() { SetGsWindowZoom(ZoomPercent() + 1); }
	// Stepping down from 1 percent reaches 0, which is the automatic zoom; the next step down then
	// starts from 100 and gives 99.
	void ZoomOut() { SetGsWindowZoom(ZoomPercent() - 1); }
	// Compares the raw integer (100 percent is 10000), which avoids an inexact floating-point
	// match. Any zoom other than 100 goes to 100 first, so 150 needs two presses to reach
	// automatic.
	void ZoomToggle() { SetGsWindowZoom(Conf().GSWindow.Zoom.Raw == 100 * 100 ? 0 : 100); }
	void ZoomInY() { SetGsWindowStretchY(Percent(Conf().GSWindow.VerticalStretch) + 1); }
	// At 1 percent the step would give 0, which SetGsWindowStretchY refuses, so the stretch stays
	// at 1.
	void ZoomOutY() { SetGsWindowStretchY(Percent(Conf().GSWindow.VerticalStretch) - 1); }
	void ZoomResetY() { SetGsWindowStretchY(100); }
	void MoveOffset(double dx, double dy)
	{
		const GSWindowOptions& gsw = Conf().GSWindow;
		// The setter writes both axes, so the one that does not move is passed with its current
		// value.
		SetGsWindowOffset(Percent(gsw.OffsetX) + dx, Percent(gsw.OffsetY) + dy);
	}
	void OffsetYminus() { MoveOffset(0, -1); }
	void OffsetYplus() { MoveOffset(0, 1); }
	void OffsetXminus() { MoveOffset(-1, 0); }
	void OffsetXplus() { MoveOffset(1, 0); }
	void OffsetReset() { SetGsWindowOffset(0, 0); }

	void Suspend()
	{
		VmCoreThread.Suspend();
		if (wxTheApp)
			if (wxFrame* main = wxGetApp().GetMainFrame())
				main->SetFocus();
	}

	void TakeSnapshot()
	{
		// The converted path is a temporary that lives until this statement ends; the pointer is
		// good only for the duration of the call.
		if (GSmakeSnapshot != nullptr)
			GSmakeSnapshot(Conf().Folders.Snapshots.ToString().mb_str());
	}

	// Keeps the ids of the logging and GS freeze keys known. Without their rows, Map would warn
	// about an unknown command and leave F10 and F11 unbound.
	void DoNothing() {}

	void RecordingToggle()
	{
		ScopedCoreThreadPause pause;
		RecordingActive = !RecordingActive;
		// With the core paused, the GS thread is waited for before the plug-ins are told to start
		// or stop recording.
		GetMtgs().WaitForGs();
		if (GSsetupRecording != nullptr)
			GSsetupRecording(RecordingActive, nullptr);
		// Checked separately from the GS plug-in, so a missing entry point in one does not keep
		// the other from being told.
		if (SPU2setupRecording != nullptr)
			SPU2setupRecording(RecordingActive, nullptr);
		pause.AllowResume();
	}

	void FullscreenToggle()
	{
		if (!wxTheApp)
			return;
		if (GSFrame* frame = wxGetApp().GetGsFrame())
			frame->ShowFullScreen(!frame->IsFullScreen());
	}
} // namespace

// The ids are also the entry names read from the user's keys file, so renaming one disconnects
// existing overrides. Columns a row leaves out become null or false. The final true marks commands
// whose settings the GUI has to apply afterwards. New rows belong above the null row, where the
// fill loop stops.
const GlobalCommandEntry CommandDeclarations[] = {
	{"States_FreezeCurrentSlot", SaveCurrentSlot, L"Save state", L"Saves the virtual machine state to the current slot.", false},
	{"States_DefrostCurrentSlot", LoadCurrentSlot, L"Load state", L"Loads a virtual machine state from the current slot.", false},
	{"States_DefrostCurrentSlotBackup", LoadCurrentSlotBackup, L"Load State Backup",
		L"Loads virtual machine state backup for current slot.", false},
	{"States_CycleSlotForward", CycleSlotForward, L"Cycle to next slot", L"Cycles the current save slot in +1 fashion!", false},
	{"States_CycleSlotBackward", CycleSlotBackward, L"Cycle to prev slot", L"Cycles the current save slot in -1 fashion!", false},
	{"Frameskip_Toggle", FrameskipToggle},
	{"Framelimiter_TurboToggle", TurboToggle},
	{"Framelimiter_SlomoToggle", SlomoToggle},
	{"Framelimiter_MasterToggle", MasterToggle, nullptr, nullptr, true},
	{"GSwindow_CycleAspectRatio", CycleAspectRatio, nullptr, nullptr, true},
	{"GSwindow_ZoomIn", ZoomIn},
	{"GSwindow_ZoomOut", ZoomOut},
	{"GSwindow_ZoomToggle", ZoomToggle},
	{"GSwindow_ZoomInY", ZoomInY},
	{"GSwindow_ZoomOutY", ZoomOutY},
	{"GSwindow_ZoomResetY", ZoomResetY},
	{"GSwindow_OffsetYminus", OffsetYminus},
	{"GSwindow_OffsetYplus", OffsetYplus},
	{"GSwindow_OffsetXminus", OffsetXminus},
	{"GSwindow_OffsetXplus", OffsetXplus},
	{"GSwindow_OffsetReset", OffsetReset},
	{"Sys_Suspend", Suspend},
	{"Sys_TakeSnapshot", TakeSnapshot},
	{"Sys_RenderswitchToggle", ToggleRenderSwitch},
	{"Sys_LoggingToggle", DoNothing},
	{"Sys_FreezeGS", DoNothing},
	{"Sys_RecordingToggle", RecordingToggle},
	{"FullscreenToggle", FullscreenToggle},
	{nullptr, nullptr},
};

void SetGsWindowZoom(double zoom)
{
	// Zero has to pass, as it selects the automatic zoom; a negative value leaves the old zoom in
	// place.
	if (zoom < 0)
		return;
	Conf().GSWindow.Zoom = FromPercent(zoom);
	if (zoom == 0)
		Console.WriteLn(L"(GSwindow) Zoom: 0 (auto, no black bars)");
	else
		Console.WriteLn(L"(GSwindow) Zoom: %f", zoom);
	ResizeGsPanel();
}

void SetGsWindowStretchY(double stretch)
{
	// Unlike the zoom, the stretch has no automatic value, so 0 is refused along with negative
	// values.
	if (stretch <= 0)
		return;
	Conf().GSWindow.VerticalStretch = FromPercent(stretch);
	Console.WriteLn(L"(GSwindow) Vertical stretch: %f", stretch);
	ResizeGsPanel();
}

void SetGsWindowOffset(double x, double y)
{
	Conf().GSWindow.OffsetX = FromPercent(x);
	Conf().GSWindow.OffsetY = FromPercent(y);
	Console.WriteLn(L"(GSwindow) Offset: x=%f, y=%f", x, y);
	ResizeGsPanel();
}

void FillCommandTable()
{
	// Stores pointers to the static rows, not copies, so the entries stay valid for the whole run.
	// A repeated id would end up with its last row.
	for (const GlobalCommandEntry* row = CommandDeclarations; row->id != nullptr; ++row)
		GlobalCommands()[row->id] = row;
}

AcceleratorDictionary& SetDefaultGlobalKeys()
{
	// Static because GlobalAccelerators keeps the address after this function returns.
	static AcceleratorDictionary accels;
	accels.Map(KeyCombinationCode(WXK_F1, false, false, false), "States_FreezeCurrentSlot");
	accels.Map(KeyCombinationCode(WXK_F3, false, false, false), "States_DefrostCurrentSlot");
	accels.Map(KeyCombinationCode(WXK_F2, false, false, false), "States_CycleSlotForward");
	// The flags are alt, ctrl, shift in that order: Shift puts 8 into the high half, so the code
	// is 0x80000 plus WXK_F2.
	accels.Map(KeyCombinationCode(WXK_F2, false, false, true), "States_CycleSlotBackward");
	accels.Map(KeyCombinationCode(WXK_F4, false, false, false), "Framelimiter_MasterToggle");
	accels.Map(KeyCombinationCode(WXK_F4, false, false, true), "Frameskip_Toggle");
	return accels;
}

void SetDefaultGsPanelKeys(AcceleratorDictionary& map)
{
	struct Binding
	{
		int key;
		bool alt, ctrl, shift;
		const char* id;
	};
	// The columns follow KeyCombinationCode's order of alt, ctrl, shift. Several combinations may
	// name the same command, as the three F8 rows do; an override is read by id, so one for
	// Sys_TakeSnapshot applies to each of them.
	static const Binding defaults[] = {
		{WXK_F1, false, false, false, "States_FreezeCurrentSlot"},
		{WXK_F3, false, false, false, "States_DefrostCurrentSlot"},
		{WXK_F3, false, false, true, "States_DefrostCurrentSlotBackup"},
		{WXK_F2, false, false, false, "States_CycleSlotForward"},
		{WXK_F2, false, false, true, "States_CycleSlotBackward"},
		{WXK_F4, false, false, false, "Framelimiter_MasterToggle"},
		{WXK_F4, false, false, true, "Frameskip_Toggle"},
		{WXK_TAB, false, false, false, "Framelimiter_TurboToggle"},
		{WXK_TAB, false, false, true, "Framelimiter_SlomoToggle"},
		{WXK_F6, false, false, false, "GSwindow_CycleAspectRatio"},
		{WXK_NUMPAD_ADD, false, true, false, "GSwindow_ZoomIn"},
		{WXK_NUMPAD_SUBTRACT, false, true, false, "GSwindow_ZoomOut"},
		{WXK_NUMPAD_MULTIPLY, false, true, false, "GSwindow_ZoomToggle"},
		{WXK_NUMPAD_ADD, true, true, false, "GSwindow_ZoomInY"},
		{WXK_NUMPAD_SUBTRACT, true, true, false, "GSwindow_ZoomOutY"},
		{WXK_NUMPAD_MULTIPLY, true, true, false, "GSwindow_ZoomResetY"},
		{WXK_UP, true, true, false, "GSwindow_OffsetYminus"},
		{WXK_DOWN, true, true, false, "GSwindow_OffsetYplus"},
		{WXK_LEFT, true, true, false, "GSwindow_OffsetXminus"},
		{WXK_RIGHT, true, true, false, "GSwindow_OffsetXplus"},
		{WXK_NUMPAD_DIVIDE, true, true, false, "GSwindow_OffsetReset"},
		{WXK_ESCAPE, false, false, false, "Sys_Suspend"},
		{WXK_F8, false, false, false, "Sys_TakeSnapshot"},
		{WXK_F8, false, false, true, "Sys_TakeSnapshot"},
		{WXK_F8, false, true, true, "Sys_TakeSnapshot"},
		{WXK_F9, false, false, false, "Sys_RenderswitchToggle"},
		{WXK_F10, false, false, false, "Sys_LoggingToggle"},
		{WXK_F11, false, false, false, "Sys_FreezeGS"},
		{WXK_F12, false, false, false, "Sys_RecordingToggle"},
		{WXK_RETURN, true, false, false, "FullscreenToggle"},
	};
	for (const Binding& b : defaults)
		map.Map(KeyCombinationCode(b.key, b.alt, b.ctrl, b.shift), b.id);
}

namespace
{
	// Changes waiting in the emulation dialog would be overwritten by what
	// the pages show once the user applies them: leave the settings be.
	void ApplyGuiSettings()
	{
		if (!ConfigChangesPending)
			AppApplySettings();
	}
} // namespace

// Only the global map is built here. The GS panel's defaults are a hook, run later on a panel's
// own map. The command table must already be filled, or none of the global keys would be bound.
void KolvoApp::InstallKeyCommands()
{
	GlobalAccelerators = &SetDefaultGlobalKeys();
	GsPanelDefaultKeysHook = &SetDefaultGsPanelKeys;
	KeyCommandApplySettingsHook = &ApplyGuiSettings;
}

void KolvoApp::RemoveKeyCommands()
{
	GlobalAccelerators = nullptr;
	// A hook is cleared only while it still points to this file's function, so one that someone
	// else has installed since then survives.
	if (GsPanelDefaultKeysHook == &SetDefaultGsPanelKeys)
		GsPanelDefaultKeysHook = nullptr;
	if (KeyCommandApplySettingsHook == &ApplyGuiSettings)
		KeyCommandApplySettingsHook = nullptr;
}
