/*
 * Runs the set of plug-ins through its life: Load, Init and Open go through the types in table
 * order, and Close, Shutdown and Unload go in reverse. Each loaded library sits in m_info under
 * its id, and its two flags record how far it has come. m_mtx_PluginStatus guards that state and
 * is locked again by nested calls on the same thread. GS is special, since its plug-in is opened
 * and closed on the GS thread, and PAD may depend on its window. The built-in memory card follows
 * the same steps outside m_info.
 */
#include "pluginhost/Plugins.h"

#include "cdvd/CdvdSource.h"
#include "iop/FileMcd.h"
#include "iop/IopPluginCallbacks.h"
#include "gs/MTGS.h"
#include "pluginhost/PluginExceptions.h"
#include "iop/R3000A.h"
#include "pluginhost/ScopedNoLog.h"

#include "Utilities/Console.h"
#include "Utilities/StringHelpers.h"
#include "Utilities/kvThread.h"

#include <wx/filefn.h>

#include <exception>

// Plug-ins receive the address of this variable when they are opened, not its value, so it has to
// exist for as long as they may read it.
uintptr_t AppDisplayHandle = 0;
// Created by Init and deleted by Shutdown, which sets it back to null so that a later Init makes a
// new one.
Component_FileMcd* mcdPluginInstance = nullptr;

namespace
{
	// The host that registered itself first; this pointer does not own it.
	SysCorePlugins* s_corePlugins = nullptr;

	// PAD's init takes the pad mask; the host's stand-in in the PAD common
	// slot asks for both ports.
	PADinitFn s_padInitKept = nullptr;

	// Fits the argument-less common slot. The mask 3 is binary 11, one bit for each port. With no
	// export kept it returns -1, which InitPlugin treats as a failure.
	int32_t KV_PLUGIN_CALL PadInitBothPorts()
	{
		return s_padInitKept ? s_padInitKept(3) : -1;
	}

	void* DisplayHandleAddress()
	{
		return &AppDisplayHandle;
	}

	// Every loop over the plug-ins stops at the table's null row.
	template <typename Body>
	bool AnyPlugin(Body body)
	{
		// Stops at the first plug-in for which body returns true; the later ones are not asked.
		for (const PluginInfo* pi = PluginInfoTable; pi->shortname != nullptr; ++pi)
			if (body(pi->id))
				return true;
		return false;
	}

	template <typename Body>
	void ForEachPlugin(Body body)
	{
		for (const PluginInfo* pi = PluginInfoTable; pi->shortname != nullptr; ++pi)
			body(pi->id);
	}

	// Counts by index from 6 (DEV9) down to 0 (GS), and so starts below the null row and the
	// memory card.
	template <typename Body>
	void ForEachPluginReversed(Body body)
	{
		for (int id = PluginId_Count - 1; id >= 0; --id)
			body(PluginInfoTable[id].id);
	}
} // namespace

SysCorePlugins* GetCorePlugins()
{
	return s_corePlugins;
}

bool HasAnyInitializedPlugin()
{
	SysCorePlugins* host = GetCorePlugins();
	return host != nullptr && host->AreAnyInitialized();
}

// --------------------------------------------------------------------------------------
//  Construction
// --------------------------------------------------------------------------------------
SysCorePlugins::SysCorePlugins()
{
	// A second host created while the first is registered works on its own plug-ins but is not
	// returned by GetCorePlugins.
	if (s_corePlugins == nullptr)
		s_corePlugins = this;
}

SysCorePlugins::~SysCorePlugins()
{
	// A destructor is noexcept by default, so an exception leaving it would end the program; these
	// are logged instead.
	try
	{
		Unload();
	}
	catch (Exception::BaseException& ex)
	{
		Console.Error(L"Unhandled BaseException in %s (ignored!):", L"SysCorePlugins::~SysCorePlugins");
		Console.Error(ex.FormatDiagnosticMessage());
	}
	catch (std::exception& ex)
	{
		Console.Error(L"Unhandled std::exception in %s (ignored!):", L"SysCorePlugins::~SysCorePlugins");
		Console.Error(wxString::FromUTF8(ex.what()));
	}

	// Only the registered host clears the pointer, so destroying another one leaves it in place.
	if (s_corePlugins == this)
		s_corePlugins = nullptr;
}

