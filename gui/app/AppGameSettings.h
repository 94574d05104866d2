#pragma once

// The settings the machine runs a game with: the user's emulator settings,
// adjusted by the command line and by the running disc's game-database
// entry (AppCoreThread::ApplySettings builds them).

#include <wx/string.h>

struct EmuCoreSettings;
class GameRecord;

// Writes the record's rounding, clamping, dOV-flag and game-fix values into
// dest; answers how many were applied. verbose: one "(GameDB)" line each.
int ApplyGameDatabaseFixes(EmuCoreSettings& dest, const GameRecord& game, bool verbose);

// 1 "Nothing" ... 6 "Perfect"; any other number "Unknown".
wxString CompatStatusName(int compat);

bool IsValidRoundMode(int mode);
