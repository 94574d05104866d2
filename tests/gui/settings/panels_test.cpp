// Settings panels: which apply list they join, when they refill their
// controls, and how they leave.
#include "SettingsFixture.h"
#include "SettingsTestWindows.h"

#include "gui/app/App.h"
#include "gui/settings/ApplicableWizardPage.h"
#include "gui/settings/OpenOrFocusDialog.h"

#include "support/gui/GuiTestMain.h"

#include <wx/frame.h>
#include <wx/wizard.h>

KV_GUI_TEST_APP(SettingsTest::SettingsTestApp);

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// A panel holding another panel.
	class OuterPanel : public ThemePanel
	{
	public:
		explicit OuterPanel(wxWindow* parent)
			: ThemePanel(parent)
			, Inner(new ThemePanel(this))
		{
		}
		// A child window of the outer panel, which wxWidgets deletes together with its parent, so
		// this pointer must not be deleted.
		ThemePanel* Inner;
	};

	typedef SettingsFixture PanelsTest;
} // namespace

TEST_F(PanelsTest, OutsideAnyDialogJoinsNoListFillsOnceAndFollowsAppliedSettings)
{
	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxT("no dialog"));
	ThemePanel* panel = new ThemePanel(frame);
	EXPECT_EQ(panel->FindApplyList(), nullptr);
	EXPECT_EQ(panel->GetOwnerPage(), wxID_NONE);
	EXPECT_EQ(panel->GetOwnerBook(), nullptr);
	panel->ShowOwnerPage(); // nothing to show

	EXPECT_EQ(panel->Reloads, 0); // not before its constructor has finished
	EXPECT_TRUE(PumpUntil([panel] { return panel->Reloads > 0; }));
	// Keeps the event loop running a little longer, so that a second, unwanted fill would show up
	// in the count.
	PumpFor(50);
	EXPECT_EQ(panel->Reloads, 1);
	EXPECT_EQ(panel->Text->GetValue(), wxT("old"));

	// Changing the setting alone does not touch the control. The status event refills it before
	// the dispatch returns, so no pumping is needed before the checks.
	g_AppConfig->DeskTheme = wxT("applied");
	wxGetApp().DispatchAppStatusEvent(AppStatus_SettingsApplied);
	EXPECT_EQ(panel->Reloads, 2);
	EXPECT_EQ(panel->Text->GetValue(), wxT("applied"));
	frame->Destroy();
}

TEST_F(PanelsTest, ReloadEventReachesOnlyThePanelWithItsId)
{
	wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxT("nested"));
	OuterPanel* outer = new OuterPanel(frame);
	// Both first fills must be over before the event is sent, or a late one would be mistaken for
	// a reaction to it.
	EXPECT_TRUE(PumpUntil([outer] { return outer->Reloads > 0 && outer->Inner->Reloads > 0; }));
	ASSERT_EQ(outer->Reloads, 1);
	ASSERT_EQ(outer->Inner->Reloads, 1);

	// It travels up from the inner panel through the outer one.
	wxCommandEvent reload(kvEvt_SettingsReload, outer->Inner->GetId());
	// Command events propagate to parent windows when they are not consumed, so the outer panel
	// has to tell by the id that this one is not its own.
	outer->Inner->GetEventHandler()->ProcessEvent(reload);
	EXPECT_EQ(outer->Inner->Reloads, 2);
	EXPECT_EQ(outer->Reloads, 1);
	frame->Destroy();
}

TEST_F(PanelsTest, ApplyingOneDialogReloadsThePanelsOfAnother)
{
	// Both dialogs are open and filled with the old value before either one applies, so the second
	// can only show the new value by reloading.
	CoreTestDialog& core = OpenFilled<CoreTestDialog>();
	McdTestDialog& cards = OpenFilled<McdTestDialog>();
	ASSERT_EQ(cards.Theme().Text->GetValue(), wxT("old"));

	core.Theme().Text->SetValue(wxT("new"));
	EXPECT_TRUE(core.GetApplyList().ApplyAll());
	EXPECT_EQ(cards.Theme().Text->GetValue(), wxT("new"));
	// Each dialog keeps its own apply list: the panel of the first dialog has not joined this one.
	EXPECT_EQ(cards.GetApplyList().Panels.size(), 1u);
}

TEST_F(PanelsTest, WizardPagePanelsJoinThePageAndLeaveWhenDestroyed)
{
	wxWizard* wizard = new wxWizard(nullptr, wxID_ANY, wxT("wizard"));
	ApplicableWizardPage* page = new ApplicableWizardPage(wizard);
	ThemePanel* panel = new ThemePanel(page);
	ASSERT_EQ(panel->FindApplyList(), page);
	ASSERT_EQ(page->GetApplyList().Panels.size(), 1u);
	// The wizard page supplies the apply list but does not count as an owner page, so the panel
	// reports none, just as it does outside a dialog.
	EXPECT_EQ(panel->GetOwnerPage(), wxID_NONE);

	// Destroying a child window deletes it at once, unlike a top-level window, so the list can be
	// checked on the next line without pumping events.
	panel->Destroy();
	EXPECT_TRUE(page->GetApplyList().Panels.empty());
	wizard->Destroy();
}

TEST_F(PanelsTest, ApplicableWindowsAreKnownToTheRunTimeClassInformation)
{
	// The apply list is found by these classes, and a dialog can be made by its class name.
	const struct
	{
		// The class name to look up, paired with the direct base it must report; both are compared
		// as text, so renaming a class means changing them here too.
		const wxChar* name;
		const wxChar* base;
	} classes[] = {
		{wxT("BaseApplicableDialog"), wxT("wxDialogWithHelpers")},
		{wxT("ApplicableWizardPage"), wxT("wxWizardPageSimple")},
	};
	for (const auto& c : classes)
	{
		const wxClassInfo* info = wxClassInfo::FindClass(c.name);
		ASSERT_NE(info, nullptr) << c.name;
		EXPECT_STREQ(info->GetBaseClassName1(), c.base);
		// Creation by name uses the default constructor, so each class needs one and must not be
		// abstract. The object never becomes a real window and has no parent, so the test deletes
		// it itself.
		wxObject* made = info->CreateObject();
		EXPECT_NE(made, nullptr) << c.name;
		delete made;
	}
}