// Takes no lock. The returned pointer stays owned by m_info and is dead once that slot is reset or
// replaced.
PluginInstance* SysCorePlugins::Loaded(int id) const
{
	return (id >= 0 && id < PluginId_Count) ? m_info[id].get() : nullptr;
}

// --------------------------------------------------------------------------------------
//  Load / Unload
// --------------------------------------------------------------------------------------
void SysCorePlugins::Load(const wxString (&paths)[PluginId_Count])
{
	// One empty slot is enough to go on, and then each type is loaded again, including those
	// already present.
	if (!NeedsLoad())
		return;

	ScopedNoLog noLog;

	Console.WriteLn(ConsoleColor::BoldBlue, L"\nLoading plugins...");
	{
		ConsoleIndentScope indent;
		ForEachPlugin([&](int id) {
			// An exception here ends the loop; libraries loaded before it stay in m_info.
			LoadPlugin(id, paths[id]);
			// A cancelled loader thread stops between two libraries.
			Threading::Sleep(2);
		});
	}

	// Possible only now that the CDVD functions are bound. A library without this export has the
	// ignoring fallback in the slot.
	CDVDnewDiskCB(cdvdNewDiskCallback);

	Console.WriteLn(ConsoleColor::BoldBlue, L"Plugins loaded successfully.\n");

	m_mcdPlugin = &FileMcdComponentTable;

	// The folders may have been set before any plug-in existed, so they are passed on once the
	// slots are bound. An empty folder is not sent.
	SendLogFolder();
	SendSettingsFolder();
}

void SysCorePlugins::LoadPlugin(int id, const wxString& path)
{
	ScopedLock lock(m_mtx_PluginStatus);
	Console.Indent().WriteLn(L"Binding %4s: %s ", GetPluginShortName(id).wc_str(), path.wc_str());

	// The local owner keeps m_info[id] untouched if the constructor throws.
	std::unique_ptr<PluginInstance> instance(new PluginInstance(id, path));
	// The PAD library's init wants the pad mask; the slot gets the host's
	// stand-in for every PAD library, however it was loaded.
	if (id == PluginId_PAD)
	{
		// The generic slot type hides the export's real signature, so the pointer is cast back
		// before it is kept. It must be saved before the next line overwrites the slot.
		s_padInitKept = reinterpret_cast<PADinitFn>(reinterpret_cast<PluginFnPtr>(instance->CommonApi.init));
		instance->CommonApi.init = PadInitBothPorts;
	}
	// Replacing an older instance destroys it, which unloads its library after the new one has
	// been loaded.
	m_info[id] = std::move(instance);
}

void SysCorePlugins::UnloadPlugin(int id)
{
	ScopedLock lock(m_mtx_PluginStatus);
	// Resetting an empty slot does nothing, so this may be called for a type that was not loaded.
	if (id >= 0 && id < PluginId_Count)
		m_info[id].reset();
}

void SysCorePlugins::Unload()
{
	// This only warns; no shutdown function is called here, so Shutdown has to come first.
	if (AreAnyInitialized())
		Console.Warning(L"(SysCorePlugins) Warning: Unloading plugins prior to shutdown!");

	if (!AreAnyLoaded())
		return;
	ForEachPluginReversed([&](int id) { UnloadPlugin(id); });
}

// --------------------------------------------------------------------------------------
//  Init / Shutdown
// --------------------------------------------------------------------------------------
void SysCorePlugins::InitPlugin(int id)
{
	ScopedLock lock(m_mtx_PluginStatus);
	PluginInstance* plugin = Loaded(id);
	// Empty slots and plug-ins already initialised are skipped, so a repeated Init touches only
	// what is left.
	if (plugin == nullptr || plugin->IsInitialized)
		return;

	Console.Indent().WriteLn(L"Init %s", GetPluginShortName(id).wc_str());
	// Any result but 0 is a failure. The flag then stays false, and Shutdown will not call this
	// plug-in.
	if (plugin->CommonApi.init() != 0)
		throw Exception::PluginInitError(id);
	plugin->IsInitialized = true;
}

