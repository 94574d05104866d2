#include "gui/app/AppResources.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppFolders.h"

#include "system/GameDatabase.h"

#include "Utilities/Console.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>

namespace
{
	// The settings-page icons in the order they enter the config image list.
	struct ConfigIconSlot
	{
		EmbeddedImageId image;
		int ConfigIconIndices::*index;
	};
	const ConfigIconSlot ConfigIconSlots[] = {
		{EmbeddedImage_ConfigIcon_Paths, &ConfigIconIndices::Paths},
		{EmbeddedImage_ConfigIcon_Plugins, &ConfigIconIndices::Plugins},
		{EmbeddedImage_ConfigIcon_Gamefixes, &ConfigIconIndices::Gamefixes},
		{EmbeddedImage_ConfigIcon_Speedhacks, &ConfigIconIndices::Speedhacks},
		{EmbeddedImage_ConfigIcon_MemoryCard, &ConfigIconIndices::MemoryCard},
		{EmbeddedImage_ConfigIcon_Video, &ConfigIconIndices::Video},
		{EmbeddedImage_ConfigIcon_Cpu, &ConfigIconIndices::Cpu},
		{EmbeddedImage_ConfigIcon_Appearance, &ConfigIconIndices::Appearance},
	};

	// A size from the settings file outside these bounds would fail the
	// scaling or take a huge amount of memory.
	const int SmallestConfigIcon = 8;
	const int LargestConfigIcon = 256;

	// A file that is there but does not decode only counts as missing; the
	// toolkit's own error box about it would stop the window being built.
	bool LoadImageFile(wxImage& dest, const wxString& path)
	{
		if (!wxFileName::FileExists(path))
			return false;
		wxLogNull quiet;
		wxImage loaded;
		if (!loaded.LoadFile(path, wxBITMAP_TYPE_ANY) || !loaded.IsOk())
			return false;
		dest = loaded;
		return true;
	}
} // namespace

AppResources::AppResources() = default;
AppResources::~AppResources() = default;

bool UsesDeskTheme(const AppConfig& config) { return !config.DeskTheme.IsSameAs(L"default", false); }

wxDirName GetDeskThemeFolder(const AppConfig& config)
{
	return GetDefaultFolder(FolderId_Themes).CombineDir(wxDirName(config.DeskTheme));
}

int ConfigIconSize(const AppConfig& config)
{
	return std::min(std::max(config.Listbook_ImageSize, SmallestConfigIcon), LargestConfigIcon);
}

wxImage& LoadThemedImage(wxImage& dest, bool useTheme, const wxDirName& themeFolder, const wxString& baseName,
	EmbeddedImage& embedded)
{
	if (useTheme)
	{
		AddImageHandlers();
		for (const wxChar* ext : {L"png", L"jpg", L"bmp"})
		{
			wxFileName file(themeFolder.GetPath(), baseName, ext);
			if (LoadImageFile(dest, file.GetFullPath()))
				return dest;
		}
	}
	dest = embedded.Get();
	return dest;
}

wxImage ThemedImage(const AppConfig& config, EmbeddedImage& embedded)
{
	wxImage image;
	LoadThemedImage(image, UsesDeskTheme(config), GetDeskThemeFolder(config), embedded.GetFile().themeName, embedded);
	return image;
}

// --------------------------------------------------------------------------------------
//  KolvoApp's access to the cache
// --------------------------------------------------------------------------------------
AppResources& KolvoApp::GetResourceCache()
{
	std::lock_guard<std::mutex> lock(m_resourceMutex);
	if (!m_Resources)
		m_Resources.reset(new AppResources);
	return *m_Resources;
}

wxImageList& KolvoApp::GetConfigImageList()
{
	AppResources& res = GetResourceCache();
	if (res.ConfigImages)
		return *res.ConfigImages;

	const int size = ConfigIconSize(*g_AppConfig);
	// At the icons' size: the toolkit's list cuts wider images and refuses narrower ones.
	res.ConfigImages.reset(new wxImageList(size, size, true, 1));
	for (const ConfigIconSlot& slot : ConfigIconSlots)
	{
		EmbeddedImage embedded(slot.image, size, size);
		wxImage image = ThemedImage(*g_AppConfig, embedded);
		// The list takes images of its own size only.
		if (image.GetWidth() != size || image.GetHeight() != size)
			image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
		res.ConfigIconIds.*slot.index = res.ConfigImages->Add(wxBitmap(image));
	}
	return *res.ConfigImages;
}

const wxBitmap& KolvoApp::GetLogoBitmap()
{
	AppResources& res = GetResourceCache();
	if (res.Bitmap_Logo)
		return *res.Bitmap_Logo;

	const AppConfig& config = *g_AppConfig;
	if (UsesDeskTheme(config))
	{
		if (wxFileName::FileExists(GetDeskThemeFolder(config).ToString() + L".zip"))
			Console.Error(L"Loading themes from zipfile is not supported yet.\nFalling back on default theme.");
	}

	EmbeddedImage logo(EmbeddedImage_BackgroundLogo);
	res.Bitmap_Logo.reset(new wxBitmap(ThemedImage(config, logo)));
	return *res.Bitmap_Logo;
}

const wxIconBundle& KolvoApp::GetIconBundle()
{
	AppResources& res = GetResourceCache();
	if (!res.IconBundle)
	{
		res.IconBundle.reset(new wxIconBundle);
		for (EmbeddedImageId id : {EmbeddedImage_AppIcon32, EmbeddedImage_AppIcon64, EmbeddedImage_AppIcon16})
			res.IconBundle->AddIcon(EmbeddedImage(id).GetIcon());
	}
	return *res.IconBundle;
}
