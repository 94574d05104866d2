#pragma once

// The modal dialogs open on the GUI thread, innermost last, as the toolkit's
// modal hook reports them. A request to end the program ends them from the
// inside out, one at a time, as their Cancel would: a nested loop left
// running would hold the exit (its caller may hold the core thread in a
// scope the executor waits for, and the main loop cannot end under it).

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <vector>

class ModalDialogStack : public wxModalDialogHook
{
public:
	// Registers the hook with the toolkit, or takes it off; each once.
	void Install();
	void Remove();

	bool HasOpenDialog() const;
	// Ends the innermost open dialog with Cancel; false when none is open.
	bool EndInnermostDialog();

protected:
	int Enter(wxDialog* dialog) override;
	void Exit(wxDialog* dialog) override;

private:
	void DropClosed();

	std::vector<wxWeakRef<wxDialog>> m_open;
	bool m_installed = false;
};
