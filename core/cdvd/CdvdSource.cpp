/*
 * Routes disc access through one of three function tables and keeps what is known about the disc
 * behind it. A source is selected, given its file name and then opened, which registers the
 * disc-change callback, detects the type and may start a sector dump. Drive reads come in pairs: a
 * track request records block size and sector number, and the buffer fetch after it uses them to
 * label what it dumps. The disc type is detected on demand, with -1 for unknown, so a change of
 * disc only has to forget it.
 */
#include "cdvd/CdvdSource.h"

#include "cdvd/CdvdDiscType.h"
#include "cdvd/Cdvd.h"
#include "cdvd/IsoDumpWriter.h"
#include "debugger/SymbolMap.h"
#include "pluginhost/Plugins.h"
#include "settings/Config.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <sched.h>
#include <wx/datetime.h>
#include <wx/filename.h>

// The slots start null, which is why the wrappers below test a slot before calling it.
CdvdSourceTable cdvdPluginSource = {};
CdvdSourceTable* cdvdCurrentSource = nullptr;
uint32_t cdvdBlockSize = 2048;
uint32_t cdvdLastSector = 0;
int32_t cdvdDiscType = -1;
Threading::RecursiveMutex CdvdLock;

namespace
{
	int sourceKind = CDVDsrc_NoDisc;
	// Indexed by source kind; cdvdSetIsoFile fills the entry of the image source.
	wxString sourceFilenames[3];

	void StartBlockDump(int32_t discType)
	{
		const wxString& source = cdvdGetSourceFilename(sourceKind);
		const wxString name = source.empty() ? wxString(L"Untitled") : wxFileName(source).GetName();
		const wxDateTime now = wxDateTime::Now();
		const wxString dumpName = wxFileName::GetCwd() + wxFileName::GetPathSeparator() + name + wxString::Format(L" (%04d-%02d-%02d %02d-%02d-%02d)", now.GetYear(), int(now.GetMonth()) + 1, now.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond());

		// Stays zero when the source has no getTD, and the dump header then carries a sector
		// number of 0.
		CdvdTrackPosition whole = {};
		CdvdSourceTable& current = cdvdSource();
		if (current.getTD)
			current.getTD(0, &whole);
		// A dump started within the same second as another gets a number
		// rather than truncating the first.
		constexpr unsigned NameAttempts = 100;
		bool created = blockDumpFile.CreateNew(dumpName + L".dump");
		// After the plain name come " 2.dump" to " 100.dump", 99 further tries before giving up.
		for (unsigned n = 2; !created && n <= NameAttempts; ++n)
			created = blockDumpFile.CreateNew(dumpName + wxString::Format(L" %u.dump", n));
		if (!created)
			Console.Error(L"No block dump is written: '%s.dump' and its numbered names all exist.", dumpName.wc_str());
		if (blockDumpFile.IsOpened())
		{
			// The header's block size follows the disc type, not the mode of the reads that will
			// be dumped.
			const bool dvd = discType == CDVD_TYPE_DETCTDVDS || discType == CDVD_TYPE_DETCTDVDD || discType == CDVD_TYPE_PS2DVD || discType == CDVD_TYPE_DVDV;
			blockDumpFile.WriteHeader(dvd ? 2048 : 2448, whole.lsn);
		}
	}

	void DumpSector(const uint8_t* sector, size_t length, uint32_t lsn)
	{
		if (blockDumpFile.IsOpened())
			blockDumpFile.WriteSector(sector, length, lsn);
	}
} // namespace

CdvdSourceTable& cdvdSource()
{
	return cdvdCurrentSource ? *cdvdCurrentSource : cdvdNoDiscSource;
}

void cdvdSelectSource(int kind)
{
	if (SysCorePlugins* host = GetCorePlugins())
		host->ClosePlugin(PluginId_CDVD);
	// This only makes the choice; cdvdSourceOpen has to follow before the new table is read from.
	sourceKind = kind;
	switch (kind)
	{
		case CDVDsrc_Iso: cdvdCurrentSource = &cdvdIsoSource; break;
		case CDVDsrc_Plugin: cdvdCurrentSource = &cdvdPluginSource; break;
		default: cdvdCurrentSource = &cdvdNoDiscSource; break;
	}
}

int cdvdGetSourceKind()
{
	return sourceKind;
}

const wxString& cdvdGetSourceFilename(int kind)
{
	// The function returns a reference, so an unknown kind needs an empty string that outlives the
	// call.
	static const wxString none;
	return kind >= 0 && kind < 3 ? sourceFilenames[kind] : none;
}

void cdvdSetIsoFile(const wxString& path)
{
	sourceFilenames[CDVDsrc_Iso] = path;
	// Symbols already in the map are kept: a later image adds none while it is filled.
	if (!EmuConfig.Debugger.EnableDebugger || !symbolMap.IsEmpty())
		return;
	// Searched from the end, so "a.b.iso" leads to "a.b.sym".
	const int dot = path.Find(L'.', true);
	const wxString symbols = (dot == wxNOT_FOUND ? path : path.Left(size_t(dot))) + L".sym";
	symbolMap.LoadSymbolFile(symbols.utf8_str());
	symbolMap.SortSymbols();
}

