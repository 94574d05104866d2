// Every flag set the helpers hand to wx goes into real sizers of every kind
// without tripping the toolkit's sizer checks (the test main fails a test on
// any assertion).
#include "gui/toolkit/SizerFlags.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
	// Couples a name for the failure message with a function that builds the flags. The call is
	// put off until a sizer exists, because the fitted flags depend on the sizer they are meant
	// for.
	struct NamedFlags
	{
		const char* name;
		std::function<wxSizerFlags(const wxSizer*)> make;
	};

	std::vector<NamedFlags> AllFlagSets()
	{
		std::vector<NamedFlags> sets = {
			{"StdSpace", [](const wxSizer* s) { return kvSizerFlags::StdSpace(s); }},
			{"StdExpand", [](const wxSizer* s) { return kvSizerFlags::StdExpand(s); }},
			{"StdCenter", [](const wxSizer* s) { return kvSizerFlags::StdCenter(s); }},
			{"StdButton", [](const wxSizer* s) { return kvSizerFlags::StdButton(s); }},
			{"SubGroup", [](const wxSizer* s) { return kvSizerFlags::SubGroup(s); }},
			{"Border", [](const wxSizer* s) { return kvSizerFlags::Border(wxLEFT | wxTOP, 3, s); }},
			{"Expand", [](const wxSizer* s) { return kvSizerFlags::Expand(1, wxALIGN_RIGHT | wxALL, 2, s); }},
		};
		// The bases cover plain flags, expanding ones and centred ones, so each alignment kind
		// also meets flags that already hold expand or alignment bits.
		const wxSizerFlags bases[] = {wxSizerFlags(), wxSizerFlags().Expand(), wxSizerFlags().Centre(),
			kvSizerFlags::StdExpand(), kvSizerFlags::StdCenter()};
		// Counts through the enumerators as integers, so a new kind is covered only if its value
		// lies between Centre and None.
		for (int kind = kvAlignment::Centre; kind <= kvAlignment::None; ++kind)
			for (const wxSizerFlags& base : bases)
				sets.push_back({"kvAlignment", [kind, base](const wxSizer* s) {
									// kind and base are captured by value because the function is
									// called after this loop and the local array are gone.
									return kvAlignment(static_cast<kvAlignment::Kind>(kind)).MakeSizerFlags(base, s);
								}});
		return sets;
	}
} // namespace

TEST(SizerFlags, PresetValues)
{
	struct Expected
	{
		wxSizerFlags flags;
		int proportion, bits, border;
	};
	// Called without a sizer, the helpers return their bits unfitted. For example 0x20F0 is
	// wxEXPAND (0x2000) with wxALL (0xF0), and 0x20B0 is the same without the top border bit 0x40.
	const Expected presets[] = {
		{kvSizerFlags::StdSpace(), 0, 0xF0, 4},
		{kvSizerFlags::StdExpand(), 0, 0x20F0, 4},
		{kvSizerFlags::StdCenter(), 0, 0x9F0, 10},
		{kvSizerFlags::StdButton(), 0, 0x2F0, 4},
		{kvSizerFlags::SubGroup(), 0, 0x20B0, 2},
		{kvSizerFlags::Border(wxTOP, 6), 0, wxTOP, 6},
		{kvSizerFlags::Expand(3, wxLEFT, 5), 3, wxLEFT | wxEXPAND, 5},
	};
	for (const Expected& e : presets)
	{
		EXPECT_EQ(e.flags.GetProportion(), e.proportion);
		EXPECT_EQ(e.flags.GetFlags(), e.bits) << std::hex << e.bits;
		EXPECT_EQ(e.flags.GetBorderInPixels(), e.border);
	}
}

