#pragma once

// Where the GUI library prints its messages, the command line's usage and
// errors among them: the usage in the program's options dialog, any other
// message in a plain message box.

#include <wx/msgout.h>

class CommandLineMessageOutput : public wxMessageOutput
{
public:
	void Output(const wxString& text) override;
};

// The options dialog: head (banner, logo, "Usage:" line) above the option
// list in a fixed-width text box.
void ShowCommandLineOptions(const wxString& head, const wxString& options);
