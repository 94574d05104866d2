#pragma once

// The plug-in interface as both sides see it: plug-in ids, type bits and API
// versions, the records passed across, and the signature of every exported
// function. The emulator binds the exports into function pointers of the
// *Fn types below (PluginTables.h); a plug-in library defines KV_PLUGIN_LIBRARY
// and gets the prototypes of every export, so a definition with a wrong
// signature does not compile.
//
// Plain C++ with fixed-width types only: plug-ins do not link the toolkit.

#include <cstddef>
#include <cstdint>

// One calling convention for every export and every callback, on both sides.
#if defined(__i386__)
#define KV_PLUGIN_CALL __attribute__((cdecl))
#else
#define KV_PLUGIN_CALL
#endif

#define KV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// --------------------------------------------------------------------------------------
//  Ids, type bits, API versions
// --------------------------------------------------------------------------------------
enum PluginsEnum_t
{
	PluginId_GS = 0,
	PluginId_PAD,
	PluginId_SPU2,
	PluginId_CDVD,
	PluginId_USB,
	PluginId_FW,
	PluginId_DEV9,
	PluginId_Count, // the library plug-ins; 7 itself names none

	PluginId_Mcd = 8, // built in, not a library
};

enum PluginTypeBits : uint32_t
{
	PluginType_GS = 0x01,
	PluginType_PAD = 0x02,
	PluginType_SPU2 = 0x04,
	PluginType_CDVD = 0x08,
	PluginType_DEV9 = 0x10,
	PluginType_USB = 0x20,
	PluginType_FW = 0x40,
};

enum PluginApiVersions : uint32_t
{
	PluginApiVersion_GS = 6,
	PluginApiVersion_PAD = 2,
	PluginApiVersion_SPU2 = 5,
	PluginApiVersion_CDVD = 5,
	PluginApiVersion_USB = 3,
	PluginApiVersion_FW = 2,
	PluginApiVersion_DEV9 = 3,
};

// The word PS2EgetLibVersion2 returns: byte 2 the API version, bytes 1, 0 and 3
// the library's own version text "major.minor.patch".
constexpr uint32_t MakePluginVersionWord(uint32_t api, uint32_t major, uint32_t minor, uint32_t patch)
{
	return ((patch & 0xFF) << 24) | ((api & 0xFF) << 16) | ((major & 0xFF) << 8) | (minor & 0xFF);
}

// --------------------------------------------------------------------------------------
//  Records
// --------------------------------------------------------------------------------------
enum FreezeModes
{
	FreezeMode_Load = 0, // thaw from data
	FreezeMode_Save = 1, // write into data
	FreezeMode_Size = 2, // report the size needed
};

struct FreezeData
{
	int32_t size; // bytes
	uint8_t* data;
};

// A key event; a zero key code ends the polling. The event kind is the PAD
// library's and the GUI's business.
struct PluginKeyEvent
{
	uint32_t key;
	uint32_t evt;
};

// Q sub-channel of a CD sector (BCD fields, as on the disc).
struct CdvdSubQ
{
	uint8_t ctrlAdr;
	uint8_t trackNum;
	uint8_t trackIndex;
	uint8_t trackM, trackS, trackF; // position within the track
	uint8_t zero;
	uint8_t discM, discS, discF; // position on the disc
};

struct CdvdTrackCount
{
	uint8_t firstTrack;
	uint8_t lastTrack;
};

struct CdvdTrackPosition
{
	uint32_t lsn;
	uint8_t type;
};

// Size of the buffer CDVDgetTOC fills.
constexpr size_t CdvdTocSize = 2064;

// Callbacks the host hands to the plug-ins.
typedef void(KV_PLUGIN_CALL* PluginCallbackFn)();
typedef void(KV_PLUGIN_CALL* PluginCycleCallbackFn)(int32_t cycles);
typedef int32_t(KV_PLUGIN_CALL* PluginIrqHandlerFn)();

// --------------------------------------------------------------------------------------
//  Exports
// --------------------------------------------------------------------------------------
// Each list calls X(result, name, (parameters)) once per export, in the order
// the host binds them.

// clang-format off
#define KV_IDENTIFICATION_API(X)                                        \
	X(const char*, PS2EgetLibName, ())                                  \
	X(uint32_t, PS2EgetLibType, ())                                     \
	X(uint32_t, PS2EgetLibVersion2, (uint32_t type))                    \
	X(void, PS2EsetEmuVersion, (const char* emuName, uint32_t version))
