/*
 * Turns X keysyms into wx key codes and folds key reports, one at a time, into a state the caller
 * keeps. Each report is translated before it is sorted into modifier or ordinary key, so the left
 * and right variants of a modifier already share one code by then. A flag set by a modifier's
 * press stays in that state until a release report for the same modifier clears it.
 */
#include "gui/app/PadKeyTranslation.h"

#include <X11/keysym.h>
#include <wx/defs.h>

namespace
{
	struct KeysymToKeyCode
	{
		uint32_t keysym;
		int keyCode;
	};

	const KeysymToKeyCode KeysymTable[] = {
		{XK_BackSpace, WXK_BACK},
		{XK_Tab, WXK_TAB},
		{XK_Return, WXK_RETURN},
		{XK_Pause, WXK_PAUSE},
		{XK_Scroll_Lock, WXK_SCROLL},
		{XK_Escape, WXK_ESCAPE},
		{XK_Delete, WXK_DELETE},
		{XK_Home, WXK_HOME},
		{XK_Left, WXK_LEFT},
		{XK_Up, WXK_UP},
		{XK_Right, WXK_RIGHT},
		{XK_Down, WXK_DOWN},
		{XK_Page_Up, WXK_PAGEUP},
		{XK_Page_Down, WXK_PAGEDOWN},
		{XK_End, WXK_END},
		{XK_Print, WXK_PRINT},
		{XK_Insert, WXK_INSERT},
		{XK_Menu, WXK_MENU},
		{XK_Num_Lock, WXK_NUMLOCK},
		{XK_KP_Enter, WXK_NUMPAD_ENTER},
		{XK_KP_Multiply, WXK_NUMPAD_MULTIPLY},
		{XK_KP_Add, WXK_NUMPAD_ADD},
		{XK_KP_Subtract, WXK_NUMPAD_SUBTRACT},
		{XK_KP_Decimal, WXK_NUMPAD_DECIMAL},
		{XK_KP_Divide, WXK_NUMPAD_DIVIDE},
		{XK_Shift_L, WXK_SHIFT},
		{XK_Shift_R, WXK_SHIFT},
		{XK_Control_L, WXK_CONTROL},
		{XK_Control_R, WXK_CONTROL},
		{XK_Caps_Lock, WXK_CAPITAL},
		{XK_Alt_L, WXK_ALT},
		{XK_Alt_R, WXK_ALT},
		{XK_Meta_L, WXK_ALT},
		{XK_Meta_R, WXK_ALT},
	};
} // namespace

int TranslateHostKeyCode(uint32_t keysym)
{
	// Letters are the library's upper-case codes, shifted or not.
	if (keysym >= XK_a && keysym <= XK_z)
		return static_cast<int>(keysym - XK_a + 'A');
	// Both code ranges run without gaps, so the distance from F1 carries over: XK_F1 + 4 becomes
	// WXK_F1 + 4, which is WXK_F5.
	if (keysym >= XK_F1 && keysym <= XK_F24)
		return static_cast<int>(WXK_F1 + (keysym - XK_F1));
	if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
		return static_cast<int>(WXK_NUMPAD0 + (keysym - XK_KP_0));
	for (const KeysymToKeyCode& row : KeysymTable)
		if (row.keysym == keysym)
			return row.keyCode;
	// Latin-1 keysyms (digits, punctuation, upper-case letters) are their characters.
	return static_cast<int>(keysym);
}

bool ApplyPadKeyReport(const PluginKeyEvent& report, PadKeyState& state)
{
	state.keyDown = report.evt == 1;
	const int code = TranslateHostKeyCode(report.key);
	switch (code)
	{
		case WXK_SHIFT: state.shift = state.keyDown; return false;
		case WXK_CONTROL: state.control = state.keyDown; return false;
		// The Menu key has a code of its own in the table but drives the same flag as Alt and
		// Meta.
		case WXK_ALT:
		case WXK_MENU: state.alt = state.keyDown; return false;
		default: break;
	}
	// Modifiers have returned by now, so keyCode keeps the last ordinary key. A release stores its
	// code too but answers false.
	state.keyCode = code;
	return state.keyDown;
}
