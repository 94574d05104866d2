#pragma once

// The host's view of the plug-in interface: the plug-in types, the tables of
// functions bound for each type, the program-wide function pointers they fill
// and the decoding of the library version word.

#include "pluginhost/PluginApi.h"

#include <wx/string.h>

// --------------------------------------------------------------------------------------
//  PluginInfo
// --------------------------------------------------------------------------------------
struct PluginInfo
{
	const char* shortname; // also the prefix of every export of the type
	int id;
	uint32_t typemask; // bit reported by PS2EgetLibType, argument of PS2EgetLibVersion2
	uint32_t version;  // the API version byte 2 of the version word must match

	wxString GetShortname() const;
};

// GS, PAD, SPU2, CDVD, USB, FW, DEV9, a null row that ends every loop, then
// the built-in memory card ("Mcd"), which loops never reach.
extern const PluginInfo PluginInfoTable[];

// The row of an id (0-6 or the memory card's 8); null for any other id.
const PluginInfo* FindPluginInfo(int id);
// The short name of an id, "Unknown" when it names no plug-in.
wxString GetPluginShortName(int id);

// --------------------------------------------------------------------------------------
//  Version word
// --------------------------------------------------------------------------------------
uint32_t GetPluginApiVersion(uint32_t versionWord);
// "%d.%d.%d" of bytes 1, 0 and 3 (the API byte is not shown).
wxString FormatPluginVersion(uint32_t versionWord);
// Whether a library reporting versionWord implements the row's API version.
bool IsPluginApiVersionAccepted(const PluginInfo& info, uint32_t versionWord);

// --------------------------------------------------------------------------------------
//  Binding tables
// --------------------------------------------------------------------------------------
// Any exported function, before it is cast back to its own type.
typedef void (*PluginFnPtr)();

// The ten common slots of one loaded plug-in, in binding order.
struct PluginCommonApi
{
	PluginInitFn init;
	PluginCloseFn close;
	PluginShutdownFn shutdown;
	PluginKeyEventFn keyEvent;
	PluginSetDirFn setSettingsDir;
	PluginSetDirFn setLogDir;
	PluginFreezeFn freeze;
	PluginTestFn test;
	PluginConfigureFn configure;
	PluginAboutFn about;
};

// A type function the host needs: the library's export, else Default (null
// when the export is strictly required). Store writes the target pointer.
struct PluginApiBinding
{
	const char* name;
	void (*Store)(PluginFnPtr fn);
	PluginFnPtr Default;
};

// A type function the host can do without: a missing export stores null.
struct PluginApiOptionalBinding
{
	const char* name;
	void (*Store)(PluginFnPtr fn);
};

// A common function: full name = short name + suffix, stored in the slot of
// the instance's PluginCommonApi.
struct CommonApiBinding
{
	const char* suffix;
	void (*Store)(PluginCommonApi& api, PluginFnPtr fn);
	PluginFnPtr Default;
};

// Each table ends with a null name; indexed by plug-in id 0-6.
extern const PluginApiBinding* const PluginApiBindings[PluginId_Count];
extern const PluginApiOptionalBinding* const PluginApiOptionalBindings[PluginId_Count];
extern const CommonApiBinding CommonApiBindings[];

// --------------------------------------------------------------------------------------
//  Program-wide function pointers
// --------------------------------------------------------------------------------------
// Named like the exports; binding fills them, unloading leaves them as they
// are. The CDVD ones are the slots of the plug-in disc source (CdvdSource.h).
#define KV_DECLARE_BOUND_POINTER(result, name, params) extern name##Fn name;
#define KV_DECLARE_BOUND_REFERENCE(result, name, params) extern name##Fn& name;
KV_GS_REQUIRED_API(KV_DECLARE_BOUND_POINTER)
KV_GS_OPTIONAL_API(KV_DECLARE_BOUND_POINTER)
KV_PAD_REQUIRED_API(KV_DECLARE_BOUND_POINTER)
KV_PAD_OPTIONAL_API(KV_DECLARE_BOUND_POINTER)
KV_SPU2_REQUIRED_API(KV_DECLARE_BOUND_POINTER)
KV_SPU2_OPTIONAL_API(KV_DECLARE_BOUND_POINTER)
KV_CDVD_REQUIRED_API(KV_DECLARE_BOUND_REFERENCE)
KV_USB_REQUIRED_API(KV_DECLARE_BOUND_POINTER)
KV_USB_OPTIONAL_API(KV_DECLARE_BOUND_POINTER)
KV_FW_REQUIRED_API(KV_DECLARE_BOUND_POINTER)
KV_DEV9_REQUIRED_API(KV_DECLARE_BOUND_POINTER)
#undef KV_DECLARE_BOUND_POINTER
#undef KV_DECLARE_BOUND_REFERENCE
