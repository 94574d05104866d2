/*
 * Greys and ungreys the main window's restart, shutdown and state items, whichever thread the
 * change is noticed on. Each enabling or disabling function passes its own address to
 * PostedToGuiThread: off the GUI thread the call is queued and returns, and the queued call runs
 * the same function again, this time reaching EnableItems. The two hooks give the core the same
 * route.
 */
#include "gui/frames/SystemActions.h"

#include "gui/app/App.h"
#include "gui/app/AppCoreThread.h"
#include "gui/frames/MainFrame.h"
#include "gui/frames/MainMenuIds.h"

#include "system/AppSaveStateServices.h"
#include "system/SysCoreThread.h"

#include <initializer_list>

namespace
{
	// Null both without an application and when wxTheApp is of another class.
	KolvoApp* TheApp() { return dynamic_cast<KolvoApp*>(wxTheApp); }

	// True when the call was handed to the GUI thread (or there is no application to take it).
	bool PostedToGuiThread(FnType_Void* method)
	{
		KolvoApp* app = TheApp();
		return !app || app->TryPostToGuiThread(method);
	}

	void EnableItems(std::initializer_list<int> ids, bool enable)
	{
		KolvoApp* app = TheApp();
		MainFrame* frame = app ? dynamic_cast<MainFrame*>(app->GetMainFrame()) : nullptr;
		if (!frame)
			return;
		for (int id : ids)
			frame->EnableMenuItem(id, enable);
	}

	void SetSaveLoadStateItems(bool enable) { EnableItems({ID_LOAD_STATE, ID_SAVE_STATE}, enable); }

	// The savestate code calls this from the executor too: the items are
	// touched on the GUI thread only.
	void SaveLoadStateItemsHook(bool enable)
	{
		// A posted function takes no argument, so off the GUI thread the flag is carried by the
		// choice of function.
		if (wxIsMainThread())
			SetSaveLoadStateItems(enable);
		else if (enable)
			EnableSaveLoadStates();
		else
			DisableSaveLoadStates();
	}

	void DisableSystemActionsHook()
	{
		if (PostedToGuiThread(&DisableSystemActionsHook))
			return;
		EnableItems({ID_RESTART, ID_SHUTDOWN}, false);
		SetSaveLoadStateItems(false);
	}
} // namespace

void EnableSaveLoadStates()
{
	if (!PostedToGuiThread(&EnableSaveLoadStates))
		SetSaveLoadStateItems(true);
}

void DisableSaveLoadStates()
{
	if (!PostedToGuiThread(&DisableSaveLoadStates))
		SetSaveLoadStateItems(false);
}

void EnableSystemActions()
{
	if (PostedToGuiThread(&EnableSystemActions))
		return;
	EnableItems({ID_RESTART, ID_SHUTDOWN}, true);
	SetSaveLoadStateItems(true);
}

void EnableShutdownActions()
{
	if (!PostedToGuiThread(&EnableShutdownActions))
		EnableItems({ID_RESTART, ID_SHUTDOWN}, true);
}

void DisableShutdownActions()
{
	if (!PostedToGuiThread(&DisableShutdownActions))
		EnableItems({ID_RESTART, ID_SHUTDOWN}, false);
}

void DisableRestartAndStates()
{
	if (PostedToGuiThread(&DisableRestartAndStates))
		return;
	// ID_SHUTDOWN is left as it is, which sets this apart from DisableSystemActionsHook.
	EnableItems({ID_RESTART}, false);
	SetSaveLoadStateItems(false);
}

void UpdateSystemActions()
{
	if (PostedToGuiThread(&UpdateSystemActions))
		return;
	AppCoreThread::PostCoreStatus(CoreStatus_Indeterminate);
	// The machine is asked when this line runs on the GUI thread, not when the call was posted, so
	// a queued call shows the state as it is by then.
	SetSaveLoadStateItems(GetCoreThread().HasActiveMachine());
}

void InstallSystemActionHooks()
{
	AppEnableSaveLoadStateMenuItemsHook = &SaveLoadStateItemsHook;
	AppDisableSystemActionsHook = &DisableSystemActionsHook;
}

void RemoveSystemActionHooks()
{
	// Each hook is cleared only while it still points here, so one installed since by other code
	// survives.
	if (AppEnableSaveLoadStateMenuItemsHook == &SaveLoadStateItemsHook)
		AppEnableSaveLoadStateMenuItemsHook = nullptr;
	if (AppDisableSystemActionsHook == &DisableSystemActionsHook)
		AppDisableSystemActionsHook = nullptr;
}