// clang-format on

// The ten functions every type has, full name = short name + suffix.
#define KV_COMMON_API_TAIL(X, P) \
	X(void, P##close, ()) \
	X(void, P##shutdown, ()) \
	X(void, P##setSettingsDir, (const char* dir)) \
	X(void, P##setLogDir, (const char* dir)) \
	X(int32_t, P##freeze, (int32_t mode, FreezeData * data)) \
	X(int32_t, P##test, ()) \
	X(void, P##configure, ()) \
	X(void, P##about, ())

#define KV_COMMON_API(X, P) \
	X(int32_t, P##init, ()) \
	X(void, P##keyEvent, (PluginKeyEvent * ev)) \
	KV_COMMON_API_TAIL(X, P)

// PAD's init takes the pad mask, and its keyEvent export is PAD's own
// PADkeyEvent (listed with the PAD functions).
// clang-format off
#define KV_PAD_COMMON_API(X)                                            \
	X(int32_t, PADinit, (uint32_t pads))                                \
	KV_COMMON_API_TAIL(X, PAD)
// clang-format on

// clang-format off
#define KV_GS_REQUIRED_API(X)                                                    \
	X(int32_t, GSopen, (void* dsp, const char* title, int32_t mode))             \
	X(void, GSvsync, (int32_t field))                                            \
	X(void, GSgifTransfer, (const uint32_t* mem, uint32_t qwc))                  \
	X(void, GSgifTransfer2, (const uint32_t* mem, uint32_t qwc))                 \
	X(void, GSgifTransfer3, (const uint32_t* mem, uint32_t qwc))                 \
	X(void, GSreadFIFO2, (uint64_t * mem, int32_t qwc))                          \
	X(int32_t, GSmakeSnapshot, (const char* path))                               \
	X(void, GSirqCallback, (PluginCallbackFn callback))                          \
	X(void, GSprintf, (int32_t timeout, const char* fmt, ...))                   \
	X(void, GSsetBaseMem, (void* privRegs))                                      \
	X(void, GSwriteCSR, (uint32_t csr))                                          \
	X(void, GSsetGameCRC, (uint32_t crc, int32_t options))                       \
	X(void, GSsetFrameSkip, (int32_t enabled))                                   \
	X(void, GSsetVsync, (int32_t enabled))                                       \
	X(void, GSsetExclusive, (int32_t enabled))                                   \
	X(void, GSchangeSaveState, (int32_t slot, const char* filename))             \
	X(void, GSgetTitleInfo2, (char* dest, uint32_t length))
// clang-format on

// clang-format off
#define KV_GS_OPTIONAL_API(X)                                                    \
	X(int32_t, GSopen2, (void* dsp, uint32_t flags))                             \
	X(void, GSreset, ())                                                         \
	X(void, GSsetupRecording, (int32_t start, void* data))                       \
	X(void, GSmakeSnapshot2, (const char* path, int32_t* size, int32_t flags))   \
	X(void, GSgifSoftReset, (uint32_t pathMask))                                 \
	X(void, GSreadFIFO, (uint64_t * mem))                                        \
	X(void, GSinitReadFIFO, (uint64_t * mem))                                    \
	X(void, GSinitReadFIFO2, (uint64_t * mem, int32_t qwc))                      \
	X(void, GSgifTransfer1, (const uint32_t* mem, uint32_t addr))
// clang-format on

// clang-format off
#define KV_PAD_REQUIRED_API(X)                                                   \
	X(int32_t, PADopen, (void* dsp))                                             \
	X(uint8_t, PADstartPoll, (int32_t pad))                                      \
	X(uint8_t, PADpoll, (uint8_t value))                                         \
	X(uint32_t, PADquery, ())                                                    \
	X(PluginKeyEvent*, PADkeyEvent, ())                                          \
	X(int32_t, PADsetSlot, (uint8_t port, uint8_t slot))                         \
	X(int32_t, PADqueryMtap, (uint8_t port))
// clang-format on

// clang-format off
#define KV_PAD_OPTIONAL_API(X)                                                   \
	X(void, PADupdate, (int32_t pad))                                            \
	X(void, PADWriteEvent, (PluginKeyEvent * ev))
// clang-format on

// clang-format off
#define KV_SPU2_REQUIRED_API(X)                                                  \
	X(int32_t, SPU2open, (void* dsp))                                            \
	X(int32_t, SPU2reset, ())                                                    \
	X(void, SPU2write, (uint32_t addr, uint16_t value))                          \
	X(uint16_t, SPU2read, (uint32_t addr))                                       \
	X(void, SPU2readDMA4Mem, (uint16_t * mem, uint32_t size))                    \
	X(void, SPU2readDMA7Mem, (uint16_t * mem, uint32_t size))                    \
	X(void, SPU2writeDMA4Mem, (uint16_t * mem, uint32_t size))                   \
	X(void, SPU2writeDMA7Mem, (uint16_t * mem, uint32_t size))                   \
	X(void, SPU2interruptDMA4, ())                                               \
	X(void, SPU2interruptDMA7, ())                                               \
	X(uint32_t, SPU2ReadMemAddr, (int32_t core))                                 \
	X(void, SPU2irqCallback, (PluginCallbackFn spu2Irq, PluginCallbackFn dma4Done, PluginCallbackFn dma7Done))
// clang-format on

// clang-format off
#define KV_SPU2_OPTIONAL_API(X)                                                  \
	X(void, SPU2setClockPtr, (uint32_t * cycles))                                \
	X(void, SPU2async, (uint32_t cycles))                                        \
	X(void, SPU2WriteMemAddr, (int32_t core, uint32_t addr))                     \
	X(void, SPU2setDMABaseAddr, (uintptr_t base))                                \
	X(void, SPU2setupRecording, (int32_t start, void* data))
// clang-format on

// Also the slots of the plug-in disc source, in this order.
// clang-format off
#define KV_CDVD_REQUIRED_API(X)                                                  \
	X(int32_t, CDVDopen, (const char* path))                                     \
	X(void, CDVDclose, ())                                                       \
	X(int32_t, CDVDreadTrack, (uint32_t lsn, int32_t mode))                      \
	X(uint8_t*, CDVDgetBuffer, ())                                               \
	X(int32_t, CDVDreadSubQ, (uint32_t lsn, CdvdSubQ * subq))                    \
	X(int32_t, CDVDgetTN, (CdvdTrackCount * count))                              \
	X(int32_t, CDVDgetTD, (uint8_t track, CdvdTrackPosition * position))         \
	X(int32_t, CDVDgetTOC, (void* toc))                                          \
	X(int32_t, CDVDgetDiskType, ())                                              \
	X(int32_t, CDVDgetTrayStatus, ())                                            \
	X(int32_t, CDVDctrlTrayOpen, ())                                             \
	X(int32_t, CDVDctrlTrayClose, ())                                            \
	X(void, CDVDnewDiskCB, (PluginCallbackFn callback))                          \
	X(int32_t, CDVDreadSector, (uint8_t * dest, uint32_t lsn, int32_t mode))     \
	X(int32_t, CDVDgetBuffer2, (uint8_t * dest))                                 \
	X(int32_t, CDVDgetDualInfo, (int32_t * dualType, uint32_t * layer1Start))
// clang-format on

// clang-format off
#define KV_USB_REQUIRED_API(X)                                                   \
	X(int32_t, USBopen, (void* dsp))                                             \
	X(uint8_t, USBread8, (uint32_t addr))                                        \
	X(uint16_t, USBread16, (uint32_t addr))                                      \
	X(uint32_t, USBread32, (uint32_t addr))                                      \
	X(void, USBwrite8, (uint32_t addr, uint8_t value))                           \
	X(void, USBwrite16, (uint32_t addr, uint16_t value))                         \
	X(void, USBwrite32, (uint32_t addr, uint32_t value))                         \
	X(void, USBirqCallback, (PluginCycleCallbackFn callback))                    \
	X(PluginIrqHandlerFn, USBirqHandler, ())
// clang-format on

// clang-format off
#define KV_USB_OPTIONAL_API(X)                                                   \
	X(void, USBasync, (uint32_t cycles))                                         \
	X(void, USBsetRAM, (void* iopMem))
// clang-format on

// clang-format off
#define KV_FW_REQUIRED_API(X)                                                    \
	X(int32_t, FWopen, (void* dsp))                                              \
	X(uint32_t, FWread32, (uint32_t addr))                                       \
	X(void, FWwrite32, (uint32_t addr, uint32_t value))                          \
	X(void, FWirqCallback, (PluginCallbackFn callback))
// clang-format on

// clang-format off
#define KV_DEV9_REQUIRED_API(X)                                                  \
	X(int32_t, DEV9open, (void* dsp))                                            \
	X(uint8_t, DEV9read8, (uint32_t addr))                                       \
	X(uint16_t, DEV9read16, (uint32_t addr))                                     \
	X(uint32_t, DEV9read32, (uint32_t addr))                                     \
	X(void, DEV9write8, (uint32_t addr, uint8_t value))                          \
	X(void, DEV9write16, (uint32_t addr, uint16_t value))                        \
	X(void, DEV9write32, (uint32_t addr, uint32_t value))                        \
	X(void, DEV9readDMA8Mem, (uint32_t * mem, int32_t size))                     \
	X(void, DEV9writeDMA8Mem, (uint32_t * mem, int32_t size))                    \
	X(void, DEV9irqCallback, (PluginCycleCallbackFn callback))                   \
	X(PluginIrqHandlerFn, DEV9irqHandler, ())
// clang-format on

// Every type function (not the common ones), required tables then optional.
// clang-format off
#define KV_TYPE_API(X)          \
	KV_GS_REQUIRED_API(X)       \
	KV_GS_OPTIONAL_API(X)       \
	KV_PAD_REQUIRED_API(X)      \
	KV_PAD_OPTIONAL_API(X)      \
	KV_SPU2_REQUIRED_API(X)     \
	KV_SPU2_OPTIONAL_API(X)     \
	KV_CDVD_REQUIRED_API(X)     \
	KV_USB_REQUIRED_API(X)      \
	KV_USB_OPTIONAL_API(X)      \
	KV_FW_REQUIRED_API(X)       \
	KV_DEV9_REQUIRED_API(X)
// clang-format on

// Every common export of every type.
// clang-format off
#define KV_ALL_COMMON_API(X)    \
	KV_COMMON_API(X, GS)        \
	KV_PAD_COMMON_API(X)        \
	KV_COMMON_API(X, SPU2)      \
	KV_COMMON_API(X, CDVD)      \
	KV_COMMON_API(X, USB)       \
	KV_COMMON_API(X, FW)        \
	KV_COMMON_API(X, DEV9)
// clang-format on

// Function-pointer types, one per export: GSopenFn, PADinitFn, ...
#define KV_DECLARE_PLUGIN_FN_TYPE(result, name, params) typedef result(KV_PLUGIN_CALL* name##Fn) params;
KV_IDENTIFICATION_API(KV_DECLARE_PLUGIN_FN_TYPE)
KV_TYPE_API(KV_DECLARE_PLUGIN_FN_TYPE)
KV_ALL_COMMON_API(KV_DECLARE_PLUGIN_FN_TYPE)
#undef KV_DECLARE_PLUGIN_FN_TYPE

// The slot types of the common block, whatever the type.
typedef int32_t(KV_PLUGIN_CALL* PluginInitFn)();
typedef void(KV_PLUGIN_CALL* PluginCloseFn)();
typedef void(KV_PLUGIN_CALL* PluginShutdownFn)();
typedef void(KV_PLUGIN_CALL* PluginKeyEventFn)(PluginKeyEvent* ev);
typedef void(KV_PLUGIN_CALL* PluginSetDirFn)(const char* dir);
typedef int32_t(KV_PLUGIN_CALL* PluginFreezeFn)(int32_t mode, FreezeData* data);
typedef int32_t(KV_PLUGIN_CALL* PluginTestFn)();
typedef void(KV_PLUGIN_CALL* PluginConfigureFn)();
typedef void(KV_PLUGIN_CALL* PluginAboutFn)();

#ifdef KV_PLUGIN_LIBRARY
// The library side: prototypes of every export.
#define KV_DECLARE_PLUGIN_EXPORT(result, name, params) KV_PLUGIN_EXPORT result KV_PLUGIN_CALL name params;
KV_IDENTIFICATION_API(KV_DECLARE_PLUGIN_EXPORT)
KV_TYPE_API(KV_DECLARE_PLUGIN_EXPORT)
KV_ALL_COMMON_API(KV_DECLARE_PLUGIN_EXPORT)
#undef KV_DECLARE_PLUGIN_EXPORT
#endif