// Returns false only when each type is already initialised; a failing plug-in is reported by
// exception. An empty slot counts as not initialised.
bool SysCorePlugins::Init()
{
	if (!NeedsInit())
		return false;

	Console.WriteLn(ConsoleColor::BoldBlue, L"\nInitializing plugins...");
	ForEachPlugin([&](int id) { InitPlugin(id); });

	// The card is created only if none exists and Load has supplied its function table.
	if (mcdPluginInstance == nullptr && m_mcdPlugin != nullptr)
	{
		mcdPluginInstance = m_mcdPlugin->NewInstance(PluginId_Mcd);
		if (mcdPluginInstance == nullptr)
			throw Exception::PluginInitError(PluginId_Mcd).SetBothMessages(L"Internal Memorycard Plugin failed to initialize.");
	}

	Console.WriteLn(ConsoleColor::BoldBlue, L"Plugins initialized successfully.\n");
	return true;
}

bool SysCorePlugins::Shutdown()
{
	if (!AreAnyInitialized())
		return false;

	// The GS thread is cancelled before the loop reaches the GS plug-in's shutdown function, since
	// that thread works with the plug-in.
	GetMtgs().Cancel();

	Console.WriteLn(ConsoleColor::BoldGreen, L"Shutting down plugins...");
	ForEachPluginReversed([&](int id) { ShutdownPlugin(id); });

	if (mcdPluginInstance != nullptr && m_mcdPlugin != nullptr)
	{
		m_mcdPlugin->DeleteInstance(mcdPluginInstance);
		mcdPluginInstance = nullptr;
	}

	Console.WriteLn(ConsoleColor::BoldGreen, L"Plugins shutdown successfully.");
	return true;
}

void SysCorePlugins::ShutdownPlugin(int id)
{
	ScopedLock lock(m_mtx_PluginStatus);
	PluginInstance* plugin = Loaded(id);
	if (plugin == nullptr || !plugin->IsInitialized)
		return;

	if (DevConsoleEnabled)
		DevConsole.Indent().WriteLn(L"Shutdown %s", GetPluginShortName(id).wc_str());
	// Cleared before the call, so the plug-in counts as shut down from here on and a second pass
	// skips it. IsOpen also reports false from now on.
	plugin->IsInitialized = false;
	plugin->CommonApi.shutdown();
}

// --------------------------------------------------------------------------------------
//  Open / Close
// --------------------------------------------------------------------------------------
void SysCorePlugins::Open()
{
	// Callers need not call Init themselves; it does nothing for plug-ins that are already
	// initialised.
	Init();

	if (!NeedsOpen())
		return;

	Console.WriteLn(ConsoleColor::BoldBlue, L"Opening plugins...");
	SendSettingsFolder();

	MtgsThread& mtgs = GetMtgs();
	// GS comes first in the table, so PAD is reached only after the wait below, where that wait
	// applies.
	ForEachPlugin([&](int id) {
		OpenPlugin(id);
		// Without GSopen2 the GS plug-in must be up before PAD opens on its window.
		if (id == PluginId_GS && GSopen2 == nullptr && !mtgs.IsGsPluginOpened())
			mtgs.WaitForOpen();
	});
	// With GSopen2 the other plug-ins open while the GS thread may still be busy, and the wait is
	// made up for here.
	if (GSopen2 != nullptr)
		mtgs.WaitForOpen();

	// exchange returns the previous value, so the card is opened only on the change from 0 to 1,
	// and Close acts only on the change back.
	if (m_mcdOpen.exchange(1) == 0)
		OpenPlugin_Mcd();

	Console.WriteLn(ConsoleColor::BoldBlue, L"Plugins opened successfully.");
}

void SysCorePlugins::OpenPlugin(int id)
{
	if (IsOpen(id))
		return;

	Console.Indent().WriteLn(L"Opening %s", GetPluginShortName(id).wc_str());
	// Unloaded plug-ins have nothing bound to call.
	if (!IsLoaded(id) || !CallOpenOperation(id))
		throw Exception::PluginOpenError(id);

	// The lock is taken only to set the flag, not during the open call. For GS the flag means the
	// thread was told to open the plug-in, which may not have finished.
	ScopedLock lock(m_mtx_PluginStatus);
	if (PluginInstance* plugin = Loaded(id))
		plugin->IsOpen = true;
}

