/*
 * Shows modal message boxes on the GUI thread and returns the pressed button's identifier to the
 * caller, whichever thread that is. Another thread posts a clone of its event to the application
 * and blocks on a state object until DoInvoke delivers the result. Posted boxes are shown one at a
 * time, the rest waiting in a queue. Boxes raised by the GUI thread itself do not join that queue.
 */
#include "gui/toolkit/MessageBoxes.h"

#include "gui/toolkit/AppWithHelpers.h"
#include "gui/toolkit/GuiUtilities.h"
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"

#include <wx/intl.h>
#include <wx/textctrl.h>

#include <deque>
#include <memory>

namespace
{
	// Posted boxes open, and those waiting for them to close, in the order
	// they came (GUI thread only).
	int s_postedBoxesShowing = 0;
	std::deque<std::unique_ptr<BaseMessageBoxEvent>> s_deferredBoxes;

	// A dialog goes through Destroy, never delete.
	struct DestroyWindow
	{
		void operator()(wxWindow* window) const { window->Destroy(); }
	};
} // namespace

// --------------------------------------------------------------------------------------
//  BaseMessageBoxEvent
// --------------------------------------------------------------------------------------
wxIMPLEMENT_DYNAMIC_CLASS(BaseMessageBoxEvent, kvActionEvent);
wxIMPLEMENT_DYNAMIC_CLASS(kvMessageBoxEvent, BaseMessageBoxEvent);
wxIMPLEMENT_DYNAMIC_CLASS(kvAssertionEvent, BaseMessageBoxEvent);

BaseMessageBoxEvent::BaseMessageBoxEvent(const wxString& content, SynchronousActionState* state)
	: kvActionEvent(state)
	, m_Content(content)
{
}

int BaseMessageBoxEvent::DoShowDialog()
{
	// The base event has no dialog, so it answers as a cancelled one would.
	return wxID_CANCEL;
}

void BaseMessageBoxEvent::InvokeEvent()
{
	// Only events posted from another thread may be put off. A box raised on the GUI thread must
	// be answered before its call returns, so it is shown even over a posted one.
	if (!m_Posted)
	{
		kvActionEvent::InvokeEvent();
		return;
	}
	if (s_postedBoxesShowing > 0)
	{
		// Its waiter keeps waiting until the open box is closed.
		s_deferredBoxes.emplace_back(static_cast<BaseMessageBoxEvent*>(Clone()));
		return;
	}
	// The modal loop runs inside the next call, and posted events that arrive during it find the
	// count above zero. They are kept as clones, because the event loop deletes the original after
	// handling it.
	++s_postedBoxesShowing;
	kvActionEvent::InvokeEvent();
	--s_postedBoxesShowing;
	// Only one box is released; its own closing releases the next. With A open and B and C
	// waiting, closing A queues B, and closing B queues C. The queued event belongs to the
	// application, so the pointer is released before the empty entry is removed.
	if (!s_deferredBoxes.empty())
	{
		if (wxAppConsole* app = wxAppConsole::GetInstance())
			app->QueueEvent(s_deferredBoxes.front().release());
		s_deferredBoxes.pop_front();
	}
}

void BaseMessageBoxEvent::DoInvoke()
{
	const int result = DoShowDialog();
	// Without a state nobody is waiting, and the answer is dropped.
	if (m_state)
		m_state->PostResult(result);
}

int BaseMessageBoxEvent::DispatchAndWait()
{
	// The state is a local that the clone also reports to, so this function must not return before
	// the result has arrived.
	SynchronousActionState sync;
	SetSyncState(sync);
	wxAppConsole* app = wxAppConsole::GetInstance();
	if (!app)
		return wxID_CANCEL;
	if (!wxIsMainThread())
	{
		// Set before cloning, since the clone is what the GUI thread handles. A clone is needed
		// because QueueEvent takes ownership of a heap object, while this event stays with its
		// caller.
		m_Posted = true;
		app->QueueEvent(Clone());
		// Not cancellable while waiting; the dialog's exception comes back here.
		sync.WaitForResult();
	}
	else if (wxAppWithHelpers* helpers = wxDynamicCast(app, wxAppWithHelpers))
	{
		helpers->ProcessEventAndWait(*this);
		// An exception from the dialog was kept in the state; it is thrown again here, in the
		// caller's context.
		sync.RethrowException();
	}
	else
	{
		InvokeEvent();
		sync.RethrowException();
	}
	// Detaches the event from the local state before that goes out of scope.
	SetSyncState(nullptr);
	return sync.ReturnValue();
}

// --------------------------------------------------------------------------------------
//  kvMessageBoxEvent and kvAssertionEvent
// --------------------------------------------------------------------------------------
kvMessageBoxEvent::kvMessageBoxEvent(const wxString& title, const wxString& content, const MsgButtons& buttons)
	: BaseMessageBoxEvent(content)
	, m_Title(title)
	, m_Buttons(buttons)
{
}

int kvMessageBoxEvent::DoShowDialog()
{
	return ShowMessageDialog(m_Title, m_Content, m_Buttons);
}

kvAssertionEvent::kvAssertionEvent(const wxString& content, const wxString& trace)
	: BaseMessageBoxEvent(content)
	, m_Stacktrace(trace)
{
}

