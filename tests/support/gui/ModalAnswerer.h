#pragma once

// Answers the modal dialogs of a test from a script, through the toolkit's
// modal-dialog hook, so the real ShowModal path runs: "the next dialog whose
// name or title matches X: press button Y" (optionally after a callback has
// filled its controls). A dialog the script does not expect fails the test and
// is closed with Cancel; a dialog still open after the timeout fails the test
// and is closed; answers never used fail the test when the answerer ends.

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/timer.h>

namespace KvTest
{
	class ModalAnswerer : public wxModalDialogHook
	{
	public:
		typedef std::function<void(wxDialog&)> FillFn;

		explicit ModalAnswerer(int timeoutMs = 5000);
		~ModalAnswerer() override;

		// pattern: the dialog's name or title, '*' and '?' as wildcards. buttonId:
		// the button to press; wxID_NONE when fill ends the dialog itself.
		ModalAnswerer& Answer(const wxString& pattern, int buttonId, FillFn fill = FillFn());

		// How many scripted answers are still waiting for their dialog.
		size_t Pending() const { return m_script.size(); }

	protected:
		int Enter(wxDialog* dialog) override;
		void Exit(wxDialog* dialog) override;

	private:
		struct Step
		{
			wxString pattern;
			int buttonId;
			FillFn fill;
		};

		void Respond(wxDialog* dialog, const Step& step);

		std::deque<Step> m_script;
		std::map<wxDialog*, std::unique_ptr<wxTimer>> m_open;
		const int m_timeoutMs;
	};

	// Presses the button with this id as a user would (a button event from the button).
	// False when the window holds no such button.
	bool PressButton(wxWindow& window, int buttonId);
} // namespace KvTest