// Returns false for an unknown id, which OpenPlugin turns into an exception.
bool SysCorePlugins::CallOpenOperation(int id)
{
	switch (id)
	{
		case PluginId_GS: return OpenPlugin_GS();
		case PluginId_PAD: return OpenPlugin_PAD();
		case PluginId_SPU2: return OpenPlugin_SPU2();
		case PluginId_CDVD: return OpenPlugin_CDVD();
		case PluginId_USB: return OpenPlugin_USB();
		case PluginId_FW: return OpenPlugin_FW();
		case PluginId_DEV9: return OpenPlugin_DEV9();
	}
	return false;
}

void SysCorePlugins::Close()
{
	if (!AreAnyOpen())
		return;

	Console.WriteLn(ConsoleColor::BoldBlue, L"Closing plugins...");

	// The card was opened last, so it is closed first.
	if (m_mcdOpen.exchange(0) == 1)
		ClosePlugin_Mcd();

	ForEachPluginReversed([&](int id) { ClosePlugin(id); });

	Console.WriteLn(ConsoleColor::BoldBlue, L"Plugins closed successfully.");
}

void SysCorePlugins::ClosePlugin(int id)
{
	if (!IsOpen(id))
		return;

	if (!GetMtgs().IsSelf())
		Console.Indent().WriteLn(L"Closing %s", GetPluginShortName(id).wc_str());
	// The lock must not be held across this call: the GS thread takes it itself in CallPluginClose
	// while another thread is suspending it.
	CallCloseOperation(id);

	ScopedLock lock(m_mtx_PluginStatus);
	if (PluginInstance* plugin = Loaded(id))
		plugin->IsOpen = false;
}

void SysCorePlugins::CallCloseOperation(int id)
{
	switch (id)
	{
		case PluginId_GS: ClosePlugin_GS(); break;
		case PluginId_PAD: ClosePlugin_PAD(); break;
		case PluginId_SPU2: ClosePlugin_SPU2(); break;
		case PluginId_CDVD: ClosePlugin_CDVD(); break;
		case PluginId_USB: ClosePlugin_USB(); break;
		case PluginId_FW: ClosePlugin_FW(); break;
		case PluginId_DEV9: ClosePlugin_DEV9(); break;
	}
}

// Calls the close export in the common slot. CDVD does not come this way, and GS does so only on
// its own thread.
void SysCorePlugins::CallPluginClose(int id)
{
	ScopedLock lock(m_mtx_PluginStatus);
	if (PluginInstance* plugin = Loaded(id))
		plugin->CommonApi.close();
}

// --------------------------------------------------------------------------------------
//  Per-type open and close
// --------------------------------------------------------------------------------------
bool SysCorePlugins::OpenPlugin_GS()
{
	// The GS thread opens the plug-in on itself.
	GetMtgs().Resume();
	return true;
}

// Goes through the disc source layer instead of calling CDVDopen directly.
bool SysCorePlugins::OpenPlugin_CDVD()
{
	return cdvdSourceOpen();
}

bool SysCorePlugins::OpenPlugin_PAD()
{
	// The export returns 0 for success, which becomes true here.
	return PADopen(DisplayHandleAddress()) == 0;
}

bool SysCorePlugins::OpenPlugin_SPU2()
{
	if (SPU2open(DisplayHandleAddress()) != 0)
		return false;

	// Callbacks are registered only after a successful open; the two exports below may be missing
	// and are tested first.
	SPU2irqCallback(spu2Irq, spu2DmaCore0Done, spu2DmaCore1Done);
	if (SPU2setDMABaseAddr != nullptr)
		SPU2setDMABaseAddr(reinterpret_cast<uintptr_t>(iopMem));
	// Passes the address of the counter, so the plug-in can read the current cycle without a call.
	if (SPU2setClockPtr != nullptr)
		SPU2setClockPtr(&iopRegs.cycle);
	return true;
}

bool SysCorePlugins::OpenPlugin_DEV9()
{
	// Cleared first, so a failed open leaves null rather than the handler from an earlier session.
	dev9Handler = nullptr;
	if (DEV9open(DisplayHandleAddress()) != 0)
		return false;
	DEV9irqCallback(dev9Irq);
	dev9Handler = DEV9irqHandler();
	return true;
}