int kvAssertionEvent::DoShowDialog()
{
	std::unique_ptr<AssertionDialog, DestroyWindow> dialog(new AssertionDialog(m_Content, m_Stacktrace));
	return dialog->ShowModal();
}

// --------------------------------------------------------------------------------------
//  AssertionDialog
// --------------------------------------------------------------------------------------
namespace
{
	// Resizable only when there is a trace to read.
	DialogCreationOptions AssertionDialogOptions(const wxString& stacktrace)
	{
		DialogCreationOptions options = MakeStandardDialogOptions().SetResize(!stacktrace.IsEmpty());
		options.hasSystemMenu = true;
		return options;
	}
} // namespace

AssertionDialog::AssertionDialog(const wxString& text, const wxString& stacktrace)
	: wxDialogWithHelpers(nullptr, _("Assertion Failure - ") + wxTheApp->GetAppDisplayName(), AssertionDialogOptions(stacktrace))
{
	SetMinWidth(720);
	wxSizer& sizer = *GetSizer();
	sizer.Add(NewHeading(text), wxSizerFlags(0).Expand().Border(wxALL, 4));

	if (!stacktrace.IsEmpty())
	{
		wxTextCtrl* traceText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
			wxTE_READONLY | wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL, wxDefaultValidator, L"text");
		const wxFont fixed = MakeFixedFont(8);
		traceText->SetFont(fixed);
		// The default style affects only text set afterwards, so font and style come before
		// SetValue.
		traceText->SetDefaultStyle(wxTextAttr(wxNullColour, wxNullColour, fixed));
		traceText->SetValue(stacktrace);
		// Room for 18 lines plus 18 pixels: a line height of 13 gives 13 * 18 + 18 = 252.
		traceText->SetMinSize(wxSize(-1, traceText->GetCharHeight() * 18 + 18));
		// Shows the trace from its first line.
		traceText->SetInsertionPoint(0);
		traceText->ShowPosition(0);
		sizer.Add(traceText, wxSizerFlags(0).Expand().Border(wxLEFT | wxRIGHT | wxTOP, 8));
	}

	sizer.Add(NewHeading(_("\nDo you want to stop the program [Yes/No]?\nOr press [Ignore] to suppress further assertions.")),
		wxSizerFlags(0).Expand().Border(wxALL, 4));
	sizer.Add(new MessageButtonPanel(this, MsgButtons(MsgButtons::Yes | MsgButtons::No | MsgButtons::Ignore)),
		kvFitSizerFlags(&sizer, wxSizerFlags().Centre().Border(wxALL, 10)));

	if (wxWindow* yes = FindWindow(wxID_YES))
		yes->SetFocus();
}

// --------------------------------------------------------------------------------------
//  The message-box functions
// --------------------------------------------------------------------------------------
int ShowMessageDialog(const wxString& caption, const wxString& text, const MsgButtons& buttons)
{
	// Windows may be made only on the GUI thread; other threads get Cancel and see no box, so they
	// must come through the event classes.
	if (!wxIsMainThread())
		return wxID_CANCEL;
	DialogCreationOptions options = MakeStandardDialogOptions();
	options.hasSystemMenu = true;

	// Destroyed on every way out, also when building or showing it throws.
	std::unique_ptr<wxDialogWithHelpers, DestroyWindow> dialog(new wxDialogWithHelpers(nullptr, caption, options));
	// Up to 256 characters get a width of 460, longer texts 525. The plain base class has no
	// dialog name, so this box is centred and its position is not remembered.
	dialog->SetMinWidth(text.length() < 257 ? 460 : 525);
	dialog->GetSizer()->Add(dialog->NewHeading(text), wxSizerFlags(0).Expand().Border(wxALL, 4));
	return AddMessageButtons(*dialog, buttons);
}

namespace
{
	// The GUI thread shows the box at once; other threads wait for it.
	int ShowDirectOrWait(const wxString& caption, const wxString& text, const MsgButtons& buttons)
	{
		if (wxIsMainThread())
			return ShowMessageDialog(caption, text, buttons);
		return kvMessageBoxEvent(caption, text, buttons).DispatchAndWait();
	}
} // namespace

int ShowMessageBox(const wxString& caption, const wxString& text, const MsgButtons& buttons)
{
	// Unlike ShowDirectOrWait, this takes the event path on the GUI thread too.
	return kvMessageBoxEvent(caption, text, buttons).DispatchAndWait();
}

bool ShowYesNoBox(const wxString& caption, const wxString& text)
{
	// Anything but Yes counts as no, including the Cancel returned when there is no application.
	return ShowDirectOrWait(caption, text, MsgButtons(MsgButtons::Yes | MsgButtons::No)) == wxID_YES;
}

bool ShowOkCancelBox(const wxString& caption, const wxString& text)
{
	return ShowDirectOrWait(caption, text, MsgButtons(MsgButtons::OK | MsgButtons::Cancel)) == wxID_OK;
}

bool ShowAlertBox(const wxString& caption, const wxString& text)
{
	ShowMessageBox(caption, text, MsgButtons(MsgButtons::OK));
	// The constant false lets a failing function report and leave in one statement: return
	// ShowAlertBox(...).
	return false;
}

int ShowAssertionBox(const wxString& text, const wxString& stacktrace)
{
	return kvAssertionEvent(text, stacktrace).DispatchAndWait();
}
