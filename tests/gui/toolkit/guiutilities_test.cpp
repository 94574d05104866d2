// The small services of the GUI: the fixed font, the screen rectangle and
// whether a window placed somewhere stays on it, and the sizer helpers.
#include "gui/toolkit/GuiUtilities.h"
#include "gui/toolkit/SizerFlags.h"

#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>

using namespace KvTest;

// Checks the fixed font, the application name and translation, the screen rectangle, the
// visibility test for window positions, and the sizer helpers. The visibility cases are worked out
// from the current screen and the frame's real width, so they hold on a display of any size. The
// sizer test needs no window at all.
TEST(GuiUtilities, FixedFontIsMonospaceAtTheAskedSizeAndWeight)
{
	const wxFont font = MakeFixedFont(9);
	ASSERT_TRUE(font.IsOk());
	EXPECT_TRUE(font.IsFixedWidth());
	EXPECT_EQ(font.GetPointSize(), 9);
	EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_NORMAL);
	EXPECT_EQ(MakeFixedFont(8, wxFONTWEIGHT_BOLD).GetWeight(), wxFONTWEIGHT_BOLD);
}

TEST(GuiUtilities, NameTranslationAndScreen)
{
	EXPECT_EQ(kvGetAppName(), wxTheApp->GetAppDisplayName());
	// No catalogue is loaded: the text itself.
	EXPECT_EQ(kvGetTranslation(L"Waiting for task..."), L"Waiting for task...");

	const wxRect screen = GetScreenRect();
	EXPECT_EQ(screen.GetPosition(), wxPoint(0, 0));
	EXPECT_EQ(screen.GetSize(), wxDisplay(0u).GetGeometry().GetSize());
}

TEST(GuiUtilities, VisibleOnScreenNeedsTheWholeTopStrip)
{
	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"strip", wxPoint(0, 0), wxSize(200, 100));
	const wxSize screen = GetScreenRect().GetSize();
	// Taken from the frame rather than assumed to be 200, since the window system may change the
	// size asked for.
	const int width = frame->GetSize().GetWidth();
	struct Case
	{
		wxPoint pos;
		bool visible;
	};
	// The strip is 32 pixels high and as wide as the window. On a screen 1080 high, y = 1048 just
	// fits, as 1048 + 32 = 1080, while 1049 is one pixel too low. The horizontal cases test the
	// right edge in the same way.
	const Case cases[] = {
		{wxPoint(0, 0), true},
		{wxPoint(screen.x - width, screen.y - 32), true},
		{wxPoint(screen.x - width + 1, 0), false},
		{wxPoint(0, screen.y - 31), false},
		{wxPoint(-1, 0), false},
		{wxPoint(0, -1), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(kvIsVisibleOnScreen(frame, c.pos), c.visible) << c.pos.x << "," << c.pos.y;
	EXPECT_FALSE(kvIsVisibleOnScreen(nullptr, wxPoint(0, 0)));
	frame->Destroy();
	PumpFor(20);
}

TEST(GuiUtilities, SizerHelpers)
{
	wxBoxSizer sizer(wxVERTICAL);
	SizerAddSpacer(sizer, 7);
	SizerAddStretch(sizer, 2);
	// A null window must add nothing, so the four calls leave three items. The cast selects the
	// overload for windows.
	SizerAdd(sizer, static_cast<wxWindow*>(nullptr));
	SizerAdd(sizer, new wxBoxSizer(wxHORIZONTAL));
	ASSERT_EQ(sizer.GetItemCount(), 3u);
	// One number gives a square spacer, which works in either sizer direction.
	EXPECT_EQ(sizer.GetItem(size_t(0))->GetSpacer(), wxSize(7, 7));
	EXPECT_EQ(sizer.GetItem(size_t(1))->GetProportion(), 2);
	EXPECT_TRUE(sizer.GetItem(size_t(2))->IsSizer());
	EXPECT_EQ(sizer.GetItem(size_t(2))->GetFlag(), 0);
}
