#pragma once

// Puts a changed settings record into effect outside the emulator core and
// tells every listener that the settings were applied.

class AppConfig;

// previous: the record before the change, or null at start-up.
void AppApplySettings(const AppConfig* previous = nullptr);