bool SysCorePlugins::OpenPlugin_USB()
{
	// Same order as DEV9: clear the handler, open, register the callback, then fetch the new
	// handler.
	usbHandler = nullptr;
	if (USBopen(DisplayHandleAddress()) != 0)
		return false;
	USBirqCallback(usbIrq);
	usbHandler = USBirqHandler();
	return true;
}

bool SysCorePlugins::OpenPlugin_FW()
{
	if (FWopen(DisplayHandleAddress()) != 0)
		return false;
	FWirqCallback(fwIrq);
	return true;
}

// Reports success even when there is no card instance; nothing is opened in that case.
bool SysCorePlugins::OpenPlugin_Mcd()
{
	ScopedLock lock(m_mtx_PluginStatus);
	if (mcdPluginInstance != nullptr)
		mcdPluginInstance->api.Open(mcdPluginInstance, nullptr);
	return true;
}

void SysCorePlugins::ClosePlugin_GS()
{
	// Runs in two ways. On the GS thread it calls the plug-in's close directly; on another thread
	// it suspends the GS thread, which does the closing. During Close PAD is already closed by the
	// reverse order, so the extra PAD step matters when GS is closed alone.
	MtgsThread& mtgs = GetMtgs();
	if (mtgs.IsSelf())
	{
		CallPluginClose(PluginId_GS);
		return;
	}

	// PAD runs on the GS window that closes with the plug-in.
	if (GSopen2 == nullptr)
		ClosePlugin(PluginId_PAD);
	// The GS thread closes the plug-in on itself while it suspends.
	mtgs.Suspend();
}

void SysCorePlugins::ClosePlugin_CDVD()
{
	cdvdSourceClose();
}

void SysCorePlugins::ClosePlugin_PAD()
{
	CallPluginClose(PluginId_PAD);
}

void SysCorePlugins::ClosePlugin_SPU2()
{
	CallPluginClose(PluginId_SPU2);
}

void SysCorePlugins::ClosePlugin_DEV9()
{
	CallPluginClose(PluginId_DEV9);
}

void SysCorePlugins::ClosePlugin_USB()
{
	CallPluginClose(PluginId_USB);
}

void SysCorePlugins::ClosePlugin_FW()
{
	CallPluginClose(PluginId_FW);
}

void SysCorePlugins::ClosePlugin_Mcd()
{
	ScopedLock lock(m_mtx_PluginStatus);
	if (mcdPluginInstance != nullptr)
		mcdPluginInstance->api.Close(mcdPluginInstance);
}

// --------------------------------------------------------------------------------------
//  Queries
// --------------------------------------------------------------------------------------
bool SysCorePlugins::IsOpen(int id) const
{
	ScopedLock lock(m_mtx_PluginStatus);
	const PluginInstance* plugin = Loaded(id);
	// Both flags are needed, so a plug-in that has been shut down does not count as open.
	return plugin != nullptr && plugin->IsInitialized && plugin->IsOpen;
}

bool SysCorePlugins::IsInitialized(int id) const
{
	ScopedLock lock(m_mtx_PluginStatus);
	const PluginInstance* plugin = Loaded(id);
	return plugin != nullptr && plugin->IsInitialized;
}

bool SysCorePlugins::IsLoaded(int id) const
{
	return Loaded(id) != nullptr;
}

bool SysCorePlugins::AreAnyOpen() const
{
	return AnyPlugin([&](int id) { return IsOpen(id); });
}

bool SysCorePlugins::NeedsOpen() const
{
	// An empty slot also counts as not open, so Open goes on and throws for that type.
	return AnyPlugin([&](int id) { return !IsOpen(id); });
}

bool SysCorePlugins::AreAnyInitialized() const
{
	// Held for the whole pass so that the answer describes one moment. IsInitialized locks again
	// inside, so the mutex must allow its owner to do that.
	ScopedLock lock(m_mtx_PluginStatus);
	return AnyPlugin([&](int id) { return IsInitialized(id); });
}

bool SysCorePlugins::NeedsInit() const
{
	ScopedLock lock(m_mtx_PluginStatus);
	return AnyPlugin([&](int id) { return !IsInitialized(id); });
}

