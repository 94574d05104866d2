/*
 * Builds the settings a game runs with and hands them to the machine. AppCoreThread::ApplySettings
 * moves itself to the GUI thread, copies the user's settings, applies the global switches and
 * command-line overrides, then lets ApplyGameDatabaseFixes write the disc's record over the copy,
 * so the record has the last word. The same pass loads patches and cheats and composes the console
 * title. Only a copy that differs from EmuConfig goes on: directly while the machine is held or
 * not yet opened, otherwise under a pause of the core thread.
 */
#include "gui/app/AppGameSettings.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppCoreThread.h"
#include "gui/app/ScopedCoreThread.h"
#include "gui/toolkit/GuiThreadCalls.h"

#include "cdvd/CdvdElfInfo.h"
#include "memory/vtlb.h"
#include "settings/Config.h"
#include "system/GameDatabase.h"
#include "system/Patch.h"

#include "Utilities/Console.h"
#include "x86emitter/Mxcsr.h"

#include <wx/thread.h>

namespace
{
	// Both GUI thread only (the settings are built there): the game the
	// settings were last built for, whose database lines are written once per
	// game, not at every resume; and above 1 while a hand-over to the machine
	// runs code that applies again.
	wxString s_lastGameKey;
	int s_applyDepth = 0;

	// Text without a number gives 0, the same as a written 0; where a missing key matters, callers
	// test KeyExists first.
	long RecordInt(const GameRecord& game, const wxString& key)
	{
		long value = 0;
		game.GetString(key).ToLong(&value);
		return value;
	}

	// True only when a mode was written: a missing key or a number outside 0 to 3, say 4, leaves
	// mxcsr alone and is not counted.
	bool ApplyRoundMode(SseMxcsr& mxcsr, const GameRecord& game, const wxString& key, const wxChar* unitName,
		bool verbose)
	{
		if (!game.KeyExists(key))
			return false;
		const long mode = RecordInt(game, key);
		if (!IsValidRoundMode(int(mode)))
			return false;
		if (verbose)
			Console.WriteLn(L"(GameDB) Changing %s roundmode to %d [%s]", unitName, int(mode),
				wxString::FromAscii(RoundModeName(int(mode))).wc_str());
		mxcsr.RoundingControl = uint32_t(mode);
		return true;
	}
} // namespace

bool IsValidRoundMode(int mode) { return mode >= 0 && mode < 4; }

wxString CompatStatusName(int compat)
{
	switch (compat)
	{
		case 1: return L"Nothing";
		case 2: return L"Intro";
		case 3: return L"Menu";
		case 4: return L"In-Game";
		case 5: return L"Playable";
		case 6: return L"Perfect";
		default: return L"Unknown";
	}
}

// Only keys present in the record touch dest. The answer counts keys, not settings: eeClampMode
// and one game-fix key give 2, though the clamp mode alone writes three flags.
int ApplyGameDatabaseFixes(EmuCoreSettings& dest, const GameRecord& game, bool verbose)
{
	if (game.entries.empty())
		return 0;
	int applied = 0;

	if (ApplyRoundMode(dest.Cpu.FpuMxcsr, game, L"eeRoundMode", L"EE/FPU", verbose))
		++applied;
	if (ApplyRoundMode(dest.Cpu.VuMxcsr, game, L"vuRoundMode", L"VU0/VU1", verbose))
		++applied;

	RecompilerSettings& rec = dest.Cpu.Recompiler;
	if (game.KeyExists(L"eeClampMode"))
	{
		const long mode = RecordInt(game, L"eeClampMode");
		if (verbose)
			Console.WriteLn(L"(GameDB) Changing EE/FPU clamp mode [mode=%d]", int(mode));
		// The levels build on each other: mode 2 sets fpuOverflow and fpuExtraOverflow and clears
		// fpuFullMode, and mode 0 clears all three, even those the user had on.
		rec.fpuOverflow = mode > 0;
		rec.fpuExtraOverflow = mode > 1;
		rec.fpuFullMode = mode > 2;
		++applied;
	}
	if (game.KeyExists(L"vuClampMode"))
	{
		const long mode = RecordInt(game, L"vuClampMode");
		if (verbose)
			Console.WriteLn(L"(GameDB) Changing VU0/VU1 clamp mode [mode=%d]", int(mode));
		rec.vuOverflow = mode > 0;
		rec.vuExtraOverflow = mode > 1;
		rec.vuSignOverflow = mode > 2;
		++applied;
	}
	if (game.KeyExists(L"dovFlagSpeedHack"))
	{
		const bool on = RecordInt(game, L"dovFlagSpeedHack") != 0;
		if (verbose)
			Console.WriteLn(L"(GameDB) Changing dOV flag speed hack [mode=%d]", on ? 1 : 0);
		dest.Speedhacks.vuFlagHack = on;
		++applied;
	}

	for (GamefixId id = GamefixId_FIRST; id < GamefixId_COUNT; ++id)
	{
		// The key is the fix's name plus "Hack". A record value of 0 switches off a fix the user
		// enabled, and that counts as applied too.
		const wxString key = wxString(EnumToString(id)) + L"Hack";
		if (!game.KeyExists(key))
			continue;
		const bool enabled = RecordInt(game, key) != 0;
		dest.Gamefixes.Set(id, enabled);
		if (verbose)
			Console.WriteLn(L"(GameDB) %s Gamefix: %s", enabled ? L"Enabled" : L"Disabled", key.wc_str());
		++applied;
		// Besides its flag this fix gets the physical map, requested while dest is still the
		// caller's copy and so before the flag can reach the machine.
		if (id == Fix_GoemonTlb && enabled)
			vtlbAllocPhysicalMap();
	}
	return applied;
}

