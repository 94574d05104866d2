#pragma once

// Loads the game database beside the GUI at start-up, so the first boot does
// not wait for it. The thread object deletes itself on the GUI thread once
// the thread has ended; the exit waits for a load still running.

#include "gui/app/AppEventListeners.h"

#include "Utilities/kvThread.h"

class GameDatabaseLoaderThread : public Threading::kvThread, public EventListener_AppStatus
{
public:
	// Made on the GUI thread (it registers as a listener there).
	GameDatabaseLoaderThread();
	~GameDatabaseLoaderThread() override;

protected:
	void ExecuteTaskInThread() override;
	void OnCleanupInThread() override;
	void OnAppExit() override;
};
