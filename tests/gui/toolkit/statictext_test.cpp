// Wrapped static texts and tool tips on the display.
#include "gui/toolkit/StaticText.h"

#include "gui/toolkit/CharHeight.h"
#include "gui/toolkit/TextWrapper.h"
#include "gui/toolkit/ToolTips.h"

#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/tokenzr.h>
#include <wx/tooltip.h>

using namespace KvTest;

namespace
{
	// Holds single spaces and no line feeds, which lets a test turn the wrapped text back into the
	// original by replacing each line feed with a space.
	const wxString LongText = wxT("The program wraps its explanatory texts itself, so that every line fits the "
								  "width of the window it is shown in, whatever the language of the text is, and "
								  "the tool tips are wrapped in the same way before they are shown to the user.");

	class StaticTextTest : public ::testing::Test
	{
	protected:
		wxFrame* m_frame = nullptr;

		void SetUp() override
		{
			m_frame = new wxFrame(nullptr, wxID_ANY, wxT("texts"), wxPoint(0, 0), wxSize(600, 400));
			m_frame->Show();
		}
		void TearDown() override
		{
			// Destroy on a frame only queues the deletion, so events are pumped afterwards to let
			// it happen before the next test.
			m_frame->Destroy();
			PumpFor(20);
		}

		// Measures with the font of the given window, so pass the window the text was wrapped for.
		// Empty lines are kept as tokens and count as width 0.
		int WidestLine(const wxWindow& win, const wxString& text) const
		{
			int widest = 0;
			for (const wxString& line : wxStringTokenize(text, wxT("\n"), wxTOKEN_RET_EMPTY_ALL))
				widest = std::max(widest, win.GetTextExtent(line).GetWidth());
			return widest;
		}
	};
} // namespace

TEST_F(StaticTextTest, NarrowerThanTwoPixelsShowsNothing)
{
	kvStaticText* text = new kvStaticText(m_frame, wxT("a few words"), wxALIGN_LEFT);
	EXPECT_EQ(text->GetName(), wxT("control"));
	// The default margins take 7 pixels on each side.
	text->SetSize(15, 20);
	// 15 - 2 * 7 = 1, one pixel short of the smallest width that shows text; 16 leaves 2.
	EXPECT_EQ(text->CalcWrapWidth(15), 1);
	text->UpdateWrapping(true);
	EXPECT_EQ(text->GetWrappedLabel(), wxT(""));
	text->SetSize(16, 20);
	EXPECT_TRUE(text->UpdateWrapping(false));
	EXPECT_NE(text->GetWrappedLabel(), wxT(""));
}

TEST_F(StaticTextTest, RewrapsWhenResized)
{
	kvStaticText* text = new kvStaticText(m_frame, LongText, wxALIGN_LEFT);
	text->SetSize(580, 200);
	// The result of the wait is not looked at. The assertion on the label below is what fails if
	// no wrapping arrived in time.
	PumpUntil([&] { return !text->GetWrappedLabel().IsEmpty(); }, 2000);
	const wxString wide = text->GetWrappedLabel();
	ASSERT_FALSE(wide.IsEmpty());
	// 14 is the two margins of 7 pixels, so no line may exceed 566.
	EXPECT_LE(WidestLine(*text, wide), 580 - 14);

	text->SetSize(200, 300);
	PumpUntil([&] { return text->GetWrappedLabel() != wide; }, 2000);
	const wxString narrow = text->GetWrappedLabel();
	EXPECT_GT(narrow.Freq(wxT('\n')), wide.Freq(wxT('\n')));
	EXPECT_LE(WidestLine(*text, narrow), 200 - 14);
	// Wrapping replaces the space at a break by a line feed, so the reverse replacement must give
	// the text back with nothing lost or doubled.
	wxString joined = narrow;
	joined.Replace(wxT("\n"), wxT(" "));
	EXPECT_EQ(joined, LongText);

	// Unwrapped, it keeps the label as it is.
	text->Unwrapped();
	EXPECT_FALSE(text->UpdateWrapping(true));
}

TEST_F(StaticTextTest, HeadingMarginsHeightAndBold)
{
	kvStaticHeading* heading = new kvStaticHeading(m_frame, wxT("Heading"));
	// 4 pixels and 8% of the width on each side.
	EXPECT_EQ(heading->CalcWrapWidth(100), 100 - 8 - 16);
	EXPECT_EQ(heading->GetLabel(), wxT("Heading"));

	heading->SetHeight(3);
	// Three character heights and 2 pixels on top.
	EXPECT_EQ(heading->GetMinHeight(), kvGetCharHeight(heading) * 3 + 2);
	heading->SetBold();
	EXPECT_EQ(heading->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);

	// The best size of an auto-wrapped text follows the minimum width of
	// the windows around it.
	m_frame->SetMinSize(wxSize(300, -1));
	kvStaticText* text = new kvStaticText(m_frame, LongText, wxALIGN_LEFT);
	const wxSize best = text->GetBestSize();
	EXPECT_LE(best.GetWidth(), 300);
	// More than two lines high, because the text cannot fit into two lines at a width of 300.
	EXPECT_GT(best.GetHeight(), kvGetCharHeight(text) * 2);
}

TEST_F(StaticTextTest, ToolTipWidths)
{
	EXPECT_EQ(kvToolTipWrapWidth(1024), 600);
	EXPECT_EQ(kvToolTipWrapWidth(640), 480);
	EXPECT_EQ(kvToolTipWrapWidth(800), 600);
	// The expectations below for the real screen hold only at this width, hence an assertion that
	// ends the test.
	ASSERT_EQ(wxDisplay(0u).GetGeometry().GetWidth(), 1024) << "the test server's screen";

	// Builds the expected text with the wrapper itself, in the frame's font.
	const auto wrappedAt = [&](int width) {
		kvTextWrapper wrapper;
		wrapper.Wrap(*m_frame, LongText, width);
		return wrapper.GetResult();
	};
	const wxString onTestScreen = kvWrapToolTipText(m_frame, LongText);
	EXPECT_EQ(onTestScreen, wrappedAt(600));
	// Shows that the two widths break this text differently, without which the match at 600 would
	// prove little.
	EXPECT_NE(onTestScreen, wrappedAt(480));
	EXPECT_EQ(kvWrapToolTipText(m_frame, LongText, 640), wrappedAt(480));

	// Without a window the text comes back unwrapped, and setting a tool tip on null has to be
	// harmless.
	EXPECT_EQ(kvWrapToolTipText(nullptr, LongText), LongText);
	kvSetToolTip(nullptr, LongText);
	kvSetToolTip(m_frame, LongText);
	ASSERT_NE(m_frame->GetToolTip(), nullptr);
	EXPECT_EQ(m_frame->GetToolTipText(), onTestScreen);
}
