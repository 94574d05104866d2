// Dialogs on the display: the remembered position and size in an in-memory
// ini, smart centring, the window name and the standard button row.
#include "gui/toolkit/DialogWithHelpers.h"

#include "gui/toolkit/DialogPositions.h"
#include "gui/toolkit/PanelWithHelpers.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"

#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/sstream.h>
#include <wx/statbox.h>

#include <cstdlib>
#include <memory>

using namespace KvTest;

namespace
{
	// Checks where dialogs appear, what they remember, and how their names, buttons and modal
	// loops behave. For the position tests the fixture installs TestSettings as the settings
	// provider; it returns s_settings, which points at the running test's in-memory ini, so
	// whatever a dialog stores can be read back with Has and Read. Those tests show a NamedDialog,
	// move it or not, destroy it, and then inspect the ini or open a second dialog under the same
	// name. The remaining tests install no provider and work on dialogs and panels directly.
	wxConfigBase* s_settings = nullptr;
	// The provider is a free function and has no fixture to look into, hence the file-level
	// pointer. It is null outside the position tests.
	wxConfigBase* TestSettings() { return s_settings; }

	class NamedDialog : public wxDialogWithHelpers
	{
		wxString m_name;

	public:
		// The base constructor runs before m_name is set and cannot reach the override of
		// GetDialogName(). The base can therefore learn the name only after construction, which
		// NameAndButtons relies on.
		NamedDialog(wxWindow* parent, const wxString& name, bool resizable)
			: wxDialogWithHelpers(parent, wxT("test"), MakeStandardDialogOptions().SetResize(resizable))
			, m_name(name)
		{
			GetSizer()->Add(NewText(wxT("Some explanatory text for the dialog under test.")), kvSizerFlags::StdExpand(GetSizer()));
			AddOkCancelButtons();
		}
		wxString GetDialogName() const override { return m_name; }
	};

	class DialogPositionsTest : public ::testing::Test
	{
	protected:
		wxStringInputStream m_empty{wxString()};
		std::unique_ptr<wxFileConfig> m_ini;

		void SetUp() override
		{
			// Reading from an empty stream gives a config without entries and without a file
			// behind it, so tests do not see each other's positions.
			m_ini.reset(new wxFileConfig(m_empty));
			s_settings = m_ini.get();
			kvSetDialogSettingsProvider(&TestSettings);
		}
		void TearDown() override
		{
			// The provider has to go before m_ini is freed with the fixture; otherwise a later
			// dialog could reach a deleted config through s_settings.
			kvSetDialogSettingsProvider(nullptr);
			s_settings = nullptr;
		}

		bool Has(const wxString& key) const { return m_ini->Exists(wxT("/DialogPositions/") + key); }
		// A missing key reads as an empty string, so use Has() where absence itself is the point.
		wxString Read(const wxString& key) const { return m_ini->Read(wxT("/DialogPositions/") + key, wxString()); }

		// Shows, optionally moves and resizes, then destroys the dialog.
		static void ShowAndClose(wxDialogWithHelpers* dialog, const wxRect* moveTo = nullptr)
		{
			dialog->Show();
			// Gives the window system time to map and place the window before it is moved.
			PumpFor(50);
			if (moveTo)
			{
				dialog->SetSize(*moveTo);
				// A move may be reported only after further events, so wait until the dialog
				// itself knows its new position. After two seconds the wait ends and the caller's
				// checks show the difference.
				PumpUntil([&] { return dialog->GetPosition() == moveTo->GetPosition(); }, 2000);
			}
			dialog->Destroy();
			// Lets the queued deletion happen, so that what is stored while the dialog goes away
			// is in the ini when the caller looks.
			PumpFor(20);
		}
	};

	wxPoint CentreOf(const wxRect& rect) { return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2); }

	void ExpectNear(const wxPoint& a, const wxPoint& b, const char* what)
	{
		// Integer halving can shift a centre by a pixel. A dialog 301 wide centred on a parent 900
		// wide starts at 299, and its centre comes to 299 + 150 = 449 instead of 450.
		EXPECT_LE(std::abs(a.x - b.x), 2) << what << ": " << a.x << "," << a.y << " vs " << b.x << "," << b.y;
		EXPECT_LE(std::abs(a.y - b.y), 2) << what << ": " << a.x << "," << a.y << " vs " << b.x << "," << b.y;
	}
} // namespace

TEST_F(DialogPositionsTest, UnnamedDialogIsCentredAndWritesNothing)
{
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, wxT("unnamed"));
	dialog->AddOkCancelButtons();
	dialog->Show();
	ExpectNear(CentreOf(dialog->GetRect()), CentreOf(wxDisplay(0u).GetClientArea()), "centre");
	const wxRect moved(10, 10, 300, 200);
	// For a named dialog this move would be stored. Without a name not even the group may appear
	// in the ini.
	dialog->SetSize(moved);
	PumpFor(50);
	dialog->Destroy();
	PumpFor(20);
	EXPECT_FALSE(m_ini->HasGroup(wxT("DialogPositions")));
}

