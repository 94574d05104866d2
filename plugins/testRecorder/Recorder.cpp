// A plug-in of every type that does nothing but record what it is given, for
// the host's tests. See RecorderControl.h for the log and the controls.

#include "pluginhost/PluginApi.h"
#include "RecorderControl.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

#ifndef KV_RECORDER_TEST_RESULT
// What the test export of each type returns when no result has been set for it by name. A build
// may define another value.
#define KV_RECORDER_TEST_RESULT 0
#endif

// The types PS2EgetLibType reports.
#ifndef KV_RECORDER_LIB_TYPE
#define KV_RECORDER_LIB_TYPE \
	(PluginType_GS | PluginType_PAD | PluginType_SPU2 | PluginType_CDVD | PluginType_USB | PluginType_FW | PluginType_DEV9)
#endif

// The GS interface version PS2EgetLibVersion2 reports (another one makes a
// library the program must refuse as a GS).
#ifndef KV_RECORDER_GS_API
#define KV_RECORDER_GS_API PluginApiVersion_GS
#endif

// The patch byte of every type's version.
#ifndef KV_RECORDER_VERSION_PATCH
#define KV_RECORDER_VERSION_PATCH 3
#endif

namespace
{
	// Guards the log, the results and the FIFO counter. It is not recursive: Log and ResultOf lock
	// it themselves, so neither may be called while it is held.
	std::mutex s_lock;
	std::string s_log;
	// Keyed by export name, or by a dotted name such as "GSvsync.hold" for extra settings. A
	// missing key means the caller's fallback, which is not the same as a stored 0.
	std::map<std::string, int32_t> s_results;
	// Clearing the log or the results does not reset this, so FIFO values keep rising from one
	// test to the next.
	uint64_t s_fifoCounter = 0;
	// Atomic because GSvsync increments it without holding s_lock.
	std::atomic<int32_t> s_vsyncCalls{0}; // since the log was cleared
	// The configure exports copy it to a local, test that copy and call it with s_lock free, so
	// the hook may itself read the log or set results.
	std::atomic<kvtest_ConfigureHookFn> s_configureHook{nullptr};
	// The one sector buffer: CDVDreadTrack fills it and CDVDgetBuffer hands out its address.
	uint8_t s_sector[2352];

	// Formats into a buffer on the stack first, so the lock is held only while the finished line
	// is appended and lines from different threads do not mix.
	void Log(const char* fmt, ...)
	{
		char line[512];
		va_list args;
		va_start(args, fmt);
		// Text beyond 511 characters is cut off; the line feed is added afterwards, so even a cut
		// entry ends its line.
		std::vsnprintf(line, sizeof(line), fmt, args);
		va_end(args);
		std::lock_guard<std::mutex> guard(s_lock);
		s_log += line;
		s_log += '\n';
	}

	int32_t ResultOf(const std::string& name, int32_t fallback = 0)
	{
		std::lock_guard<std::mutex> guard(s_lock);
		auto it = s_results.find(name);
		return it == s_results.end() ? fallback : it->second;
	}

	const char* Text(const char* text)
	{
		return text ? text : "(null)";
	}

	// Logs a call without arguments and returns its status.
	int32_t Status(const char* name, int32_t fallback = 0)
	{
		// The same name serves as log text and as result key: after kvtest_SetResult("SPU2reset",
		// 5) that call returns 5, and the log still shows "SPU2reset()".
		Log("%s()", name);
		return ResultOf(name, fallback);
	}

	// The first quadword of a transfer, when there is one.
	void LogTransfer(const char* name, const uint32_t* mem, uint32_t qwc)
	{
		// Reads just the first four 32-bit words, which is one quadword, however large qwc is. A
		// null pointer or a zero count logs the count alone.
		if (mem != nullptr && qwc > 0)
			Log("%s(%u, %08x %08x %08x %08x)", name, qwc, mem[0], mem[1], mem[2], mem[3]);
		else
			Log("%s(%u)", name, qwc);
	}

