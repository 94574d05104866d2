/*
 * Copies a paused machine into one memory buffer and from there to a zip archive, and brings such
 * an archive back. A save posts two events that share an ArchiveEntryList: the first fills its
 * buffer and marks it complete, the second opens a temporary archive, writes the version and hands
 * list and stream to a compress thread. A load runs as one event: it collects the archive's
 * entries, stages each in memory with its checksum verified, and only then pauses the machine and
 * thaws it. Both directions walk the same indexed entry table, so its order and sizes govern
 * saving and loading alike.
 */
#include "system/ZippedSaveState.h"

#include "cdvd/CdvdElfInfo.h"
#include "hw/Hw.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "memory/Memory.h"
#include "pluginhost/PluginExceptions.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"
#include "settings/Config.h"
#include "system/AppSaveStateServices.h"
#include "system/CoreThreadScope.h"
#include "system/SavestateCompressThread.h"
#include "system/SavestateInflate.h"
#include "system/SysCoreThread.h"
#include "system/SysCpuProviderPack.h"
#include "vu/VUmicro.h"

#include "gui/toolkit/SysExecutor.h"

#include "Utilities/Console.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"

#include <algorithm>
#include <cerrno>
#include <libdeflate.h>
#include <wx/datetime.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace
{
	// The internal structures hold the BIOS and unit sections, some hundred
	// kilobytes; a declared size beyond this is not a savestate's.
	constexpr wxFileOffset MaxInternalStructuresBytes = 0x4000000;
	// A zip entry without the 64-bit extension holds less than 4 GiB.
	constexpr wxFileOffset MaxEntryBytes = 0xFFFFFFFF;

	// The table below holds these functions rather than addresses, so a block is looked up at each
	// use and the table can exist before any memory is mapped. A null result is turned into an
	// exception by MemorySavestateEntry::GetDataPtr.
	uint8_t* EeRamPtr() { return eeMemBase ? eeMemBase->Main : nullptr; }
	uint8_t* IopRamPtr() { return iopMem ? iopMem->Main : nullptr; }
	uint8_t* EeHwPtr() { return eeHwImage; }
	uint8_t* IopHwPtr() { return iopHwImage; }
	uint8_t* ScratchPtr() { return eeMemBase ? eeMemBase->Scratch : nullptr; }
	uint8_t* Vu0DataPtr() { return VU0.dataMemory; }
	uint8_t* Vu1DataPtr() { return VU1.dataMemory; }
	uint8_t* Vu0MicroPtr() { return VU0.microMemory; }
	uint8_t* Vu1MicroPtr() { return VU1.microMemory; }

	// The position here is the index for GetSavestateEntry and so the order of saving and thawing.
	// Each size is both what a save writes and the most a load keeps. Only the EE RAM entry asks
	// for the execution caches to be cleared first.
	const MemorySavestateEntry MemoryEntries[] = {
		{L"eeMemory.bin", EeRamPtr, 0x2000000, true},
		{L"iopMemory.bin", IopRamPtr, 0x200000},
		{L"eeHwRegs.bin", EeHwPtr, 0x10000},
		{L"iopHwRegs.bin", IopHwPtr, 0x10000},
		{L"Scratchpad.bin", ScratchPtr, 0x4000},
		{L"vu0Memory.bin", Vu0DataPtr, 0x1000},
		{L"vu1Memory.bin", Vu1DataPtr, 0x4000},
		{L"vu0MicroMem.bin", Vu0MicroPtr, 0x1000},
		{L"vu1MicroMem.bin", Vu1MicroPtr, 0x4000},
	};
	constexpr size_t MemoryEntryCount = sizeof(MemoryEntries) / sizeof(MemoryEntries[0]);

	// These follow the memory images, so the plug-ins thaw after all nine of them. None is
	// required: an archive without a plug-in's entry still loads, and that plug-in is not thawed.
	const PluginSavestateEntry PluginEntries[] = {
		PluginSavestateEntry(PluginId_GS),
		PluginSavestateEntry(PluginId_PAD),
		PluginSavestateEntry(PluginId_SPU2),
		PluginSavestateEntry(PluginId_CDVD),
		PluginSavestateEntry(PluginId_USB),
		PluginSavestateEntry(PluginId_FW),
		PluginSavestateEntry(PluginId_DEV9),
	};
	// 9 memory images and 7 plug-ins make 16. UnzipFromDisk sizes its arrays by
	// SavestateEntryCount, so a row added to either table must raise that constant too.
	static_assert(MemoryEntryCount + sizeof(PluginEntries) / sizeof(PluginEntries[0]) == SavestateEntryCount,
		"sixteen savestate entries");

	[[noreturn]] void ThrowLoadError(const wxString& file, const wxString& diagnostic, const wxString& user)
	{
		throw Exception::SaveStateLoadError(file).SetDiagnosticMessage(diagnostic).SetUserMessage(user);
	}

	// The serial goes into a file name: it names no folder.
	wxString SerialForFilename()
	{
		// With no disc serial the name starts with "BIOS". The copy is edited, never DiscSerial
		// itself: a serial "AB/12" gives "AB_12".
		wxString serial = DiscSerial.IsEmpty() ? wxString(L"BIOS") : DiscSerial;
		for (wxString::iterator it = serial.begin(); it != serial.end(); ++it)
		{
			const wxUniChar c = *it;
			if (c == L'/' || c == L'\\' || c == 0)
				*it = L'_';
		}
		return serial;
	}

	[[noreturn]] void ThrowCorruptEntry(const wxString& file, const wxString& diagnostic)
	{
		ThrowLoadError(file, diagnostic,
			GetTranslatedString(L"This savestate cannot be loaded, as it appears to be corrupt or incomplete."));
	}

	// Reads one archive entry whole and checks it against the CRC-32 and the
	// size the archive records for it, so that a damaged file is refused
	// before any of it reaches the machine. At most `keepBytes` bytes are
	// kept; the rest is only checked, and an entry longer than that is
	// reported as larger than its block.
	void ReadVerifiedEntry(wxZipInputStream& zip, wxZipEntry& entry, const wxString& file, uint32_t keepBytes,
		VmStateBuffer& out)
	{
		const wxString name = entry.GetName();
		if (!zip.OpenEntry(entry))
			ThrowCorruptEntry(file, L"Savestate entry cannot be read: " + name);
		const wxFileOffset declared = entry.GetSize();
		if (declared < 0 || declared > MaxEntryBytes)
			ThrowCorruptEntry(file, FormatText(L"Savestate entry '%s' declares %lld bytes.", name.wc_str(), (long long)declared));
		// Memory is taken for the kept part only. An entry declaring 0x2000010 bytes with
		// keepBytes 0x2000000 gets a block of 0x2000000, and its last 0x10 bytes pass through
		// scratch.
		const uint32_t kept = uint32_t(std::min<wxFileOffset>(declared, keepBytes));
		out.ExactAlloc(int(kept));

		uint32_t crc = 0;
		uint64_t total = 0;
		uint8_t scratch[0x10000];
		for (;;)
		{
			// Into the kept block while there is room, then only through the CRC;
			// never more than one byte past the declared size.
			const bool keeping = total < kept;
			uint8_t* const dest = keeping ? out.GetPtr(int(total)) : scratch;
			// The one byte past the declared size makes the stream run to its end, where it does
			// its own check, and exposes data that goes on too long. With 0x2000010 declared and
			// 0x2000000 read, room is 0x11: a sound entry yields 0x10, then nothing. The total
			// never passes declared + 1, so the subtraction cannot wrap.
			const uint64_t room = keeping ? kept - total : std::min<uint64_t>(sizeof(scratch), uint64_t(declared) + 1 - total);
			if (room == 0)
				break;
			// A single read is capped at 1 MiB, so a large block such as EE RAM is filled and
			// checksummed in at least 32 rounds.
			zip.Read(dest, size_t(std::min<uint64_t>(room, 0x100000)));
			const size_t got = zip.LastRead();
			// Zero bytes mean either the end of the data or a failed stream; the checks after the
			// loop tell the two apart.
			if (got == 0)
				break;
			// The checksum covers every byte, the ones dropped into scratch included, because the
			// archive's CRC-32 is that of the whole entry.
			crc = libdeflate_crc32(crc, dest, got);
			total += got;
		}
		// The zip stream fails an entry whose CRC-32 does not match, after its
		// last byte: then the counts agree, and the CRC-32 says what is wrong.
		const bool streamFailed = zip.GetLastError() == wxSTREAM_READ_ERROR;
		if (total == uint64_t(declared) && uint32_t(crc) != entry.GetCrc())
			ThrowCorruptEntry(file, FormatText(L"Savestate entry '%s' is damaged: its CRC-32 is %08x where the archive records %08x.", name.wc_str(), unsigned(crc), unsigned(entry.GetCrc())));
		if (streamFailed && total == uint64_t(declared))
			ThrowCorruptEntry(file, FormatText(L"Savestate entry '%s' is damaged: all of its %lld bytes were read, but the archive's record after them is invalid.", name.wc_str(), (long long)declared));
		if (streamFailed)
			ThrowCorruptEntry(file, FormatText(L"Savestate entry '%s' is damaged: its compressed data is invalid or cut short after %llu of its %lld bytes.", name.wc_str(), (unsigned long long)total, (long long)declared));
		// The stream reported no error, yet the counts differ. For data that runs on too long the
		// count given is the declared size plus one, since the loop stops there.
		if (total != uint64_t(declared))
			ThrowCorruptEntry(file, FormatText(L"Savestate entry '%s' is damaged: %llu bytes read where the archive records %lld.", name.wc_str(), (unsigned long long)total, (long long)declared));
		if (declared > kept)
			Console.WriteLn(ConsoleColor::Yellow, L" '%s' is larger than expected (expected 0x%x bytes, loading only the first 0x%x bytes)",
				name.wc_str(), kept, kept);
	}
} // namespace

