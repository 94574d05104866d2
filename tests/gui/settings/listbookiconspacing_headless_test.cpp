// The icon spacing of a settings dialog's list book.
#include "gui/settings/ListbookIconSpacing.h"

#include <gtest/gtest.h>

TEST(ListbookIconSpacing, SharesTheWidthAmongThePages)
{
	struct Case
	{
		unsigned width;
		size_t pages;
		int imageSize;
		wxSize spacing;
	} cases[] = {
		{600, 5, 32, wxSize(116, 64)},
		{600, 7, 48, wxSize(81, 80)},  // 85.7 rounds down
		{3, 1, 32, wxSize(65535, 64)}, // unsigned, kept to 16 bits
		{600, 0, 32, wxSize(0, 0)},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ComputeListbookIconSpacing(c.width, c.pages, c.imageSize), c.spacing) << c.width << "/" << c.pages;
}
