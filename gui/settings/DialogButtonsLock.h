#pragma once

// Keeps a settings dialog's OK, Cancel and Apply buttons disabled, and its
// controls from enabling Apply, while the dialog applies.

#include <vector>

#include <wx/defs.h>

class PagedSettingsDialog;
class wxWindow;

class DialogButtonsLock
{
public:
	explicit DialogButtonsLock(PagedSettingsDialog& dialog);
	// Enables the buttons it still keeps.
	~DialogButtonsLock();

	// The button stays disabled when the lock ends.
	void Drop(wxWindowID buttonId);

	DialogButtonsLock(const DialogButtonsLock&) = delete;
	DialogButtonsLock& operator=(const DialogButtonsLock&) = delete;

private:
	PagedSettingsDialog& m_dialog;
	std::vector<wxWindow*> m_buttons;
};
