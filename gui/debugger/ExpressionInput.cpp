/*
 * Turns typed text into a number in two steps, compiling it to postfix form and evaluating that
 * against one CPU.
 */
#include "gui/debugger/ExpressionInput.h"

#include "gui/debugger/DebuggerMessageBox.h"

#include "debugger/DebugInterface.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

bool ExecuteExpressionDialog(wxWindow* parent, DebugInterface& cpu, uint64_t& result, const wxString& initialText)
{
	const wxString text = wxGetTextFromUser(L"Enter expression", L"Expression", initialText, parent);
	if (text.empty())
		return false;

	// Parsing goes into a local, so a failed expression leaves the caller's result as it was.
	uint64_t value = 0;
	if (!ParseExpression(text.ToStdString().c_str(), cpu, value))
	{
		ShowExpressionError();
		return false;
	}
	result = value;
	return true;
}

bool ParseExpression(const char* text, DebugInterface& cpu, uint64_t& result)
{
	PostfixExpression postfix;
	// Evaluation runs only when compiling succeeded.
	return cpu.CompileExpression(text, postfix) && cpu.EvaluateExpression(postfix, result);
}

void ShowExpressionError()
{
	ShowDebuggerError(wxString(ExpressionLastError()), L"Invalid expression", nullptr);
}
