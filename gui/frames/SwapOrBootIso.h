#pragma once

// Changing the disc image from outside the "Browse..." command: the recent
// image list and dropped files call these main-window commands.

#include <wx/string.h>
#include <wx/window.h>

class ICoreThreadScope;

// "You have selected the following ISO image into KOLVO:\n\n", translated.
wxString MakeIsoSelectedMessage();

// Makes path the current image: swaps the disc of a running machine or
// resets and boots it, as the user answers; answers the button chosen
// (wxID_CANCEL when nothing changed). scope is the caller's popup scope.
wxWindowID SwapOrBootIso(wxWindow* parent, ICoreThreadScope& scope, const wxString& path, const wxString& message);
