// Message boxes from the GUI thread and from workers, their width, the close
// box, the assertion dialog and the popup disabler, answered by the modal
// answerer as a user would.
#include "gui/toolkit/MessageBoxes.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/StaticText.h"

#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/sstream.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/windowptr.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace KvTest;

namespace
{
	// Runs fn on a worker and pumps the GUI thread until it has returned.
	template <typename Fn>
	void RunOnWorker(Fn fn)
	{
		// Atomic because the worker writes it while the GUI thread polls it.
		std::atomic<bool> done{false};
		std::thread worker([&] {
			fn();
			done = true;
		});
		// A box asked for by a worker is shown on the GUI thread, so this thread must keep
		// processing events. Joining straight away would leave each waiting for the other.
		const bool finished = PumpUntil([&] { return done.load(); }, 10000);
		worker.join();
		EXPECT_TRUE(finished);
	}

	wxCheckBox* FindDisabler(wxWindow& dialog)
	{
		// Gives the first check box found in the dialog, or null if there is none.
		return dynamic_cast<wxCheckBox*>(FindWindowWhere(&dialog, [](wxWindow& w) { return dynamic_cast<wxCheckBox*>(&w) != nullptr; }));
	}
} // namespace

TEST(MessageBoxTest, WorkerYesNoWaitsForTheAnswerAndIsTrueOnlyForYes)
{
	for (int answer : {wxID_YES, wxID_NO})
	{
		ModalAnswerer answerer;
		answerer.Answer(L"Question", answer);
		// Starts with the wrong value, so a call that never delivered an answer would fail: false
		// when Yes is expected to give true, and true for No.
		bool result = answer != wxID_YES;
		RunOnWorker([&] { result = ShowYesNoBox(L"Question", L"Go on?"); });
		EXPECT_EQ(result, answer == wxID_YES);
		EXPECT_EQ(answerer.Pending(), 0u);
	}
}

TEST(MessageBoxTest, TwoWorkersWaitingAtOnceBothGetTheirAnswers)
{
	ModalAnswerer answerer;
	// The workers may get here in either order, so both boxes share one title and one answer.
	answerer.Answer(L"Both", wxID_OK).Answer(L"Both", wxID_OK);
	std::atomic<int> results[2] = {{0}, {0}};
	std::atomic<int> finished{0};
	std::thread a([&] { results[0] = ShowMessageBox(L"Both", L"first", MsgButtons(MsgButtons::OK | MsgButtons::Cancel)); ++finished; });
	std::thread b([&] { results[1] = ShowMessageBox(L"Both", L"second", MsgButtons(MsgButtons::OK | MsgButtons::Cancel)); ++finished; });
	// Each worker stores its result before raising the counter, so at two both results are set.
	EXPECT_TRUE(PumpUntil([&] { return finished.load() == 2; }, 10000));
	a.join();
	b.join();
	EXPECT_EQ(results[0].load(), wxID_OK);
	EXPECT_EQ(results[1].load(), wxID_OK);
}

TEST(MessageBoxTest, ShowMessageDialogOffTheGuiThreadAnswersCancelWithoutADialog)
{
	ModalAnswerer answerer; // no answer scripted: a dialog would fail the test
	// Zero differs from wxID_CANCEL, so the check below shows that the call really returned
	// Cancel.
	int result = 0;
	RunOnWorker([&] { result = ShowMessageDialog(L"Off", L"thread", MsgButtons(MsgButtons::OK)); });
	EXPECT_EQ(result, wxID_CANCEL);
}

TEST(MessageBoxTest, WidthFollowsTheTextLength)
{
	// The two lengths sit on either side of the limit: up to 256 characters the minimum width is
	// 460, from 257 on it is 525.
	for (size_t length : {256u, 257u})
	{
		ModalAnswerer answerer;
		int minWidth = 0, width = 0;
		// The dialog exists only while its loop runs, so it is measured in the callback.
		answerer.Answer(L"Width", wxID_OK, [&](wxDialog& dialog) {
			minWidth = dialog.GetMinWidth();
			width = dialog.GetSize().GetWidth();
		});
		EXPECT_EQ(ShowMessageDialog(L"Width", wxString(L'x', length), MsgButtons(MsgButtons::OK)), wxID_OK);
		EXPECT_EQ(minWidth, length < 257 ? 460 : 525) << length;
		EXPECT_GE(width, minWidth) << length;
	}
}

