/*
 * Holds the data that drives plug-in binding: the type table, the program-wide function pointers
 * and, for each type, the lists of exports to look up. Each list row pairs an export name with a
 * small function that casts the found address to the right type and stores it; rows of required
 * functions also carry a fallback. PluginInstance walks these lists until it meets a null name, so
 * each list must keep its end row. The type table and both index arrays are addressed by plug-in
 * id, which makes their row order part of the contract.
 */
#include "pluginhost/PluginTables.h"

#include "cdvd/CdvdSource.h"
#include "pluginhost/PluginDefaults.h"

#include "Utilities/FastFormatString.h"

#include <cstddef>

// --------------------------------------------------------------------------------------
//  PluginInfo
// --------------------------------------------------------------------------------------
const PluginInfo PluginInfoTable[] = {
	{"GS", PluginId_GS, PluginType_GS, PluginApiVersion_GS},
	{"PAD", PluginId_PAD, PluginType_PAD, PluginApiVersion_PAD},
	{"SPU2", PluginId_SPU2, PluginType_SPU2, PluginApiVersion_SPU2},
	{"CDVD", PluginId_CDVD, PluginType_CDVD, PluginApiVersion_CDVD},
	{"USB", PluginId_USB, PluginType_USB, PluginApiVersion_USB},
	{"FW", PluginId_FW, PluginType_FW, PluginApiVersion_FW},
	{"DEV9", PluginId_DEV9, PluginType_DEV9, PluginApiVersion_DEV9},
	{nullptr, 0, 0, 0},
	{"Mcd", PluginId_Mcd, 0, 0},
};

wxString PluginInfo::GetShortname() const
{
	return wxString::FromUTF8(shortname);
}

// Ids 0 to 6 are row indexes. The memory card's row lies behind the null row, at PluginId_Count +
// 1 = 8, so id 7 is refused rather than answered with the null row.
const PluginInfo* FindPluginInfo(int id)
{
	if (id >= 0 && id < PluginId_Count)
		return &PluginInfoTable[id];
	if (id == PluginId_Mcd)
		return &PluginInfoTable[PluginId_Count + 1];
	return nullptr;
}

wxString GetPluginShortName(int id)
{
	const PluginInfo* info = FindPluginInfo(id);
	return info ? info->GetShortname() : wxString(L"Unknown");
}

// --------------------------------------------------------------------------------------
//  Version word
// --------------------------------------------------------------------------------------
uint32_t GetPluginApiVersion(uint32_t versionWord)
{
	// For the word 0x03060A05 the shift leaves 0x0306 and the mask 0x06, so the API version is 6.
	return (versionWord >> 16) & 0xFF;
}

wxString FormatPluginVersion(uint32_t versionWord)
{
	// The order is byte 1, byte 0, byte 3: 0x03060A05 gives "10.5.3". The casts supply the signed
	// int that %d expects.
	return FormatText(L"%d.%d.%d", int((versionWord >> 8) & 0xFF), int(versionWord & 0xFF),
		int((versionWord >> 24) & 0xFF));
}

// The match is exact, so a library with a newer API version is refused just like one with an older
// version. The other three bytes play no part.
bool IsPluginApiVersionAccepted(const PluginInfo& info, uint32_t versionWord)
{
	return GetPluginApiVersion(versionWord) == info.version;
}

// --------------------------------------------------------------------------------------
//  Program-wide function pointers
// --------------------------------------------------------------------------------------
#define KV_DEFINE_BOUND_POINTER(result, name, params) name##Fn name = nullptr;
// Each list entry becomes one definition, such as GSopenFn GSopen = nullptr. The CDVD list is left
// out because its names are references, defined separately below.
KV_GS_REQUIRED_API(KV_DEFINE_BOUND_POINTER)
KV_GS_OPTIONAL_API(KV_DEFINE_BOUND_POINTER)
KV_PAD_REQUIRED_API(KV_DEFINE_BOUND_POINTER)
KV_PAD_OPTIONAL_API(KV_DEFINE_BOUND_POINTER)
KV_SPU2_REQUIRED_API(KV_DEFINE_BOUND_POINTER)
KV_SPU2_OPTIONAL_API(KV_DEFINE_BOUND_POINTER)
KV_USB_REQUIRED_API(KV_DEFINE_BOUND_POINTER)
KV_USB_OPTIONAL_API(KV_DEFINE_BOUND_POINTER)
KV_FW_REQUIRED_API(KV_DEFINE_BOUND_POINTER)
KV_DEV9_REQUIRED_API(KV_DEFINE_BOUND_POINTER)
#undef KV_DEFINE_BOUND_POINTER