bool cdvdSourceOpen()
{
	CdvdSourceTable& source = cdvdSource();
	if (source.open == nullptr)
		return false;
	// Registered before the open, so that a source can already report a disc while it opens.
	if (source.newDiskCB != nullptr)
		source.newDiskCB(cdvdNewDiskCallback);

	const wxString& name = cdvdGetSourceFilename(sourceKind);
	// The converted name lives until the end of this statement; a source that needs it longer must
	// copy it. An empty name is passed as null.
	const int32_t result = source.open(name.empty() ? nullptr : static_cast<const char*>(name.utf8_str()));
	if (result == -1)
		return false;
	if (result == 1)
		throw Exception::CancelEvent(L"User canceled the CDVD plugin's open dialog.");

	// Asked for only after a successful open, because detection works on the open source. Without
	// a disc, or with dumping off, a dump left from an earlier open is closed.
	const int32_t type = cdvdGetCachedDiscType();
	if (EmuConfig.CdvdDumpBlocks && type != CDVD_TYPE_NODISC)
		StartBlockDump(type);
	else
		blockDumpFile.Close();
	return true;
}

void cdvdSourceClose()
{
	CdvdSourceTable& source = cdvdSource();
	if (source.close)
		source.close();
	// The next open may bring another disc, so its type has to be detected afresh.
	cdvdDiscType = -1;
}

void cdvdRedetectDiscType()
{
	CdvdSourceTable& source = cdvdSource();
	// The source's own reports come first: an open tray or a reported empty drive settles the type
	// without running the detection.
	const bool trayOpen = source.getTrayStatus && source.getTrayStatus() == 1;
	const int32_t reported = source.getDiskType ? source.getDiskType() : CDVD_TYPE_NODISC;
	cdvdDiscType = (!trayOpen && reported != CDVD_TYPE_NODISC) ? cdvdDetectDiscType() : CDVD_TYPE_NODISC;
}

int32_t cdvdGetCachedDiscType()
{
	if (cdvdDiscType < 0)
		cdvdRedetectDiscType();
	return cdvdDiscType;
}

void cdvdForgetDiscType()
{
	cdvdDiscType = -1;
}

void KV_PLUGIN_CALL cdvdNewDiskCallback()
{
	Threading::ScopedTryLock lock(CdvdLock);
	if (lock.Failed())
		return;
	// Cleared first, because cdvdOnDiscChange asks for the cached type and would otherwise get the
	// former disc's.
	cdvdDiscType = -1;
	// The caller may be a plug-in's thread: nothing may unwind into it. A
	// disc whose boot file cannot be read is reported and left as it is.
	try
	{
		cdvdOnDiscChange();
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
	}
}

int32_t cdvdSourceReadTrack(uint32_t lsn, int32_t mode)
{
	static const uint32_t blockSizes[] = {2352, 2340, 2328, 2048};
	// The table follows the order of CdvdReadMode; an unknown mode leaves the previous block size
	// standing.
	if (mode >= 0 && mode < 4)
		cdvdBlockSize = blockSizes[mode];
	cdvdLastSector = lsn;
	CdvdSourceTable& source = cdvdSource();
	return source.readTrack ? source.readTrack(lsn, mode) : -1;
}

int32_t cdvdSourceGetBuffer(uint8_t* dest)
{
	CdvdSourceTable& source = cdvdSource();
	const int32_t result = source.getBuffer2 ? source.getBuffer2(dest) : -1;
	// A -2 is not dumped, so a sector asked for repeatedly is written once, when it arrives.
	if (result == 0)
		DumpSector(dest, cdvdBlockSize, cdvdLastSector);
	return result;
}

int32_t cdvdSourceFetchSector(uint8_t* dest)
{
	// Enough for a slow source, bounded against one that never answers.
	constexpr int NotReadyAttempts = 10000;
	int32_t result = cdvdSourceGetBuffer(dest);
	for (int attempt = 0; result == -2 && attempt < NotReadyAttempts; attempt++)
	{
		sched_yield();
		result = cdvdSourceGetBuffer(dest);
	}
	return result == -2 ? -1 : result;
}

int32_t cdvdReadSector2048(uint8_t* dest, uint32_t lsn)
{
	// Leaves cdvdBlockSize and cdvdLastSector alone, so a track request still waiting for its
	// buffer keeps its label.
	CdvdSourceTable& source = cdvdSource();
	const int32_t result = source.readSector ? source.readSector(dest, lsn, CDVD_MODE_2048) : -1;
	if (result == 0)
		DumpSector(dest, 2048, lsn);
	return result;
}