	// Each quadword read from the "FIFO" holds the running count of quadwords.
	void FillFifo(uint64_t* mem, int32_t qwc)
	{
		// Held for the whole fill, so one call gets consecutive numbers even when another thread
		// reads at the same time.
		std::lock_guard<std::mutex> guard(s_lock);
		// A null pointer or a count of 0 or less writes nothing and leaves the counter alone.
		for (int32_t i = 0; mem != nullptr && i < qwc; ++i)
		{
			++s_fifoCounter;
			// With the counter at 0, a read of two quadwords stores 1 and its complement, then 2
			// and its complement. The inverted half lets a test detect swapped or shifted halves.
			mem[2 * i] = s_fifoCounter;
			mem[2 * i + 1] = ~s_fifoCounter;
		}
	}

	// State of a type: "<prefix>freeze.size" bytes, byte i = prefix[0] + i.
	int32_t Freeze(const char* prefix, int32_t mode, FreezeData* data)
	{
		// Gives result keys such as "GSfreeze" for the status and "GSfreeze.size" for the state
		// size.
		const std::string name = std::string(prefix) + "freeze";
		if (data == nullptr)
		{
			Log("%s(%d, null)", name.c_str(), mode);
			return -1;
		}

		// Looked up here but returned only at the end: a freeze set to fail still sets the size,
		// writes the bytes and logs the call.
		const int32_t failure = ResultOf(name);
		// Zero unless the test has set the ".size" key. Save and load use the size the caller
		// passes in instead.
		if (mode == FreezeMode_Size)
			data->size = ResultOf(name + ".size");

		uint32_t sum = 0;
		for (int32_t i = 0; data->data != nullptr && i < data->size; ++i)
		{
			// For prefix "GS" and size 3 the bytes are 71, 72 and 73, giving a sum of 216. Values
			// wrap after 255. Loading the same bytes back logs the same sum, so a test can compare
			// the two lines.
			if (mode == FreezeMode_Save)
				data->data[i] = static_cast<uint8_t>(prefix[0] + i);
			sum += data->data[i];
		}
		// A size query exchanges no state, so its sum is logged as 0.
		Log("%s(%d, %d, sum %u)", name.c_str(), mode, data->size, mode == FreezeMode_Size ? 0u : sum);
		return failure;
	}

	// Shared by the USB and DEV9 ports, so both use the single result key "irqHandler", and the
	// log line does not tell which port's handler ran.
	int32_t KV_PLUGIN_CALL RecorderIrqHandler()
	{
		return Status("irqHandler");
	}
} // namespace

// --------------------------------------------------------------------------------------
//  Test controls
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT uint32_t kvtest_ReadLog(char* dest, uint32_t size)
{
	std::lock_guard<std::mutex> guard(s_lock);
	if (dest != nullptr && size > 0)
	{
		// Leaves room for the terminator: a size of 10 copies at most 9 characters.
		const size_t n = std::min<size_t>(s_log.size(), size - 1);
		std::memcpy(dest, s_log.data(), n);
		dest[n] = 0;
	}
	// The full length without the terminator, even when the copy was cut. A caller can pass null
	// first and then allocate one byte more than the result, but calls logged in between make the
	// text longer.
	return static_cast<uint32_t>(s_log.size());
}

KV_PLUGIN_EXPORT void kvtest_ClearLog()
{
	std::lock_guard<std::mutex> guard(s_lock);
	s_log.clear();
	// Restarts the numbering that "GSvsync.released" is compared with; the next GSvsync is call 1
	// again. Configured results stay in place.
	s_vsyncCalls = 0;
}

KV_PLUGIN_EXPORT void kvtest_SetResult(const char* name, int32_t value)
{
	std::lock_guard<std::mutex> guard(s_lock);
	// Text turns a null name into the key "(null)", as a std::string cannot be built from a null
	// pointer.
	s_results[Text(name)] = value;
}

KV_PLUGIN_EXPORT void kvtest_ResetResults()
{
	std::lock_guard<std::mutex> guard(s_lock);
	// Also removes "GSvsync.hold", so a GSvsync call that is being held leaves its loop at the
	// next check.
	s_results.clear();
}

