#include "gui/toolkit/FileChooser.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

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
		const long style = request.kind == FileChooserKind::SaveFile ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT
																	 : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
		const wxString wildcard = request.wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : request.wildcard;
		wxFileDialog dialog(request.parent, request.message, request.defaultFolder, request.defaultFile, wildcard, style);
		return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
	}

	FileChooserFn& CurrentChooser()
	{
		static FileChooserFn chooser;
		return chooser;
	}
} // namespace

wxString ChooseFileOrFolder(const FileChooserRequest& request)
{
	const FileChooserFn& chooser = CurrentChooser();
	return chooser ? chooser(request) : NativeChooser(request);
}

void SetFileChooser(FileChooserFn chooser) { CurrentChooser() = std::move(chooser); }