// --------------------------------------------------------------------------------------
//  ArchiveEntryList
// --------------------------------------------------------------------------------------
ArchiveEntryList::ArchiveEntryList()
	: m_data(L"Zippable Savestate")
{
}

// --------------------------------------------------------------------------------------
//  Savestate entries
// --------------------------------------------------------------------------------------
MemorySavestateEntry::MemorySavestateEntry(
	const wxChar* filename, uint8_t* (*dataPtr)(), uint32_t dataSize, bool clearsCaches)
	: m_filename(filename)
	, m_dataPtr(dataPtr)
	, m_dataSize(dataSize)
	, m_clearsCaches(clearsCaches)
{
}

uint8_t* MemorySavestateEntry::GetDataPtr() const
{
	// Asked anew on every call, as the block can be absent while the machine's memory is not
	// committed. The throw comes before a byte is read or written.
	uint8_t* data = m_dataPtr();
	if (data == nullptr)
		throw Exception::RuntimeError().SetDiagnosticMessage(
			L"Savestate: the memory of '" + GetFilename() + L"' is not committed.");
	return data;
}

void MemorySavestateEntry::FreezeIn(InputStreamReader& reader) const
{
	// Done before the RAM is overwritten, so nothing cached from the old contents is left when the
	// new contents arrive.
	if (m_clearsCaches)
		ClearAllExecutionCaches();
	const uint32_t expected = GetDataSize();
	const wxFileOffset length = reader.Length();
	// An unknown length counts as zero. A short entry is loaded as far as it goes and the rest of
	// the block keeps its old contents: 0x1F00000 bytes of eeMemory.bin leave the last 0x100000
	// bytes of EE RAM as they were.
	const uint32_t available = length < 0 ? 0 : uint32_t(std::min<wxFileOffset>(length, expected));
	if (available < expected)
		Console.WriteLn(ConsoleColor::Yellow, L" '%s' is incomplete (expected 0x%x bytes, loading only 0x%x bytes)",
			GetFilename().wc_str(), expected, available);
	reader.Read(GetDataPtr(), available);
}

