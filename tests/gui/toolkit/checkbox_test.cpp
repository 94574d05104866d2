// The composite controls of the settings panels on the display: check boxes
// with and without a description, the check box that switches its group box,
// and the radio panel with its recommended item.
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/RadioPanel.h"
#include "gui/toolkit/StaticText.h"

#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

using namespace KvTest;

namespace
{
	// Puts the check-box and radio composites on a real, shown frame and checks their sizers,
	// labels, tooltips, enabled states and events. SetUp makes a new frame for each test, the
	// tests create their controls as its children, and TearDown destroys the frame with everything
	// in it, so no test deletes a control. Click stands in for the mouse: it changes the box and
	// sends the event synchronously, so an expectation on the next line already sees what the
	// handlers did.
	class ControlsTest : public ::testing::Test
	{
	protected:
		wxFrame* m_frame = nullptr;

		void SetUp() override
		{
			m_frame = new wxFrame(nullptr, wxID_ANY, wxT("controls"), wxPoint(0, 0), wxSize(600, 400));
			m_frame->Show();
		}
		void TearDown() override
		{
			// Destroy() only queues a top-level window for deletion. The short pump lets the event
			// loop carry it out before the next test opens its own frame.
			m_frame->Destroy();
			PumpFor(20);
		}

		// A click as the user makes it: the box toggles, then reports.
		static void Click(wxCheckBox& box)
		{
			// SetValue() sends no event, so the event is built by hand below. The toggle has to
			// come first: handlers that ask the box, or read the event's int, must find the new
			// state.
			box.SetValue(!box.GetValue());
			wxCommandEvent click(wxEVT_CHECKBOX, box.GetId());
			click.SetEventObject(&box);
			click.SetInt(box.GetValue());
			// ProcessEvent() returns after the handlers have run. As a command event, the click
			// climbs from the box to its parents unless a handler stops it.
			box.GetEventHandler()->ProcessEvent(click);
		}
	};
} // namespace

TEST_F(ControlsTest, CheckBoxWithoutDescriptionHasNoSubTextOrGrid)
{
	kvCheckBox* plain = new kvCheckBox(m_frame, L"Plain");
	EXPECT_EQ(plain->GetSubText(), nullptr);
	// The check box is the only sizer item here; a description adds a second one, as the next
	// control shows.
	EXPECT_EQ(plain->GetSizer()->GetItemCount(), 1u);
	EXPECT_EQ(plain->GetCheckBox()->GetName(), L"check");
	EXPECT_EQ(plain->GetCheckBox()->GetLabel(), L"Plain");
	plain->SetSubMargin(4); // nothing to move

	kvCheckBox* described = new kvCheckBox(m_frame, L"Described", L"What it does.");
	ASSERT_NE(described->GetSubText(), nullptr);
	EXPECT_EQ(described->GetSubText()->GetLabel(), L"What it does.");
	EXPECT_EQ(described->GetSizer()->GetItemCount(), 2u);

	// A tip set on the panel has to be passed on to both children, since the mouse rests on them
	// and not on the panel.
	described->SetToolTip(L"Explains it.");
	ASSERT_NE(described->GetCheckBox()->GetToolTip(), nullptr);
	EXPECT_EQ(described->GetCheckBox()->GetToolTipText(), L"Explains it.");
	EXPECT_EQ(described->GetSubText()->GetToolTipText(), L"Explains it.");
	// Without a description there is no sub text to pass the tip to, and the call must cope with
	// that.
	plain->SetToolTip(L"Only the box.");
	EXPECT_EQ(plain->GetCheckBox()->GetToolTipText(), L"Only the box.");
}

TEST_F(ControlsTest, CheckBoxValueAndThirdState)
{
	kvCheckBox* twoState = new kvCheckBox(m_frame, L"Two", wxEmptyString);
	twoState->SetValue(true);
	EXPECT_TRUE(twoState->GetValue());
	// A two-state box cannot show the third state, so the call must leave it unticked. Ticking it
	// first makes that change visible.
	twoState->SetIndeterminate();
	EXPECT_FALSE(twoState->GetValue());

	// The same call on a box with wxCHK_3STATE must give the real third state instead of unticking
	// it.
	kvCheckBox* threeState = new kvCheckBox(m_frame, L"Three", wxEmptyString, wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);
	threeState->SetValue(true);
	threeState->SetIndeterminate();
	EXPECT_EQ(threeState->GetCheckBox()->Get3StateValue(), wxCHK_UNDETERMINED);
}

