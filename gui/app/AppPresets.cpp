// The speed-hack presets: six levels from safest to fastest, each a fixed
// choice of the speed hacks, the cycle rates and the VU clamping over the
// core's defaults.

#include "gui/app/AppConfig.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"

#include <wx/intl.h>

namespace
{
	struct Preset
	{
		const wxChar* name;   // translated when shown
		const wxChar* colour; // a name of the toolkit's colour database
		uint8_t eeCycleRate;
		uint8_t vuCycleSteal;
		bool speedHacks; // IntcStat, WaitLoop and vuFlagHack
		bool noVuClamps; // vuOverflow, vuExtraOverflow and vuSignOverflow off
	};

	const Preset Presets[] = {
		{wxTRANSLATE(L"Safest"), L"Forest GREEN", 0, 0, false, false},
		{wxTRANSLATE(L"Safe (faster)"), L"Dark Green", 0, 0, true, false},
		{wxTRANSLATE(L"Balanced"), L"Blue", 1, 0, true, false},
		{wxTRANSLATE(L"Aggressive"), L"Purple", 1, 1, true, true},
		{wxTRANSLATE(L"Aggressive plus"), L"Orange", 2, 1, true, true},
		{wxTRANSLATE(L"Mostly Harmful"), L"Red", 2, 2, true, true},
	};

	bool IsPresetIndex(int index)
	{
		return index >= 0 && index <= GetMaxPresetIndex();
	}
} // namespace

int GetMaxPresetIndex()
{
	return int(sizeof(Presets) / sizeof(Presets[0])) - 1;
}

bool GetPresetDescription(int index, wxString& label, wxString& colourName)
{
	if (!IsPresetIndex(index))
		return false;
	label = FormatText(L"%d - ", index + 1) + wxGetTranslation(Presets[index].name);
	colourName = Presets[index].colour;
	return true;
}

bool AppConfig::ApplyPreset(int index)
{
	// A negative index is refused as well: it would read before the table.
	if (!IsPresetIndex(index))
	{
		Console.WriteLn(L"DEV Warning: ApplyPreset(%d): index out of range, Aborting.", index);
		return false;
	}

	// The user's own choices that no preset touches.
	const bool vuThread = EmuSettings.Speedhacks.vuThread;
	const bool frameLimit = EmuSettings.Gs.FrameLimitEnable;
	const FixedInt turbo = Framerate.TurboScalar;
	const FixedInt slomo = Framerate.SlomoScalar;

	const FramerateOptions defaultFramerate;
	Framerate.SkipOnLimit = defaultFramerate.SkipOnLimit;
	Framerate.SkipOnTurbo = defaultFramerate.SkipOnTurbo;
	Framerate.NominalScalar = defaultFramerate.NominalScalar;

	const EmuCoreSettings defaults;
	EmuSettings.Cpu = defaults.Cpu;
	EmuSettings.Gs = defaults.Gs;
	EmuSettings.Speedhacks.EECycleRate = defaults.Speedhacks.EECycleRate;
	EmuSettings.Speedhacks.VUCycleSteal = defaults.Speedhacks.VUCycleSteal;
	EmuSettings.Gamefixes = defaults.Gamefixes;
	EmuSettings.Speedhacks.bitset = 0;

	EmuSettings.Speedhacks.vuThread = vuThread;
	EmuSettings.Gs.FrameLimitEnable = frameLimit;
	Framerate.TurboScalar = turbo;
	Framerate.SlomoScalar = slomo;

	EmuSettings.EnablePatches = true;
	EnableSpeedHacks = true;
	EnableGameFixes = false;

	const Preset& preset = Presets[index];
	if (preset.speedHacks)
	{
		EmuSettings.Speedhacks.IntcStat = true;
		EmuSettings.Speedhacks.WaitLoop = true;
		EmuSettings.Speedhacks.vuFlagHack = true;
	}
	EmuSettings.Speedhacks.EECycleRate = preset.eeCycleRate;
	EmuSettings.Speedhacks.VUCycleSteal = preset.vuCycleSteal;
	if (preset.noVuClamps)
	{
		EmuSettings.Cpu.Recompiler.vuOverflow = false;
		EmuSettings.Cpu.Recompiler.vuExtraOverflow = false;
		EmuSettings.Cpu.Recompiler.vuSignOverflow = false;
	}

	EnablePresets = true;
	PresetIndex = index;
	return true;
}