void MemorySavestateEntry::FreezeOut(SaveStateBase& writer) const
{
	writer.FreezeMem(GetDataPtr(), int(GetDataSize()));
}

wxString PluginSavestateEntry::GetFilename() const
{
	return FormatText(L"Plugin %s.dat", GetPluginShortName(m_pid).wc_str());
}

void PluginSavestateEntry::FreezeIn(InputStreamReader& reader) const
{
	// With no plug-ins loaded the entry is passed over without an error.
	if (SysCorePlugins* plugins = GetCorePlugins())
		plugins->ThawFromState(m_pid, reader);
}

void PluginSavestateEntry::FreezeOut(SaveStateBase& writer) const
{
	SysCorePlugins* plugins = GetCorePlugins();
	// A missing plug-in set counts as size 0, so the return below also guards the later uses of
	// the pointer. Nothing is written then, and DownloadState lists the entry with 0 bytes.
	const int32_t size = plugins ? plugins->GetFreezeSize(m_pid) : 0;
	if (size <= 0)
		return;
	// The plug-in freezes straight into the reserved block. CommitBlock then counts those bytes
	// in, which DownloadState relies on, as it measures an entry by how far the position moved.
	writer.ReserveBlock(size);
	plugins->FreezeToBuffer(m_pid, writer.GetBlockPtr(), size_t(size));
	writer.CommitBlock(size);
}

