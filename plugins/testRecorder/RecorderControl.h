#pragma once

// The recorder plug-in's test controls, looked up by name next to the plug-in
// interface (the library exports them under these names).
//
// Every call into the recorder appends one line "name(arguments)" to its log.
// Functions with a status result return 0 unless a result was set for their
// name; "<prefix>freeze.size" sets the state size a type reports;
// "GSvsync.delayUs" makes GSvsync take that many microseconds; while
// "GSvsync.hold" is not 0, the n-th GSvsync call since the log was cleared
// (already logged) returns only once "GSvsync.released" is n or more.
// A configure hook is called from inside every <prefix>configure, after the
// call was logged, with the prefix ("GS").

#include <cstdint>

extern "C"
{
	// Copies the log (up to size - 1 bytes and a terminator); returns its full length.
	typedef uint32_t (*kvtest_ReadLogFn)(char* dest, uint32_t size);
	typedef void (*kvtest_ClearLogFn)();
	typedef void (*kvtest_SetResultFn)(const char* name, int32_t value);
	// Forgets every result set (the failing-test variant keeps its test result).
	typedef void (*kvtest_ResetResultsFn)();
	typedef void (*kvtest_ConfigureHookFn)(const char* prefix);
	// Null removes the hook.
	typedef void (*kvtest_SetConfigureHookFn)(kvtest_ConfigureHookFn hook);
}

#define KV_RECORDER_READ_LOG "kvtest_ReadLog"
#define KV_RECORDER_CLEAR_LOG "kvtest_ClearLog"
#define KV_RECORDER_SET_RESULT "kvtest_SetResult"
#define KV_RECORDER_RESET_RESULTS "kvtest_ResetResults"
#define KV_RECORDER_SET_CONFIGURE_HOOK "kvtest_SetConfigureHook"