TEST_F(DialogPositionsTest, UnmovedDialogWritesNothing)
{
	// The dialog has a name and can be resized, so the missing move is the only reason left for
	// writing nothing.
	ShowAndClose(new NamedDialog(nullptr, wxT("Still"), true));
	EXPECT_FALSE(Has(wxT("Still_Pos")));
	EXPECT_FALSE(Has(wxT("Still_Size")));
}

TEST_F(DialogPositionsTest, MovedDialogsRememberTheirRectangle)
{
	struct Case
	{
		const char* name;
		bool resizable;
	};
	// Both kinds store their position, but only the resizable one stores its size.
	for (const Case& c : {Case{"Resizable", true}, Case{"Fixed", false}})
	{
		SCOPED_TRACE(c.name);
		const wxRect moveTo(37, 41, 420, 310);
		NamedDialog* first = new NamedDialog(nullptr, c.name, c.resizable);
		ShowAndClose(first, &moveTo);
		EXPECT_EQ(Read(wxString(c.name) + wxT("_Pos")), wxT("37,41"));
		EXPECT_EQ(Has(wxString(c.name) + wxT("_Size")), c.resizable);
		if (c.resizable)
			EXPECT_EQ(Read(wxString(c.name) + wxT("_Size")), wxT("420,310"));

		// A second dialog under the same name must pick up what the first one left.
		NamedDialog* again = new NamedDialog(nullptr, c.name, c.resizable);
		again->Show();
		PumpUntil([&] { return again->GetPosition() == moveTo.GetPosition(); }, 2000);
		EXPECT_EQ(again->GetPosition(), moveTo.GetPosition());
		// The fixed dialog comes back to its old position but keeps the size its contents need;
		// 420 by 310 was never stored for it.
		if (c.resizable)
			EXPECT_EQ(again->GetSize(), moveTo.GetSize());
		else
			EXPECT_NE(again->GetSize(), moveTo.GetSize());
		again->Destroy();
		PumpFor(20);
	}
}

TEST_F(DialogPositionsTest, FirstShowingCentresOnALargerParent)
{
	wxFrame* parent = new wxFrame(nullptr, wxID_ANY, wxT("parent"), wxPoint(0, 0), wxSize(900, 700));
	parent->Show();
	PumpFor(50);

	NamedDialog* dialog = new NamedDialog(parent, wxT("OnParent"), false);
	dialog->Show();
	// Guards the premise: with a parent 900 wide, the dialog must be narrower than 600. If its
	// contents grew past that, the case would no longer test centring on the parent.
	ASSERT_GT(parent->GetSize().GetWidth(), dialog->GetSize().GetWidth() * 1.5);
	ExpectNear(CentreOf(dialog->GetRect()), CentreOf(parent->GetRect()), "on the parent");
	dialog->Destroy();

	// A parent not one and a half times larger: centred on the screen.
	NamedDialog* onScreen = new NamedDialog(parent, wxT("OnScreen"), false);
	// The final size must be known before showing, because the parent is then given the same size.
	// That makes the ratio 1, well below one and a half.
	onScreen->Fit();
	parent->SetSize(wxRect(wxPoint(0, 0), onScreen->GetSize()));
	PumpFor(50);
	onScreen->Show();
	ASSERT_LE(parent->GetSize().GetWidth(), onScreen->GetSize().GetWidth() * 1.5);
	ExpectNear(CentreOf(onScreen->GetRect()), CentreOf(wxDisplay(0u).GetClientArea()), "on the screen");
	onScreen->Destroy();
	parent->Destroy();
	PumpFor(20);
}

TEST(DialogWithHelpers, NameAndButtons)
{
	wxDialogWithHelpers* dialog = new NamedDialog(nullptr, wxT("Named"), false);
	EXPECT_EQ(dialog->GetName(), wxT("dialog"));
	// The name is still the default right after construction and changes only once events are
	// processed, when the override can be called.
	PumpUntil([&] { return dialog->GetName() != wxT("dialog"); }, 2000);
	EXPECT_EQ(dialog->GetName(), wxT("Dialog:Named"));

	wxButton* ok = wxDynamicCast(dialog->FindWindow(wxID_OK), wxButton);
	ASSERT_NE(ok, nullptr);
	// The dialog is renamed, but its buttons keep the toolkit's default name.
	EXPECT_EQ(ok->GetName(), wxT("button"));
	EXPECT_NE(dialog->FindWindow(wxID_CANCEL), nullptr);
	EXPECT_EQ(dialog->FindWindow(wxID_APPLY), nullptr);
	EXPECT_NE(dialog->GetExtraButtonSizer(), nullptr);
	EXPECT_EQ(dialog->GetCharHeight(), dialog->GetTextExtent(wxT("Mg")).GetHeight() + 1);

	// The width has to reach both the window and its sizer, or a later layout could make the
	// dialog narrower again.
	dialog->SetMinWidth(333);
	EXPECT_EQ(dialog->GetMinWidth(), 333);
	EXPECT_EQ(dialog->GetSizer()->GetMinSize().GetWidth(), 333);

	// A modeless dialog is destroyed when OK closes it.
	dialog->Show();
	bool destroyed = false;
	dialog->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& evt) {
		// Destroy events propagate like command events, so those of the child controls arrive here
		// too. Only the dialog's own may set the flag.
		if (evt.GetEventObject() == dialog)
			destroyed = true;
		evt.Skip();
	});
	wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
	click.SetEventObject(ok);
	ok->GetEventHandler()->ProcessEvent(click);
	// From here on the pointer is dead, which is why no Destroy() follows.
	EXPECT_TRUE(PumpUntil([&] { return destroyed; }, 2000));
}