const SavestateEntry& GetSavestateEntry(size_t index)
{
	if (index < MemoryEntryCount)
		return MemoryEntries[index];
	// Index 9 is the first plug-in, GS, and 15 the last, DEV9. A larger index is clamped instead
	// of reading past the table: 20 gives min(11, 6) = 6, again DEV9.
	return PluginEntries[std::min(index - MemoryEntryCount, SavestateEntryCount - MemoryEntryCount - 1)];
}

// --------------------------------------------------------------------------------------
//  VM_Download
// --------------------------------------------------------------------------------------
void SysExecEvent_DownloadState::InvokeEvent()
{
	// The pause is taken before the machine is looked at and held until the function returns, so
	// all entries show the same moment.
	std::unique_ptr<ICoreThreadScope> paused = MakeCoreThreadPause();
	if (!GetCoreThread().HasActiveMachine())
		throw Exception::RuntimeError()
			.SetDiagnosticMessage(L"SysExecEvent_DownloadState: Cannot freeze/download an invalid VM state!")
			.SetUserMessage(GetTranslatedString(L"There is no active virtual machine state to download or save."));

	SaveStateWriter saveme(m_dest_list->GetBuffer());
	// The memory images and the internal structures at once, instead of block by block.
	saveme.ReserveBlock(SaveStateMainMemoryBytes + SaveStateVuMemoryBytes + 0x100000);

	// Entries are recorded as offsets into the shared buffer, not as pointers, which would go
	// stale if the buffer grew. When the internal structures end at 0x9000, eeMemory.bin starts
	// there with size 0x2000000 and iopMemory.bin follows at 0x2009000.
	int start = saveme.GetCurrentPos();
	// BIOS first, then the internals: both go into one unbroken stream, and UnzipFromDisk must
	// read them in this same order.
	saveme.FreezeBios();
	saveme.FreezeInternals();
	m_dest_list->Add(ArchiveEntry(EntryFilename_InternalStructures, start, saveme.GetCurrentPos() - start));

	for (size_t i = 0; i < SavestateEntryCount; ++i)
	{
		const SavestateEntry& entry = GetSavestateEntry(i);
		start = saveme.GetCurrentPos();
		entry.FreezeOut(saveme);
		m_dest_list->Add(ArchiveEntry(entry.GetFilename(), start, saveme.GetCurrentPos() - start));
	}
	// Comes last on purpose: an exception anywhere above leaves the list incomplete, and the
	// ZipToDisk event queued behind this one then writes nothing.
	m_dest_list->MarkComplete();
	// Undoes the disabling in StateCopy_SaveToFile. The machine has been copied by now, so the
	// menu need not wait for the archive to be written.
	EnableSaveLoadStateMenuItems(true);
}