TEST_F(ControlsTest, CheckBoxClickReachesTheOwnerAsComingFromThePanel)
{
	kvCheckBox* box = new kvCheckBox(m_frame, L"Click me", L"below");
	std::vector<wxWindowID> ids;
	std::vector<wxObject*> sources;
	// Bound on the frame, the handler sees whatever propagates up from the panel and from the
	// inner box, in order of arrival.
	m_frame->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent& evt) {
		ids.push_back(evt.GetId());
		sources.push_back(evt.GetEventObject());
	});
	Click(*box->GetCheckBox());
	EXPECT_TRUE(box->GetValue());
	// The panel's copy first (sent from the box's handler), then the box's own click.
	ASSERT_EQ(ids.size(), 2u);
	EXPECT_EQ(ids[0], box->GetId());
	EXPECT_EQ(sources[0], box);
	EXPECT_EQ(ids[1], box->GetCheckBox()->GetId());
}

TEST_F(ControlsTest, CheckedStaticBoxSwitchesEverythingButItsCheckBox)
{
	kvCheckedStaticBox* panel = new kvCheckedStaticBox(m_frame, L"Use the group");
	wxStaticBox* box = panel->GetBoxSizer().GetStaticBox();
	// The two controls share a sizer but not a parent: this one is a child of the static box, the
	// button below a child of the panel. Switching the group must reach both.
	wxTextCtrl* inBox = new wxTextCtrl(box, wxID_ANY, L"inside");
	panel->GetBoxSizer().Add(inBox);
	wxButton* onPanel = new wxButton(panel, wxID_ANY, L"also");
	panel->GetBoxSizer().Add(onPanel);
	m_frame->Layout();

	EXPECT_GE(panel->GetMinWidth(), panel->GetCheckBox()->GetSize().GetWidth() + 32);

	panel->SetValue(true);
	EXPECT_TRUE(panel->GetValue());
	EXPECT_TRUE(box->IsEnabled());
	EXPECT_TRUE(inBox->IsEnabled());
	EXPECT_TRUE(onPanel->IsEnabled());

	// This goes through the box's event rather than the panel's SetValue(), so it also proves that
	// a user's click switches the group. The box was ticked, so the click unticks it.
	Click(*panel->GetCheckBox());
	EXPECT_FALSE(panel->GetValue());
	EXPECT_FALSE(box->IsEnabled());
	EXPECT_FALSE(inBox->IsEnabled());
	EXPECT_FALSE(onPanel->IsEnabled());
	// If the check box went off with its group, the user could not switch the group on again.
	EXPECT_TRUE(panel->GetCheckBox()->IsEnabled());

	// Re-enabling the panel keeps the contents off while unticked.
	panel->Enable(false);
	// Enabling a panel would normally bring its children back. Here the contents need both
	// conditions, an enabled panel and a ticked box, and the box is still unticked.
	panel->Enable(true);
	EXPECT_FALSE(inBox->IsEnabled());
	EXPECT_FALSE(onPanel->IsEnabled());

	// A disabled panel keeps them off even when ticked.
	panel->Enable(false);
	// The tick is kept while the panel is off and takes effect once Enable(true) follows.
	panel->SetValue(true);
	EXPECT_FALSE(box->IsEnabled());
	EXPECT_FALSE(inBox->IsEnabled());
	EXPECT_FALSE(onPanel->IsEnabled());
	panel->Enable(true);
	EXPECT_TRUE(inBox->IsEnabled());
	EXPECT_TRUE(onPanel->IsEnabled());
}

