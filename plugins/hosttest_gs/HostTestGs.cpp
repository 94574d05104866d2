// A GS plug-in for the host's tests: it records the thread of every call and
// keeps a byte block as its state, which freeze saves and loads.

#include "HostTestGsControl.h"
#include "pluginhost/PluginApi.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
	struct CallRecord
	{
		int32_t count = 0;
		unsigned long thread = 0;
	};

	// Guards all the variables below. It is not recursive, so Record must not be called while it
	// is held.
	std::mutex s_lock;
	std::map<std::string, CallRecord> s_calls;
	std::vector<uint8_t> s_state;
	// Indexed by freeze mode; a nonzero entry makes GSfreeze return it before it touches the data
	// or the state.
	int32_t s_freezeResult[3] = {};
	int32_t s_savedSize = -1;
	int32_t s_openResult = 0;
	uintptr_t s_openedDisplay = 0;

	void Record(const char* name)
	{
		std::lock_guard<std::mutex> guard(s_lock);
		// The first call under a name creates a zeroed entry, so the increment below leaves its
		// count at 1.
		CallRecord& call = s_calls[name];
		++call.count;
		call.thread = static_cast<unsigned long>(pthread_self());
	}

	int32_t OpenResult(const char* name, void* dsp)
	{
		// Record locks and unlocks s_lock itself, so it has to finish before the guard below is
		// taken.
		Record(name);
#ifdef HOSTTEST_GS_PRINT_ON_OPEN
		// What a plug-in prints goes to the host's standard output.
		std::printf("Host Test GS: %s called\n", name);
		// Pushes the text out of stdio's buffer before the open returns.
		std::fflush(stdout);
#endif
		std::lock_guard<std::mutex> guard(s_lock);
		// dsp points to the handle and is not the handle itself. The value is kept even when the
		// configured result makes the open fail.
		s_openedDisplay = dsp != nullptr ? *static_cast<const uintptr_t*>(dsp) : 0;
		return s_openResult;
	}
} // namespace

// --------------------------------------------------------------------------------------
//  Test controls
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT void hosttest_Reset()
{
	std::lock_guard<std::mutex> guard(s_lock);
	s_calls.clear();
	s_state.clear();
	std::fill(std::begin(s_freezeResult), std::end(s_freezeResult), 0);
	s_savedSize = -1;
	s_openResult = 0;
	s_openedDisplay = 0;
}

KV_PLUGIN_EXPORT int32_t hosttest_CallCount(const char* name)
{
	std::lock_guard<std::mutex> guard(s_lock);
	// Looking up with find keeps a query from creating an entry for a name that was never called.
	auto it = s_calls.find(name);
	return it == s_calls.end() ? 0 : it->second.count;
}

KV_PLUGIN_EXPORT unsigned long hosttest_CallThread(const char* name)
{
	std::lock_guard<std::mutex> guard(s_lock);
	auto it = s_calls.find(name);
	return it == s_calls.end() ? 0 : it->second.thread;
}

KV_PLUGIN_EXPORT void hosttest_SetState(const uint8_t* data, int32_t size)
{
	std::lock_guard<std::mutex> guard(s_lock);
	// Copies the bytes, so the caller keeps its buffer. A negative size counts as 0 and empties
	// the state.
	s_state.assign(data, data + std::max(size, 0));
}

KV_PLUGIN_EXPORT int32_t hosttest_GetState(uint8_t* dest, int32_t capacity)
{
	std::lock_guard<std::mutex> guard(s_lock);
	// With 10 bytes of state and a capacity of 4, four bytes are copied and 10 is returned. A
	// capacity of 0 or less copies nothing, so dest may then be null and the call just asks for
	// the size.
	const size_t n = std::min(s_state.size(), static_cast<size_t>(std::max(capacity, 0)));
	if (n != 0)
		std::memcpy(dest, s_state.data(), n);
	return static_cast<int32_t>(s_state.size());
}