TEST(MessageBoxTest, CloseBoxEndsABoxWithoutCancelWithCancel)
{
	ModalAnswerer answerer;
	// The callback closes the window itself, so wxID_NONE stands in place of a button.
	answerer.Answer(L"Closing", wxID_NONE, [](wxDialog& dialog) { dialog.Close(); });
	// The box offers only Yes and No, yet closing it gives Cancel. Callers must be ready for an
	// answer that was not among the buttons.
	EXPECT_EQ(ShowMessageBox(L"Closing", L"closed by its box", MsgButtons(MsgButtons::Yes | MsgButtons::No)), wxID_CANCEL);
	answerer.Answer(L"Alert", wxID_NONE, [](wxDialog& dialog) { dialog.Close(); });
	EXPECT_EQ(ShowMessageBox(L"Alert", L"OK only", MsgButtons(MsgButtons::OK)), wxID_CANCEL);
	answerer.Answer(L"Alert", wxID_OK);
	// An alert returns false even when OK is pressed, so its result cannot serve as a
	// confirmation.
	EXPECT_FALSE(ShowAlertBox(L"Alert", L"OK only"));
}

TEST(MessageBoxTest, ButtonRowOrderAndBestFocus)
{
	wxDialogWithHelpers dialog(nullptr, L"Row");
	// (1 << 11) - 1 is 2047, which sets the eleven lowest flags. The custom button has no flag
	// here and comes from its label alone.
	MsgButtons all((1u << 11) - 1);
	all.customLabel = L"Custom";
	MessageButtonPanel* row = new MessageButtonPanel(&dialog, all);
	std::vector<int> ids;
	// Children are listed in the order they were created, so this checks the order in which the
	// row builds its buttons.
	for (wxWindow* child : row->GetChildren())
		ids.push_back(child->GetId());
	// The comparison is exact: a missing, extra or moved button fails. There is no wxID_APPLY in
	// the list, so the row must not create one.
	const std::vector<int> expected = {kvID_CustomButton, wxID_OK, wxID_YES, wxID_YESTOALL, wxID_ABORT, wxID_RETRY,
		wxID_RESET, wxID_CLOSE, wxID_NO, wxID_NOTOALL, wxID_IGNORE, wxID_CANCEL};
	EXPECT_EQ(ids, expected);
}

TEST(AssertionDialogTest, TheTraceControlAndResizeBorderComeWithATrace)
{
	for (bool withTrace : {false, true})
	{
		AssertionDialog* dialog = new AssertionDialog(L"Assertion failed: x", withTrace ? L"[00] frame\n" : L"");
		wxTextCtrl* text = FindControl<wxTextCtrl>(dialog, L"text");
		EXPECT_EQ(text != nullptr, withTrace);
		// Only the trace gains from more room, so without one the dialog cannot be resized.
		EXPECT_EQ(dialog->HasFlag(wxRESIZE_BORDER), withTrace);
		EXPECT_TRUE(dialog->GetTitle().StartsWith(L"Assertion Failure - "));
		EXPECT_NE(dialog->FindWindow(wxID_IGNORE), nullptr);
		if (text)
		{
			EXPECT_EQ(text->GetValue(), L"[00] frame\n");
			EXPECT_FALSE(text->IsEditable());
		}
		dialog->Destroy();
	}
}

class PopupDisablerDialogTest : public ::testing::Test
{
protected:
	wxStringInputStream m_empty{wxString()};
	wxFileConfig* m_ini = nullptr;
	wxConfigBase* m_before = nullptr;