TEST(SizerFlags, AlignmentTable)
{
	// Starts with the four border bits and the four alignment bits set, so that cleared bits show
	// up as well as added ones. Right gives 0xFF0 & ~0xD00 = 0x2F0, Bottom gives 0xFF0 & ~0xB00 =
	// 0x4F0, and the border bits 0xF0 stay.
	const int start = 0xFF0;
	const std::pair<kvAlignment::Kind, int> table[] = {
		{kvAlignment::Centre, start | 0x100},
		{kvAlignment::CentreVertical, start | 0x800},
		{kvAlignment::Left, start & ~0xF00},
		{kvAlignment::Right, (start & ~0xD00) | 0x200},
		{kvAlignment::Top, start & ~0xF00},
		{kvAlignment::Bottom, (start & ~0xB00) | 0x400},
		{kvAlignment::None, start},
	};
	for (const auto& row : table)
		EXPECT_EQ(kvAlignment(row.first).ApplyTo(start), row.second) << row.first;

	// The alignment may change only the alignment bits; proportion 2 and border 7 have to come
	// through.
	const wxSizerFlags made = kvAlignment(kvAlignment::Right).MakeSizerFlags(wxSizerFlags(2).Border(wxALL, 7));
	EXPECT_EQ(made.GetProportion(), 2);
	EXPECT_EQ(made.GetBorderInPixels(), 7);
	EXPECT_EQ(made.GetFlags(), wxALL | wxALIGN_RIGHT);
}

TEST(SizerFlags, FittedFlagsKeepWhatTheSizerUses)
{
	wxBoxSizer vertical(wxVERTICAL), horizontal(wxHORIZONTAL);
	// A right-aligned button in a column keeps its alignment; in a row the
	// alignment along the row goes.
	EXPECT_EQ(kvSizerFlags::StdButton(&vertical).GetFlags(), 0x2F0);
	// 0x2F0 loses the right-alignment bit 0x200, which leaves the borders, 0xF0.
	EXPECT_EQ(kvSizerFlags::StdButton(&horizontal).GetFlags(), 0xF0);
	// Centred both ways is accepted by either box.
	EXPECT_EQ(kvSizerFlags::StdCenter(&vertical).GetFlags(), 0x9F0);
	EXPECT_EQ(kvSizerFlags::StdCenter(&horizontal).GetFlags(), 0x9F0);
	// Expand wins across the box.
	EXPECT_EQ(kvSizerFlags::Expand(0, wxALIGN_RIGHT, 0, &vertical).GetFlags(), wxEXPAND);
	EXPECT_EQ(kvSizerFlags::Expand(0, wxALIGN_BOTTOM, 0, &horizontal).GetFlags(), wxEXPAND);
}

TEST(SizerFlags, NoCombinationTripsASizerCheck)
{
	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxT("sizers"));
	wxPanel* panel = new wxPanel(frame);
	const std::vector<NamedFlags> sets = AllFlagSets();

	// Each call builds a new sizer, since the panel takes ownership of it. The static box variants
	// capture the panel because their box needs a parent window.
	std::vector<std::function<wxSizer*()>> makers = {
		[] { return new wxBoxSizer(wxVERTICAL); },
		[] { return new wxBoxSizer(wxHORIZONTAL); },
		[panel] { return new wxStaticBoxSizer(wxVERTICAL, panel, wxT("box")); },
		[panel] { return new wxStaticBoxSizer(wxHORIZONTAL, panel, wxT("box")); },
		[] { return new wxFlexGridSizer(2); },
		[] { return new wxGridSizer(3); },
	};
	for (const auto& make : makers)
	{
		wxSizer* sizer = make();
		// Deletes the sizer of the previous round. The small child panels stay with the panel
		// until the frame goes.
		panel->SetSizer(sizer, true);
		for (const NamedFlags& set : sets)
		{
			// Passing expectations add no part to the result, so a higher count after Add means
			// that this flag set tripped a check.
			const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
			sizer->Add(new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(5, 5)), set.make(sizer));
			EXPECT_EQ(::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(), failuresBefore)
				<< set.name << " in a " << sizer->GetClassInfo()->GetClassName();
		}
		panel->Layout();
	}
	frame->Destroy();
}
