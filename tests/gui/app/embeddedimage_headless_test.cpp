// The compiled-in images and the theme lookup, through the image handlers
// alone (no display).
#include "gui/app/AppConfig.h"
#include "gui/app/AppResources.h"
#include "gui/app/EmbeddedImage.h"

#include "support/TempDir.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

using namespace KvTest;

namespace
{
	// Writes a 20 by 10 picture filled with a single shade of red, so that a test can tell from
	// the size and the red value which file was loaded. A failed ASSERT_TRUE in here ends this
	// helper and marks the test as failed, but the caller carries on.
	void SaveImage(const TempDir& dir, const std::string& name, wxBitmapType type, unsigned char red)
	{
		dir.write(name, "");
		wxImage image(20, 10);
		image.SetRGB(wxRect(0, 0, 20, 10), red, 0, 0);
		ASSERT_TRUE(image.SaveFile(Wx(dir / name), type));
	}
} // namespace

TEST(EmbeddedImage, EveryImageDecodesAtItsOwnSize)
{
	// A null themeName marks an image that has no name to look up in a theme.
	struct
	{
		EmbeddedImageId id;
		int width, height;
		const wchar_t* themeName;
	} const images[] = {
		{EmbeddedImage_AppIcon16, 16, 16, nullptr},
		{EmbeddedImage_AppIcon32, 32, 32, nullptr},
		{EmbeddedImage_AppIcon64, 64, 64, nullptr},
		{EmbeddedImage_BackgroundLogo, 380, 180, L"BackgroundLogo"},
		{EmbeddedImage_ConfigIcon_Paths, 128, 128, L"ConfigIcon_Paths"},
		{EmbeddedImage_ConfigIcon_Plugins, 128, 128, L"ConfigIcon_Plugins"},
		{EmbeddedImage_ConfigIcon_Gamefixes, 128, 128, L"ConfigIcon_Gamefixes"},
		{EmbeddedImage_ConfigIcon_Speedhacks, 106, 106, L"ConfigIcon_Speedhacks"},
		{EmbeddedImage_ConfigIcon_MemoryCard, 128, 128, L"ConfigIcon_MemoryCard"},
		{EmbeddedImage_ConfigIcon_Video, 256, 256, L"ConfigIcon_Video"},
		{EmbeddedImage_ConfigIcon_Cpu, 256, 256, L"ConfigIcon_Cpu"},
		{EmbeddedImage_ConfigIcon_Appearance, 128, 128, L"ConfigIcon_Appearance"},
		{EmbeddedImage_AboutLogo, 380, 180, nullptr},
		{EmbeddedImage_ScreenshotButtonIcon, 24, 18, nullptr},
	};
	// Adding an id to the enumeration without a row here stops the build, so a new image can't go
	// untested.
	static_assert(sizeof(images) / sizeof(images[0]) == EmbeddedImage_Count, "one row per image");
	for (const auto& row : images)
	{
		EmbeddedImage image(row.id);
		// Asserted, because the size of an image that didn't decode means nothing; the remaining
		// rows are then not run.
		ASSERT_TRUE(image.Get().IsOk()) << row.id;
		EXPECT_EQ(image.Get().GetSize(), wxSize(row.width, row.height)) << row.id;
		EXPECT_EQ(image.GetFile().format, row.id == EmbeddedImage_AboutLogo ? wxBITMAP_TYPE_JPEG : wxBITMAP_TYPE_PNG);
		// Both sides turn null into an empty string before comparing, since a wxString can't be
		// built safely from a null pointer.
		EXPECT_EQ(wxString(image.GetFile().themeName ? image.GetFile().themeName : L""),
			wxString(row.themeName ? row.themeName : L""));
	}
}