CDVDopenFn& CDVDopen = cdvdPluginSource.open;
// Being references, these names own no storage: binding CDVDclose writes cdvdPluginSource.close,
// and a call through the name uses whatever that slot holds at the time.
CDVDcloseFn& CDVDclose = cdvdPluginSource.close;
CDVDreadTrackFn& CDVDreadTrack = cdvdPluginSource.readTrack;
CDVDgetBufferFn& CDVDgetBuffer = cdvdPluginSource.getBuffer;
CDVDreadSubQFn& CDVDreadSubQ = cdvdPluginSource.readSubQ;
CDVDgetTNFn& CDVDgetTN = cdvdPluginSource.getTN;
CDVDgetTDFn& CDVDgetTD = cdvdPluginSource.getTD;
CDVDgetTOCFn& CDVDgetTOC = cdvdPluginSource.getTOC;
CDVDgetDiskTypeFn& CDVDgetDiskType = cdvdPluginSource.getDiskType;
CDVDgetTrayStatusFn& CDVDgetTrayStatus = cdvdPluginSource.getTrayStatus;
CDVDctrlTrayOpenFn& CDVDctrlTrayOpen = cdvdPluginSource.ctrlTrayOpen;
CDVDctrlTrayCloseFn& CDVDctrlTrayClose = cdvdPluginSource.ctrlTrayClose;
CDVDnewDiskCBFn& CDVDnewDiskCB = cdvdPluginSource.newDiskCB;
CDVDreadSectorFn& CDVDreadSector = cdvdPluginSource.readSector;
CDVDgetBuffer2Fn& CDVDgetBuffer2 = cdvdPluginSource.getBuffer2;
CDVDgetDualInfoFn& CDVDgetDualInfo = cdvdPluginSource.getDualInfo;

// --------------------------------------------------------------------------------------
//  Binding tables
// --------------------------------------------------------------------------------------
template <typename Target>
static void StoreFn(Target& target, PluginFnPtr fn)
{
	// Target is deduced from the variable itself, so the generic pointer is cast back to that
	// variable's own function type. Calling through any other type would be undefined.
	target = reinterpret_cast<Target>(fn);
}

// Takes the function by value, so a function name decays to a pointer that can be cast.
template <typename Fn>
static PluginFnPtr AsPluginFn(Fn fn)
{
	return reinterpret_cast<PluginFnPtr>(fn);
}
// Needed for rows without a fallback: reinterpret_cast cannot turn nullptr into a function
// pointer, and this overload is preferred over the template for that argument.
static PluginFnPtr AsPluginFn(std::nullptr_t)
{
	return nullptr;
}

#define KV_FN(fn) AsPluginFn(fn)
// Brace initialisers as macro bodies, kept as written.
// clang-format off
// A required function; def is the host's stand-in or nullptr.
#define KV_BIND(name, def) {#name, [](PluginFnPtr fn) { StoreFn(name, fn); }, KV_FN(def)}
// The name serves both as the export's string and as the variable written, so the two cannot drift
// apart. The lambda captures nothing, which lets it convert to the plain function pointer the row
// stores.
#define KV_BIND_OPTIONAL(name) {#name, [](PluginFnPtr fn) { StoreFn(name, fn); }}
// The slot name doubles as the export suffix: init yields "init" and a lambda that writes
// api.init. Renaming a PluginCommonApi member therefore changes which export is looked up.
#define KV_BIND_COMMON(slot, def) {#slot, [](PluginCommonApi& api, PluginFnPtr fn) { StoreFn(api.slot, fn); }, KV_FN(def)}
// The binding loops test only the name for null, and stop before they would call this row's null
// Store.
#define KV_END_REQUIRED {nullptr, nullptr, nullptr}
#define KV_END_OPTIONAL {nullptr, nullptr}
// clang-format on

const CommonApiBinding CommonApiBindings[] = {
	KV_BIND_COMMON(init, nullptr),
	KV_BIND_COMMON(close, nullptr),
	KV_BIND_COMMON(shutdown, nullptr),
	KV_BIND_COMMON(keyEvent, PluginDefaults::IgnoreKeyEvent),
	KV_BIND_COMMON(setSettingsDir, PluginDefaults::IgnoreFolder),
	KV_BIND_COMMON(setLogDir, PluginDefaults::IgnoreFolder),
	KV_BIND_COMMON(freeze, PluginDefaults::Freeze),
	KV_BIND_COMMON(test, PluginDefaults::Test),
	KV_BIND_COMMON(configure, PluginDefaults::DoNothing),
	KV_BIND_COMMON(about, PluginDefaults::DoNothing),
	{nullptr, nullptr, nullptr},
};

