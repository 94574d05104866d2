#pragma once

// Looks at a window as drawn: every shown control inside its parent's client
// area, no smaller than its best size (a text field wide enough for its
// value), no two siblings on top of each other; and catches what GTK warns
// about while windows open, through a GLib log handler.

#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/window.h>

namespace KvTest
{
	// One line per fault found below the window, each naming the control's
	// path of classes and names from the window down.
	std::vector<std::string> LayoutFaults(wxWindow& top);

	// The faults of the window, or none, as one text for a test's message.
	std::string DescribeLayoutFaults(wxWindow& top, const wxString& what);

	// While it lives, GLib's and GTK's warnings and criticals are kept (and
	// still printed); Take answers and forgets those seen so far.
	class GtkWarningCatcher
	{
	public:
		GtkWarningCatcher();
		~GtkWarningCatcher();
		GtkWarningCatcher(const GtkWarningCatcher&) = delete;
		GtkWarningCatcher& operator=(const GtkWarningCatcher&) = delete;

		std::vector<std::string> Take();
	};
} // namespace KvTest