TEST_F(ControlsTest, RadioPanelBeforeAndAfterRealize)
{
	const RadioPanelItem items[] = {
		RadioPanelItem(L"First"),
		RadioPanelItem(L"Second", L"Explained below."),
		RadioPanelItem(L"Third").SetToolTip(L"A tip."),
	};
	kvRadioPanel* panel = new kvRadioPanel(m_frame, items);
	EXPECT_EQ(panel->GetSelection(), 0);
	EXPECT_EQ(panel->GetButton(0), nullptr);
	panel->SetSelection(2); // nothing to tick yet
	panel->SetDefaultItem(1);
	panel->Realize();
	// A second pass that built the rows again would be caught by the sizer count below, which
	// allows five items: one, three and one for the three entries.
	panel->Realize(); // once only
	EXPECT_EQ(panel->GetItemCount(), 3);

	ASSERT_NE(panel->GetButton(2), nullptr);
	EXPECT_EQ(panel->GetButton(0)->GetName(), L"radioButton");
	// wxRB_GROUP starts a new set of mutually exclusive buttons, so the first button carries it
	// and the second must not, or the two could be selected together.
	EXPECT_TRUE(panel->GetButton(0)->HasFlag(wxRB_GROUP));
	EXPECT_FALSE(panel->GetButton(1)->HasFlag(wxRB_GROUP));
	EXPECT_EQ(panel->GetSubText(0), nullptr);
	ASSERT_NE(panel->GetSubText(1), nullptr);
	EXPECT_EQ(panel->GetSubText(1)->GetLabel(), L"Explained below.");
	EXPECT_EQ(panel->GetButton(2)->GetToolTipText(), L"A tip.");
	// Button, sub text and spacer for the second item.
	EXPECT_EQ(panel->GetSizer()->GetItemCount(), 5u);

	panel->SetSelection(2);
	EXPECT_EQ(panel->GetSelection(), 2);
	// Valid indexes are 0 to 2. The setters must take these values without harm, return the panel
	// so that the chain goes on, and leave the selection at 2.
	panel->SetSelection(7).SetDefaultItem(-3).EnableItem(9, false).SetToolTip(-1, L"x");
	EXPECT_EQ(panel->GetButton(3), nullptr);
	EXPECT_EQ(panel->GetSelection(), 2);

	// Disabling an item covers its explanation as well as its button.
	panel->EnableItem(1, false);
	EXPECT_FALSE(panel->GetButton(1)->IsEnabled());
	EXPECT_FALSE(panel->GetSubText(1)->IsEnabled());
	panel->SetToolTip(1, L"Later tip.");
	EXPECT_EQ(panel->GetSubText(1)->GetToolTipText(), L"Later tip.");
}

TEST_F(ControlsTest, RadioPanelDefaultItemLookMovesWithSetDefaultItem)
{
	kvRadioPanel* panel = new kvRadioPanel(m_frame);
	panel->Append(RadioPanelItem(L"Safe")).Append(RadioPanelItem(L"Fast")).Append(RadioPanelItem(L"Risky"));
	panel->SetDefaultItem(0);
	panel->Realize();
	// This has to match the colour the panel gives its default item; a change of that colour must
	// be made here too.
	const wxColour marked(20, 128, 40);
	auto isMarked = [&](int idx) {
		wxRadioButton* button = panel->GetButton(idx);
		return button->GetFont().GetWeight() == wxFONTWEIGHT_BOLD && button->GetForegroundColour() == marked;
	};
	EXPECT_TRUE(isMarked(0));
	EXPECT_FALSE(isMarked(1));

	panel->SetDefaultItem(1);
	EXPECT_FALSE(isMarked(0));
	EXPECT_TRUE(isMarked(1));
	// The former default must return to the panel's own weight and colour, not merely lose the
	// mark.
	EXPECT_EQ(panel->GetButton(0)->GetFont().GetWeight(), panel->GetFont().GetWeight());
	EXPECT_EQ(panel->GetButton(0)->GetForegroundColour(), panel->GetForegroundColour());

	// -1 means no default item, so the last mark has to go without a new one appearing.
	panel->SetDefaultItem(-1);
	EXPECT_FALSE(isMarked(1));
}
