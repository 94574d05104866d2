/*
 * Asks for the game database on a thread of its own, then has the application schedule the thread
 * object's deletion.
 */
#include "gui/app/GameDatabaseLoaderThread.h"

#include "gui/app/App.h"

#include "Utilities/Threading.h"

GameDatabaseLoaderThread::GameDatabaseLoaderThread()
	: kvThread(L"GameDatabaseLoader")
{
}

GameDatabaseLoaderThread::~GameDatabaseLoaderThread()
{
	try
	{
		// An exception escaping a destructor would terminate the program.
		Cancel(true);
	}
	catch (const Exception::BaseException&)
	{
	}
}

void GameDatabaseLoaderThread::ExecuteTaskInThread()
{
	Threading::Sleep(2);
	if (wxTheApp)
		wxGetApp().GetGameDatabase();
}

void GameDatabaseLoaderThread::OnCleanupInThread()
{
	kvThread::OnCleanupInThread();
	if (wxTheApp)
		wxGetApp().ScheduleThreadDeletion(this);
}

void GameDatabaseLoaderThread::OnAppExit()
{
	Block();
}
