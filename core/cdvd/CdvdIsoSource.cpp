/*
 * Serves disc requests from the shared image object iso, presenting it as a disc with a single
 * data track. Opening an image sets the disc type and resets the layer state. A read takes either
 * IsoReadTrack followed by IsoGetBuffer2, which share isoReadMode, or the one-step IsoReadSector.
 * The layer search runs only when a DVD table of contents or the dual-layer information is
 * requested, and its result is kept in memory and in a cache file.
 */
#include "cdvd/CdvdIsoSource.h"

#include "cdvd/CdvdSource.h"
#include "cdvd/IsoFile.h"
#include "settings/SettingsFolder.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/HashMap.h"
#include "Utilities/HostFiles.h"
#include "Utilities/SettingsFileText.h"

#include <cstring>
#include <vector>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <memory>

namespace
{
	// Stands both for "not searched yet" and for "no second layer"; layer1Searched tells the two
	// apart.
	const uint32_t NoLayer1 = 0xFFFFFFFF;

	int32_t isoDiscType = CDVD_TYPE_NODISC;
	uint32_t layer1Start = NoLayer1;
	bool layer1Searched = false;
	// Set by IsoReadTrack and used by the next IsoGetBuffer2.
	int32_t isoReadMode = CDVD_MODE_2048;

	// The cache key: the path's hash over its UTF-16LE code units.
	wxString LayerBreakKey(const wxString& path)
	{
		// Hashing UTF-16LE bytes gives a path the same key whether wchar_t is two or four bytes
		// wide.
		std::vector<uint8_t> units;
		const wxMBConvUTF16LE utf16;
		const wxCharBuffer bytes = path.mb_str(utf16);
		const size_t length = utf16.FromWChar(nullptr, 0, path.wc_str()) - 2; // without the terminator
		units.assign(bytes.data(), bytes.data() + length);
		return wxString::Format(L"%X", HashTools::SuperFastHash(units.data(), int(units.size())));
	}

	// The block holds a volume descriptor ("CD001" after its type byte).
	bool IsVolumeDescriptor(uint32_t lsn, uint8_t* type)
	{
		// ReadBlock fills a whole frame, so the buffer takes the largest span; the payload starts
		// at GetBlockOffset. On a failed read *type is left unchanged.
		uint8_t frame[IsoMaxBlockSpan] = {};
		if (iso.ReadBlock(frame, lsn) < 0)
			return false;
		const uint8_t* block = frame + iso.GetBlockOffset();
		*type = block[0];
		return std::memcmp(block + 1, "CD001", 5) == 0;
	}

	bool ResolveLsn(uint32_t& lsn)
	{
		// A negative number counts back from the end: with 1000 blocks, 0xFFFFFFFF (-1) wraps to
		// 999. One that reaches back past the start stays huge and fails the range check.
		if (int32_t(lsn) < 0)
			lsn += iso.GetBlockCount();
		return lsn < iso.GetBlockCount();
	}

	void KV_PLUGIN_CALL IsoClose()
	{
		iso.Close();
	}

	int32_t KV_PLUGIN_CALL IsoOpen(const char* path)
	{
		iso.Close();
		if (path == nullptr || *path == 0)
		{
			Console.Error(L"CDVD image error: No filename specified.");
			return -1;
		}
		try
		{
			iso.Open(wxString::FromUTF8(path));
		}
		catch (const Exception::BaseException& ex)
		{
			Console.Error(ex.FormatDiagnosticMessage());
			return -1;
		}
		switch (iso.GetType())
		{
			case ISOTYPE_DVD: isoDiscType = CDVD_TYPE_PS2DVD; break;
			case ISOTYPE_AUDIO: isoDiscType = CDVD_TYPE_CDDA; break;
			default: isoDiscType = CDVD_TYPE_PS2CD; break;
		}
		// Forgets the previous image's layer, so that the next request searches this one.
		layer1Start = NoLayer1;
		layer1Searched = false;
		return 0;
	}

	// Only starts the read and remembers the mode; the data is collected with IsoGetBuffer2.
	int32_t KV_PLUGIN_CALL IsoReadTrack(uint32_t lsn, int32_t mode)
	{
		if (!ResolveLsn(lsn))
			return -1;
		iso.ReadTrack(lsn);
		isoReadMode = mode;
		return 0;
	}

	void MsfToBcd(uint32_t lsn, uint8_t* m, uint8_t* s, uint8_t* f)
	{
		const CdMsf msf = LsnToMsf(lsn);
		*m = ToBcd(msf.minute);
		*s = ToBcd(msf.second);
		*f = ToBcd(msf.frame);
	}

	int32_t KV_PLUGIN_CALL IsoReadSubQ(uint32_t lsn, CdvdSubQ* subq)
	{
		subq->ctrlAdr = 0x14;
		subq->trackNum = 1;
		subq->trackIndex = 1;
		MsfToBcd(lsn, &subq->trackM, &subq->trackS, &subq->trackF);
		subq->zero = 0;
		// 150 frames are two seconds at 75 frames a second, so disc time runs two seconds ahead of
		// track time.
		MsfToBcd(lsn + 150, &subq->discM, &subq->discS, &subq->discF);
		return 0;
	}

