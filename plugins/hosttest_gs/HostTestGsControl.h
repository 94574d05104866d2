#pragma once

// Test controls of the host-test GS plug-in, exported under these names.
//
// The plug-in remembers, per export name, how often it was called and on
// which thread last. Its state is a byte block that freeze saves and loads.

#include <cstdint>

extern "C"
{
	typedef void (*hosttest_ResetFn)();
	typedef int32_t (*hosttest_CallCountFn)(const char* name);
	// pthread id of the last call's thread; 0 when never called.
	typedef unsigned long (*hosttest_CallThreadFn)(const char* name);
	// Replaces the state (size bytes, 0 = none).
	typedef void (*hosttest_SetStateFn)(const uint8_t* data, int32_t size);
	// Copies up to capacity bytes of the state; returns the state's size.
	typedef int32_t (*hosttest_GetStateFn)(uint8_t* dest, int32_t capacity);
	// freeze's result for a mode (0 load, 1 save, 2 size); 0 by default.
	typedef void (*hosttest_SetFreezeResultFn)(int32_t mode, int32_t result);
	// The size a save reports back; negative (the default) reports the bytes written.
	typedef void (*hosttest_SetSavedSizeFn)(int32_t size);
	// The open functions' result; 0 by default.
	typedef void (*hosttest_SetOpenResultFn)(int32_t result);
	// The display handle the last open found behind its dsp pointer; 0 before any.
	typedef uintptr_t (*hosttest_OpenedDisplayFn)();
}

#define HOSTTEST_RESET "hosttest_Reset"
#define HOSTTEST_CALL_COUNT "hosttest_CallCount"
#define HOSTTEST_CALL_THREAD "hosttest_CallThread"
#define HOSTTEST_SET_STATE "hosttest_SetState"
#define HOSTTEST_GET_STATE "hosttest_GetState"
#define HOSTTEST_SET_FREEZE_RESULT "hosttest_SetFreezeResult"
#define HOSTTEST_SET_SAVED_SIZE "hosttest_SetSavedSize"
#define HOSTTEST_SET_OPEN_RESULT "hosttest_SetOpenResult"
#define HOSTTEST_OPENED_DISPLAY "hosttest_OpenedDisplay"
