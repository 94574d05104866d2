// The main window's placement rules, without a window: the stored main-window
// place against the screen, and the program log's stored geometry.
#include "gui/app/AppConfig.h"
#include "gui/frames/MainFrame.h"

#include <gtest/gtest.h>

TEST(MainFrameGeometry, MainGuiPositionFitsOnlyWithTheWholeTitleStripOnTheScreen)
{
	const wxSize screen(1024, 768);
	struct
	{
		wxPoint pos;
		int width;
		bool fits;
	} const cases[] = {
		{{0, 0}, 400, true},
		{{624, 736}, 400, true},  // the strip ends exactly at the screen's corner
		{{625, 100}, 400, false}, // one pixel past the right edge
		{{100, 737}, 400, false}, // the strip's last row below the screen
		{{-1, 100}, 400, false},
		{{100, -1}, 400, false},
		{{-1, -1}, 400, false}, // the default position
		{{10, 10}, 2000, false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(MainGuiPositionFits(c.pos, c.width, screen), c.fits) << c.pos.x << "," << c.pos.y << " w " << c.width;
}

TEST(MainFrameGeometry, ConsoleLogSizeIsClampedAndItsPlaceDockedOrChecked)
{
	const wxSize screen(1024, 768);
	struct
	{
		bool autoDock;
		wxPoint pos;
		wxSize size;
		wxPoint wantPos;
		wxSize wantSize;
	} const cases[] = {
		{true, {5, 5}, {100, 5000}, {600, 20}, {160, 768}},
		{false, {5, 5}, {100, 5000}, {-1, -1}, {160, 768}},   // clamped, then no longer fits from (5, 5)
		{false, {10, 20}, {300, 400}, {10, 20}, {300, 400}},  // inside: kept
		{false, {900, 20}, {300, 400}, {-1, -1}, {300, 400}}, // leaves the screen: default place
		{false, {-1, -1}, {5000, 10}, {-1, -1}, {1024, 160}}, // the default place stays
		{false, {0, 0}, {1024, 768}, {0, 0}, {1024, 768}},    // the whole screen
	};
	for (const auto& c : cases)
	{
		ConsoleLogOptions options;
		options.AutoDock = c.autoDock;
		options.DisplayPosition = c.pos;
		options.DisplaySize = c.size;
		FitConsoleLogGeometry(options, wxPoint(600, 20), screen);
		EXPECT_EQ(options.DisplayPosition, c.wantPos) << c.pos.x << "," << c.pos.y;
		EXPECT_EQ(options.DisplaySize, c.wantSize) << c.size.x << "x" << c.size.y;
	}
}