void AppCoreThread::ApplySettings(const EmuCoreSettings& src)
{
	// The GUI's settings, the game database and the patch files are read on
	// the GUI thread. The core thread itself (a disc change) keeps the machine
	// from running while it waits.
	if (!wxIsMainThread() && wxDynamicCast(wxTheApp, KolvoApp))
	{
		// Lets the GUI thread's run of this method see that the core thread itself is waiting
		// here. It then takes the direct path below; a pause would need an answer from a thread
		// that is blocked.
		ScopedMachineHeld held(m_machineHeldForSettings, IsSelf());
		if (RunOnGuiThreadAndWait([&] { ApplySettings(src); }))
			return;
	}
	EmuCoreSettings fixup(src);
	const AppConfig* conf = SettingsForTheMachine();

	const KolvoApp* app = wxDynamicCast(wxTheApp, KolvoApp);
	const bool hacksOff = app && app->Overrides.speedhacksOff;
	// Done before the database step, so a dovFlagSpeedHack entry can still set vuFlagHack again.
	if (hacksOff || (conf && !conf->EnableSpeedHacks))
		fixup.Speedhacks.DisableAll();
	if (app && app->Overrides.customGamefixes)
	{
		// The command line's set replaces the user's whole set, on and off alike, and the
		// EnableGameFixes switch is then not looked at.
		for (GamefixId id = GamefixId_FIRST; id < GamefixId_COUNT; ++id)
			fixup.Gamefixes.Set(id, app->Overrides.gamefixes.Get(id));
	}
	else if (conf && !conf->EnableGameFixes)
		fixup.Gamefixes.DisableAll();

	wxString gameCRC, gameSerial, gameName, gameCompat, gamePatches, gameFixes, gameCheats, gameWsHacks;

	if (ElfCRC != 0)
		gameCRC.Printf(L"%8.8x", ElfCRC);
	if (!DiscSerial.IsEmpty())
		gameSerial = L" [" + DiscSerial + L"]";

	const wxString gameKey = GetDiscIdText();
	const bool verbose = gameKey != s_lastGameKey;
	s_lastGameKey = gameKey;

	GameDatabase* gameDB = (!gameKey.IsEmpty() && app) ? const_cast<KolvoApp*>(app)->GetGameDatabase() : nullptr;
	if (gameDB)
	{
		GameRecord game;
		if (gameDB->FindGame(game, gameKey))
		{
			const int compat = int(RecordInt(game, L"Compat"));
			gameName = game.GetString(L"Name") + L" (" + game.GetString(L"Region") + L")";
			gameCompat = L" [Status = " + CompatStatusName(compat) + L"]";
		}
		// The database's values come with its patches, or not at all.
		if (EmuConfig.EnablePatches)
		{
			if (const int patches = LoadPatchesFromGameDb(gameCRC, game))
			{
				gamePatches.Printf(L" [%d Patches]", patches);
				if (verbose)
					Console.WriteLn(ConsoleColor(1), L"(GameDB) Patches Loaded: %d", patches);
			}
			if (const int fixes = ApplyGameDatabaseFixes(fixup, game, verbose))
				gameFixes.Printf(L" [%d Fixes]", fixes);
		}
	}

	// Tested before the CRC falls back to zeros below; after that gameCRC is no longer empty and
	// the BIOS title could not appear.
	if (gameName.IsEmpty() && gameSerial.IsEmpty() && gameCRC.IsEmpty())
		gameName = L"Booting PS2 BIOS... ";

	PatchTable::ClearCheats();
	if (gameCRC.IsEmpty())
	{
		if (EmuConfig.EnableCheats || EmuConfig.EnableWideScreenPatches)
			Console.WriteLn(ConsoleColor(6), L"Patches: No CRC, using 00000000 instead.");
		gameCRC = L"00000000";
	}

	if (EmuConfig.EnableCheats && conf)
	{
		if (const int cheats = LoadPatchFilesFromFolder(gameCRC, conf->Folders.Cheats.ToString(), L"Cheats"))
			gameCheats.Printf(L" [%d Cheats]", cheats);
	}

	if (EmuConfig.EnableWideScreenPatches && conf)
	{
		int hacks = LoadPatchFilesFromFolder(gameCRC, conf->Folders.CheatsWS.ToString(), L"Widescreen hacks");
		if (hacks == 0)
		{
			const wxString archive = GetDocumentsFolder().Combine(wxFileName(L"cheats_ws.zip")).GetFullPath();
			hacks = LoadPatchFileFromArchive(gameCRC, archive);
			if (hacks)
				Console.WriteLn(ConsoleColor(1), L"(Wide Screen Cheats DB) Patches Loaded: %d", hacks);
		}
		if (hacks)
			gameWsHacks.Printf(L" [%d widescreen hacks]", hacks);
	}

	Console.SetTitle(gameName + gameSerial + gameCompat + gameFixes + gamePatches + gameCheats + gameWsHacks);

	// Handing the record over may run code that applies the settings again:
	// only the outermost call hands it over.
	struct DepthScope
	{
		DepthScope() { ++s_applyDepth; }
		~DepthScope() { --s_applyDepth; }
	} depth;
	if (s_applyDepth != 1 || fixup == EmuConfig)
		return;
	if (m_machineHeldForSettings || GetExecutionMode() < ExecMode_Opened)
	{
		ApplySettingsDirectly(fixup);
		return;
	}
	ScopedCoreThreadPause paused;
	_parent::ApplySettings(fixup);
	// Reached only when the base call returned; an exception leaves the scope without the
	// permission to resume.
	paused.AllowResume();
}