	int32_t KV_PLUGIN_CALL IsoGetTN(CdvdTrackCount* count)
	{
		count->firstTrack = 1;
		count->lastTrack = 1;
		return 0;
	}

	int32_t KV_PLUGIN_CALL IsoGetTD(uint8_t track, CdvdTrackPosition* position)
	{
		// Track 0 gives the end of the disc and leaves type untouched. Every other number is
		// answered as the one data track starting at 0, which makes its length the full block
		// count.
		if (track == 0)
			position->lsn = iso.GetBlockCount();
		else
		{
			position->lsn = 0;
			position->type = 0x41;
		}
		return 0;
	}

	int32_t KV_PLUGIN_CALL IsoGetTOC(void* buffer)
	{
		uint8_t* toc = static_cast<uint8_t*>(buffer);
		const int32_t type = isoDiscType;
		// The range test relies on the PS1 and PS2 CD types having consecutive values.
		if ((type >= CDVD_TYPE_PSCD && type <= CDVD_TYPE_PS2CDDA) || type == CDVD_TYPE_CDDA)
		{
			// The CD form clears 1024 bytes and the DVD form below 2048, so the caller's buffer
			// must hold the larger.
			std::memset(toc, 0, 1024);
			toc[0] = 0x41;
			toc[2] = 0xA0;
			toc[7] = 0x01;
			toc[12] = 0xA1;
			toc[17] = 0x01;
			toc[22] = 0xA2;
			const CdMsf end = LsnToMsf(iso.GetBlockCount());
			toc[27] = ToBcd(end.minute);
			toc[28] = ToBcd(end.second);
			toc[40] = 0x41;
			toc[42] = 0x01;
			toc[47] = 0x00;
			toc[48] = 0x02;
			toc[49] = 0x00;
			return 0;
		}
		if (type == CDVD_TYPE_PS2DVD || type == CDVD_TYPE_DVDV)
		{
			std::memset(toc, 0, 2048);
			// Must come before layer1Start is tested, or a dual-layer image would be described as
			// single-layer.
			isoFileFindLayer1();
			static const uint8_t singleLayer[] = {0x04, 0x02, 0xF2, 0x00, 0x86, 0x72};
			static const uint8_t dualLayer[] = {0x24, 0x02, 0xF2, 0x00, 0x41, 0x95};
			toc[16] = 0x00;
			toc[17] = 0x03;
			if (layer1Start == NoLayer1)
				std::memcpy(toc, singleLayer, sizeof(singleLayer));
			else
			{
				std::memcpy(toc, dualLayer, sizeof(dualLayer));
				toc[14] = 0x60;
				// Stored with the high byte first: a layer start of 0x200000 gives 0x22FFFF,
				// written as 00 22 FF FF.
				const uint32_t end = layer1Start + 0x2FFFF;
				toc[20] = uint8_t(end >> 24);
				toc[21] = uint8_t(end >> 16);
				toc[22] = uint8_t(end >> 8);
				toc[23] = uint8_t(end);
			}
			return 0;
		}
		return -1;
	}

	int32_t KV_PLUGIN_CALL IsoGetDiskType()
	{
		return isoDiscType;
	}

	int32_t KV_PLUGIN_CALL IsoTrayStatus()
	{
		return 0;
	}

	void KV_PLUGIN_CALL IsoNewDiskCB(PluginCallbackFn) {}

	int32_t KV_PLUGIN_CALL IsoReadSector(uint8_t* dest, uint32_t lsn, int32_t mode)
	{
		if (!ResolveLsn(lsn))
			return -1;
		// The frame holds any block layout; the destination only its mode.
		uint8_t frame[IsoMaxBlockSpan] = {};
		if (iso.ReadBlock(frame, lsn) < 0)
			return -1;
		// Shorter modes leave out the front of the raw frame: 12 bytes for 2340, 24 for 2328 and
		// 2048. An unknown mode is served as 2048 bytes.
		switch (mode)
		{
			case CDVD_MODE_2352: std::memcpy(dest, frame, 2352); break;
			case CDVD_MODE_2340: std::memcpy(dest, frame + 12, 2340); break;
			case CDVD_MODE_2328: std::memcpy(dest, frame + 24, 2328); break;
			default: std::memcpy(dest, frame + 24, 2048); break;
		}
		return 0;
	}

	int32_t KV_PLUGIN_CALL IsoGetBuffer2(uint8_t* dest)
	{
		return iso.GetBuffer(dest, isoReadMode);
	}

	int32_t KV_PLUGIN_CALL IsoGetDualInfo(int32_t* kind, uint32_t* layer1)
	{
		isoFileFindLayer1();
		// Without a second layer the call still succeeds, with kind 0 and the block count in place
		// of a layer start.
		if (layer1Start == NoLayer1)
		{
			*kind = 0;
			*layer1 = iso.GetBlockCount();
		}
		else
		{
			*kind = 1;
			*layer1 = layer1Start;
		}
		return 0;
	}
} // namespace

