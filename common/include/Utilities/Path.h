#pragma once

// Folder and path helpers over wxFileName. wxDirName is a wxFileName whose
// name and extension stay empty, so the whole path is the folder. The Path::
// functions take and return path texts.

#include <cstdint>
#include <wx/filename.h>
#include <wx/string.h>

// Normalisation flag sets used across the program.
enum : int
{
	// Everything but letter case: environment variables, dots, "~",
	// absolute form, long names, shortcuts.
	PathNormFull = wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE |
		wxPATH_NORM_ABSOLUTE | wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT,
	// Resolving a relative path against a base folder.
	PathNormCombine = wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE,
	// Plain absolute form.
	PathNormAbsolute = wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE,
};

// --------------------------------------------------------------------------------------
//  wxDirName
// --------------------------------------------------------------------------------------
class wxDirName : public wxFileName
{
public:
	wxDirName() = default;

	// The folder part of a file name, volume included.
	explicit wxDirName(const wxFileName& src);
	// The whole text is the folder.
	explicit wxDirName(const wxString& src) { Assign(src); }
	explicit wxDirName(const wxChar* src) { Assign(wxString(src)); }

	void Assign(const wxString& folderpath) { AssignDir(folderpath); }

	// An absolute file name unchanged; a relative one resolved against this
	// folder. A failed normalisation is not reported.
	wxFileName Combine(const wxFileName& right) const;
	// The folder resolved against this folder; throws Exception::ParseError.
	wxDirName CombineDir(const wxDirName& right) const;

	// Normalises in place (cwd empty: the current folder); throws
	// Exception::ParseError when wxFileName fails.
	wxDirName& Normalize(int flags = PathNormFull, const wxString& cwd = wxEmptyString);

	// True when the folder exists or could be made, parents included.
	bool Mkdir() const;

	// The folder with its volume, without a trailing separator.
	wxString ToString() const { return GetPath(wxPATH_GET_VOLUME); }

	bool SameAs(const wxDirName& other) const;
	bool operator==(const wxDirName& other) const { return SameAs(other); }
	bool operator!=(const wxDirName& other) const { return !SameAs(other); }

	// wxFileName's operator= would carry a name over; keep them hidden.
	wxDirName& operator=(const wxString& src)
	{
		Assign(src);
		return *this;
	}
};

// --------------------------------------------------------------------------------------
//  Path texts
// --------------------------------------------------------------------------------------
namespace Path
{
	wxString Combine(const wxString& folder, const wxString& file);
	wxString Combine(const wxDirName& folder, const wxFileName& file);

	// Full normalisation of a path text; failures are not reported.
	wxString Normalize(const wxString& path);
	// Full normalisation of a folder; throws Exception::ParseError.
	wxString Normalize(const wxDirName& folder);

	wxString MakeAbsolute(const wxString& path);

	wxString GetFilename(const wxString& path);
	wxString GetFilenameWithoutExt(const wxString& path);
	// An empty extension removes the extension and its dot.
	wxString ReplaceExtension(const wxString& path, const wxString& ext);

	// Size in bytes, or -1 when no file exists at the path.
	int64_t GetFileSize(const wxString& path);
} // namespace Path

// --------------------------------------------------------------------------------------
//  Default browser
// --------------------------------------------------------------------------------------
// The launcher lives in the GUI library, which non-GUI code does not link:
// the GUI installs one at start-up (calling wxLaunchDefaultBrowser). Until
// then the default launcher only logs that none is installed.
typedef bool BrowserLauncherFn(const wxString& url);

// Installs a launcher (null restores the default one); returns the previous one.
BrowserLauncherFn* SetBrowserLauncher(BrowserLauncherFn* launcher);

// Opens a path or address; a text without "://" gets "file://" in front.
void OpenInDefaultBrowser(const wxString& pathOrUrl);
