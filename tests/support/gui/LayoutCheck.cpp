#include "support/gui/LayoutCheck.h"

#include <wx/bookctrl.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/html/htmlwin.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <mutex>
#include <sstream>

namespace KvTest
{
	namespace
	{
		std::string Describe(const wxWindow& w)
		{
			std::string text = w.GetClassInfo() ? std::string(wxString(w.GetClassInfo()->GetClassName()).utf8_str()) : "?";
			text += " \"" + std::string(w.GetName().utf8_str()) + "\"";
			const wxString label = w.GetLabel();
			if (!label.empty() && label.length() < 40)
				text += " '" + std::string(label.utf8_str()) + "'";
			return text;
		}

		std::string Rect(const wxRect& r)
		{
			std::ostringstream out;
			out << r.x << "," << r.y << " " << r.width << "x" << r.height;
			return out.str();
		}

		std::string Size(const wxSize& s)
		{
			std::ostringstream out;
			out << s.x << "x" << s.y;
			return out.str();
		}

		// Their content scrolls: a smaller window than the content is their point.
		bool Scrolls(const wxWindow& w)
		{
			return dynamic_cast<const wxScrollHelperBase*>(&w) || dynamic_cast<const wxListBox*>(&w) ||
				dynamic_cast<const wxListCtrl*>(&w) || dynamic_cast<const wxDataViewCtrl*>(&w) ||
				dynamic_cast<const wxTreeCtrl*>(&w) || dynamic_cast<const wxHtmlWindow*>(&w) ||
				(dynamic_cast<const wxTextCtrl*>(&w) && w.HasFlag(wxTE_MULTILINE));
		}

		// A control that lays out its own children (the generic list's header
		// and rows, a book's pages): what it puts where is its own affair.
		bool OwnsChildLayout(const wxWindow& w)
		{
			return dynamic_cast<const wxListCtrl*>(&w) || dynamic_cast<const wxDataViewCtrl*>(&w) ||
				dynamic_cast<const wxTreeCtrl*>(&w);
		}

		std::string ValueText(wxWindow& w)
		{
			auto* entry = dynamic_cast<wxTextEntry*>(&w);
			return entry ? std::string(entry->GetValue().utf8_str()) : std::string();
		}

		// The width a single-line text field needs for the text it holds: the
		// text and the entry's padding and border as GTK draws them. (The
		// toolkit's own size-from-text answer grows with the size request a
		// minimum size sets, so it cannot judge one.)
		int WidthForValue(wxWindow& w)
		{
			auto* text = dynamic_cast<wxTextCtrl*>(&w);
			if (!text || text->HasFlag(wxTE_MULTILINE) || text->GetValue().empty())
				return 0;
			GtkWidget* widget = static_cast<GtkWidget*>(w.GetHandle());
			if (!widget)
				return 0;
			GtkStyleContext* style = gtk_widget_get_style_context(widget);
			const GtkStateFlags state = gtk_style_context_get_state(style);
			GtkBorder padding, border;
			gtk_style_context_get_padding(style, state, &padding);
			gtk_style_context_get_border(style, state, &border);
			return w.GetTextExtent(text->GetValue()).GetWidth() + padding.left + padding.right + border.left + border.right;
		}