// Entries are positional. IsoTrayStatus fills three slots in a row because each of them only has
// to answer 0.
CdvdSourceTable cdvdIsoSource = {
	IsoClose,
	IsoOpen,
	IsoReadTrack,
	nullptr, // callers read through getBuffer2
	IsoReadSubQ,
	IsoGetTN,
	IsoGetTD,
	IsoGetTOC,
	IsoGetDiskType,
	IsoTrayStatus,
	IsoTrayStatus,
	IsoTrayStatus,
	IsoNewDiskCB,
	IsoReadSector,
	IsoGetBuffer2,
	IsoGetDualInfo,
};

// Does not search by itself: the answer is 0xFFFFFFFF until isoFileFindLayer1 has found a layer.
uint32_t isoFileLayer1Start()
{
	return layer1Start;
}

void isoFileFindLayer1()
{
	// Images that are too small are skipped, and so are those already searched, whether or not a
	// layer was found.
	if (iso.GetBlockCount() < IsoMinDualLayerBlocks || layer1Start != NoLayer1 || layer1Searched)
		return;
	Console.WriteLn(L"isoFile: searching for layer1...");
	// Set before the work starts, so a failed search is not repeated on every later request for
	// this image.
	layer1Searched = true;

	// Read and written as streams: the cache is a file of its own, not the
	// application's configuration. wxWidgets' own reports of a file failure
	// stay quiet; the search goes on without a cache.
	wxLogNull noLog;
	const wxString cachePath = GetSettingsFolder() + L"/LayerBreakCache.ini";
	std::unique_ptr<wxFileConfig> cacheFile;
	std::string cacheText;
	if (HostFiles::ReadRegularFile(std::string(cachePath.fn_str()), cacheText))
	{
		std::vector<std::string> unreadable;
		cacheText = CleanSettingsText(cacheText, unreadable);
		wxMemoryInputStream in(cacheText.data(), cacheText.size());
		cacheFile.reset(new wxFileConfig(in, wxConvUTF8));
	}
	// An empty configuration stands in for a missing cache file, so lookup and saving below need
	// no special case.
	if (!cacheFile)
	{
		wxMemoryInputStream empty("", 0);
		cacheFile.reset(new wxFileConfig(empty, wxConvUTF8));
	}
	wxFileConfig& cache = *cacheFile;
	const wxString key = LayerBreakKey(iso.GetFilename());

	uint8_t type = 0;
	const long cached = cache.ReadLong(key, -1);
	if (cached == -1)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(L"isoFile: no cached info for second layer found.");
	}
	else if (cached >= 0 && IsVolumeDescriptor(uint32_t(cached), &type))
	{
		layer1Start = uint32_t(cached);
		Console.WriteLn(L"isoFile: loaded second layer from settings cache, sector=0x%08x", layer1Start);
		return;
	}
	else
		Console.Warning(L"isoFile: second layer info in the settings cache appears to be obsolete or invalid.  Ignoring...");

	// The break is expected near the middle and on a multiple of 16. With 2295130 blocks, half is
	// 1147565, rounded down to 1147552.
	const uint32_t mid = (iso.GetBlockCount() / 2) & ~15u;
	// Works outward from the middle in steps of 16, trying the lower sector first. The bound keeps
	// mid - i above 16, so the disc's own descriptor at sector 16 is not taken for layer 1, and
	// keeps mid + i inside the image.
	for (uint32_t i = 0; i + 16 < mid; i += 16)
	{
		if (IsVolumeDescriptor(mid - i, &type))
			layer1Start = mid - i;
		else if (IsVolumeDescriptor(mid + i, &type))
			layer1Start = mid + i;
		if (layer1Start != NoLayer1)
		{
			// An unexpected descriptor type is only reported; the sector is still used and cached.
			if (type != 1)
				Console.Error(L"isoFile: Invalid partition type on layer 1!? (type=0x%x)", unsigned(type));
			break;
		}
	}

	if (layer1Start == NoLayer1)
	{
		// Nothing is cached here, and the image goes on being treated as single-layer.
		Console.Error(L"isoFile: Couldn't find layer1... iso image is probably corrupt or incomplete.");
		return;
	}
	Console.WriteLn(ConsoleColor::Blue, L"isoFile: second layer found at sector 0x%08x", layer1Start);
	cache.Write(key, long(layer1Start));
	wxFileName::Mkdir(GetSettingsFolder(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
	// The whole text is built in memory first, so the file is replaced in a single call.
	wxMemoryOutputStream out;
	cache.Save(out, wxConvUTF8);
	std::string saved(out.GetLength(), '\0');
	out.CopyTo(&saved[0], saved.size());
	// A failed write costs only the cache entry: the layer found stays in use for this image.
	if (!HostFiles::ReplaceFileContents(std::string(cachePath.fn_str()), saved))
		Console.Warning(L"isoFile: cannot write the layer break cache '%s'.", cachePath.wc_str());
}
