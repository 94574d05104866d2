// The file-chooser seam: the GUI's requests reach the chooser a test sets.
#include "gui/toolkit/FileChooser.h"

#include <gtest/gtest.h>

// Sends one default request and one folder request through ChooseFileOrFolder to a recording
// lambda, then checks the returned paths and the order of kinds.
TEST(FileChooser, RequestsGoToTheChooserSetAndTheSeamResets)
{
	std::vector<FileChooserKind> asked;
	SetFileChooser([&asked](const FileChooserRequest& request) {
		asked.push_back(request.kind);
		return request.kind == FileChooserKind::Folder ? wxString(L"/chosen/folder") : request.defaultFolder + L"/x.iso";
	});
	// The kind is left unset; the final check expects it to default to OpenFile.
	FileChooserRequest open;
	open.defaultFolder = L"/discs";
	EXPECT_EQ(ChooseFileOrFolder(open), L"/discs/x.iso");
	FileChooserRequest folder;
	folder.kind = FileChooserKind::Folder;
	EXPECT_EQ(ChooseFileOrFolder(folder), L"/chosen/folder");
	EXPECT_EQ(asked, (std::vector<FileChooserKind>{FileChooserKind::OpenFile, FileChooserKind::Folder}));
	// The lambda refers to the local asked, so it must not stay installed after the test returns.
	SetFileChooser(FileChooserFn());
}
