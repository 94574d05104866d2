// The GS window's pure parts, without a window: where the panel sits in the
// frame, the title, and when the screen saver is held off.
#include "gui/app/AppConfig.h"
#include "gui/frames/GSFrameTitle.h"
#include "gui/frames/GSPanelGeometry.h"
#include "gui/frames/GSPanelScreenSaver.h"

#include <gtest/gtest.h>

namespace
{
	// Takes the table's integers as raw fixed-point values: 10000 is 100.00 percent, 1000 is 10.00
	// and -1000 is -10.00.
	FixedInt Percent(int hundredths) { return FixedInt::FromRaw(hundredths); }
} // namespace

TEST(GSPanelGeometry, AspectZoomStretchAndOffsetsPlaceThePanel)
{
	// Zoom 100 fits the whole picture and zoom 0 covers the area: 800x450 grows by 600/450 to
	// 1066x600, and x = (800 - 1066) / 2 = -133. An offset of 10.00 gives 45 pixels on either
	// axis, a tenth of the panel's height of 450; a tenth of its width would be 80.
	struct
	{
		const char* what;
		wxSize client;
		AspectRatioType aspect;
		int zoom, stretch, offsetX, offsetY; // hundredths of a percent
		wxRect expected;
	} const cases[] = {
		{"16:9 at zoom 100 is letterboxed", {800, 600}, AspectRatio_16_9, 10000, 10000, 0, 0, {0, 75, 800, 450}},
		{"zoom 0 fills the height, the sides reach beyond", {800, 600}, AspectRatio_16_9, 0, 10000, 0, 0, {-133, 0, 1066, 600}},
		{"stretch fills exactly", {800, 600}, AspectRatio_Stretch, 10000, 10000, 0, 0, {0, 0, 800, 600}},
		{"OffsetX 10.00 moves 45 px", {800, 600}, AspectRatio_16_9, 10000, 10000, 1000, 0, {45, 75, 800, 450}},
		{"OffsetY -10.00 moves 45 px up", {800, 600}, AspectRatio_16_9, 10000, 10000, 0, -1000, {0, 30, 800, 450}},
		{"4:3 in a wide area is pillarboxed", {1600, 900}, AspectRatio_4_3, 10000, 10000, 0, 0, {200, 0, 1200, 900}},
		{"zoom 0 in a wide area fills the width", {1600, 900}, AspectRatio_4_3, 0, 10000, 0, 0, {0, -150, 1600, 1200}},
		{"vertical stretch 50 halves the height", {800, 600}, AspectRatio_Stretch, 10000, 5000, 0, 0, {0, 150, 800, 300}},
		{"zoom 50 halves both", {800, 600}, AspectRatio_Stretch, 5000, 10000, 0, 0, {200, 150, 400, 300}},
	};
	for (const auto& c : cases)
	{
		GSWindowOptions options;
		options.AspectRatio = c.aspect;
		options.Zoom = Percent(c.zoom);
		options.VerticalStretch = Percent(c.stretch);
		options.OffsetX = Percent(c.offsetX);
		options.OffsetY = Percent(c.offsetY);
		wxRect rect;
		// A failed call ends the test here, since the rectangle would hold no result to compare.
		ASSERT_TRUE(ComputeGsPanelRect(c.client, options, rect)) << c.what;
		EXPECT_EQ(rect, c.expected) << c.what << ": " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
	}
}

TEST(GSPanelGeometry, AnEmptyClientAreaLeavesThePanelAlone)
{
	GSWindowOptions options;
	// Four different values, so a change to any one field of the rectangle would show.
	const wxRect before(1, 2, 3, 4);
	// Zero in either direction or both, and a negative width: the call must return false and leave
	// the caller's rectangle as it was.
	for (const wxSize client : {wxSize(0, 600), wxSize(800, 0), wxSize(0, 0), wxSize(-5, 600)})
	{
		wxRect rect = before;
		EXPECT_FALSE(ComputeGsPanelRect(client, options, rect)) << client.x << "x" << client.y;
		EXPECT_EQ(rect, before);
	}
}

TEST(GSFrameTitle, CarriesVideoModeLimiterRateFiguresAndSlot)
{
	GSFrameTitleInfo info;
	info.pluginText = L"Host GS";
	info.smode2 = 3;
	info.frameLimitEnable = true;
	info.frameLimitMode = 1;
	info.fps = 59.94;
	info.showCpuUsage = true;
	info.eeUsage = 5;
	info.gsUsage = 42;
	// Set before showVuUsage is, so the first title shows that the flag and not the value decides
	// whether VU appears.
	info.vuUsage = 7;
	info.uiUsage = 100;
	info.slot = 3;
	// The figures are padded to a fixed width, six characters for the rate and three for each
	// percentage: 5 becomes "  5" while 100 fills the field.
	EXPECT_EQ(FormatGSFrameTitle(info), L"Host GS | Interlaced (frame) | Limiter: Turbo | fps:  59.94 | EE:   5% | GS:  42% | UI: 100% | State 3");
	info.showVuUsage = true;
	EXPECT_EQ(FormatGSFrameTitle(info), L"Host GS | Interlaced (frame) | Limiter: Turbo | fps:  59.94 | EE:   5% | GS:  42% | VU:   7% | UI: 100% | State 3");

	// An empty plug-in text starts the title with " | "; no figures, no suffix.
	GSFrameTitleInfo bare;
	EXPECT_EQ(FormatGSFrameTitle(bare), L" | Progressive (field) | Limiter: None | fps:   0.00 | State 0");

	// The mode counts while the limiter is enabled, and an unknown mode such as 7 reads as None.
	// The closing " |" in the check makes the whole word match.
	struct
	{
		bool enabled;
		int mode;
		const wchar_t* text;
	} const limiters[] = {{false, 0, L"None"}, {false, 1, L"None"}, {true, 0, L"Normal"}, {true, 1, L"Turbo"}, {true, 2, L"Slomo"}, {true, 7, L"None"}};
	for (const auto& l : limiters)
	{
		bare.frameLimitEnable = l.enabled;
		bare.frameLimitMode = l.mode;
		EXPECT_TRUE(FormatGSFrameTitle(bare).Contains(wxString(L"| Limiter: ") + l.text + L" |")) << l.enabled << " " << l.mode;
	}
}

TEST(GSPanelScreenSaver, GuardHoldsOnlyWithFocusOptionAndARunningMachine)
{
	// Each bit is one condition, so 0 to 7 covers every combination, and 7 = 1 + 2 + 4 is the one
	// with all three set.
	for (int bits = 0; bits < 8; ++bits)
	{
		const bool focus = bits & 1, option = bits & 2, running = bits & 4;
		EXPECT_EQ(GsScreenSaverGuardHolds(focus, option, running), bits == 7) << bits;
	}
}