// --------------------------------------------------------------------------------------
//  VM_ZipToDisk
// --------------------------------------------------------------------------------------
void SysExecEvent_ZipToDisk::InvokeEvent()
{
	// A download that failed has reported why; it leaves nothing to write.
	if (!m_src_list->IsComplete())
		return;

	CheckSavestateDestination(m_filename);
	// The archive grows under a temporary name, so a failure on the way does not harm a savestate
	// already at the destination.
	const wxString tmp = SavestateTempFilename(m_filename);
	// Silences wxWidgets' own log messages until the function returns; failures are reported
	// through the exceptions instead.
	wxLogNull noLog;
	errno = 0;
	SavestateFileOutputStream* created = new SavestateFileOutputStream(tmp);
	wxFileOutputStream* file = created;
	if (!file->IsOk())
	{
		// created and file point to the same object, so the reason has to be fetched before the
		// delete. When it is 0 the exception keeps its default texts.
		const int err = created->FailureErrno();
		delete file;
		Exception::CannotCreateStream failure(tmp);
		if (err)
			failure.SetDiagnosticMessage(L"Cannot create the file (" + SavestateSystemReason(err) + L")")
				.SetUserMessage(GetTranslatedString(L"The savestate was not saved: ") + SavestateSystemReason(err));
		throw failure;
	}

	// Declared outside the try block so that the handler can close the archive before removing it.
	std::unique_ptr<OutputStreamWriter> writer;
	try
	{
		Threading::Sleep(4);
		wxZipOutputStream* zip = new wxZipOutputStream(file);
		// The zip stream was given a pointer and therefore owns the file stream from here. Without
		// the null the handler below would delete it a second time.
		file = nullptr;
		writer.reset(new OutputStreamWriter(tmp, zip));

		wxZipEntry* version = new wxZipEntry(EntryFilename_StateVersion, wxDateTime::Now());
		// Stored, not deflated: the entry is only a 32-bit number, and compressing it would gain
		// nothing.
		version->SetMethod(wxZIP_METHOD_STORE);
		if (!zip->PutNextEntry(version))
			throw Exception::BadStream(tmp).SetDiagnosticMessage(L"Cannot add the version entry.");
		writer->Write(SaveStateVersion);
		zip->CloseEntry();

		// Held by a smart pointer until the thread has started, so that a throw from any of the
		// setters or from Start still destroys it.
		std::unique_ptr<SavestateCompressThread> thread(new SavestateCompressThread);
		thread->SetSource(std::move(m_src_list));
		thread->SetOutStream(std::move(writer));
		thread->SetFinishedPath(m_filename);
		thread->SetBackupOfSlot(m_backupSlot);
		thread->Start();
		thread.release(); // the application deletes it once it has ended
	}
	catch (...)
	{
		// The half-made archive goes; the destination stays as it was.
		delete file;
		// Closes the stream if it has not been handed on. This must come before the removal, since
		// Windows refuses to delete a file that is still open.
		writer.reset();
		wxRemoveFile(tmp);
		throw;
	}
}

// --------------------------------------------------------------------------------------
//  VM_UnzipFromDisk
// --------------------------------------------------------------------------------------
void CheckSavestateVersion(InputStreamReader& reader)
{
	uint32_t version;
	reader.Read(version);
	// A version above the program's own is refused here, the upper 16 bits must then match as
	// well. Were SaveStateVersion 0x00050002, then 0x00050001 would load, 0x00050003 would fail
	// this test and 0x00040009 the next.
	if (version > SaveStateVersion)
		throw Exception::SaveStateLoadError(reader.GetStreamName())
			.SetDiagnosticMessage(FormatText(
				L"Savestate uses an unsupported or unknown savestate version.\n(KOLVO ver=%x, state ver=%x)",
				SaveStateVersion, version))
			.SetUserMessage(GetTranslatedString(L"Cannot load this savestate.  The state is an unsupported version."));
	if ((version >> 16) != (SaveStateVersion >> 16))
		throw Exception::SaveStateLoadError(reader.GetStreamName())
			.SetDiagnosticMessage(FormatText(
				L"Savestate uses an unknown savestate version.\n(KOLVO ver=%x, state ver=%x)", SaveStateVersion, version))
			.SetUserMessage(GetTranslatedString(L"Cannot load this savestate. The state is an unsupported version."));
}

