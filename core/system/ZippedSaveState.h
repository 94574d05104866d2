#pragma once

// Savestate files: zip archives of a version entry (stored), the internal
// structures (a savestate stream of the "BIOS" and internal sections), the
// nine memory images and one entry per plug-in. Saving downloads the machine
// into memory under a pause ("VM_Download"), writes the version entry
// ("VM_ZipToDisk") and leaves the deflating to a compress thread; loading
// ("VM_UnzipFromDisk") reads the archive and thaws the machine under a pause.
// Save slots are files named after the disc, its ELF CRC and the slot.

#include "system/SaveState.h"

#include "gui/toolkit/SysExecEvent.h"

#include "Utilities/SafeArray.h"
#include "Utilities/StreamHelpers.h"

#include <memory>
#include <vector>
#include <wx/string.h>

constexpr const wxChar* EntryFilename_StateVersion = L"KOLVO Savestate Version.id";
constexpr const wxChar* EntryFilename_InternalStructures = L"KOLVO Internal Structures.dat";

// One entry's bytes in the list's shared buffer.
struct ArchiveEntry
{
	wxString m_filename;
	uint32_t m_dataidx = 0;
	uint32_t m_datasize = 0;

	ArchiveEntry() = default;
	ArchiveEntry(const wxString& filename, uint32_t start, uint32_t size)
		: m_filename(filename)
		, m_dataidx(start)
		, m_datasize(size)
	{
	}
};

class ArchiveEntryList
{
public:
	ArchiveEntryList();

	void Add(const ArchiveEntry& entry) { m_list.push_back(entry); }
	size_t GetLength() const { return m_list.size(); }
	const ArchiveEntry& operator[](size_t idx) const { return m_list[idx]; }
	VmStateBuffer& GetBuffer() { return m_data; }
	const uint8_t* GetPtr(uint32_t offset) const { return m_data.GetPtr(int(offset)); }

	// Set once the download has put every entry in.
	void MarkComplete() { m_complete = true; }
	bool IsComplete() const { return m_complete; }

private:
	std::vector<ArchiveEntry> m_list;
	bool m_complete = false;
	VmStateBuffer m_data; // "Zippable Savestate"
};

// One file entry of the archive besides the version and the internal structures.
class SavestateEntry
{
public:
	virtual ~SavestateEntry() = default;
	virtual wxString GetFilename() const = 0;
	// Loads the entry from the reader over its archive entry.
	virtual void FreezeIn(InputStreamReader& reader) const = 0;
	virtual void FreezeOut(SaveStateBase& writer) const = 0;
	virtual bool IsRequired() const = 0;
	// The most bytes of the archive entry a load keeps; the rest is only checked.
	virtual uint32_t GetMaxLoadBytes() const = 0;
};

// A memory image of one unit: its host block and size.
class MemorySavestateEntry : public SavestateEntry
{
public:
	MemorySavestateEntry(const wxChar* filename, uint8_t* (*dataPtr)(), uint32_t dataSize, bool clearsCaches = false);

	wxString GetFilename() const override { return m_filename; }
	void FreezeIn(InputStreamReader& reader) const override;
	void FreezeOut(SaveStateBase& writer) const override;
	bool IsRequired() const override { return true; }
	uint32_t GetMaxLoadBytes() const override { return GetDataSize(); }

	virtual uint8_t* GetDataPtr() const;
	virtual uint32_t GetDataSize() const { return m_dataSize; }

private:
	const wxChar* m_filename;
	uint8_t* (*m_dataPtr)();
	uint32_t m_dataSize;
	bool m_clearsCaches; // EE RAM: the execution caches are cleared again first
};

// A plug-in's own frozen state (no size word); absent when it has none.
class PluginSavestateEntry : public SavestateEntry
{
public:
	explicit PluginSavestateEntry(int pluginId)
		: m_pid(pluginId)
	{
	}

	wxString GetFilename() const override;
	void FreezeIn(InputStreamReader& reader) const override;
	void FreezeOut(SaveStateBase& writer) const override;
	bool IsRequired() const override { return false; }
	// A plug-in reads as much as its own state holds; no plug-in's is this large.
	uint32_t GetMaxLoadBytes() const override { return 0x4000000; }

	virtual int GetPluginId() const { return m_pid; }

private:
	int m_pid;
};

constexpr size_t SavestateEntryCount = 16;
// The 16 entries, from "eeMemory.bin" to the DEV9 plug-in.
const SavestateEntry& GetSavestateEntry(size_t index);

class SysExecEvent_DownloadState : public SysExecEvent
{
public:
	explicit SysExecEvent_DownloadState(std::shared_ptr<ArchiveEntryList> dest)
		: m_dest_list(std::move(dest))
	{
	}
	SysExecEvent_DownloadState* Clone() const override { return new SysExecEvent_DownloadState(*this); }
	wxString GetEventName() const override { return L"VM_Download"; }
	bool IsCritical() const override { return true; }
	bool IsCancelable() const override { return false; }
	void InvokeEvent() override;

protected:
	std::shared_ptr<ArchiveEntryList> m_dest_list;
};

class SysExecEvent_ZipToDisk : public SysExecEvent
{
public:
	// backupSlot: the slot whose previous file moves to ".backup" once the archive is complete; -1: none.
	SysExecEvent_ZipToDisk(std::shared_ptr<ArchiveEntryList> src, const wxString& filename, int backupSlot = -1)
		: m_src_list(std::move(src))
		, m_filename(filename)
		, m_backupSlot(backupSlot)
	{
	}
	SysExecEvent_ZipToDisk* Clone() const override { return new SysExecEvent_ZipToDisk(*this); }
	wxString GetEventName() const override { return L"VM_ZipToDisk"; }
	bool IsCritical() const override { return true; }
	bool IsCancelable() const override { return false; }
	void InvokeEvent() override;

protected:
	std::shared_ptr<ArchiveEntryList> m_src_list;
	wxString m_filename;
	int m_backupSlot;
};

class SysExecEvent_UnzipFromDisk : public SysExecEvent
{
public:
	explicit SysExecEvent_UnzipFromDisk(const wxString& filename)
		: m_filename(filename)
	{
	}
	SysExecEvent_UnzipFromDisk* Clone() const override { return new SysExecEvent_UnzipFromDisk(*this); }
	wxString GetEventName() const override { return L"VM_UnzipFromDisk"; }
	void InvokeEvent() override;

protected:
	wxString m_filename;
};

// Reads the version entry; throws Exception::SaveStateLoadError for a
// newer version or another major version.
void CheckSavestateVersion(InputStreamReader& reader);

// The savestate folder joined with "<serial> (<CRC>).<slot>.ksv".
wxString GetSaveStateFilename(int slot);

void StateCopy_SaveToFile(const wxString& file, int backupSlot = -1);
void StateCopy_LoadFromFile(const wxString& file);

void SaveStateToSlot();
void LoadStateFromSlot(bool fromBackup = false);
