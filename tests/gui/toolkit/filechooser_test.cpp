// The file-chooser seam: the GUI's requests reach the chooser a test sets.
#include "gui/toolkit/FileChooser.h"

#include "support/TempDir.h"
#include "support/gui/ModalAnswerer.h"

#include <gtest/gtest.h>

// Replaces the file chooser with a function of the test and checks what reaches it and what comes
// back. A request goes through ChooseFileOrFolder to the function set, and its answer is returned,
// except that saving over an existing file first asks for confirmation. Each test ends by setting
// an empty function, because its chooser refers to local variables that die with the test.
TEST(FileChooser, RequestsGoToTheChooserSetAndTheSeamResets)
{
	std::vector<FileChooserKind> asked;
	SetFileChooser([&asked](const FileChooserRequest& request) {
		asked.push_back(request.kind);
		return request.kind == FileChooserKind::Folder ? wxString(L"/chosen/folder") : request.defaultFolder + L"/x.iso";
	});
	FileChooserRequest open;
	open.defaultFolder = L"/discs";
	EXPECT_EQ(ChooseFileOrFolder(open), L"/discs/x.iso");
	FileChooserRequest folder;
	folder.kind = FileChooserKind::Folder;
	EXPECT_EQ(ChooseFileOrFolder(folder), L"/chosen/folder");
	EXPECT_EQ(asked, (std::vector<FileChooserKind>{FileChooserKind::OpenFile, FileChooserKind::Folder}));
	SetFileChooser(FileChooserFn());
}

TEST(FileChooser, SavingOverAnExistingFileAsksFirst)
{
	KvTest::TempDir dir;
	const wxString existing = wxString::FromUTF8(dir.write("old.txt", "kept"));
	const wxString fresh = wxString::FromUTF8(dir / "new.txt");
	wxString answer;
	// The answer is captured by reference, so the assignments below change what the chooser
	// returns without setting it again.
	SetFileChooser([&answer](const FileChooserRequest&) { return answer; });
	FileChooserRequest save;
	save.kind = FileChooserKind::SaveFile;
	FileChooserRequest open;

	// No question for a new file, nor when opening one.
	answer = fresh;
	EXPECT_EQ(ChooseFileOrFolder(save), fresh);
	answer = existing;
	EXPECT_EQ(ChooseFileOrFolder(open), existing);
	{
		KvTest::ModalAnswerer answerer;
		answerer.Answer(L"Confirm", wxID_NO);
		// Declining the overwrite gives an empty path, the same result as leaving the chooser, so
		// callers need no third case.
		EXPECT_EQ(ChooseFileOrFolder(save), wxString()); // as a cancel
		answerer.Answer(L"Confirm", wxID_YES);
		EXPECT_EQ(ChooseFileOrFolder(save), existing);
	}
	SetFileChooser(FileChooserFn());
}
