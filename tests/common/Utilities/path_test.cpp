/*
 * Checks path handling as text and on disk: combining, normalising, splitting names from
 * extensions, file sizes, folder creation, and the handing of addresses to a browser. The text
 * cases mostly run through tables of inputs and expected results. The disk cases each get a
 * private temporary folder, made before the test body and deleted after it. The browser cases
 * install a recording launcher that writes to shared globals, so each of them must also take it
 * out again.
 */
#include "Utilities/Path.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filefn.h>

namespace
{
	// A fresh folder under /tmp, removed with its contents afterwards.
	class TempFolderTest : public ::testing::Test
	{
	protected:
		wxString root;

		void SetUp() override
		{
			// mkdtemp overwrites the X characters in place, so this has to be a writable array and
			// not a pointer to a literal.
			char pattern[] = "/tmp/kvpath_XXXXXX";
			ASSERT_NE(nullptr, mkdtemp(pattern));
			root = wxString::FromUTF8(pattern);
		}
		void TearDown() override { wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE); }

		wxString In(const wxString& relative) const { return root + L"/" + relative; }

		void WriteFile(const wxString& path, const std::string& bytes) const
		{
			// Binary mode keeps the byte count exact for the size checks. A failed open leaves
			// only this helper; the calling test carries on.
			FILE* fp = fopen(path.utf8_str(), "wb");
			ASSERT_NE(nullptr, fp);
			fwrite(bytes.data(), 1, bytes.size(), fp);
			fclose(fp);
		}
	};

	TEST(PathCombine, RelativeFileIsResolvedAgainstTheFolder)
	{
		// A ".." in the file part removes the last folder of the base: "/emu/bin" with
		// "../bios/scph.bin" loses "bin" and gives "/emu/bios/scph.bin".
		const struct
		{
			const wchar_t* folder;
			const wchar_t* file;
			const wchar_t* expected;
		} cases[] = {
			{L"/emu", L"memcards/Mcd001.ps2", L"/emu/memcards/Mcd001.ps2"},
			{L"/emu/", L"memcards/Mcd001.ps2", L"/emu/memcards/Mcd001.ps2"},
			{L"/emu/bin", L"../bios/scph.bin", L"/emu/bios/scph.bin"},
			{L"/emu/bin", L"./x/./y.ini", L"/emu/bin/x/y.ini"},
			{L"/emu", L"/other/disc.iso", L"/other/disc.iso"},     // absolute: unchanged
			{L"/emu", L"/other/../odd.iso", L"/other/../odd.iso"}, // ... not even normalised
		};
		for (const auto& c : cases)
			EXPECT_EQ(wxString(c.expected), Path::Combine(wxString(c.folder), wxString(c.file))) << c.folder << L" + " << c.file;
	}

	TEST(PathCombine, ObjectFormMatchesTextForm)
	{
		EXPECT_EQ(L"/emu/memcards/Mcd001.ps2", Path::Combine(wxDirName(L"/emu"), wxFileName(L"memcards/Mcd001.ps2")));
	}

	TEST(PathCombine, EnvironmentVariablesInARelativePathAreExpanded)
	{
		// The variable stays set for the rest of the process, hence a name that nothing else is
		// likely to use.
		setenv("KV_PATH_TEST_SUB", "cards", 1);
		EXPECT_EQ(L"/emu/cards/a.ps2", Path::Combine(wxString(L"/emu"), wxString(L"$KV_PATH_TEST_SUB/a.ps2")));
	}

	TEST(DirName, CombineDirResolvesDotsAgainstTheBase)
	{
		const wxDirName base(L"/emu/base");
		EXPECT_EQ(L"/emu/sstates", base.CombineDir(wxDirName(L"../sstates")).ToString());
		EXPECT_EQ(L"/emu/base/a/b", base.CombineDir(wxDirName(L"a/./b/")).ToString());
		// Already absolute: still normalised.
		EXPECT_EQ(L"/x/z", base.CombineDir(wxDirName(L"/x/y/../z")).ToString());
	}

	TEST(DirName, FolderOfAFileNameAndTextForm)
	{
		EXPECT_EQ(L"/emu/bios", wxDirName(wxFileName(L"/emu/bios/scph10000.bin")).ToString());
		EXPECT_EQ(L"/emu/bios", wxDirName(L"/emu/bios/").ToString());  // no trailing separator
		EXPECT_TRUE(wxDirName(L"/emu/bios/").GetFullName().IsEmpty()); // the whole text is the folder

		// Assigned text is taken as a folder in full, so "inis" must not end up as a file name.
		wxDirName assigned;
		assigned = L"/emu/inis";
		EXPECT_EQ(L"/emu/inis", assigned.ToString());
		EXPECT_TRUE(assigned.GetName().IsEmpty());
	}

	TEST(DirName, NormalizeFolder)
	{
		EXPECT_EQ(L"/a/c", Path::Normalize(wxDirName(L"/a/b/../c/.")));
		// "x" and ".." cancel out, leaving "y" below the given base. Passing the base keeps the
		// result independent of the working directory.
		wxDirName dir(L"x/../y");
		dir.Normalize(PathNormFull, L"/base");
		EXPECT_EQ(L"/base/y", dir.ToString());
	}

	TEST(PathText, NamesAndExtensions)
	{
		// Only the part after the last dot counts as the extension, so "game.part1.iso" keeps
		// "game.part1". An empty new extension drops the dot as well.
		const struct
		{
			const wchar_t* path;
			const wchar_t* newExt;
			const wchar_t* replaced;
			const wchar_t* filename;
			const wchar_t* withoutExt;
		} cases[] = {
			{L"/emu/bios/scph.bin", L"rom1", L"/emu/bios/scph.rom1", L"scph.bin", L"scph"},
			{L"/emu/bios/scph.bin", L"", L"/emu/bios/scph", L"scph.bin", L"scph"},
			{L"/emu/bios/scph", L"nvm", L"/emu/bios/scph.nvm", L"scph", L"scph"},
			{L"/emu/game.part1.iso", L"gz", L"/emu/game.part1.gz", L"game.part1.iso", L"game.part1"},
			{L"relative/file.txt", L"", L"relative/file", L"file.txt", L"file"},
		};
		for (const auto& c : cases)
		{
			const wxString path(c.path);
			EXPECT_EQ(wxString(c.replaced), Path::ReplaceExtension(path, c.newExt)) << c.path << L" -> " << c.newExt;
			EXPECT_EQ(wxString(c.filename), Path::GetFilename(path)) << c.path;
			EXPECT_EQ(wxString(c.withoutExt), Path::GetFilenameWithoutExt(path)) << c.path;
		}
	}

	TEST(PathText, NormalizeAndMakeAbsoluteOfRelativeTexts)
	{
		// These calls take no base folder, so the expected text is built from the working
		// directory of the test run.
		char cwd[4096];
		ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
		const wxString here = wxString::FromUTF8(cwd);
		EXPECT_EQ(here + L"/b/c.txt", Path::MakeAbsolute(L"a/../b/./c.txt"));
		EXPECT_EQ(here + L"/b/c.txt", Path::Normalize(wxString(L"a/../b/c.txt")));
	}

	TEST_F(TempFolderTest, GetFileSize)
	{
		WriteFile(In(L"empty.bin"), "");
		WriteFile(In(L"five.bin"), "12345");
		ASSERT_TRUE(wxMkdir(In(L"folder")));

		// -1 stands for "no such file", which keeps it distinct from the 0 of an existing empty
		// file.
		EXPECT_EQ(-1, Path::GetFileSize(In(L"missing.bin")));
		EXPECT_EQ(0, Path::GetFileSize(In(L"empty.bin")));
		EXPECT_EQ(5, Path::GetFileSize(In(L"five.bin")));
		EXPECT_EQ(-1, Path::GetFileSize(In(L"folder"))) << "a folder is no file";
	}

	TEST_F(TempFolderTest, MkdirCreatesEveryMissingParent)
	{
		const wxDirName nested(In(L"a/b/c"));
		// Only the first level exists beforehand, so Mkdir has to create both "b" and "c".
		ASSERT_TRUE(wxMkdir(In(L"a")));
		EXPECT_TRUE(nested.Mkdir());
		EXPECT_TRUE(wxDirExists(In(L"a/b/c")));
		EXPECT_TRUE(nested.Mkdir()) << "an existing folder is success";
	}

	TEST_F(TempFolderTest, MkdirFailsBelowAFile)
	{
		// A regular file cannot be a parent folder; the failure comes back as false.
		WriteFile(In(L"plain"), "x");
		EXPECT_FALSE(wxDirName(In(L"plain/sub")).Mkdir());
	}

	// --------------------------------------------------------------------------------------
	//  Default browser seam
	// --------------------------------------------------------------------------------------
	wxString g_launched;
	int g_launchCount = 0;

	// Keeps only the latest address but counts every call, so a test can also prove that no launch
	// took place.
	bool RecordLaunch(const wxString& url)
	{
		g_launched = url;
		++g_launchCount;
		return true;
	}

	TEST(OpenInDefaultBrowser, AddsFileSchemeOnlyToPlainPaths)
	{
		const struct
		{
			const wchar_t* input;
			const wchar_t* opened;
		} cases[] = {
			{L"https://example.invalid/wiki", L"https://example.invalid/wiki"},
			{L"file:///home/user/docs", L"file:///home/user/docs"},
			{L"/home/user/Documents/KOLVO", L"file:///home/user/Documents/KOLVO"},
		};

		BrowserLauncherFn* previous = SetBrowserLauncher(RecordLaunch);
		for (const auto& c : cases)
		{
			OpenInDefaultBrowser(c.input);
			EXPECT_EQ(wxString(c.opened), g_launched) << c.input;
		}
		// The count is not cleared first, so this total relies on no launch having been recorded
		// earlier.
		EXPECT_EQ(3, g_launchCount);
		SetBrowserLauncher(previous);
	}

	TEST(OpenInDefaultBrowser, NullRestoresTheLoggingDefault)
	{
		SetBrowserLauncher(RecordLaunch);
		// The setter returns the launcher it replaces, so this one call both proves the recorder
		// was installed and removes it.
		EXPECT_EQ(&RecordLaunch, SetBrowserLauncher(nullptr));
		g_launchCount = 0;
		OpenInDefaultBrowser(L"/tmp"); // logs, must not call the recorder
		EXPECT_EQ(0, g_launchCount);
	}
} // namespace