TEST(EmbeddedImage, RequestedSizesAndScaledCopies)
{
	// The table above gives this picture as 256 by 256, so 48 by 48 can only come from the
	// requested size.
	EmbeddedImage cpu(EmbeddedImage_ConfigIcon_Cpu, 48, 48);
	EXPECT_EQ(cpu.Get().GetSize(), wxSize(48, 48));

	EmbeddedImage logo(EmbeddedImage_BackgroundLogo);
	// Scale hands back a resized copy and leaves the held image at 380 by 180, while Rescale
	// changes the held image itself. Scale therefore has to be checked first: after Rescale, Get
	// answers 95 by 45.
	EXPECT_EQ(logo.Scale(38, 18).GetSize(), wxSize(38, 18));
	EXPECT_EQ(logo.Get().GetSize(), wxSize(380, 180));
	EXPECT_EQ(logo.Rescale(95, 45).GetSize(), wxSize(95, 45));
	EXPECT_EQ(logo.Get().GetSize(), wxSize(95, 45));
}

TEST(LoadThemedImage, ThePngBeforeTheJpegAndTheEmbeddedOneWithoutATheme)
{
	// Has to come before the SaveImage calls: wxImage can write a PNG or JPEG only once the
	// handler for that type is registered.
	AddImageHandlers();
	TempDir theme("kv_theme");
	// Both files carry the same base name, so the red value tells them apart: 200 means the PNG
	// was taken, 100 the JPEG.
	SaveImage(theme, "ConfigIcon_Cpu.png", wxBITMAP_TYPE_PNG, 200);
	SaveImage(theme, "ConfigIcon_Cpu.jpg", wxBITMAP_TYPE_JPEG, 100);
	// Not an image at all: the next extension is tried.
	theme.write("ConfigIcon_Video.png", "not a picture");
	SaveImage(theme, "ConfigIcon_Video.bmp", wxBITMAP_TYPE_BMP, 50);
	const wxDirName folder(Wx(theme.path()));

	// Asked for at 32 by 32, so that the embedded picture can't be mistaken for a 20 by 10 theme
	// file.
	EmbeddedImage cpu(EmbeddedImage_ConfigIcon_Cpu, 32, 32);
	wxImage image;
	LoadThemedImage(image, true, folder, L"ConfigIcon_Cpu", cpu);
	EXPECT_EQ(image.GetSize(), wxSize(20, 10));
	EXPECT_EQ(image.GetRed(5, 5), 200);

	EmbeddedImage video(EmbeddedImage_ConfigIcon_Video, 32, 32);
	LoadThemedImage(image, true, folder, L"ConfigIcon_Video", video);
	EXPECT_EQ(image.GetRed(5, 5), 50);

	// No theme, or nothing of that name in it: the embedded image.
	LoadThemedImage(image, false, folder, L"ConfigIcon_Cpu", cpu);
	// The theme's PNG is still in the folder, so the false flag alone keeps it out. The image
	// still held a 20 by 10 theme picture before this call, which shows that it was replaced.
	EXPECT_EQ(image.GetSize(), wxSize(32, 32));
	EmbeddedImage paths(EmbeddedImage_ConfigIcon_Paths, 32, 32);
	LoadThemedImage(image, true, folder, L"ConfigIcon_Paths", paths);
	EXPECT_EQ(image.GetSize(), wxSize(32, 32));
}

TEST(DeskTheme, DefaultInAnyCaseIsNoThemeAndIconSizesStayBounded)
{
	AppConfig config;
	for (const wchar_t* name : {L"default", L"DEFAULT", L"Default"})
	{
		config.DeskTheme = name;
		EXPECT_FALSE(UsesDeskTheme(config)) << name;
	}
	config.DeskTheme = L"Blue";
	EXPECT_TRUE(UsesDeskTheme(config));
	EXPECT_EQ(GetDeskThemeFolder(config).GetDirs().Last(), L"Blue");
	// The second-last directory is checked too: the path has to end in themes, then Blue.
	EXPECT_EQ(GetDeskThemeFolder(config).GetDirs()[GetDeskThemeFolder(config).GetDirCount() - 2], L"themes");

	// Pairs of stored size and expected size: 0 and -3 are raised to 8, 100000 is cut to 256, and
	// 48 and 32 pass unchanged.
	const int sizes[][2] = {{48, 48}, {32, 32}, {0, 8}, {-3, 8}, {100000, 256}};
	for (const auto& size : sizes)
	{
		config.Listbook_ImageSize = size[0];
		EXPECT_EQ(ConfigIconSize(config), size[1]) << size[0];
	}
}
