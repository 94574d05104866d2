// The resource cache inside the running application: the main window's logo
// and icons, the settings-page icons at their configured size, and the themes.
#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppResources.h"
#include "gui/frames/MainFrame.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/gui/GuiTestMain.h"
#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"
#include "support/WxText.h"

#include <wx/filename.h>
#include <wx/statbmp.h>

#include <gtest/gtest.h>

// Each test passes its checks as a step to RunStepInTempHome and expects 0 back. Inside the step
// the pictures come from the application's getters, which keep what they have loaded and hand out
// the same object again. A step that changes the theme therefore sets g_AppConfig first, then
// resets the cached pictures, and only then calls the getters.
KV_GUI_TEST_APP(KolvoApp);

using namespace KvTest;

namespace
{
	// Writes a picture of the single colour (red, 0, 0). ASSERT_TRUE needs a void function and
	// leaves only this helper, so the calling step runs on after a failed save.
	void SaveImage(const std::string& path, int width, int height, wxBitmapType type, unsigned char red = 0)
	{
		// The theme folder does not exist before the first save; with wxPATH_MKDIR_FULL a second
		// save into it is no error.
		wxFileName::Mkdir(wxFileName(Wx(path)).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
		wxImage image(width, height);
		image.SetRGB(wxRect(0, 0, width, height), red, 0, 0);
		ASSERT_TRUE(image.SaveFile(Wx(path), type));
	}
} // namespace

TEST(AppResources, TheMainWindowShowsTheLogoAndCarriesTheIcons)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		wxFrame* frame = app.GetMainFrame();
		ASSERT_NE(frame, nullptr);
		wxStaticBitmap* logo = FindControl<wxStaticBitmap>(frame, L"staticBitmap");
		ASSERT_NE(logo, nullptr);
		EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(380, 180));
		EXPECT_EQ(frame->GetClientSize(), logo->GetSize());
		// Comparing addresses shows that the second call returns the cached bitmap, not a new one.
		EXPECT_EQ(&app.GetLogoBitmap(), &app.GetLogoBitmap());

		const wxIconBundle& icons = frame->GetIcons();
		ASSERT_EQ(icons.GetIconCount(), 3u);
		// FALLBACK_NONE keeps the bundle from answering with an icon of another size, so each of
		// the three sizes must really be there.
		for (int size : {16, 32, 64})
			EXPECT_EQ(icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE).GetWidth(), size);
	}),
		0);
}

TEST(AppResources, ConfigIconsAreDecodedAtTheListbookSize)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		// Set before the list is first asked for here, since an image list has one fixed image
		// size.
		g_AppConfig->Listbook_ImageSize = 48;
		wxImageList& list = app.GetConfigImageList();
		EXPECT_EQ(&list, &app.GetConfigImageList());
		ASSERT_EQ(list.GetImageCount(), 8);
		for (int i = 0; i < 8; ++i)
			EXPECT_EQ(list.GetBitmap(i).GetSize(), wxSize(48, 48)) << i;
		const ConfigIconIndices& ids = app.GetResourceCache().ConfigIconIds;
		// Built in the order Paths, Plugins, Gamefixes, Speedhacks, ...
		const int indices[] = {ids.Paths, ids.Plugins, ids.Gamefixes, ids.Speedhacks, ids.MemoryCard, ids.Video,
			ids.Cpu, ids.Appearance};
		for (int i = 0; i < 8; ++i)
			EXPECT_EQ(indices[i], i);
	}),
		0);
}

// A theme folder replaces the icons it holds; a zipped theme is reported and
// the embedded logo is used.
TEST(AppResources, ThemesReplaceTheirImagesAndZippedOnesFallBack)
{
	EXPECT_EQ(RunStepInTempHome([](KolvoApp& app) {
		TempDir themes("kv_themes");
		SaveImage(themes.path() + "/Blue/ConfigIcon_Cpu.png", 64, 64, wxBITMAP_TYPE_PNG, 255);
		SaveImage(themes.path() + "/Blue/BackgroundLogo.bmp", 200, 100, wxBITMAP_TYPE_BMP);
		themes.write("Zipped.zip", "PK");

		AppResources& res = app.GetResourceCache();
		g_AppConfig->DeskTheme = Wx(themes.path() + "/Blue");
		g_AppConfig->Listbook_ImageSize = 32;
		// Without these resets the getters would return the pictures loaded before the theme was
		// set.
		res.ConfigImages.reset();
		res.Bitmap_Logo.reset();
		wxImageList& list = app.GetConfigImageList();
		// The theme's file, fitted to the list like the embedded ones.
		const wxImage cpu = list.GetBitmap(res.ConfigIconIds.Cpu).ConvertToImage();
		EXPECT_EQ(cpu.GetSize(), wxSize(32, 32));
		EXPECT_EQ(cpu.GetRed(16, 16), 255);
		// The Blue folder holds no Video icon, so this one comes from the embedded set, at the
		// same 32 pixels.
		EXPECT_EQ(list.GetBitmap(res.ConfigIconIds.Video).GetSize(), wxSize(32, 32));
		// The theme's logo keeps its own size; it is not fitted to the embedded 380 by 180.
		EXPECT_EQ(app.GetLogoBitmap().GetSize(), wxSize(200, 100));

		// No folder of this name exists, only Zipped.zip beside it.
		g_AppConfig->DeskTheme = Wx(themes.path() + "/Zipped");
		res.Bitmap_Logo.reset();
		ConsoleCapture console;
		EXPECT_EQ(app.GetLogoBitmap().GetSize(), wxSize(380, 180));
		EXPECT_TRUE(console.saw(L"Loading themes from zipfile is not supported yet.\nFalling back on default theme."));
	}),
		0);
}
