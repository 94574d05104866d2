#pragma once

// One file dropped on the main window: an ELF (by its signature) is booted,
// a disc image swapped in or booted. The drop only classifies the file; the
// questions and the boot run later from the GUI thread's queue, so the
// drag-and-drop call returns at once.

#include "gui/toolkit/AppEvents.h"

#include <wx/dnd.h>
#include <wx/window.h>

class BootFileDropTarget : public wxFileDropTarget
{
public:
	explicit BootFileDropTarget(wxWindow* window)
		: m_window(window)
	{
	}

	// True when the drop was accepted (an ELF or a disc image).
	bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
	wxWindow* m_window;
};

// Each carries the id of the window that received the drop and parents its
// dialog to it when it runs (none when the window has gone since).
class DropActionEvent : public kvActionEvent
{
public:
	explicit DropActionEvent(wxWindowID window)
		: m_window(window)
	{
	}

protected:
	wxWindow* DropWindow() const { return wxWindow::FindWindowById(m_window); }
	wxWindowID m_window;
};

// More than one file: only the error dialog.
class DropErrorEvent : public DropActionEvent
{
public:
	using DropActionEvent::DropActionEvent;
	wxEvent* Clone() const override { return new DropErrorEvent(*this); }

protected:
	void DoInvoke() override;
};

// Boots CurrentELF, which the drop stored.
class DropElfEvent : public DropActionEvent
{
public:
	using DropActionEvent::DropActionEvent;
	wxEvent* Clone() const override { return new DropElfEvent(*this); }

protected:
	void DoInvoke() override;
};

class DropIsoEvent : public DropActionEvent
{
public:
	DropIsoEvent(wxWindowID window, const wxString& path)
		: DropActionEvent(window)
		, m_path(path)
	{
	}
	wxEvent* Clone() const override { return new DropIsoEvent(*this); }

protected:
	void DoInvoke() override;
	wxString m_path;
};
