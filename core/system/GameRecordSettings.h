#pragma once

// What a game's database record changes in the emulator settings when the
// game boots: the EE and VU rounding modes ("eeRoundMode", "vuRoundMode",
// 0-3), the clamping modes ("eeClampMode", "vuClampMode", 0-3) and the game
// fixes (the fix's name followed by "Hack", "1" or "0"). Keys the record
// lacks, and values outside their range, leave the setting as it is.

class GameRecord;
struct EmuCoreSettings;

// Returns the number of settings the record set.
int ApplyGameRecordSettings(const GameRecord& game, EmuCoreSettings& dest);
