#pragma once

// The About box: the program's name, description, credits, links and logo.
// Modeless, one at a time (OpenOrFocusDialog), destroyed when closed.

#include "gui/toolkit/DialogWithHelpers.h"

#include <wx/statbmp.h>

class AboutBoxDialog : public wxDialogWithHelpers
{
public:
	explicit AboutBoxDialog(wxWindow* parent = nullptr);

	static wxString GetNameStatic();
	wxString GetDialogName() const override { return GetNameStatic(); }

protected:
	wxStaticBitmap m_bitmap_logo; // destroyed with the dialog
};
