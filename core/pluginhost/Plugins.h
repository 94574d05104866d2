#pragma once

// The plug-in host: one library per plug-in type, taken through the stages
// load -> init -> open <-> close -> shutdown -> unload, all at once or one
// at a time, plus the built-in memory card's init/open/close/shutdown. The
// GS plug-in is opened, closed and frozen on the GS thread only.

#include "pluginhost/PluginInstance.h"
#include "pluginhost/PluginTables.h"

#include "Utilities/Threading.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

struct McdComponentTable;
struct Component_FileMcd;
class SaveStateBase;
class InputStreamReader;
class OutputStreamWriter;

// The GS window's native handle, set by the GUI; the plug-ins' open
// functions receive its address.
extern uintptr_t AppDisplayHandle;

// The built-in memory card's instance: created by Init, deleted by Shutdown.
extern Component_FileMcd* mcdPluginInstance;

class SysCorePlugins
{
protected:
	const McdComponentTable* m_mcdPlugin = nullptr; // set by the first Load
	wxString m_SettingsFolder;                      // empty, or ends with the path separator
	wxString m_LogFolder;                           // the same

	mutable Threading::RecursiveMutex m_mtx_PluginStatus;

	std::atomic<uint32_t> m_mcdOpen{0}; // changed by exchange only

	std::unique_ptr<PluginInstance> m_info[PluginId_Count]; // null = not loaded

public:
	SysCorePlugins();
	virtual ~SysCorePlugins();

	SysCorePlugins(const SysCorePlugins&) = delete;
	SysCorePlugins& operator=(const SysCorePlugins&) = delete;

	// Library paths by plug-in id. Does nothing while every slot is loaded;
	// else reloads all seven.
	virtual void Load(const wxString (&paths)[PluginId_Count]);
	virtual void LoadPlugin(int id, const wxString& path);
	virtual void UnloadPlugin(int id);
	virtual void Unload();

	virtual void InitPlugin(int id);
	// False when nothing needed init.
	virtual bool Init();
	// Does not close open plug-ins: callers close them first. False when
	// nothing was initialised.
	virtual bool Shutdown();
	virtual void ShutdownPlugin(int id);

	virtual void OpenPlugin(int id);
	virtual void Open();
	virtual void Close();
	virtual void ClosePlugin(int id);

	virtual bool IsOpen(int id) const;
	virtual bool IsInitialized(int id) const;
	virtual bool IsLoaded(int id) const;

	// State of one plug-in in savestates. Sizes are in bytes.
	virtual int32_t GetFreezeSize(int id);
	virtual void FreezeToState(int id, OutputStreamWriter& output);
	// dest holds destSize bytes; a plug-in whose state does not fit raises
	// Exception::FreezePluginFailure and nothing is written.
	virtual void FreezeToBuffer(int id, void* dest, size_t destSize);
	virtual void ThawFromState(int id, InputStreamReader& input);
	// Saves or loads by the savestate's direction: a size word, then the data.
	virtual void Freeze(int id, SaveStateBase& state);
	// mode: FreezeMode_Load, _Save or _Size. A plug-in that is not loaded
	// succeeds without being called.
	virtual bool DoFreeze(int id, int mode, FreezeData* data);

	// Offers the event to every loaded plug-in but PAD; always false, so the
	// caller handles the key as well.
	virtual bool KeyEvent(const PluginKeyEvent& evt);
	virtual void Configure(int id);

	// Stored with a trailing path separator; sent on the Send calls only.
	virtual void SetSettingsFolder(const wxString& folder);
	virtual void SetLogFolder(const wxString& folder);
	virtual void SendSettingsFolder();
	virtual void SendLogFolder();

	virtual bool AreAnyOpen() const;
	virtual bool NeedsOpen() const;
	virtual bool AreAnyInitialized() const;
	virtual bool NeedsInit() const;
	virtual bool NeedsLoad() const;
	virtual bool AreAnyLoaded() const;

	bool AreLoaded() const;
	wxString GetName(int id) const;
	wxString GetVersion(int id) const;
	void CallPluginClose(int id);

protected:
	// Per-type open: true on success.
	virtual bool OpenPlugin_GS();
	virtual bool OpenPlugin_CDVD();
	virtual bool OpenPlugin_PAD();
	virtual bool OpenPlugin_SPU2();
	virtual bool OpenPlugin_DEV9();
	virtual bool OpenPlugin_USB();
	virtual bool OpenPlugin_FW();
	virtual bool OpenPlugin_Mcd();

	virtual void ClosePlugin_GS();
	virtual void ClosePlugin_CDVD();
	virtual void ClosePlugin_PAD();
	virtual void ClosePlugin_SPU2();
	virtual void ClosePlugin_DEV9();
	virtual void ClosePlugin_USB();
	virtual void ClosePlugin_FW();
	virtual void ClosePlugin_Mcd();

private:
	bool CallOpenOperation(int id);
	void CallCloseOperation(int id);
	// The loaded instance of a valid id, else null. Caller holds the lock.
	PluginInstance* Loaded(int id) const;
	void StoreFolder(wxString& stored, const wxString& folder);
	void SendFolder(const wxString& folder, PluginSetDirFn PluginCommonApi::*slot);

	// Freeze helpers: the size call (false when it fails), and a save into
	// a block that fails when the plug-in reports more than it was given.
	bool QueryFreezeSize(int id, int32_t& size);
	void SaveIntoBlock(int id, uint8_t* block, int32_t size);
};

// The program's plug-in host: the first host constructed, until it is
// destroyed; null while there is none.
SysCorePlugins* GetCorePlugins();

// Whether the program's host has any plug-in initialised.
bool HasAnyInitializedPlugin();
