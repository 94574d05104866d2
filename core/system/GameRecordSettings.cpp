/*
 * Turns the text values of a game's record into emulator settings. Each value is parsed and
 * checked before anything is written, so a bad one leaves its setting alone and is not counted.
 * Rounding modes are copied directly, clamping modes unfold into flags, and game fixes are looked
 * up by name.
 */
#include "system/GameRecordSettings.h"

#include "settings/Config.h"
#include "system/GameDatabase.h"

namespace
{
	// The key's value as a number from 0 to 3; false when missing or outside.
	bool ModeOf(const GameRecord& game, const wchar_t* key, unsigned& mode)
	{
		long value = -1;
		if (!game.KeyExists(key) || !game.GetString(key).ToLong(&value) || value < 0 || value > 3)
			return false;
		mode = unsigned(value);
		return true;
	}
} // namespace

int ApplyGameRecordSettings(const GameRecord& game, EmuCoreSettings& dest)
{
	int applied = 0;
	unsigned mode = 0;
	if (ModeOf(game, L"eeRoundMode", mode))
	{
		dest.Cpu.FpuMxcsr.RoundingControl = mode;
		++applied;
	}
	if (ModeOf(game, L"vuRoundMode", mode))
	{
		dest.Cpu.VuMxcsr.RoundingControl = mode;
		++applied;
	}
	RecompilerSettings& rec = dest.Cpu.Recompiler;
	if (ModeOf(game, L"eeClampMode", mode))
	{
		// The levels build on each other: mode 2 sets the first two flags and clears the third,
		// and mode 0 clears all three.
		rec.fpuOverflow = mode >= 1;
		rec.fpuExtraOverflow = mode >= 2;
		rec.fpuFullMode = mode >= 3;
		++applied;
	}
	if (ModeOf(game, L"vuClampMode", mode))
	{
		rec.vuOverflow = mode >= 1;
		rec.vuExtraOverflow = mode >= 2;
		rec.vuSignOverflow = mode >= 3;
		++applied;
	}
	for (GamefixId id = GamefixId_FIRST; EnumIsValid(id); ++id)
	{
		const wxString key = wxString(EnumToString(id)) + L"Hack";
		long value = 0;
		if (!game.KeyExists(key) || !game.GetString(key).ToLong(&value))
			continue;
		// Unlike the modes, a fix has no range check: any non-zero number turns it on.
		dest.Gamefixes.Set(id, value != 0);
		++applied;
	}
	return applied;
}
