// The GUI test helpers on real windows: the dialog answerer, the window
// finder, the assert handler of the test main.
#include "support/gui/ModalAnswerer.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

using namespace KvTest;

namespace
{
	// A frame with one button, closed when the test ends.
	struct FrameWithButton
	{
		wxFrame* frame;
		wxButton* button;

		FrameWithButton()
		{
			frame = new wxFrame(nullptr, wxID_ANY, L"Helper test frame");
			// Label and window name differ on purpose, so that a search can be tested by either
			// one.
			button = new wxButton(frame, wxID_ANY, L"Press me", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
				L"pressButton");
			frame->Show();
		}
		~FrameWithButton() { frame->Destroy(); }
	};

	// A modal dialog with a text field and OK/Cancel, as the program's dialogs have.
	int ShowOkCancelDialog(const wxString& title, wxString* text = nullptr)
	{
		// The dialog has both a title and a window name, and a scripted answer may match either.
		// Living on the stack is fine here, as ShowModal() returns before it is destroyed.
		wxDialog dialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, L"okCancelDialog");
		auto* sizer = new wxBoxSizer(wxVERTICAL);
		sizer->Add(new wxTextCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
					   L"nameField"),
			0, wxEXPAND | wxALL, 5);
		sizer->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
		dialog.SetSizerAndFit(sizer);
		const int result = dialog.ShowModal();
		// The field can still be read after ShowModal(): the loop has ended, but the dialog and
		// its controls live until this function returns.
		if (text)
			*text = FindControl<wxTextCtrl>(&dialog, L"nameField")->GetValue();
		return result;
	}

	void ShowUnscriptedDialog()
	{
		ModalAnswerer answerer;
		// With nothing scripted, the answerer must report the dialog and also end it with Cancel;
		// otherwise the modal loop would hang the test run.
		EXPECT_EQ(ShowOkCancelDialog(L"Nobody expects this"), wxID_CANCEL);
	}

	void ShowDialogLeftOpen()
	{
		// A short timeout keeps the test quick; the expected message quotes this number.
		ModalAnswerer answerer(300);
		// A button that does not end the dialog: it stays open until the timeout.
		answerer.Answer(L"Stuck dialog", wxID_APPLY);
		wxDialog dialog(nullptr, wxID_ANY, L"Stuck dialog");
		new wxButton(&dialog, wxID_APPLY, L"Apply");
		EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
	}

	void ExpectDialogThatNeverCame()
	{
		ModalAnswerer answerer;
		// No dialog uses up this answer. The failure has to be raised by the time the answerer
		// leaves this scope, because the caller collects failures only while the function runs.
		answerer.Answer(L"Never shown", wxID_OK);
	}

	void RaiseWxAssertion() { wxFAIL_MSG(L"deliberate assertion"); }
} // namespace

TEST(ModalAnswerer, PressesTheScriptedButtonThroughTheRealShowModal)
{
	FrameWithButton window;
	ModalAnswerer answerer;
	// The first pattern matches a title by wildcard, the second a window name. The callback runs
	// before OK is pressed, so the typed text is there when the dialog closes.
	answerer.Answer(L"Confirm*", wxID_CANCEL).Answer(L"okCancelDialog", wxID_OK, [](wxDialog& dialog) {
		FindControl<wxTextCtrl>(&dialog, L"nameField")->SetValue(L"typed");
	});

	EXPECT_EQ(ShowOkCancelDialog(L"Confirm the test"), 5101); // wxID_CANCEL
	wxString typed;
	EXPECT_EQ(ShowOkCancelDialog(L"Second", &typed), wxID_OK);
	EXPECT_EQ(typed, L"typed");
	EXPECT_EQ(answerer.Pending(), 0u);
}

TEST(ModalAnswerer, FailsTheTestOnDialogsOutsideTheScript)
{
	// EXPECT_NONFATAL_FAILURE wants exactly one failure containing the text. The checks inside the
	// helpers must therefore hold, or they would add a second one.
	EXPECT_NONFATAL_FAILURE(ShowUnscriptedDialog(), "Unexpected dialog \"Nobody expects this\"");
	EXPECT_NONFATAL_FAILURE(ShowDialogLeftOpen(), "still open after 300 ms");
	EXPECT_NONFATAL_FAILURE(ExpectDialogThatNeverCame(), "\"Never shown\" never appeared");
}

TEST(WindowFinder, FindsControlsByLabelAndByNameOverEveryTopLevelWindow)
{
	FrameWithButton window;
	EXPECT_EQ(FindWindowByNameOrLabel(nullptr, L"Press me"), window.button);
	EXPECT_EQ(FindWindowByNameOrLabel(nullptr, L"pressButton"), window.button);
	// For a top-level window the title counts as its label.
	EXPECT_EQ(FindWindowByNameOrLabel(nullptr, L"Helper test frame"), window.frame);
	EXPECT_EQ(FindWindowByNameOrLabel(window.frame, L"Press me"), window.button);
	EXPECT_EQ(FindWindowByNameOrLabel(nullptr, L"Nothing like this"), nullptr);
	EXPECT_EQ(FindControl<wxButton>(nullptr, L"pressButton"), window.button);
	// The name matches, but the window is a button. A wrong type gives null rather than a bad
	// cast.
	EXPECT_EQ(FindControl<wxTextCtrl>(nullptr, L"pressButton"), nullptr);
}

TEST(WindowFinder, PumpUntilRunsPostedEventsAndGivesUpAtTheTimeout)
{
	bool ran = false;
	// CallAfter() only queues the function; it runs when PumpUntil processes events.
	wxTheApp->CallAfter([&ran] { ran = true; });
	EXPECT_TRUE(PumpUntil([&ran] { return ran; }, 2000));
	// A condition that never holds must end in false after 50 ms instead of waiting on.
	EXPECT_FALSE(PumpUntil([] { return false; }, 50));
}

TEST(GuiTestMain, AWxAssertionFailsTheRunningTest)
{
	// The assertion has to become a test failure; a dialog would stop an unattended run.
	EXPECT_NONFATAL_FAILURE(RaiseWxAssertion(), "deliberate assertion");
}