bool SysCorePlugins::NeedsLoad() const
{
	return AnyPlugin([&](int id) { return !IsLoaded(id); });
}

bool SysCorePlugins::AreAnyLoaded() const
{
	return AnyPlugin([&](int id) { return IsLoaded(id); });
}

bool SysCorePlugins::AreLoaded() const
{
	// NeedsLoad takes no lock itself, so it is taken here for the whole pass.
	ScopedLock lock(m_mtx_PluginStatus);
	return !NeedsLoad();
}

wxString SysCorePlugins::GetName(int id) const
{
	ScopedLock lock(m_mtx_PluginStatus);
	const PluginInstance* plugin = Loaded(id);
	// An empty slot or an id out of range gives a placeholder instead of an error.
	return plugin ? plugin->Name : GetTranslatedString(L"Unloaded Plugin");
}

wxString SysCorePlugins::GetVersion(int id) const
{
	ScopedLock lock(m_mtx_PluginStatus);
	const PluginInstance* plugin = Loaded(id);
	return plugin ? plugin->Version : wxString(L"0.0");
}

// --------------------------------------------------------------------------------------
//  Keys, configuration, folders
// --------------------------------------------------------------------------------------
bool SysCorePlugins::KeyEvent(const PluginKeyEvent& evt)
{
	ScopedLock lock(m_mtx_PluginStatus);
	ForEachPlugin([&](int id) {
		// PAD's slot holds its key-polling export, which takes no event.
		PluginInstance* plugin = Loaded(id);
		if (id == PluginId_PAD || plugin == nullptr)
			return;
		// Each plug-in gets a pointer to its own copy, so one that alters the event changes
		// neither evt nor what the next one sees.
		PluginKeyEvent copy = evt;
		plugin->CommonApi.keyEvent(&copy);
	});
	return false;
}

void SysCorePlugins::Configure(int id)
{
	ScopedLock lock(m_mtx_PluginStatus);
	// No test of the slot is needed: the common table has a do-nothing fallback for configure.
	if (PluginInstance* plugin = Loaded(id))
		plugin->CommonApi.configure();
}

void SysCorePlugins::StoreFolder(wxString& stored, const wxString& folder)
{
	ScopedLock lock(m_mtx_PluginStatus);
	// Ends the path with a separator: where that is "/", "/data/logs" becomes "/data/logs/" and
	// "/data/logs/" stays as it is. An empty path stays empty, which SendFolder takes as not set.
	wxString fixed(folder);
	if (!fixed.IsEmpty() && fixed.Last() != wxFILE_SEP_PATH)
		fixed += wxFILE_SEP_PATH;
	if (fixed != stored)
		stored = fixed;
}

// Only stores the path. Plug-ins hear of it when Load or Open next sends it.
void SysCorePlugins::SetSettingsFolder(const wxString& folder)
{
	StoreFolder(m_SettingsFolder, folder);
}

// Unlike the settings folder, this one is not sent again by Open, only by Load.
void SysCorePlugins::SetLogFolder(const wxString& folder)
{
	StoreFolder(m_LogFolder, folder);
}

void SysCorePlugins::SendFolder(const wxString& folder, PluginSetDirFn PluginCommonApi::*slot)
{
	ScopedLock lock(m_mtx_PluginStatus);
	if (folder.IsEmpty())
		return;

	// The buffer is kept in a variable so that the pointer stays valid for the whole loop. It is
	// not guaranteed after that, so a plug-in that needs the path later must copy it.
	const wxScopedCharBuffer narrow = folder.utf8_str();
	ForEachPlugin([&](int id) {
		// The member pointer picks the slot to call, which lets both folder kinds share this loop;
		// a library without the export has the ignoring fallback there.
		if (PluginInstance* plugin = Loaded(id))
			(plugin->CommonApi.*slot)(narrow.data());
	});
}

void SysCorePlugins::SendSettingsFolder()
{
	SendFolder(m_SettingsFolder, &PluginCommonApi::setSettingsDir);
}

void SysCorePlugins::SendLogFolder()
{
	SendFolder(m_LogFolder, &PluginCommonApi::setLogDir);
}
