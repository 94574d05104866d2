/*
 * Routes savestate requests to the application through hooks, with a fallback for most of them
 * when a hook is unset. In the fallback, a finished thread is queued and the semaphore posted; the
 * host's waiting loop then deletes it, and that deletion lowers the pending count. The count and
 * the queue share one lock.
 */
#include "system/AppSaveStateServices.h"

#include "system/SysCoreThread.h"

#include "Utilities/Console.h"
#include "Utilities/Threading.h"

#include <vector>

wxString (*AppSavestateFolderHook)() = nullptr;
int (*AppCurrentSaveSlotHook)() = nullptr;

void (*AppShowAlertBoxHook)(const wxString& text, const wxString& caption) = nullptr;
void (*AppEnableSaveLoadStateMenuItemsHook)(bool enable) = nullptr;
void (*AppDisableSystemActionsHook)() = nullptr;
void (*AppDeleteThreadLaterHook)(Threading::kvThread* thread) = nullptr;
void (*AppStartPendingSaveHook)() = nullptr;
void (*AppClearPendingSaveHook)() = nullptr;
int (*AppPendingSaveCountHook)() = nullptr;

namespace
{
	// A function-local static is built on first use, so the lock is ready even for a caller that
	// runs during static initialisation.
	Threading::Mutex& AppLock()
	{
		static Threading::Mutex lock;
		return lock;
	}

	int pendingSaves = 0;                           // under AppLock
	std::vector<Threading::kvThread*> endedThreads; // under AppLock
	Threading::Semaphore& ThreadEnded()
	{
		static Threading::Semaphore ended;
		return ended;
	}
} // namespace

void AppStartPendingSave()
{
	if (AppStartPendingSaveHook)
	{
		AppStartPendingSaveHook();
		return;
	}
	Threading::ScopedLock lock(AppLock());
	++pendingSaves;
}

void AppClearPendingSave()
{
	if (AppClearPendingSaveHook)
	{
		AppClearPendingSaveHook();
		return;
	}
	Threading::ScopedLock lock(AppLock());
	// A surplus clear stops at zero; a negative count would never satisfy the wait loop's test.
	if (pendingSaves > 0)
		--pendingSaves;
}

int AppPendingSaveCount()
{
	if (AppPendingSaveCountHook)
		return AppPendingSaveCountHook();
	Threading::ScopedLock lock(AppLock());
	return pendingSaves;
}

void AppDeleteThreadLater(Threading::kvThread* thread)
{
	if (AppDeleteThreadLaterHook)
	{
		AppDeleteThreadLaterHook(thread);
		return;
	}
	{
		Threading::ScopedLock lock(AppLock());
		endedThreads.push_back(thread);
	}
	ThreadEnded().Post();
}

void AppDeleteEndedThreads()
{
	std::vector<Threading::kvThread*> ended;
	{
		Threading::ScopedLock lock(AppLock());
		// Swapped out so that the deletes run unlocked: a thread's destructor lowers the count
		// through AppClearPendingSave, which takes AppLock itself.
		ended.swap(endedThreads);
	}
	for (Threading::kvThread* thread : ended)
		delete thread;
}

void AppWaitForPendingSaves()
{
	for (;;)
	{
		AppDeleteEndedThreads();
		if (AppPendingSaveCount() == 0)
			return;
		// A post made after the count was read is kept by the semaphore, so the wake-up is not
		// lost.
		ThreadEnded().WaitWithoutYield();
	}
}

void AppShowAlert(const wxString& text, const wxString& caption)
{
	if (AppShowAlertBoxHook)
		AppShowAlertBoxHook(text, caption);
	else
		Console.Error(L"%s: %s", caption.wc_str(), text.wc_str());
}

void EnableSaveLoadStateMenuItems(bool enable)
{
	if (AppEnableSaveLoadStateMenuItemsHook)
		AppEnableSaveLoadStateMenuItemsHook(enable);
}

void DisableSystemActions()
{
	if (AppDisableSystemActionsHook)
		AppDisableSystemActionsHook();
}
