#pragma once

// The one way the GUI asks the user for a file or a folder. The chooser is a
// replaceable function, so tests answer these requests themselves and never
// drive a native chooser.

#include <functional>

#include <wx/string.h>

class wxWindow;

enum class FileChooserKind
{
	OpenFile,
	SaveFile,
	Folder,
};

struct FileChooserRequest
{
	FileChooserKind kind = FileChooserKind::OpenFile;
	wxWindow* parent = nullptr;
	wxString message;       // the chooser's title
	wxString defaultFolder; // where it starts
	wxString defaultFile;   // the preset file name (files only)
	wxString wildcard;      // "Description|*.ext|..." (files only)
	// A save asks before replacing an existing file, unless the caller asks
	// its own question about it (append or overwrite, say).
	bool confirmOverwrite = true;
};

// The chosen path, or an empty text when the user cancelled.
typedef std::function<wxString(const FileChooserRequest&)> FileChooserFn;

// Asks the current chooser (the native dialogs unless one was set). A save
// request whose answer names an existing file then asks whether to replace
// it (unless `confirmOverwrite` is off); No answers an empty text, as a cancel does.
wxString ChooseFileOrFolder(const FileChooserRequest& request);

// Replaces the chooser; an empty function restores the native dialogs. GUI thread only.
void SetFileChooser(FileChooserFn chooser);