TEST(DialogWithHelpers, UnnamedDialogKeepsItsWindowName)
{
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, wxT("plain"));
	// Renaming happens in the event loop, so the check would prove nothing without giving it time
	// to run.
	PumpFor(50);
	EXPECT_EQ(dialog->GetName(), wxT("dialog"));
	dialog->Destroy();
	PumpFor(20);
}

TEST(PanelWithHelpers, SizersAndStaticBox)
{
	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxT("panels"));
	wxPanelWithHelpers* row = new wxPanelWithHelpers(frame, wxHORIZONTAL);
	EXPECT_EQ(row->GetName(), wxT("panel"));
	wxBoxSizer* box = wxDynamicCast(row->GetSizer(), wxBoxSizer);
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(box->GetOrientation(), wxHORIZONTAL);

	row->GetSizer()->Add(row->NewText(wxT("text")));
	// The box is added after the panel already has contents. The old sizer must move into the new
	// static box sizer as its single item, with the text still in it.
	row->AddStaticBox(wxT("Group"));
	wxStaticBoxSizer* group = wxDynamicCast(row->GetSizer(), wxStaticBoxSizer);
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(group->GetStaticBox()->GetLabel(), wxT("Group"));
	ASSERT_EQ(group->GetItemCount(), 1u);
	EXPECT_EQ(group->GetItem(size_t(0))->GetSizer(), box);

	wxPanelWithHelpers* labelled = new wxPanelWithHelpers(frame, wxString(wxT("Labelled")));
	EXPECT_NE(wxDynamicCast(labelled->GetSizer(), wxStaticBoxSizer), nullptr);
	labelled->SetMinWidth(250);
	EXPECT_EQ(labelled->GetMinWidth(), 250);
	frame->Destroy();
	PumpFor(20);
}

TEST(DialogWithHelpers, ModalLoopEndsWithTheClickedButton)
{
	for (wxWindowID id : {wxID_OK, wxID_CANCEL})
	{
		wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, wxT("modal"));
		dialog->AddOkCancelButtons();
		// ShowModal() blocks, so the click has to be queued beforehand; the modal loop then runs
		// it. Queued afterwards, it would never be reached.
		wxTheApp->CallAfter([dialog, id] {
			wxCommandEvent click(wxEVT_BUTTON, id);
			click.SetEventObject(dialog->FindWindow(id));
			dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
		});
		EXPECT_EQ(dialog->ShowModal(), id);
		dialog->Destroy();
		PumpFor(20);
	}
}

TEST(DialogWithHelpers, VetoedCloseKeepsTheModalLoop)
{
	wxDialogWithHelpers* dialog = new wxDialogWithHelpers(nullptr, wxT("veto"));
	dialog->AddOkCancelButtons();
	int closeRequests = 0;
	dialog->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& evt) {
		// Only the first request is refused. Later ones are skipped on to the default handling,
		// which lets the dialog close.
		if (++closeRequests == 1 && evt.CanVeto())
			evt.Veto();
		else
			evt.Skip();
	});
	const auto click = [dialog](wxWindowID id) {
		wxCommandEvent evt(wxEVT_BUTTON, id);
		evt.SetEventObject(dialog->FindWindow(id));
		dialog->FindWindow(id)->GetEventHandler()->ProcessEvent(evt);
	};
	// The first OK is vetoed and leaves the dialog open; the second ends it.
	wxTheApp->CallAfter([click] { click(wxID_OK); });
	// Both clicks wait in the queue before the loop starts and run in order inside it.
	wxTheApp->CallAfter([click] { click(wxID_OK); });
	EXPECT_EQ(dialog->ShowModal(), wxID_OK);
	// Two requests for two clicks show that OK asks through the close event each time instead of
	// ending the loop directly.
	EXPECT_EQ(closeRequests, 2);
	dialog->Destroy();
	PumpFor(20);
}
