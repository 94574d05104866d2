#pragma once

// Keys seen by the pad plug-in: on this host it reports X keysyms, which
// become the GUI library's key codes and modifier flags here.

#include "pluginhost/PluginApi.h"

#include <cstdint>

// The application's stored key event, as the pad reports build it up.
struct PadKeyState
{
	int keyCode = 0;
	bool keyDown = false;
	bool control = false;
	bool shift = false;
	bool alt = false;
};

// The GUI library's key code of an X keysym; a keysym with no translation
// stays as it is.
int TranslateHostKeyCode(uint32_t keysym);

// Applies one report (evt 1 a press, anything else a release) to the state.
// A modifier key only sets or clears its flag. True when the report is the
// press of a key that should run a command.
bool ApplyPadKeyReport(const PluginKeyEvent& report, PadKeyState& state);
