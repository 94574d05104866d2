/*
 * Answers modal dialogs in scripted order: Enter runs as a dialog is about to open, checks it
 * against the front of the script, starts a timer and posts Respond, which fills the controls and
 * presses the button. The map of open dialogs ties these together: Exit erases the entry, which
 * destroys the timer and lets a posted answer see that the dialog is gone.
 */
#include "support/gui/ModalAnswerer.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>

namespace KvTest
{
	namespace
	{
		std::string Describe(wxDialog& dialog)
		{
			return "\"" + std::string(dialog.GetTitle().utf8_str()) + "\" (name \"" +
				std::string(dialog.GetName().utf8_str()) + "\")";
		}

		bool Matches(wxDialog& dialog, const wxString& pattern)
		{
			return dialog.GetName().Matches(pattern) || dialog.GetTitle().Matches(pattern);
		}
	} // namespace

	bool PressButton(wxWindow& window, int buttonId)
	{
		wxWindow* button = window.FindWindow(buttonId);
		if (!button || !wxDynamicCast(button, wxButton))
			return false;
		wxCommandEvent click(wxEVT_BUTTON, buttonId);
		click.SetEventObject(button);
		// The handlers run before this call returns; true then means the button was found, not
		// that a handler took the click.
		button->GetEventHandler()->ProcessEvent(click);
		return true;
	}

	ModalAnswerer::ModalAnswerer(int timeoutMs)
		: m_timeoutMs(timeoutMs)
	{
		Register();
	}

	ModalAnswerer::~ModalAnswerer()
	{
		Unregister();
		// An entry leaves the script when its dialog opens, so whatever remains was never matched.
		for (const Step& step : m_script)
			ADD_FAILURE() << "The expected dialog \"" << step.pattern.utf8_str().data() << "\" never appeared.";
	}

	ModalAnswerer& ModalAnswerer::Answer(const wxString& pattern, int buttonId, FillFn fill)
	{
		m_script.push_back(Step{pattern, buttonId, std::move(fill)});
		return *this;
	}

	int ModalAnswerer::Enter(wxDialog* dialog)
	{
		if (m_script.empty() || !Matches(*dialog, m_script.front().pattern))
		{
			ADD_FAILURE() << "Unexpected dialog " << Describe(*dialog)
						  << (m_script.empty() ? std::string(" (no answer scripted)")
											   : " (expected \"" + std::string(m_script.front().pattern.utf8_str()) + "\")");
			return wxID_CANCEL; // closed before it opens
		}
		// Copied because pop_front destroys the front entry while the posted call still needs the
		// step.
		const Step step = m_script.front();
		m_script.pop_front();

		// A dialog left open by a wrong answer would block the test for ever.
		auto timer = std::make_unique<wxTimer>();
		timer->Bind(wxEVT_TIMER, [this, dialog](wxTimerEvent&) {
			ADD_FAILURE() << "Dialog " << Describe(*dialog) << " still open after " << m_timeoutMs << " ms.";
			dialog->EndModal(wxID_CANCEL);
		});
		timer->StartOnce(m_timeoutMs);
		m_open[dialog] = std::move(timer);

		// Answered once its modal loop runs, as a user's click would be.
		wxTheApp->CallAfter([this, dialog, step] {
			// The dialog may have closed before this call runs; until the lookup succeeds its
			// pointer serves only as a key.
			if (m_open.count(dialog))
				Respond(dialog, step);
		});
		// wxID_NONE lets ShowModal carry on; another value would become its result without the
		// dialog opening.
		return wxID_NONE;
	}

	void ModalAnswerer::Respond(wxDialog* dialog, const Step& step)
	{
		if (step.fill)
			step.fill(*dialog);
		if (step.buttonId == wxID_NONE || !m_open.count(dialog))
			return;
		if (!PressButton(*dialog, step.buttonId))
		{
			ADD_FAILURE() << "Dialog " << Describe(*dialog) << " has no button with id " << step.buttonId << ".";
			dialog->EndModal(wxID_CANCEL);
		}
	}

	void ModalAnswerer::Exit(wxDialog* dialog) { m_open.erase(dialog); }
} // namespace KvTest