// A nullptr fallback makes the export mandatory, and a library lacking it fails to load. GSopen is
// mandatory even for a library that also offers GSopen2.
static const PluginApiBinding GsBindings[] = {
	KV_BIND(GSopen, nullptr),
	KV_BIND(GSvsync, nullptr),
	KV_BIND(GSgifTransfer, PluginDefaults::GSgifTransfer),
	KV_BIND(GSgifTransfer2, nullptr),
	KV_BIND(GSgifTransfer3, nullptr),
	KV_BIND(GSreadFIFO2, PluginDefaults::GSreadFIFO2),
	KV_BIND(GSmakeSnapshot, PluginDefaults::GSmakeSnapshot),
	KV_BIND(GSirqCallback, PluginDefaults::IgnoreCallback),
	KV_BIND(GSprintf, PluginDefaults::GSprintf),
	KV_BIND(GSsetBaseMem, nullptr),
	KV_BIND(GSwriteCSR, nullptr),
	KV_BIND(GSsetGameCRC, PluginDefaults::GSsetGameCRC),
	KV_BIND(GSsetFrameSkip, PluginDefaults::IgnoreSwitch),
	KV_BIND(GSsetVsync, PluginDefaults::IgnoreSwitch),
	KV_BIND(GSsetExclusive, PluginDefaults::IgnoreSwitch),
	KV_BIND(GSchangeSaveState, PluginDefaults::GSchangeSaveState),
	KV_BIND(GSgetTitleInfo2, PluginDefaults::GSgetTitleInfo2),
	KV_END_REQUIRED,
};

// Whether GSopen2 is null steers SysCorePlugins: it decides when Open waits for the GS thread and
// whether closing GS closes PAD first.
static const PluginApiOptionalBinding GsOptionalBindings[] = {
	KV_BIND_OPTIONAL(GSopen2),
	KV_BIND_OPTIONAL(GSreset),
	KV_BIND_OPTIONAL(GSsetupRecording),
	KV_BIND_OPTIONAL(GSmakeSnapshot2),
	KV_BIND_OPTIONAL(GSgifSoftReset),
	KV_BIND_OPTIONAL(GSreadFIFO),
	KV_BIND_OPTIONAL(GSinitReadFIFO),
	KV_BIND_OPTIONAL(GSinitReadFIFO2),
	KV_BIND_OPTIONAL(GSgifTransfer1),
	KV_END_OPTIONAL,
};

// PADkeyEvent is also found by the common pass as "PAD" + "keyEvent", so the same export lands in
// the common slot too. SysCorePlugins::KeyEvent skips PAD for that reason.
static const PluginApiBinding PadBindings[] = {
	KV_BIND(PADopen, nullptr),
	KV_BIND(PADstartPoll, nullptr),
	KV_BIND(PADpoll, nullptr),
	KV_BIND(PADquery, nullptr),
	KV_BIND(PADkeyEvent, nullptr),
	KV_BIND(PADsetSlot, PluginDefaults::PADsetSlot),
	KV_BIND(PADqueryMtap, PluginDefaults::PADqueryMtap),
	KV_END_REQUIRED,
};

static const PluginApiOptionalBinding PadOptionalBindings[] = {
	KV_BIND_OPTIONAL(PADupdate),
	KV_BIND_OPTIONAL(PADWriteEvent),
	KV_END_OPTIONAL,
};

// SPU2irqCallback has no fallback and is called without a null test once the plug-in has opened.
static const PluginApiBinding Spu2Bindings[] = {
	KV_BIND(SPU2open, nullptr),
	KV_BIND(SPU2reset, PluginDefaults::SPU2reset),
	KV_BIND(SPU2write, nullptr),
	KV_BIND(SPU2read, nullptr),
	KV_BIND(SPU2readDMA4Mem, nullptr),
	KV_BIND(SPU2readDMA7Mem, nullptr),
	KV_BIND(SPU2writeDMA4Mem, nullptr),
	KV_BIND(SPU2writeDMA7Mem, nullptr),
	KV_BIND(SPU2interruptDMA4, nullptr),
	KV_BIND(SPU2interruptDMA7, nullptr),
	KV_BIND(SPU2ReadMemAddr, nullptr),
	KV_BIND(SPU2irqCallback, nullptr),
	KV_END_REQUIRED,
};

// SPU2setClockPtr and SPU2setDMABaseAddr are tested for null in OpenPlugin_SPU2 before they are
// called.
static const PluginApiOptionalBinding Spu2OptionalBindings[] = {
	KV_BIND_OPTIONAL(SPU2setClockPtr),
	KV_BIND_OPTIONAL(SPU2async),
	KV_BIND_OPTIONAL(SPU2WriteMemAddr),
	KV_BIND_OPTIONAL(SPU2setDMABaseAddr),
	KV_BIND_OPTIONAL(SPU2setupRecording),
	KV_END_OPTIONAL,
};

