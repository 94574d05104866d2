// The text writer drawn into a bitmap and inspected.
#include "gui/toolkit/WindowTextWriter.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace
{
	const wxSize BitmapSize(240, 120);

	// The bitmap is declared before the context because members are built in that order and the
	// context selects the bitmap on construction.
	struct Canvas
	{
		wxBitmap bitmap;
		wxMemoryDC dc;

		explicit Canvas(const wxSize& size = BitmapSize)
			: bitmap(size, 24)
			, dc(bitmap)
		{
			dc.SetBackground(*wxWHITE_BRUSH);
			dc.Clear();
			dc.SetTextForeground(*wxBLACK);
			dc.SetFont(*wxNORMAL_FONT);
		}

		// Deselects the bitmap first, as wxWidgets expects before its pixels are read elsewhere.
		// The context then has nothing to draw on, so call this after all drawing and measuring.
		wxImage Image()
		{
			dc.SelectObject(wxNullBitmap);
			return bitmap.ConvertToImage();
		}
	};

	// The red channel alone decides, as text is black on white; pale antialiased pixels of 128 and
	// up do not count.
	bool RowHasInk(const wxImage& image, int y)
	{
		for (int x = 0; x < image.GetWidth(); ++x)
			if (image.GetRed(x, y) < 128)
				return true;
		return false;
	}

	// Bottom rows of the runs of inked rows, top to bottom.
	std::vector<int> InkBottoms(const wxImage& image)
	{
		std::vector<int> bottoms;
		// A row closes a run when the next one is clear or the image ends: ink in rows 3 to 9 and
		// 30 to 36 gives {9, 36}.
		for (int y = 0; y < image.GetHeight(); ++y)
			if (RowHasInk(image, y) && (y + 1 == image.GetHeight() || !RowHasInk(image, y + 1)))
				bottoms.push_back(y);
		return bottoms;
	}

	bool SameImage(const wxImage& a, const wxImage& b)
	{
		// The size test comes first so that memcmp, at three bytes per pixel, stays within both
		// buffers.
		return a.GetSize() == b.GetSize() &&
			memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
	}
} // namespace

TEST(WindowTextWriter, BlankLineKeepsItsHeight)
{
	Canvas canvas;
	const int lineHeight = canvas.dc.GetTextExtent(wxT("b")).GetHeight();
	ASSERT_GT(lineHeight, 0);

	kvWindowTextWriter writer(canvas.dc);
	writer.SetAlignment(wxALIGN_LEFT);
	writer.WriteLn(wxT("a\n\nb"));
	EXPECT_NEAR(writer.GetY(), 3 * lineHeight, 2);

	// The letters share a baseline within their lines, so their lowest
	// inked rows are two line heights apart.
	const std::vector<int> bottoms = InkBottoms(canvas.Image());
	// Stops the test on another count, as the next check indexes both entries.
	ASSERT_EQ(bottoms.size(), 2u);
	EXPECT_NEAR(bottoms[1] - bottoms[0], 2 * lineHeight, 2);
}

TEST(WindowTextWriter, LeadingAndEmptyLine)
{
	Canvas canvas;
	kvWindowTextWriter writer(canvas.dc);
	const int height = writer.WriteLine(static_cast<const wxChar*>(nullptr));
	EXPECT_EQ(height, canvas.dc.GetCharHeight() + 1);
	writer.SetLeading(5).SetY(0);
	EXPECT_EQ(writer.WriteLine(wxT("x")), canvas.dc.GetTextExtent(wxT("x")).GetHeight() + 5);
}

TEST(WindowTextWriter, AlignsWithinTheContextWidth)
{
	const wxString wide = wxT("WWWWWWWWWWWWWWWW");
	const wxSize narrow(40, 30);

	struct AlignCase
	{
		wxAlignment align;
		const char* what;
	};
	for (const AlignCase& c : {AlignCase{wxALIGN_CENTRE_HORIZONTAL, "centred"}, AlignCase{wxALIGN_RIGHT, "right"},
			 AlignCase{wxALIGN_LEFT, "left"}})
	{
		Canvas written(narrow);
		const int width = written.dc.GetTextExtent(wide).GetWidth();
		ASSERT_GT(width, narrow.GetWidth());
		kvWindowTextWriter writer(written.dc);
		writer.SetAlignment(c.align);
		writer.WriteLine(wide);

		int x = 0;
		// The expected left edge goes negative: for a text 200 wide on the 40-wide canvas,
		// centring gives (40 - 200) / 2 = -80 and right alignment 40 - 200 = -160.
		if (c.align == wxALIGN_CENTRE_HORIZONTAL)
			x = (narrow.GetWidth() - width) / 2;
		else if (c.align == wxALIGN_RIGHT)
			x = narrow.GetWidth() - width;

		Canvas expected(narrow);
		expected.dc.DrawText(wide, x, 0);
		EXPECT_TRUE(SameImage(written.Image(), expected.Image())) << c.what;
		if (c.align != wxALIGN_LEFT)
			EXPECT_LT(x, 0) << c.what << ": a line wider than the context starts left of its origin";
	}
}
