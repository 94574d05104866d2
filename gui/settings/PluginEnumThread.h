#pragma once

// The plug-in selector's enumeration: a worker thread that probes every
// library file of the plug-ins folder, one after the other, and tells the
// page of each finished file through a queued event, so the page fills its
// combo boxes while its progress gauge advances.
//
// A running enumeration is stopped cooperatively: the thread looks at its
// stop flag between files and inside its waits, and deleting the object
// joins it. It is never cancelled while it may sit inside the dynamic
// loader, which would leave the loader's lock held and hang every later load.

#include "gui/settings/PluginLibraryProbe.h"
#include "gui/toolkit/BusyCursor.h"

#include "Utilities/SafeArray.h"
#include "Utilities/kvThread.h"

#include <wx/arrstr.h>
#include <wx/event.h>

#include <memory>

// Posted by the thread after each file: client data the thread object, the
// extra long the file index, the int the thread's serial (see IsEventOf).
wxDECLARE_EVENT(PluginEnumNextEvent, wxCommandEvent);
// Posted by the thread after the last file: client data the thread object.
wxDECLARE_EVENT(PluginEnumDoneEvent, wxCommandEvent);
// Posted by the page to itself: show the progress panel.
wxDECLARE_EVENT(PluginEnumShowStatusEvent, wxCommandEvent);

class PluginEnumThread : public Threading::kvThread
{
public:
	// The files are the page's list: the page keeps it, unchanged, for the
	// thread's whole life. Events go to the page's handler.
	PluginEnumThread(wxEvtHandler& page, const wxArrayString& files);
	// Stops and joins the thread, then lowers the busy cursor, then frees the results.
	~PluginEnumThread() override;

	// Probes file i into its result and posts PluginEnumNextEvent.
	void ProbePlugin(int index);

	const EnumeratedPluginInfo& GetResult(int index) const { return (*m_Results)[index]; }
	int GetResultCount() const { return m_Results->GetAllocatedCount(); }

	// Whether one of this object's events is the one given: a later thread
	// may live at the address of a deleted one, the serial tells them apart.
	bool IsEventOf(const wxCommandEvent& evt) const;

protected:
	void ExecuteTaskInThread() override;

	struct StopSignal;
	// False when the wait ended because the thread is to stop.
	bool SleepUnlessStopped(int ms);
	// Waits until the GUI thread worked off its idle queue, or a stop.
	void PingIdleQueueUnlessStopped();
	void Post(wxEventType type, int index);

	wxEvtHandler& m_page;
	const wxArrayString& m_files;
	const int m_serial;
	std::shared_ptr<StopSignal> m_stop;
	std::unique_ptr<SafeList<EnumeratedPluginInfo>> m_Results;
	std::unique_ptr<BusyCursorScope> m_busyCursor;
};
