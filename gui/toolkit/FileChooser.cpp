/*
 * Passes a request to the installed chooser, or to the native dialogs when none is set, and
 * returns the path. The overwrite question comes after the answer, so a replacement chooser need
 * not ask it. A cancelled dialog and a refused overwrite both end as an empty text, which callers
 * cannot tell apart.
 */
#include "gui/toolkit/FileChooser.h"

#include "gui/toolkit/MessageBoxes.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/intl.h>

namespace
{
	wxString NativeChooser(const FileChooserRequest& request)
	{
		if (request.kind == FileChooserKind::Folder)
		{
			wxDirDialog dialog(request.parent, request.message, request.defaultFolder,
				wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
			return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
		}
		// A save dialog's overwrite question is asked by ChooseFileOrFolder.
		const long style = request.kind == FileChooserKind::SaveFile ? wxFD_SAVE : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
		// An empty wildcard becomes the library's default pattern.
		const wxString wildcard = request.wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : request.wildcard;
		wxFileDialog dialog(request.parent, request.message, request.defaultFolder, request.defaultFile, wildcard, style);
		return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
	}

	FileChooserFn& CurrentChooser()
	{
		// Created on first use, so a chooser can be set even while other static objects are still
		// being initialised.
		static FileChooserFn chooser;
		return chooser;
	}
} // namespace

wxString ChooseFileOrFolder(const FileChooserRequest& request)
{
	const FileChooserFn& chooser = CurrentChooser();
	const wxString path = chooser ? chooser(request) : NativeChooser(request);
	// Asked here rather than by the native dialog, so that a file is never
	// replaced without the question, whichever chooser answered.
	if (request.kind == FileChooserKind::SaveFile && request.confirmOverwrite && !path.empty() && wxFileExists(path) &&
		!ShowYesNoBox(_("Confirm"), wxString::Format(_("File '%s' already exists, do you really want to overwrite it?"), path)))
		return wxString();
	return path;
}

void SetFileChooser(FileChooserFn chooser) { CurrentChooser() = std::move(chooser); }