KV_PLUGIN_EXPORT void kvtest_SetConfigureHook(kvtest_ConfigureHookFn hook)
{
	// Null switches the hook off; the configure exports then only log.
	s_configureHook = hook;
}

// --------------------------------------------------------------------------------------
//  Identification
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT const char* KV_PLUGIN_CALL PS2EgetLibName()
{
	return "Kolvo Recorder";
}

KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL PS2EgetLibType()
{
	return KV_RECORDER_LIB_TYPE;
}

// Version 1.2.3 of every type (1.2.KV_RECORDER_VERSION_PATCH).
KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL PS2EgetLibVersion2(uint32_t type)
{
	Log("PS2EgetLibVersion2(0x%02x)", type);
	uint32_t api = 0;
	// Compares against single type bits. A mask with several bits set, or an unknown type, matches
	// no case and gets interface version 0.
	switch (type)
	{
		case PluginType_GS: api = KV_RECORDER_GS_API; break;
		case PluginType_PAD: api = PluginApiVersion_PAD; break;
		case PluginType_SPU2: api = PluginApiVersion_SPU2; break;
		case PluginType_CDVD: api = PluginApiVersion_CDVD; break;
		case PluginType_USB: api = PluginApiVersion_USB; break;
		case PluginType_FW: api = PluginApiVersion_FW; break;
		case PluginType_DEV9: api = PluginApiVersion_DEV9; break;
		default: break;
	}
	return MakePluginVersionWord(api, 1, 2, KV_RECORDER_VERSION_PATCH);
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL PS2EsetEmuVersion(const char* emuName, uint32_t version)
{
	Log("PS2EsetEmuVersion(\"%s\", 0x%08x)", Text(emuName), version);
}

// --------------------------------------------------------------------------------------
//  Common functions
// --------------------------------------------------------------------------------------
#define KV_RECORDER_COMMON_TAIL(P) \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##close() { Log(#P "close()"); } \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##shutdown() { Log(#P "shutdown()"); } \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##setSettingsDir(const char* dir) \
	{ \
		Log(#P "setSettingsDir(\"%s\")", Text(dir)); \
	} \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##setLogDir(const char* dir) { Log(#P "setLogDir(\"%s\")", Text(dir)); } \
	KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL P##freeze(int32_t mode, FreezeData* data) \
	{ \
		return Freeze(#P, mode, data); \
	} \
	KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL P##test() { return Status(#P "test", KV_RECORDER_TEST_RESULT); } \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##configure() \
	{ \
		Log(#P "configure()"); \
		if (kvtest_ConfigureHookFn hook = s_configureHook) \
			hook(#P); \
	} \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##about() { Log(#P "about()"); }

// PAD is given only the tail, because PADinit takes an argument and PADkeyEvent returns an event
// instead of receiving one. The stringized prefix joins the neighbouring literal, so the init
// result key for USB is "USBinit". A null event is logged as key 0, event 0.
#define KV_RECORDER_COMMON(P) \
	KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL P##init() { return Status(#P "init"); } \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##keyEvent(PluginKeyEvent* ev) \
	{ \
		Log(#P "keyEvent(%u, %u)", ev ? ev->key : 0u, ev ? ev->evt : 0u); \
	} \
	KV_RECORDER_COMMON_TAIL(P)

// Each use defines a full set of exported functions, so a prefix may appear only once and no
// separate definition of the same names may follow.
KV_RECORDER_COMMON(GS)
KV_RECORDER_COMMON(SPU2)
KV_RECORDER_COMMON(CDVD)
KV_RECORDER_COMMON(USB)
KV_RECORDER_COMMON(FW)
KV_RECORDER_COMMON(DEV9)
KV_RECORDER_COMMON_TAIL(PAD)

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL PADinit(uint32_t pads)
{
	// Logged by hand because Status has no room for arguments; the result key is still the bare
	// export name.
	Log("PADinit(%u)", pads);
	return ResultOf("PADinit");
}

// --------------------------------------------------------------------------------------
//  GS
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GSopen(void* dsp, const char* title, int32_t mode)
{
	// Text is needed for the title, since printing a null pointer with %s is undefined. The dsp
	// value is logged as an address and is not dereferenced.
	Log("GSopen(%p, \"%s\", %d)", dsp, Text(title), mode);
	return ResultOf("GSopen");
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GSopen2(void* dsp, uint32_t flags)
{
	Log("GSopen2(%p, %u)", dsp, flags);
	return ResultOf("GSopen2");
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSvsync(int32_t field)
{
	// Logged before any delay or hold, so a test can see from the log that the call has been
	// entered while it is still inside.
	Log("GSvsync(0x%x)", field);
	// "GSvsync.delayUs" makes a slow plug-in; with "GSvsync.hold" the n-th
	// call stays inside until "GSvsync.released" reaches n.
	if (const int32_t delay = ResultOf("GSvsync.delayUs"))
		usleep(useconds_t(delay));
	// With hold set and released at 0, the first call gets n = 1 and waits. Setting released to 1
	// lets it go, and the second call then waits for 2.
	const int32_t n = ++s_vsyncCalls;
	// Both settings are looked up again on each pass and the lock is free in between, so another
	// thread can release the call with kvtest_SetResult.
	while (ResultOf("GSvsync.hold") && ResultOf("GSvsync.released") < n)
		usleep(100);
}
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifTransfer(const uint32_t* mem, uint32_t qwc) { LogTransfer("GSgifTransfer", mem, qwc); }
// This transfer comes with an address and no quadword count, so the memory is not read and only
// the address is logged.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifTransfer1(const uint32_t* mem, uint32_t addr) { Log("GSgifTransfer1(0x%x)", addr); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifTransfer2(const uint32_t* mem, uint32_t qwc) { LogTransfer("GSgifTransfer2", mem, qwc); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifTransfer3(const uint32_t* mem, uint32_t qwc) { LogTransfer("GSgifTransfer3", mem, qwc); }

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSreadFIFO(uint64_t* mem)
{
	Log("GSreadFIFO()");
	// The four FIFO functions share one counter, so their values form a single sequence in call
	// order.
	FillFifo(mem, 1);
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSreadFIFO2(uint64_t* mem, int32_t qwc)
{
	Log("GSreadFIFO2(%d)", qwc);
	FillFifo(mem, qwc);
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSinitReadFIFO(uint64_t* mem)
{
	Log("GSinitReadFIFO()");
	FillFifo(mem, 1);
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSinitReadFIFO2(uint64_t* mem, int32_t qwc)
{
	Log("GSinitReadFIFO2(%d)", qwc);
	FillFifo(mem, qwc);
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL GSmakeSnapshot(const char* path)
{
	Log("GSmakeSnapshot(\"%s\")", Text(path));
	// Fixed: a result set for this name has no effect.
	return 0;
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSmakeSnapshot2(const char* path, int32_t*, int32_t flags)
{
	// The unnamed pointer is neither logged nor written through.
	Log("GSmakeSnapshot2(\"%s\", %d)", Text(path), flags);
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSirqCallback(PluginCallbackFn callback) { Log("GSirqCallback(%s)", callback ? "set" : "null"); }

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSprintf(int32_t timeout, const char* fmt, ...)
{
	// Starts empty, so a null format is logged as an empty string.
	char text[256] = "";
	if (fmt != nullptr)
	{
		va_list args;
		va_start(args, fmt);
		// The caller's variable arguments cannot be passed on to Log, so they are expanded here
		// first, cut at 255 characters.
		std::vsnprintf(text, sizeof(text), fmt, args);
		va_end(args);
	}
	Log("GSprintf(%d, \"%s\")", timeout, text);
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetBaseMem(void* privRegs) { Log("GSsetBaseMem(%p)", privRegs); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSwriteCSR(uint32_t csr) { Log("GSwriteCSR(0x%x)", csr); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetGameCRC(uint32_t crc, int32_t options) { Log("GSsetGameCRC(0x%08x, %d)", crc, options); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetFrameSkip(int32_t enabled) { Log("GSsetFrameSkip(%d)", enabled); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetVsync(int32_t enabled) { Log("GSsetVsync(%d)", enabled); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetExclusive(int32_t enabled) { Log("GSsetExclusive(%d)", enabled); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSchangeSaveState(int32_t slot, const char* filename) { Log("GSchangeSaveState(%d, \"%s\")", slot, Text(filename)); }

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgetTitleInfo2(char* dest, uint32_t length)
{
	Log("GSgetTitleInfo2(%u)", length);
	// snprintf cuts to fit and still terminates: a length of 4 yields "Rec".
	if (dest != nullptr && length > 0)
		std::snprintf(dest, length, "Recorder");
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSreset() { Log("GSreset()"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSsetupRecording(int32_t start, void* data) { Log("GSsetupRecording(%d, %p)", start, data); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL GSgifSoftReset(uint32_t pathMask) { Log("GSgifSoftReset(0x%x)", pathMask); }

// --------------------------------------------------------------------------------------
//  PAD
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL PADopen(void* dsp)
{
	Log("PADopen(%p)", dsp);
	return ResultOf("PADopen");
}

KV_PLUGIN_EXPORT uint8_t KV_PLUGIN_CALL PADstartPoll(int32_t pad)
{
	Log("PADstartPoll(%d)", pad);
	return 0xFF;
}

KV_PLUGIN_EXPORT uint8_t KV_PLUGIN_CALL PADpoll(uint8_t value)
{
	Log("PADpoll(0x%02x)", value);
	// Echoes the byte it was given, so a test can match replies to requests.
	return value;
}

// A negative configured result wraps to unsigned: -1 is returned as 0xFFFFFFFF.
KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL PADquery() { return static_cast<uint32_t>(Status("PADquery")); }

KV_PLUGIN_EXPORT PluginKeyEvent* KV_PLUGIN_CALL PADkeyEvent()
{
	Log("PADkeyEvent()");
	return nullptr;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL PADsetSlot(uint8_t port, uint8_t slot)
{
	Log("PADsetSlot(%u, %u)", port, slot);
	// The fallback here is 1, not 0; a test that wants 0 has to set it explicitly.
	return ResultOf("PADsetSlot", 1);
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL PADqueryMtap(uint8_t port)
{
	Log("PADqueryMtap(%u)", port);
	return ResultOf("PADqueryMtap");
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL PADupdate(int32_t pad) { Log("PADupdate(%d)", pad); }
// A null event is logged as key 0, just like a real event with that key.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL PADWriteEvent(PluginKeyEvent* ev) { Log("PADWriteEvent(%u)", ev ? ev->key : 0u); }

// --------------------------------------------------------------------------------------
//  SPU2
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL SPU2open(void* dsp)
{
	Log("SPU2open(%p)", dsp);
	return ResultOf("SPU2open");
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL SPU2reset() { return Status("SPU2reset"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2write(uint32_t addr, uint16_t value) { Log("SPU2write(0x%08x, 0x%04x)", addr, value); }

KV_PLUGIN_EXPORT uint16_t KV_PLUGIN_CALL SPU2read(uint32_t addr)
{
	Log("SPU2read(0x%08x)", addr);
	// Always zero; values passed to SPU2write are logged but not stored.
	return 0;
}

// The DMA functions log the size alone; the buffer is neither read nor written, and no completion
// is signalled.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2readDMA4Mem(uint16_t*, uint32_t size) { Log("SPU2readDMA4Mem(%u)", size); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2readDMA7Mem(uint16_t*, uint32_t size) { Log("SPU2readDMA7Mem(%u)", size); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2writeDMA4Mem(uint16_t*, uint32_t size) { Log("SPU2writeDMA4Mem(%u)", size); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2writeDMA7Mem(uint16_t*, uint32_t size) { Log("SPU2writeDMA7Mem(%u)", size); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2interruptDMA4() { Log("SPU2interruptDMA4()"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2interruptDMA7() { Log("SPU2interruptDMA7()"); }

KV_PLUGIN_EXPORT uint32_t KV_PLUGIN_CALL SPU2ReadMemAddr(int32_t core)
{
	Log("SPU2ReadMemAddr(%d)", core);
	return 0;
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2irqCallback(PluginCallbackFn spu2Irq, PluginCallbackFn dma4Done, PluginCallbackFn dma7Done)
{
	// Only whether each callback was given is logged. None is stored, so the plug-in never calls
	// them.
	Log("SPU2irqCallback(%s, %s, %s)", spu2Irq ? "set" : "null", dma4Done ? "set" : "null", dma7Done ? "set" : "null");
}

KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2setClockPtr(uint32_t* cycles) { Log("SPU2setClockPtr(%p)", static_cast<void*>(cycles)); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2async(uint32_t cycles) { Log("SPU2async(%u)", cycles); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2WriteMemAddr(int32_t core, uint32_t addr) { Log("SPU2WriteMemAddr(%d, 0x%x)", core, addr); }
// %p needs a pointer argument, hence the cast; the address is not accessed.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2setDMABaseAddr(uintptr_t base) { Log("SPU2setDMABaseAddr(%p)", reinterpret_cast<void*>(base)); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL SPU2setupRecording(int32_t start, void* data) { Log("SPU2setupRecording(%d, %p)", start, data); }

// --------------------------------------------------------------------------------------
//  CDVD
// --------------------------------------------------------------------------------------
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDopen(const char* path)
{
	Log("CDVDopen(\"%s\")", Text(path));
	return ResultOf("CDVDopen");
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDreadTrack(uint32_t lsn, int32_t mode)
{
	Log("CDVDreadTrack(%u, %d)", lsn, mode);
	// Fills the sector with the low byte of its number: lsn 300 is 0x12C, so each byte becomes
	// 0x2C. This happens even when the configured result reports a failure.
	std::memset(s_sector, static_cast<int>(lsn & 0xFF), sizeof(s_sector));
	return ResultOf("CDVDreadTrack");
}

KV_PLUGIN_EXPORT uint8_t* KV_PLUGIN_CALL CDVDgetBuffer()
{
	Log("CDVDgetBuffer()");
	// The plug-in keeps ownership. The pointer stays the same, but the next CDVDreadTrack
	// overwrites what it points to.
	return s_sector;
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDreadSubQ(uint32_t lsn, CdvdSubQ* subq)
{
	Log("CDVDreadSubQ(%u)", lsn);
	if (subq != nullptr)
		std::memset(subq, 0, sizeof(*subq));
	// The struct is zeroed whatever result is configured, so a simulated failure still changes it.
	return ResultOf("CDVDreadSubQ");
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetTN(CdvdTrackCount* count)
{
	Log("CDVDgetTN()");
	if (count != nullptr)
		*count = {1, 1};
	return ResultOf("CDVDgetTN");
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetTD(uint8_t track, CdvdTrackPosition* position)
{
	Log("CDVDgetTD(%u)", track);
	if (position != nullptr)
		*position = {0, 0};
	return ResultOf("CDVDgetTD");
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetTOC(void* toc)
{
	Log("CDVDgetTOC()");
	// The caller's block must hold at least CdvdTocSize bytes, as that many are cleared.
	if (toc != nullptr)
		std::memset(toc, 0, CdvdTocSize);
	return ResultOf("CDVDgetTOC");
}

// Returns 0 until a test sets a result under this name; the tray functions below work the same
// way.
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetDiskType() { return Status("CDVDgetDiskType"); }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetTrayStatus() { return Status("CDVDgetTrayStatus"); }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDctrlTrayOpen() { return Status("CDVDctrlTrayOpen"); }
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDctrlTrayClose() { return Status("CDVDctrlTrayClose"); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL CDVDnewDiskCB(PluginCallbackFn callback) { Log("CDVDnewDiskCB(%s)", callback ? "set" : "null"); }

// Reads hand back nothing; the log says what was asked.
KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDreadSector(uint8_t*, uint32_t lsn, int32_t mode)
{
	Log("CDVDreadSector(%u, %d)", lsn, mode);
	return ResultOf("CDVDreadSector");
}

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetBuffer2(uint8_t*) { return Status("CDVDgetBuffer2"); }

KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL CDVDgetDualInfo(int32_t* dualType, uint32_t* layer1Start)
{
	Log("CDVDgetDualInfo()");
	if (dualType != nullptr)
		*dualType = 0;
	if (layer1Start != nullptr)
		*layer1Start = 0;
	// Fixed at 1 and not taken from the results, unlike most CDVD calls above.
	return 1;
}

// --------------------------------------------------------------------------------------
//  USB, FW, DEV9: register ports
// --------------------------------------------------------------------------------------
#define KV_RECORDER_PORT_OPEN(P) \
	KV_PLUGIN_EXPORT int32_t KV_PLUGIN_CALL P##open(void* dsp) \
	{ \
		Log(#P "open(%p)", dsp); \
		return ResultOf(#P "open"); \
	}

// The width is pasted into both the type and the name: (USB, 16) defines uint16_t USBread16 and
// logs "USBread16(...)".
#define KV_RECORDER_PORT_READ(P, bits) \
	KV_PLUGIN_EXPORT uint##bits##_t KV_PLUGIN_CALL P##read##bits(uint32_t addr) \
	{ \
		Log(#P "read" #bits "(0x%08x)", addr); \
		return 0; \
	}

// The value is widened to 32 bits so that one format fits all three widths.
#define KV_RECORDER_PORT_WRITE(P, bits) \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##write##bits(uint32_t addr, uint##bits##_t value) \
	{ \
		Log(#P "write" #bits "(0x%08x, 0x%x)", addr, static_cast<uint32_t>(value)); \
	}

// Not used for FW, whose callback has a different type and which has no handler export here. The
// callback is only logged, while irqHandler returns the shared recording handler.
#define KV_RECORDER_PORT_IRQ(P) \
	KV_PLUGIN_EXPORT void KV_PLUGIN_CALL P##irqCallback(PluginCycleCallbackFn callback) \
	{ \
		Log(#P "irqCallback(%s)", callback ? "set" : "null"); \
	} \
	KV_PLUGIN_EXPORT PluginIrqHandlerFn KV_PLUGIN_CALL P##irqHandler() \
	{ \
		Log(#P "irqHandler()"); \
		return RecorderIrqHandler; \
	}

KV_RECORDER_PORT_OPEN(USB)
KV_RECORDER_PORT_READ(USB, 8)
KV_RECORDER_PORT_READ(USB, 16)
KV_RECORDER_PORT_READ(USB, 32)
KV_RECORDER_PORT_WRITE(USB, 8)
KV_RECORDER_PORT_WRITE(USB, 16)
KV_RECORDER_PORT_WRITE(USB, 32)
KV_RECORDER_PORT_IRQ(USB)
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL USBasync(uint32_t cycles) { Log("USBasync(%u)", cycles); }
// The memory pointer is logged but not kept.
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL USBsetRAM(void* iopMem) { Log("USBsetRAM(%p)", iopMem); }

// This port is accessed in 32-bit units only, so the narrower reads and writes are not generated.
KV_RECORDER_PORT_OPEN(FW)
KV_RECORDER_PORT_READ(FW, 32)
KV_RECORDER_PORT_WRITE(FW, 32)
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL FWirqCallback(PluginCallbackFn callback) { Log("FWirqCallback(%s)", callback ? "set" : "null"); }

// The same set of port functions as USB, followed by the DMA pair, which logs sizes without
// touching the buffers.
KV_RECORDER_PORT_OPEN(DEV9)
KV_RECORDER_PORT_READ(DEV9, 8)
KV_RECORDER_PORT_READ(DEV9, 16)
KV_RECORDER_PORT_READ(DEV9, 32)
KV_RECORDER_PORT_WRITE(DEV9, 8)
KV_RECORDER_PORT_WRITE(DEV9, 16)
KV_RECORDER_PORT_WRITE(DEV9, 32)
KV_RECORDER_PORT_IRQ(DEV9)
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL DEV9readDMA8Mem(uint32_t*, int32_t size) { Log("DEV9readDMA8Mem(%d)", size); }
KV_PLUGIN_EXPORT void KV_PLUGIN_CALL DEV9writeDMA8Mem(uint32_t*, int32_t size) { Log("DEV9writeDMA8Mem(%d)", size); }