// The stores go through the references above into the disc source. CDVDnewDiskCB needs its
// fallback because SysCorePlugins::Load calls it unconditionally.
static const PluginApiBinding CdvdBindings[] = {
	KV_BIND(CDVDopen, nullptr),
	KV_BIND(CDVDclose, nullptr),
	KV_BIND(CDVDreadTrack, nullptr),
	KV_BIND(CDVDgetBuffer, nullptr),
	KV_BIND(CDVDreadSubQ, nullptr),
	KV_BIND(CDVDgetTN, nullptr),
	KV_BIND(CDVDgetTD, nullptr),
	KV_BIND(CDVDgetTOC, nullptr),
	KV_BIND(CDVDgetDiskType, nullptr),
	KV_BIND(CDVDgetTrayStatus, nullptr),
	KV_BIND(CDVDctrlTrayOpen, nullptr),
	KV_BIND(CDVDctrlTrayClose, nullptr),
	KV_BIND(CDVDnewDiskCB, PluginDefaults::IgnoreCallback),
	KV_BIND(CDVDreadSector, PluginDefaults::CDVDreadSector),
	KV_BIND(CDVDgetBuffer2, PluginDefaults::CDVDgetBuffer2),
	KV_BIND(CDVDgetDualInfo, PluginDefaults::CDVDgetDualInfo),
	KV_END_REQUIRED,
};

// USBirqCallback and USBirqHandler are both called straight after a successful open, so neither
// may be missing.
static const PluginApiBinding UsbBindings[] = {
	KV_BIND(USBopen, nullptr),
	KV_BIND(USBread8, nullptr),
	KV_BIND(USBread16, nullptr),
	KV_BIND(USBread32, nullptr),
	KV_BIND(USBwrite8, nullptr),
	KV_BIND(USBwrite16, nullptr),
	KV_BIND(USBwrite32, nullptr),
	KV_BIND(USBirqCallback, nullptr),
	KV_BIND(USBirqHandler, nullptr),
	KV_END_REQUIRED,
};

// These pointers are null when the library lacks the export, so a caller has to test them first.
static const PluginApiOptionalBinding UsbOptionalBindings[] = {
	KV_BIND_OPTIONAL(USBasync),
	KV_BIND_OPTIONAL(USBsetRAM),
	KV_END_OPTIONAL,
};

static const PluginApiBinding FwBindings[] = {
	KV_BIND(FWopen, nullptr),
	KV_BIND(FWread32, nullptr),
	KV_BIND(FWwrite32, nullptr),
	KV_BIND(FWirqCallback, nullptr),
	KV_END_REQUIRED,
};

// As with USB, opening relies on both the interrupt callback and the handler export being bound.
static const PluginApiBinding Dev9Bindings[] = {
	KV_BIND(DEV9open, nullptr),
	KV_BIND(DEV9read8, nullptr),
	KV_BIND(DEV9read16, nullptr),
	KV_BIND(DEV9read32, nullptr),
	KV_BIND(DEV9write8, nullptr),
	KV_BIND(DEV9write16, nullptr),
	KV_BIND(DEV9write32, nullptr),
	KV_BIND(DEV9readDMA8Mem, nullptr),
	KV_BIND(DEV9writeDMA8Mem, nullptr),
	KV_BIND(DEV9irqCallback, nullptr),
	KV_BIND(DEV9irqHandler, nullptr),
	KV_END_REQUIRED,
};

// Shared by CDVD, FW and DEV9. The first row already ends the loop, so BindOptionalApi needs no
// test for a type without a list.
static const PluginApiOptionalBinding NoOptionalBindings[] = {
	KV_END_OPTIONAL,
};

// The position is the plug-in id, so this order must follow the ids GS 0 to DEV9 6. An entry left
// out at the end would be a null list, which the binding loop would dereference.
const PluginApiBinding* const PluginApiBindings[PluginId_Count] = {
	GsBindings,
	PadBindings,
	Spu2Bindings,
	CdvdBindings,
	UsbBindings,
	FwBindings,
	Dev9Bindings,
};

// Same id order as above; swapping two entries would look up one type's exports in another type's
// library.
const PluginApiOptionalBinding* const PluginApiOptionalBindings[PluginId_Count] = {
	GsOptionalBindings,
	PadOptionalBindings,
	Spu2OptionalBindings,
	NoOptionalBindings,
	UsbOptionalBindings,
	NoOptionalBindings,
	NoOptionalBindings,
};
