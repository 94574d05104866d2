#pragma once

// Shows a dialog at most once: asking again raises the open one, found by
// its window name ("Dialog:" and the dialog's name).

#include <wx/window.h>

template <typename DialogType>
DialogType* OpenOrFocusDialog(wxWindow* parent = nullptr)
{
	const wxString windowName = wxT("Dialog:") + DialogType::GetNameStatic();
	// A dialog that was closed may still wait for its deletion.
	wxWindow* found = wxWindow::FindWindowByName(windowName);
	DialogType* dialog = found && !found->IsBeingDeleted() ? dynamic_cast<DialogType*>(found) : nullptr;
	if (!dialog)
	{
		dialog = new DialogType(parent);
		// At once, so a second request before the dialog's creation event finds it.
		dialog->SetName(windowName);
	}
	dialog->Show();
	dialog->SetFocus();
	return dialog;
}
