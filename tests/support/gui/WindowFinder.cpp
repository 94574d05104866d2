/*
 * Searches window trees for the GUI tests and runs nested event loops until a condition holds or a
 * time is up. FindWindowWhere is the base of the search by name or label and of DialogTexts;
 * RunLoop is that of PumpUntil and PumpFor, with a PumpTimer that ends the loop from within.
 */
#include "support/gui/WindowFinder.h"

#include "gui/toolkit/StaticText.h"

#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

namespace KvTest
{
	namespace
	{
		// Parents are tried before their children, so the outermost match on the first matching
		// branch is returned.
		wxWindow* FindBelow(wxWindow& window, const std::function<bool(wxWindow&)>& match)
		{
			if (match(window))
				return &window;
			for (wxWindow* child : window.GetChildren())
				if (wxWindow* found = FindBelow(*child, match))
					return found;
			return nullptr;
		}

		// Ends a nested event loop once the predicate holds or the time is up.
		class PumpTimer : public wxTimer
		{
		public:
			PumpTimer(wxEventLoopBase& loop, const std::function<bool()>& predicate, long timeoutMs)
				: m_loop(loop)
				, m_predicate(predicate)
				, m_timeoutMs(timeoutMs)
			{
			}
			void Notify() override
			{
				// Inside a modal dialog the pump waits: ending a loop that is
				// not the innermost one would end the dialog's loop instead.
				if (wxEventLoopBase::GetActive() != &m_loop)
					return;
				// The watch also runs on while a dialog is open, so an expired pump ends at the
				// first tick after it.
				if ((m_predicate && m_predicate()) || m_watch.Time() >= m_timeoutMs)
				{
					Stop();
					m_loop.Exit();
				}
			}

		private:
			wxEventLoopBase& m_loop;
			// A reference: the caller's function must live until the loop ends.
			const std::function<bool()>& m_predicate;
			const long m_timeoutMs;
			wxStopWatch m_watch;
		};

		void RunLoop(const std::function<bool()>& predicate, int timeoutMs)
		{
			wxGUIEventLoop loop;
			PumpTimer timer(loop, predicate, timeoutMs);
			timer.Start(10);
			loop.Run();
		}
	} // namespace

	wxWindow* FindWindowWhere(wxWindow* root, const std::function<bool(wxWindow&)>& match)
	{
		if (root)
			return FindBelow(*root, match);
		for (wxWindow* top : wxTopLevelWindows)
			if (wxWindow* found = FindBelow(*top, match))
				return found;
		return nullptr;
	}

	wxWindow* FindWindowByNameOrLabel(wxWindow* root, const wxString& text)
	{
		return FindWindowWhere(root, [&](wxWindow& w) { return w.GetName() == text || w.GetLabel() == text; });
	}

	bool PumpUntil(const std::function<bool()>& predicate, int timeoutMs)
	{
		if (predicate())
			return true;
		RunLoop(predicate, timeoutMs);
		// Asked afresh, so a condition that came true just as the time ran out still counts.
		return predicate();
	}

	void PumpFor(int milliseconds) { RunLoop(nullptr, milliseconds); }

	wxString DialogTexts(wxWindow& window)
	{
		wxString all;
		FindWindowWhere(&window, [&](wxWindow& w) {
			if (auto* text = dynamic_cast<kvStaticText*>(&w))
				all += text->GetLabel() + L"\n";
			else if (auto* plain = dynamic_cast<wxStaticText*>(&w))
				all += plain->GetLabel() + L"\n";
			// Answering false for every window makes the search visit the whole tree.
			return false;
		});
		return all;
	}

	std::vector<wxTextCtrl*> TextFields(wxWindow& window)
	{
		std::vector<wxTextCtrl*> fields;
		// Direct children only; fields inside nested panels are not listed.
		for (wxWindow* child : window.GetChildren())
			if (auto* text = dynamic_cast<wxTextCtrl*>(child))
				fields.push_back(text);
		return fields;
	}
} // namespace KvTest
