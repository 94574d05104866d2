#pragma once

// Changing the disc image or the disc source: the menus, the recent image
// list and dropped files all come here. With a machine running the user
// chooses between swapping the disc and resetting with the new one.

#include "cdvd/CdvdSource.h"

#include <wx/string.h>
#include <wx/window.h>

class ICoreThreadScope;

// "You have selected the following ISO image into KOLVO:\n\n", translated.
wxString MakeIsoSelectedMessage();
// The question's warning before a reset of a running machine, translated.
wxString MakeResetWarningText();

// Makes path the current image: swaps the disc of a running machine or
// resets and boots it, as the user answers; answers the button chosen
// (wxID_CANCEL when nothing changed). scope is the caller's popup scope.
wxWindowID SwapOrBootIso(wxWindow* parent, ICoreThreadScope& scope, const wxString& path, const wxString& message);

// Makes source the configured disc source, asking first while a machine is
// active; wxID_CANCEL when nothing changed.
wxWindowID SwitchCdvdSource(CdvdSourceType source);
