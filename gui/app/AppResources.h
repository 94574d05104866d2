#pragma once

// The application's resource cache: the decoded images and icons the windows
// share, and the game database, all made on first use (KolvoApp::
// GetResourceCache). A desk theme other than "default" may replace the logo
// and the settings-page icons with files of the same base names in its
// folder under the themes folder.

#include "gui/app/EmbeddedImage.h"

#include "Utilities/Path.h"

#include <wx/iconbndl.h>
#include <wx/imaglist.h>

#include <memory>

class AppConfig;
class GameDatabase;

// The indices of the settings-page icons in the config image list; -1 until it is built.
struct ConfigIconIndices
{
	int Paths = -1;
	int Plugins = -1;
	int Speedhacks = -1;
	int Gamefixes = -1;
	int MemoryCard = -1;
	int Video = -1;
	int Cpu = -1;
	int Appearance = -1;
};

class AppResources
{
public:
	AppResources();
	~AppResources();

	ConfigIconIndices ConfigIconIds;

	// Destroyed in the reverse order: the game database first, the config list last.
	std::unique_ptr<wxImageList> ConfigImages;
	std::unique_ptr<wxImageList> ToolbarImages; // no window builds it yet
	std::unique_ptr<wxIconBundle> IconBundle;
	std::unique_ptr<wxBitmap> Bitmap_Logo;
	// Filled by the game-database loader (KolvoApp::GetGameDatabase).
	std::unique_ptr<GameDatabase> GameDB;
};

// The desk theme is used unless its name is "default" (in any letter case).
bool UsesDeskTheme(const AppConfig& config);
// The themes folder joined with the theme's name.
wxDirName GetDeskThemeFolder(const AppConfig& config);

// With useTheme, the first of baseName.png, .jpg and .bmp in themeFolder that
// exists and loads; otherwise, or when none does, the embedded image.
wxImage& LoadThemedImage(wxImage& dest, bool useTheme, const wxDirName& themeFolder, const wxString& baseName,
	EmbeddedImage& embedded);

// The configured desk theme's file for the embedded image's theme name, else the image itself.
wxImage ThemedImage(const AppConfig& config, EmbeddedImage& embedded);

// The settings-page icons are decoded at this square size.
int ConfigIconSize(const AppConfig& config);