KV_PLUGIN_EXPORT void hosttest_SetFreezeResult(int32_t mode, int32_t result)
{
	std::lock_guard<std::mutex> guard(s_lock);
	// Other modes are ignored, which keeps the index inside the array.
	if (mode >= 0 && mode < 3)
		s_freezeResult[mode] = result;
}

KV_PLUGIN_EXPORT void hosttest_SetSavedSize(int32_t size)
{
	std::lock_guard<std::mutex> guard(s_lock);
	s_savedSize = size;
}

KV_PLUGIN_EXPORT void hosttest_SetOpenResult(int32_t result)
{
	std::lock_guard<std::mutex> guard(s_lock);
	s_openResult = result;
}

KV_PLUGIN_EXPORT uintptr_t hosttest_OpenedDisplay()
{
	std::lock_guard<std::mutex> guard(s_lock);
	return s_openedDisplay;
}

// --------------------------------------------------------------------------------------
//  Identification and common functions
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT const char* KV_PLUGIN_CALL PS2EgetLibName()
{
	return "Host Test GS";
}

KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL PS2EgetLibType()
{
	return PluginType_GS;
}

KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL PS2EgetLibVersion2(uint32_t type)
{
	// The same word is returned whatever type is asked for.
	return MakePluginVersionWord(PluginApiVersion_GS, 2, 0, 1);
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GSinit()
{
	Record("GSinit");
	return 0;
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSclose() { Record("GSclose"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSshutdown() { Record("GSshutdown"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSkeyEvent(PluginKeyEvent* ev) { Record("GSkeyEvent"); }

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GSfreeze(int32_t mode, FreezeData* data)
{
	static const char* const names[3] = {"GSfreeze.load", "GSfreeze.save", "GSfreeze.size"};
	// Rejected calls return before Record, so they do not show up in the call counts.
	if (mode < 0 || mode > 2 || data == nullptr)
		return -1;
	// Counts are kept per mode: a test asks for "GSfreeze.save", as plain "GSfreeze" is never
	// recorded.
	Record(names[mode]);

	std::lock_guard<std::mutex> guard(s_lock);
	if (s_freezeResult[mode] != 0)
		return s_freezeResult[mode];

	switch (mode)
	{
		case FreezeMode_Size:
			data->size = static_cast<int32_t>(s_state.size());
			break;
		case FreezeMode_Save:
		{
			// On entry data->size is the room in the caller's buffer. With 16 bytes of state and a
			// size of 8, only the first 8 are copied.
			const int32_t n = std::min(static_cast<int32_t>(s_state.size()), data->size);
			if (n > 0)
				std::memcpy(data->data, s_state.data(), n);
			// Changes only the reported number, not the bytes copied: with s_savedSize 100 and n
			// 8, the caller gets 8 bytes and reads a size of 100. Zero counts as configured; only
			// negative values report n.
			data->size = s_savedSize >= 0 ? s_savedSize : n;
			break;
		}
		case FreezeMode_Load:
			// Replaces the whole state, so a shorter load leaves no old bytes behind.
			s_state.assign(data->data, data->data + std::max(data->size, 0));
			break;
	}
	return 0;
}

// --------------------------------------------------------------------------------------
//  GS
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GSopen(void* dsp, const char* title, int32_t mode)
{
	return OpenResult("GSopen", dsp);
}

#ifdef HOSTTEST_GS_OPEN2
// Exported only in builds that define HOSTTEST_GS_OPEN2. It shares the configured result with
// GSopen but is counted under its own name.
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GSopen2(void* dsp, uint32_t flags)
{
	return OpenResult("GSopen2", dsp);
}
#endif

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSvsync(int32_t field)
{
	Record("GSvsync");
}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifTransfer2(const uint32_t* mem, uint32_t qwc) { Record("GSgifTransfer2"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifTransfer3(const uint32_t* mem, uint32_t qwc) { Record("GSgifTransfer3"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetBaseMem(void* privRegs) { Record("GSsetBaseMem"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSwriteCSR(uint32_t csr) { Record("GSwriteCSR"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetGameCRC(uint32_t crc, int32_t options) { Record("GSsetGameCRC"); }
