/*
 * Refreshes the main window's system actions when the executor queue goes idle.
 */
#include "gui/app/AppExecutorQueue.h"

#include "gui/frames/SystemActions.h"

void AppExecutorQueue::Idle() { UpdateSystemActions(); }
