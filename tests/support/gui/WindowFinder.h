#pragma once

// Finding windows and controls the way a person looks for them (by the text
// shown or the name given), and running the event loop until something holds.

#include <functional>
#include <vector>

#include <wx/string.h>
#include <wx/window.h>

class wxTextCtrl;

namespace KvTest
{
	// Calls visit for root and every window below it; with a null root, for every
	// top-level window and the windows below them. Stops when visit returns true.
	wxWindow* FindWindowWhere(wxWindow* root, const std::function<bool(wxWindow&)>& match);

	// The first window whose name or label (a frame's title) equals text.
	wxWindow* FindWindowByNameOrLabel(wxWindow* root, const wxString& text);

	// The first window named name that is a T.
	template <typename T>
	T* FindControl(wxWindow* root, const wxString& name)
	{
		T* found = nullptr;
		FindWindowWhere(root, [&](wxWindow& w) {
			if (w.GetName() != name)
				return false;
			found = dynamic_cast<T*>(&w);
			return found != nullptr;
		});
		return found;
	}

	// Every static text shown below the window (a dialog's message and
	// headings), one per line, in window order.
	wxString DialogTexts(wxWindow& window);

	// The text fields among the window's children, in creation order.
	std::vector<wxTextCtrl*> TextFields(wxWindow& window);

	// Runs the toolkit's event loop (idle events, timers, posted events) until the
	// predicate holds or the time is up; answers whether it held.
	bool PumpUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);
	// Runs the event loop for a while.
	void PumpFor(int milliseconds);
} // namespace KvTest