void SysExecEvent_UnzipFromDisk::InvokeEvent()
{
	// Held until the function returns, so a load never overlaps work done under the same mutex.
	Threading::ScopedLock lock(CompressToDiskMutex);
	wxLogNull noLog;

	wxFileInputStream* file = new wxFileInputStream(m_filename);
	if (!file->IsOk())
	{
		delete file;
		throw Exception::CannotCreateStream(m_filename).SetDiagnosticMessage(L"Cannot open file for reading.");
	}
	// The zip stream takes over the file stream, which is why only the failure path above deletes
	// it.
	wxZipInputStream* zip = new wxZipInputStream(file);
	InputStreamReader reader(m_filename, zip);
	const auto notAnArchive = [this] {
		ThrowLoadError(m_filename, L"Savestate file is not a valid gzip archive.",
			GetTranslatedString(L"This savestate cannot be loaded because it is not a valid gzip archive.  It may have been created by an older unsupported version of KOLVO, or it may be corrupted."));
	};
	if (!zip->IsOk())
		notAnArchive();

	bool foundVersion = false;
	std::unique_ptr<wxZipEntry> internals;
	std::unique_ptr<wxZipEntry> found[SavestateEntryCount];
	bool anyEntry = false;
	while (wxZipEntry* next = zip->GetNextEntry())
	{
		// GetNextEntry passes ownership to the caller. An entry with an unknown name is simply
		// freed at the end of the round.
		std::unique_ptr<wxZipEntry> entry(next);
		anyEntry = true;
		const wxString name = entry->GetName();
		if (name.CmpNoCase(EntryFilename_StateVersion) == 0)
		{
			if (DevConsoleEnabled)
				DevConsole.WriteLn(ConsoleColor::Green, L" ... found '%s'", name.wc_str());
			foundVersion = true;
			// The version is the only content read during this walk, and it has to be read now,
			// while its entry is the stream's current one. An unsupported state is thus refused
			// before any large entry is read.
			CheckSavestateVersion(reader);
			continue;
		}
		if (name.CmpNoCase(EntryFilename_InternalStructures) == 0)
		{
			if (DevConsoleEnabled)
				DevConsole.WriteLn(ConsoleColor::Green, L" ... found '%s'", name.wc_str());
			internals = std::move(entry);
			continue;
		}
		for (size_t i = 0; i < SavestateEntryCount; ++i)
		{
			if (name.CmpNoCase(GetSavestateEntry(i).GetFilename()) != 0)
				continue;
			if (DevConsoleEnabled)
				DevConsole.WriteLn(ConsoleColor::Green, L" ... found '%s'", name.wc_str());
			// Names match without regard to case. If a name occurs twice, the later entry replaces
			// the earlier one.
			found[i] = std::move(entry);
			break;
		}
	}

	// The zip stream finds no entry in what is not an archive.
	if (!anyEntry)
		notAnArchive();
	if (!foundVersion || !internals)
		ThrowLoadError(m_filename,
			FormatText(L"Savestate file does not contain '%s'",
				foundVersion ? EntryFilename_InternalStructures : EntryFilename_StateVersion),
			GetTranslatedString(L"This file is not a valid KOLVO savestate.  See the logfile for details."));

	// Every missing entry is logged before the load is refused, so the log shows the full list and
	// not just the first.
	bool missing = false;
	for (size_t i = 0; i < SavestateEntryCount; ++i)
	{
		if (found[i] || !GetSavestateEntry(i).IsRequired())
			continue;
		Console.WriteLn(ConsoleColor::Red, L" ... not found '%s'!", GetSavestateEntry(i).GetFilename().wc_str());
		missing = true;
	}
	if (missing)
		ThrowLoadError(m_filename,
			L"Savestate cannot be loaded: some required components were not found or are incomplete.",
			GetTranslatedString(L"This savestate cannot be loaded due to missing critical components.  See the log file for details."));

	// Every entry is read and checked before the machine is touched: a
	// damaged one refuses the whole state.
	if (internals->GetSize() > MaxInternalStructuresBytes)
		ThrowCorruptEntry(m_filename, FormatText(L"Savestate internal structures of %lld bytes.", (long long)internals->GetSize()));
	// An entry that inflates whole and checks needs no zip stream; any other
	// is read through it, which refuses a damaged one and says why.
	wxFile archive(m_filename);
	const auto stage = [&](wxZipEntry& entry, uint32_t keepBytes, VmStateBuffer& out) {
		const wxFileOffset declared = entry.GetSize();
		// The quick path needs a known size that fits the block. A 0x2000000-byte eeMemory.bin
		// qualifies; one of 0x2000010 bytes, an empty one or one of unknown size goes to
		// ReadVerifiedEntry. So does an entry whose quick inflation fails, and it is then read
		// again from its start.
		if (archive.IsOpened() && declared > 0 && declared <= keepBytes)
		{
			out.ExactAlloc(int(declared));
			if (InflateZipEntryWhole(archive, entry, out.GetPtr(), uint32_t(declared)))
				return;
		}
		ReadVerifiedEntry(*zip, entry, m_filename, keepBytes, out);
	};
	// Holds all the entries at once, up to their load limits, so that a damaged last entry is
	// found while the machine is still untouched.
	std::unique_ptr<VmStateBuffer> staged[SavestateEntryCount];
	for (size_t i = 0; i < SavestateEntryCount; ++i)
	{
		if (!found[i])
			continue;
		staged[i].reset(new VmStateBuffer(L"StateBuffer_UnzipEntry"));
		stage(*found[i], GetSavestateEntry(i).GetMaxLoadBytes(), *staged[i]);
	}
	VmStateBuffer buffer(L"StateBuffer_UnzipFromDisk");
	stage(*internals, uint32_t(MaxInternalStructuresBytes), buffer);

	// From here a failure leaves the machine paused as far as it was loaded.
	std::unique_ptr<ICoreThreadScope> paused = MakeCoreThreadPause();
	paused->DisallowResume();
	ClearAllExecutionCaches();

	for (size_t i = 0; i < SavestateEntryCount; ++i)
	{
		if (!staged[i])
			continue;
		// The memory stream reads the staged block in place without owning it, so the block may be
		// released only after FreezeIn. Releasing it each round lowers memory use as the load goes
		// on.
		InputStreamReader entryReader(found[i]->GetName(),
			new wxMemoryInputStream(staged[i]->GetPtr(), staged[i]->GetSizeInBytes()));
		GetSavestateEntry(i).FreezeIn(entryReader);
		staged[i].reset();
	}

	// Thawed after the memory images because a unit's section can depend on restored registers:
	// vifDmaFreeze checks NUM in the VIF registers, which lie in the image loaded from
	// eeHwRegs.bin. Earlier it would test the old machine's value.
	SaveStateReader state(buffer);
	state.FreezeBios();
	state.FreezeInternals();

	// An exception from any thawing step above skips this line, so a half-loaded machine is not
	// set running.
	paused->AllowResume();
}

