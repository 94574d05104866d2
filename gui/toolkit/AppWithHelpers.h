#pragma once

// The application base class: hands work from any thread to the GUI thread
// (optionally waiting for it, with exceptions carried back), keeps an idle
// queue that runs when the GUI has nothing else to do or after at most 100 ms,
// and deletes ended thread objects on the GUI thread at a moment when no
// blocking wait of the GUI thread can still refer to them.

#include "gui/toolkit/AppCommandEvents.h"

#include "Utilities/kvThread.h"

#include <atomic>
#include <deque>
#include <memory>

#include <wx/app.h>
#include <wx/timer.h>

class wxAppWithHelpers;

// An object that must be deleted on the GUI thread.
class BaseDeletableObject
{
public:
	BaseDeletableObject() = default;
	virtual ~BaseDeletableObject() = default;

	// Hands the object to the application for deletion, once.
	virtual void DeleteSelf();
	virtual bool IsBeingDeleted() const { return m_isBeingDeleted != 0; }

protected:
	virtual void DoDeletion();
	// Sets the flag; answers whether it was clear.
	bool MarkForDeletion() { return m_isBeingDeleted.exchange(1) == 0; }

	std::atomic<int> m_isBeingDeleted{0};

private:
	BaseDeletableObject(const BaseDeletableObject&) = delete;
	BaseDeletableObject& operator=(const BaseDeletableObject&) = delete;
};

// What SaveSettingsAndWait runs; the application sets its settings save here.
void SetAppSaveSettings(FnType_Void* save);

class wxAppWithHelpers : public wxApp
{
	wxDECLARE_DYNAMIC_CLASS(wxAppWithHelpers);

public:
	wxAppWithHelpers();
	virtual ~wxAppWithHelpers();

	bool OnInit() override;
	void CleanUp() override;
	bool ProcessEvent(wxEvent& evt) override;

	// Any thread. The first event into an empty queue pings the GUI thread.
	void AddIdleEvent(const wxEvent& evt);
	void PostIdleMethod(FnType_Void* method);
	void PostAction(const kvActionEvent& evt);
	void PostToGuiThread(FnType_Void* method);
	// False on the GUI thread (the caller runs the method itself).
	bool TryPostToGuiThread(FnType_Void* method);
	bool TryRunOnGuiThreadAndWait(FnType_Void* method);
	void ProcessActionAndWait(kvActionEvent& evt);
	bool ProcessEventAndWait(kvActionEvent& evt);
	void SaveSettingsAndWait();
	// Not from the GUI thread: returns once every idle event queued before ran.
	void PingIdleQueueAndWait();

	// Takes ownership; the object is deleted on the GUI thread from the idle queue.
	void ScheduleThreadDeletion(Threading::kvThread* thread);
	void DeleteObject(BaseDeletableObject& obj) { DeleteObject(&obj); }
	void DeleteObject(BaseDeletableObject* obj);

	// action: "" from the idle handler, "[Timeout]" from the timer.
	void DispatchIdleEvents(const wxString& action = wxEmptyString);

	// How many events wait in the idle queue.
	size_t IdleQueueLength() const;

protected:
	// Queues a copy made by the event's Clone (nothing when it cannot be made).
	void PostEvent(const wxEvent& evt);

	void OnSynchronousCommand(kvSynchronousCommandEvent& evt);
	void OnInvokeAction(kvActionEvent& evt);
	void OnStartIdleEventTimer(kvSimpleEvent& evt);
	void OnDeleteObject(wxCommandEvent& evt);
	void OnDeleteThread(wxCommandEvent& evt);
	void OnIdleEvent(wxIdleEvent& evt);
	void OnIdleEventTimeout(wxTimerEvent& evt);

	std::deque<wxEvent*> m_IdleEventQueue; // owned
	mutable Threading::RecursiveMutex m_IdleEventMutex;
	// Made in OnInit: a timer needs the toolkit, which starts after the application object.
	std::unique_ptr<wxTimer> m_IdleEventTimer;
};
