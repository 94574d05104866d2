#pragma once

// The application's executor queue: each time the executor has run what was
// posted and is about to wait, the main window's system actions are brought
// up to date with the machine's state.

#include "gui/toolkit/SysExecutor.h"

class AppExecutorQueue : public kvEvtQueue
{
public:
	wxString GetName() const override { return L"AppExecutorQueue"; }
	void Idle() override;
};