// --------------------------------------------------------------------------------------
//  Files and slots
// --------------------------------------------------------------------------------------
namespace
{
	// Without a hook installed the slot is 0.
	int CurrentSlot() { return AppCurrentSaveSlotHook ? AppCurrentSaveSlotHook() : 0; }
	wxString SavestateFolder() { return AppSavestateFolderHook ? AppSavestateFolderHook() : wxString(); }
} // namespace

wxString GetSaveStateFilename(int slot)
{
	// The CRC is padded to eight hex digits and the slot to two: serial "ABC-123", CRC 0xBEEF and
	// slot 3 give "ABC-123 (0000BEEF).03.ksv". Changing this format would make existing slot files
	// unfindable.
	const wxString name = FormatText(L"%s (%08X).%02d.ksv", SerialForFilename().wc_str(), ElfCRC, slot);
	return wxFileName(SavestateFolder(), name).GetFullPath();
}

void StateCopy_SaveToFile(const wxString& file, int backupSlot)
{
	EnableSaveLoadStateMenuItems(false);
	std::shared_ptr<ArchiveEntryList> entries = std::make_shared<ArchiveEntryList>();
	ExecutorThread& executor = GetSysExecutorThread();
	// The download must be posted first, as the second event works only on a list the first has
	// completed. The shared pointer keeps the list alive after this function has returned.
	executor.PostEvent(new SysExecEvent_DownloadState(entries));
	executor.PostEvent(new SysExecEvent_ZipToDisk(entries, file, backupSlot));
}

void StateCopy_LoadFromFile(const wxString& file)
{
	DisableSystemActions();
	GetSysExecutorThread().PostEvent(new SysExecEvent_UnzipFromDisk(file));
}

void SaveStateToSlot()
{
	// Slot and file name are fixed when the save is requested, so a later change of slot does not
	// redirect the queued events.
	const int slot = CurrentSlot();
	const wxString file = GetSaveStateFilename(slot);
	// The previous file moves to its backup name once the new archive is complete.
	const int backupSlot = EmuConfig.BackupSavestate && wxFileExists(file) ? slot : -1;

	Console.WriteLn(ConsoleColor::BoldGreen, L"Saving savestate to slot %d...", slot);
	Console.Indent().WriteLn(ConsoleColor::BoldGreen, L"filename: %s", file.wc_str());
	StateCopy_SaveToFile(file, backupSlot);
}

void LoadStateFromSlot(bool fromBackup)
{
	const int slot = CurrentSlot();
	// The backup is the slot's full name with a suffix, as in "ABC-123 (0000BEEF).03.ksv.backup".
	const wxString file = GetSaveStateFilename(slot) + (fromBackup ? L".backup" : L"");
	const wxChar* const label = fromBackup ? L" (backup)" : L"";
	// An empty slot ends here with a warning, before StateCopy_LoadFromFile would disable the
	// system actions.
	if (!wxFileExists(file))
	{
		Console.Warning(L"Savestate slot %d%s is empty.", slot, label);
		return;
	}
	Console.WriteLn(ConsoleColor::BoldGreen, L"Loading savestate from slot %d...%s", slot, label);
	Console.Indent().WriteLn(ConsoleColor::BoldGreen, L"filename: %s", file.wc_str());
	StateCopy_LoadFromFile(file);
}
