/*
 * Joins, normalises and takes apart file paths on top of wxFileName, and opens paths or URLs
 * through a replaceable launcher function. The helpers that return a path build a temporary
 * wxFileName or wxDirName, change that and return its text, so their arguments stay untouched.
 * When joining, the left folder is passed to Normalize as the working directory.
 */
#include "Utilities/Path.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <wx/file.h>

// --------------------------------------------------------------------------------------
//  wxDirName
// --------------------------------------------------------------------------------------
wxDirName::wxDirName(const wxFileName& src)
{
	// Only the directory part is kept: /a/b/c.ini becomes /a/b.
	AssignDir(src.GetPath(wxPATH_GET_VOLUME));
}

wxFileName wxDirName::Combine(const wxFileName& right) const
{
	// An absolute right side replaces this folder and is not normalised: /a/b with /etc/x gives
	// /etc/x.
	if (right.IsAbsolute())
		return right;

	wxFileName result(right);
	result.Normalize(PathNormCombine, GetPath(wxPATH_GET_VOLUME));
	return result;
}

wxDirName wxDirName::CombineDir(const wxDirName& right) const
{
	wxDirName result(right);
	result.Normalize(PathNormCombine, GetPath(wxPATH_GET_VOLUME));
	return result;
}

wxDirName& wxDirName::Normalize(int flags, const wxString& cwd)
{
	// wxFileName reports failure by returning false; turning that into an exception lets callers
	// chain on the returned reference, as Path::Normalize does.
	if (!wxFileName::Normalize(flags, cwd))
		throw Exception::ParseError().SetDiagnosticMessage(L"wxDirName::Normalize operation failed.");
	return *this;
}

bool wxDirName::Mkdir() const
{
	// A folder that already exists counts as success; otherwise missing parents are created too.
	if (DirExists())
		return true;
	return wxFileName::Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

bool wxDirName::SameAs(const wxDirName& other) const
{
	return wxFileName::SameAs(other);
}

// --------------------------------------------------------------------------------------
//  Path texts
// --------------------------------------------------------------------------------------
wxString Path::Combine(const wxString& folder, const wxString& file)
{
	return wxDirName(folder).Combine(wxFileName(file)).GetFullPath();
}

wxString Path::Combine(const wxDirName& folder, const wxFileName& file)
{
	return folder.Combine(file).GetFullPath();
}

wxString Path::Normalize(const wxString& path)
{
	wxFileName fn(path);
	fn.Normalize(PathNormFull);
	return fn.GetFullPath();
}

wxString Path::Normalize(const wxDirName& folder)
{
	return wxDirName(folder).Normalize(PathNormFull).ToString();
}

wxString Path::MakeAbsolute(const wxString& path)
{
	wxFileName fn(path);
	fn.Normalize(PathNormAbsolute);
	return fn.GetFullPath();
}

wxString Path::GetFilename(const wxString& path)
{
	return wxFileName(path).GetFullName();
}

wxString Path::GetFilenameWithoutExt(const wxString& path)
{
	// Only the last extension goes: a/b.tar.gz gives b.tar.
	return wxFileName(path).GetName();
}

wxString Path::ReplaceExtension(const wxString& path, const wxString& ext)
{
	wxFileName fn(path);
	if (ext.IsEmpty())
		fn.ClearExt(); // also drops the dot
	else
		fn.SetExt(ext);
	return fn.GetFullPath();
}

int64_t Path::GetFileSize(const wxString& path)
{
	// A result of 0 means a file that is really empty; -1 stands for a missing file, a directory
	// or a size that cannot be read.
	if (!wxFile::Exists(path))
		return -1;
	const wxULongLong size = wxFileName::GetSize(path);
	if (size == wxInvalidSize)
		return -1;
	return static_cast<int64_t>(size.GetValue());
}

// --------------------------------------------------------------------------------------
//  Default browser
// --------------------------------------------------------------------------------------
static bool NoBrowserLauncher(const wxString& url)
{
	Console.Warning(L"No browser launcher is installed; cannot open %s", url.wc_str());
	return false;
}

static BrowserLauncherFn* s_browserLauncher = NoBrowserLauncher;

BrowserLauncherFn* SetBrowserLauncher(BrowserLauncherFn* launcher)
{
	BrowserLauncherFn* previous = s_browserLauncher;
	// Null brings back the default, so the pointer is never null and OpenInDefaultBrowser can call
	// it without a test.
	s_browserLauncher = launcher ? launcher : NoBrowserLauncher;
	return previous;
}

void OpenInDefaultBrowser(const wxString& pathOrUrl)
{
	wxString url(pathOrUrl);
	// Text without a scheme separator is taken as a path and gets the file scheme in front.
	if (!url.Contains(L"://"))
		url = L"file://" + url;
	s_browserLauncher(url);
}