	void SetUp() override
	{
		m_ini = new wxFileConfig(m_empty);
		// Set() returns the config that was active before; it is kept so that TearDown can put it
		// back.
		m_before = wxConfigBase::Set(m_ini);
	}
	// Restores the earlier config and frees the test's own in one step, because Set() hands back
	// the one it replaces.
	void TearDown() override { delete wxConfigBase::Set(m_before); }

	int Show(const MsgButtons& buttons)
	{
		// Each call builds a new dialog, as a program would on each occasion. The pointer releases
		// it through Destroy(), as windows require, instead of delete.
		wxWindowPtr<wxDialogWithHelpers> dialog(new wxDialogWithHelpers(nullptr, L"Disabler"));
		dialog->GetSizer()->Add(dialog->NewHeading(L"Keep going?"));
		return ShowDialogWithDisabler(*dialog, buttons, L"TestPopup");
	}
	// The default text tells a missing entry apart from an empty one.
	wxString Stored() { return m_ini->Read(L"/PopupDisablers/TestPopup", L"(none)"); }
};

TEST_F(PopupDisablerDialogTest, TickedNoIsStoredAndAnsweredFromThenOn)
{
	const MsgButtons yesNo(MsgButtons::Yes | MsgButtons::No);
	ModalAnswerer answerer;
	wxString tip;
	answerer.Answer(L"Disabler", wxID_NO, [&](wxDialog& dialog) {
		wxCheckBox* box = FindDisabler(dialog);
		// Inside a lambda, ASSERT_NE leaves only the lambda; the test itself goes on.
		ASSERT_NE(box, nullptr);
		EXPECT_EQ(box->GetLabel(), L"Do not show this dialog again.");
		if (box->GetToolTip())
			tip = box->GetToolTip()->GetTip();
		// The box is ticked before the answerer presses No, so the answer is given with the tick
		// in place.
		box->SetValue(true);
	});
	EXPECT_EQ(Show(yesNo), wxID_NO);
	// The stored value holds the state and the name of the button pressed, so a No is remembered
	// as a No and the next Show() can return it.
	EXPECT_EQ(Stored(), L"disabled,no");
	EXPECT_TRUE(tip.Contains(L"automatically used")) << tip.ToStdString();
	// No dialog now: the answerer has nothing scripted.
	EXPECT_EQ(Show(yesNo), wxID_NO);
}

TEST_F(PopupDisablerDialogTest, UntickedAnswerIsNotStored)
{
	ModalAnswerer answerer;
	answerer.Answer(L"Disabler", wxID_YES);
	EXPECT_EQ(Show(MsgButtons(MsgButtons::Yes | MsgButtons::No)), wxID_YES);
	// The answer still counts for this call, but without the tick nothing may be written.
	EXPECT_EQ(Stored(), L"(none)");
}

TEST_F(PopupDisablerDialogTest, OkOnlyToolTipSaysThePopupWillNotShowAgain)
{
	ModalAnswerer answerer;
	wxString tip;
	answerer.Answer(L"Disabler", wxID_OK, [&](wxDialog& dialog) {
		wxCheckBox* box = FindDisabler(dialog);
		ASSERT_NE(box, nullptr);
		if (box->GetToolTip())
			tip = box->GetToolTip()->GetTip();
	});
	// With a single button there is no choice to repeat, so the tip speaks of the popup not being
	// shown instead of an answer being used.
	EXPECT_EQ(Show(MsgButtons(MsgButtons::OK)), wxID_OK);
	EXPECT_TRUE(tip.Contains(L"will not be shown again")) << tip.ToStdString();
}

TEST_F(PopupDisablerDialogTest, StaleAnswerShowsTheDialog)
{
	// Retry is not among the buttons of this dialog, so the stored answer cannot be given and the
	// user has to be asked again.
	m_ini->Write(L"/PopupDisablers/TestPopup", L"disabled,retry");
	ModalAnswerer answerer;
	answerer.Answer(L"Disabler", wxID_YES);
	EXPECT_EQ(Show(MsgButtons(MsgButtons::Yes | MsgButtons::No)), wxID_YES);
	// The scripted answer was used up, which proves that the dialog really appeared.
	EXPECT_EQ(answerer.Pending(), 0u);
}
