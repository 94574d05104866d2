#pragma once

// Asking the user for a number: a debugger expression, evaluated at once
// for one CPU.

#include <cstdint>

#include <wx/string.h>

class DebugInterface;
class wxWindow;

// The text-entry dialog "Enter expression"; false when cancelled or left
// empty (nothing shown) or when the text does not evaluate (the error shown).
bool ExecuteExpressionDialog(wxWindow* parent, DebugInterface& cpu, uint64_t& result,
	const wxString& initialText = wxString());
// Compiles and evaluates text for the CPU; false on either failure.
bool ParseExpression(const char* text, DebugInterface& cpu, uint64_t& result);
// The expression parser's last error in a message box.
void ShowExpressionError();
