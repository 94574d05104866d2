/*
 * Decides the disc type in two stages. cdvdDetectDiscType first tells CD from DVD by track count,
 * total size and a probe of sector 16, and asks for the layer kind when it settles on DVD. It then
 * counts audio and data tracks, and any data track hands the decision to cdvdCheckDiscFileSystem,
 * which looks at the files on the disc. Audio tracks finally turn the result into one of the CDDA
 * types.
 */
#include "cdvd/CdvdDiscType.h"

#include "cdvd/CdvdSource.h"
#include "cdvd/IsoFSFile.h"
#include "system/SystemCnf.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
	const uint8_t AudioTrack = 1;
	const uint8_t Mode1DataTrack = 0x41;

	// Constructing the file is the test. Any exception counts as absent, so a read error gives the
	// same answer as a missing file.
	bool FileExists(IsoFSDirectory& root, const wchar_t* path)
	{
		try
		{
			IsoFSFile file(root, path);
			return true;
		}
		catch (const Exception::BaseException&)
		{
			return false;
		}
	}
} // namespace

int32_t cdvdCheckDiscFileSystem(int32_t baseType)
{
	IsoFSCdvdSource source;
	try
	{
		IsoFSDirectory root(source);
		// The inner try lets a disc without SYSTEM.CNF go on to the two other file names; the
		// outer one catches a file system that cannot be opened at all.
		try
		{
			IsoFSFile file(root, L"SYSTEM.CNF;1");
			const uint32_t length = std::min(file.GetLength(), SystemCnfMaxBytes);
			// The extra zero byte ends the text for strstr even when the file fills the whole
			// length.
			std::vector<char> text(length + 1, 0);
			file.Read(text.data(), length);
			// BOOT2 must be tested first, because a text holding "BOOT2" also matches "BOOT".
			if (std::strstr(text.data(), "BOOT2"))
				return baseType == CDVD_TYPE_DETCT ? CDVD_TYPE_PS2CD : CDVD_TYPE_PS2DVD;
			if (std::strstr(text.data(), "BOOT"))
				return CDVD_TYPE_PSCD;
			// A SYSTEM.CNF with neither word settles the matter; the other file names are not
			// tried.
			return CDVD_TYPE_ILLEGAL;
		}
		catch (const Exception::BaseException&)
		{
		}
		if (FileExists(root, L"PSX.EXE;1"))
			return CDVD_TYPE_PSCD;
		if (FileExists(root, L"VIDEO_TS/VIDEO_TS.IFO;1"))
			return CDVD_TYPE_DVDV;
	}
	catch (const Exception::BaseException&)
	{
	}
	return CDVD_TYPE_ILLEGAL;
}

int32_t cdvdDetectDiscType()
{
	CdvdSourceTable& source = cdvdSource();
	CdvdTrackCount tracks = {};
	if (source.getTN)
		source.getTN(&tracks);

	int32_t type = -1;
	bool dvdStep = false;
	if (tracks.firstTrack != tracks.lastTrack)
		type = CDVD_TYPE_DETCT;
	else
	{
		// Track 0 asks for the end of the disc, so lsn is its total size in sectors.
		CdvdTrackPosition whole = {};
		if (source.getTD)
			source.getTD(0, &whole);
		if (whole.lsn > CdvdMaxCdSectors)
			dvdStep = true;
		else
		{
			uint8_t sector[2048];
			if (cdvdReadSector2048(sector, 16) >= 0)
			{
				// Equal byte pairs mean CD, different ones lead to the DVD step. If sector 16
				// cannot be read, the type stays -1 and no layer query is made.
				if (sector[166] == sector[171] && sector[167] == sector[172])
					type = CDVD_TYPE_DETCT;
				else
					dvdStep = true;
			}
		}
	}
	if (dvdStep)
	{
		type = CDVD_TYPE_DETCTDVDS;
		int32_t layers = 0;
		uint32_t layer1 = 0;
		if (source.getDualInfo && source.getDualInfo(&layers, &layer1) == 0 && layers > 0)
			type = CDVD_TYPE_DETCTDVDD;
	}

	switch (type)
	{
		case CDVD_TYPE_DETCT:
			Console.WriteLn(L" * CDVD Disk Open: CD, %d tracks (%d to %d):", tracks.lastTrack - tracks.firstTrack + 1,
				int(tracks.firstTrack), int(tracks.lastTrack));
			break;
		case CDVD_TYPE_DETCTDVDS: Console.WriteLn(L" * CDVD Disk Open: DVD, Single layer or unknown:"); break;
		case CDVD_TYPE_DETCTDVDD: Console.WriteLn(L" * CDVD Disk Open: DVD, Double layer:"); break;
	}

	int audioTracks = 0, dataTracks = 0;
	for (int track = tracks.firstTrack; track <= tracks.lastTrack; ++track)
	{
		CdvdTrackPosition start = {}, end = {};
		if (source.getTD)
		{
			source.getTD(uint8_t(track), &start);
			// A track ends where the next one starts; the last ends at the disc's end, asked for
			// as track 0.
			source.getTD(track == tracks.lastTrack ? 0 : uint8_t(track + 1), &end);
		}
		const int sectors = int(end.lsn - start.lsn);
		if (start.type == AudioTrack)
		{
			++audioTracks;
			Console.WriteLn(L" * * Track %d: Audio (%d sectors)", track, sectors);
		}
		else
		{
			++dataTracks;
			Console.WriteLn(L" * * Track %d: Data (Mode %d) (%d sectors)", track, start.type == Mode1DataTrack ? 1 : 2, sectors);
		}
	}

	// The file check replaces the CD or DVD type completely, so a data disc with no known file
	// becomes CDVD_TYPE_ILLEGAL.
	if (dataTracks > 0)
		type = cdvdCheckDiscFileSystem(type);
	if (audioTracks > 0)
	{
		if (type == CDVD_TYPE_PSCD)
			return CDVD_TYPE_PSCDDA;
		if (type == CDVD_TYPE_PS2CD)
			return CDVD_TYPE_PS2CDDA;
		// Every other type with an audio track ends here, including CDVD_TYPE_ILLEGAL from the
		// file check.
		return CDVD_TYPE_CDDA;
	}
	return type;
}
