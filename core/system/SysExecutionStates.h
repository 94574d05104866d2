#pragma once

// Execution states shared by the suspendable threads (the core thread and the
// GS thread), in the order both number them.
struct SysExecutionStates
{
	enum ExecutionMode
	{
		ExecMode_NoThreadYet = 0,
		ExecMode_Suspended,
		ExecMode_Paused,
		ExecMode_Opened,
		ExecMode_Suspending,
		ExecMode_Pausing,
	};
};