		void CheckChildren(wxWindow& parent, const std::string& path, std::vector<std::string>& faults)
		{
			std::vector<wxWindow*> shown;
			for (wxWindow* child : parent.GetChildren())
				if (!child->IsTopLevel() && child->IsShown())
					shown.push_back(child);

			const wxRect client(wxPoint(0, 0), parent.GetClientSize());
			// A book places its pages itself, in coordinates of its own.
			const bool parentPlaces = Scrolls(parent) || dynamic_cast<wxBookCtrlBase*>(&parent);
			for (wxWindow* child : shown)
			{
				const std::string where = path + " / " + Describe(*child);
				const wxRect rect = child->GetRect();
				// A frame's status bar lies below its client area.
				if (dynamic_cast<wxStatusBar*>(child))
					continue;
				const bool inside = rect.x >= 0 && rect.y >= 0 && rect.GetRight() < client.width && rect.GetBottom() < client.height;
				if (rect.IsEmpty())
					faults.push_back(where + ": shown with no area, " + Size(rect.GetSize()));
				if (!parentPlaces && !inside)
					faults.push_back(where + ": at " + Rect(rect) + ", outside its parent's client area " + Rect(client));

				if (!Scrolls(*child))
				{
					wxSize best = child->GetBestSize();
					// A text field's best width is the toolkit's default field
					// width; what it must fit is its value, checked below.
					// (Its best height follows the size request a minimum size makes.)
					if (dynamic_cast<wxTextCtrl*>(child))
						best = wxSize(0, 0);
					// A GTK notebook's best height and its pages' are a pixel
					// more than the sizers hand it (tab rounding): not a clip.
					if (dynamic_cast<wxBookCtrlBase*>(child) || dynamic_cast<wxBookCtrlBase*>(&parent))
						best.y -= 1;
					if (rect.width < best.x || rect.height < best.y)
						faults.push_back(where + ": " + Size(rect.GetSize()) + ", smaller than its best size " + Size(best));
				}
				const int needed = WidthForValue(*child);
				if (rect.width < needed)
					faults.push_back(where + ": " + std::to_string(rect.width) + " wide, its value \"" + ValueText(*child) + "\" needs " + std::to_string(needed));
			}

			for (size_t i = 0; i < shown.size(); ++i)
				for (size_t j = i + 1; j < shown.size(); ++j)
				{
					const wxRect a = shown[i]->GetRect();
					const wxRect b = shown[j]->GetRect();
					if (!a.Intersects(b))
						continue;
					// A static box is drawn around the controls it holds.
					const bool aBox = dynamic_cast<wxStaticBox*>(shown[i]) != nullptr;
					const bool bBox = dynamic_cast<wxStaticBox*>(shown[j]) != nullptr;
					if ((aBox && a.Contains(b)) || (bBox && b.Contains(a)))
						continue;
					faults.push_back(path + ": " + Describe(*shown[i]) + " at " + Rect(a) + " overlaps " +
						Describe(*shown[j]) + " at " + Rect(b));
				}

			for (wxWindow* child : shown)
				if (!OwnsChildLayout(*child))
					CheckChildren(*child, path + " / " + Describe(*child), faults);
		}

		std::mutex s_lock;
		std::vector<std::string>* s_caught = nullptr;

		// GTK logs through GLib's structured log, and plain g_log ends there
		// too: the writer sees both. It can be set once per process only.
		GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
		{
			if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))
			{
				std::string domain, message;
				for (gsize i = 0; i < count; ++i)
				{
					const std::string key = fields[i].key;
					const char* value = static_cast<const char*>(fields[i].value);
					if (!value)
						continue;
					const std::string text = fields[i].length < 0 ? std::string(value) : std::string(value, size_t(fields[i].length));
					if (key == "GLIB_DOMAIN")
						domain = text;
					else if (key == "MESSAGE")
						message = text;
				}
				std::lock_guard<std::mutex> guard(s_lock);
				if (s_caught)
					s_caught->push_back(domain + ((level & G_LOG_LEVEL_CRITICAL) ? "-CRITICAL: " : "-WARNING: ") + message);
			}
			return g_log_writer_default(level, fields, count, data);
		}
	} // namespace

	std::vector<std::string> LayoutFaults(wxWindow& top)
	{
		std::vector<std::string> faults;
		top.Layout();
		CheckChildren(top, Describe(top), faults);
		return faults;
	}

	std::string DescribeLayoutFaults(wxWindow& top, const wxString& what)
	{
		std::string text;
		for (const std::string& fault : LayoutFaults(top))
			text += "\n  " + fault;
		return text.empty() ? text : std::string(what.utf8_str()) + ":" + text;
	}

	GtkWarningCatcher::GtkWarningCatcher()
	{
		{
			std::lock_guard<std::mutex> guard(s_lock);
			s_caught = new std::vector<std::string>;
		}
		static std::once_flag installed;
		std::call_once(installed, [] { g_log_set_writer_func(Write, nullptr, nullptr); });
	}

	GtkWarningCatcher::~GtkWarningCatcher()
	{
		std::lock_guard<std::mutex> guard(s_lock);
		delete s_caught;
		s_caught = nullptr;
	}

	std::vector<std::string> GtkWarningCatcher::Take()
	{
		std::lock_guard<std::mutex> guard(s_lock);
		std::vector<std::string> taken;
		if (s_caught)
			taken.swap(*s_caught);
		return taken;
	}
} // namespace KvTest
