/*
 * Opens a disc image and hands out single sectors in the form a drive would deliver them. Open
 * picks a reader, DetectLayout tries sector layouts on it, and a plain image is then checked for
 * further parts. After that ReadTrack starts or reuses a window of consecutive blocks, and
 * GetBuffer collects the read and cuts the current sector out of it, so it needs a ReadTrack
 * before it. A pending read targets m_readAhead and must be finished or cancelled before that
 * buffer or the reader is reused.
 */
#include "cdvd/IsoFile.h"

#include "cdvd/BlockdumpImageReader.h"
#include "cdvd/FlatImageReader.h"
#include "cdvd/GzipImageReader.h"
#include "cdvd/MultipartImageReader.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringHelpers.h"

#include <algorithm>
#include <cstring>
#include <wx/filefn.h>

isoFile iso;

namespace
{
	struct SectorLayout
	{
		int blockSize;
		int dataOffset;
		// Where a stored block begins within the raw frame: 2048-byte blocks hold user data alone
		// and so start at 24.
		int blockOffset;
	};

	// Tried in order; the first one that shows "CD001" at block 16 wins.
	const SectorLayout LayoutCandidates[] = {
		{2048, 0, 24},
		{2336, 0, 16},
		{2352, 0, 0},
		{2448, 0, 0},
		{2048, 307200, 24},
		{2352, 307200, 0},
		{2448, 307200, 0},
		{2048, -8, 24},
		{2352, -8, 0},
		{2448, -8, 0},
	};

	const uint32_t VolumeDescriptorLsn = 16;
	// Frame offset of the user data, and of the sector header.
	const int UserDataOffset = 24;
	const int HeaderOffset = 12;

	struct ReadModeLayout
	{
		int size;
		int start;
	};

	const ReadModeLayout ReadModes[] = {
		{2352, 0},
		{2340, 12},
		{2328, 24},
		{2048, 24},
	};

	void LogPastEnd(uint32_t lsn, uint32_t blocks)
	{
		Console.Error(L"isoFile error: Block index is past the end of file! (%u > %u).", lsn, blocks);
	}
} // namespace

isoFile::isoFile()
	: m_readAhead(new uint8_t[MaxReadAhead * IsoMaxBlockSpan])
{
}

isoFile::~isoFile()
{
	Close();
}

wxString isoFile::GetTypeName(int type)
{
	switch (type)
	{
		case ISOTYPE_ILLEGAL: return L"Illegal media";
		case ISOTYPE_CD: return L"CD";
		case ISOTYPE_DVD: return L"DVD";
		case ISOTYPE_AUDIO: return L"Audio CD";
		case ISOTYPE_DVDDL: return L"DVD9 (dual-layer)";
		default: return L"Unknown or corrupt";
	}
}

// Drops the window without touching the reader; the caller must already have cancelled or finished
// a running read.
void isoFile::ForgetBuffer()
{
	m_readPending = false;
	m_bufferedCount = 0;
	m_bufferedLsn = -1;
}

void isoFile::Close()
{
	if (m_reader)
	{
		if (m_readPending)
			m_reader->CancelRead();
		m_reader->Close();
	}
	m_reader.reset();
	m_type = ISOTYPE_ILLEGAL;
	m_dataOffset = 0;
	m_blockOffset = 0;
	m_blockSize = 0;
	m_blocks = 0;
	m_currentLsn = -1;
	ForgetBuffer();
}

bool isoFile::Test(const wxString& path)
{
	Close();
	m_filename = path;
	return Open(path, true);
}

bool isoFile::Open(const wxString& path, bool testOnly)
{
	Close();
	m_filename = path;

	bool identified = false;
	bool plainImage = true;
	std::unique_ptr<FlatImageReader> flat(new FlatImageReader);
	if (flat->Open(path))
	{
		uint8_t magic[4] = {};
		const uint32_t blockSize = flat->GetBlockSize();
		// With one-byte blocks, a count of 4 from block 0 addresses the first four bytes of the
		// file; the former size is put back afterwards.
		flat->SetBlockSize(1);
		const bool blockDump = flat->ReadSync(magic, 0, 4) == 4 && std::memcmp(magic, "BDV2", 4) == 0;
		flat->SetBlockSize(blockSize);

		if (blockDump)
		{
			std::unique_ptr<BlockdumpImageReader> dump(new BlockdumpImageReader);
			if (dump->Open(path))
			{
				m_blockOffset = int(dump->GetBlockOffset());
				m_blockSize = int(dump->GetBlockSize());
				m_reader = std::move(dump);
			}
			// A dump can lack sectors, and one missing block would fail a longer window as a
			// whole.
			m_readAheadCount = 1;
			plainImage = false;
		}
		else if (GzipImageReader::IsGzipPath(path))
		{
			std::unique_ptr<GzipImageReader> gzip(new GzipImageReader);
			if (gzip->Open(path))
				m_reader = std::move(gzip);
			// One chunk of decompressed data per track read.
			m_readAheadCount = MaxReadAhead;
			plainImage = false;
		}
		else
			m_reader = std::move(flat);

		m_type = ISOTYPE_ILLEGAL;
		// Block 16 must exist for the descriptor test. Past this check the image counts as
		// identified even when no layout matches, because DetectLayout then settles on audio.
		if (m_reader && m_reader->GetBlockCount() > VolumeDescriptorLsn)
		{
			DetectLayout();
			identified = true;
		}
	}

	// Test-only mode skips the search for further parts and leaves the reader open until the next
	// Close.
	if (testOnly)
		return identified;

	if (!identified)
	{
		Close();
		throw Exception::BadStream(path)
			.SetDiagnosticMessage(L"ISO mounting failed: KOLVO is unable to identify the ISO image type.")
			.SetUserMessage(GetTranslatedString(L"Unrecognized ISO image file format"));
	}

	if (plainImage)
	{
		m_readAheadCount = MaxReadAhead;
		// Set before Detect, which hands the first part's block size on to the other parts.
		m_reader->SetDataOffset(m_dataOffset);
		m_reader->SetBlockSize(m_blockSize);
		// The cast holds because plainImage stays true only where m_reader was taken from flat.
		FlatImageReader* first = static_cast<FlatImageReader*>(m_reader.release());
		try
		{
			m_reader.reset(MultipartImageReader::Detect(first)); // owns first, also when it throws
		}
		catch (...)
		{
			Close();
			throw;
		}
	}

	m_blocks = m_reader->GetBlockCount();

	Console.WriteLn(ConsoleColor::BoldBlue, L"isoFile open ok: %s", path.wc_str());
	ConsoleIndentScope indent;
	Console.WriteLn(L"Image type  = %s", GetTypeName(m_type).wc_str());
	if (DevConsoleEnabled)
	{
		DevConsole.WriteLn(L"blocks      = %u", m_blocks);
		DevConsole.WriteLn(L"offset      = %d", m_dataOffset);
		DevConsole.WriteLn(L"blocksize   = %u", m_blockSize);
		DevConsole.WriteLn(L"blockoffset = %d", m_blockOffset);
	}
	return true;
}

void isoFile::DetectLayout()
{
	uint8_t frame[IsoMaxBlockSpan];
	for (const SectorLayout& layout : LayoutCandidates)
	{
		m_blockSize = layout.blockSize;
		m_dataOffset = layout.dataOffset;
		m_blockOffset = layout.blockOffset;
		m_reader->SetDataOffset(m_dataOffset);
		m_reader->SetBlockSize(m_blockSize);
		// ReadBlock refuses blocks at or past m_blocks, so 17 lets block 16 through; Open sets the
		// real count later.
		m_blocks = VolumeDescriptorLsn + 1;

		std::memset(frame, 0, sizeof(frame));
		if (ReadBlock(frame, VolumeDescriptorLsn) < 0)
			continue;
		// A descriptor starts with its type byte, so the signature lies at 24 + 1 in the frame.
		if (std::memcmp(frame + UserDataOffset + 1, "CD001", 5) != 0)
			continue;

		// The low half of the root directory's data length in the primary
		// volume descriptor: one 2048-byte sector on CDs.
		const uint16_t rootLength = uint16_t(frame[190] | (frame[191] << 8));
		// Offset 190 is 24 for the user data, 156 for the root record and 10 for the size field
		// within it.
		m_type = rootLength == 2048 ? ISOTYPE_CD : ISOTYPE_DVD;
		return;
	}

	m_dataOffset = 0;
	m_blockSize = 2448;
	m_blockOffset = 0;
	m_type = ISOTYPE_AUDIO;
	m_reader->SetDataOffset(0);
	m_reader->SetBlockSize(2448);
}

int isoFile::ReadBlock(uint8_t* dest, uint32_t lsn)
{
	if (!m_reader)
		return -1;
	if (lsn >= m_blocks)
	{
		LogPastEnd(lsn, m_blocks);
		return -1;
	}
	return m_reader->ReadSync(dest + m_blockOffset, lsn, 1) < 0 ? -1 : 0;
}

void isoFile::ReadTrack(uint32_t lsn)
{
	if (!m_reader || lsn >= m_blocks)
	{
		LogPastEnd(lsn, m_blocks);
		m_currentLsn = -1;
		return;
	}

	m_currentLsn = int(lsn);
	// A hit needs no new read, even while the window's own read is pending: with 100 to 227
	// buffered, 150 is a hit and 228 is not.
	if (m_bufferedLsn >= 0 && lsn >= uint32_t(m_bufferedLsn) && lsn < uint32_t(m_bufferedLsn) + m_bufferedCount)
		return;

	if (m_readPending)
		m_reader->CancelRead();
	m_bufferedLsn = int(lsn);
	// The window is cut at the end of the image: with 1000 blocks, a read at 950 takes 50 instead
	// of 128.
	m_bufferedCount = m_readAheadCount >= 2 ? std::min(m_blocks - lsn, m_readAheadCount) : 1;
	m_reader->BeginRead(m_readAhead.get(), lsn, m_bufferedCount);
	m_readPending = true;
}

int isoFile::GetBuffer(uint8_t* dest, int mode)
{
	if (m_currentLsn < 0 || !m_reader)
		return -1;

	// A window is collected once, by the first GetBuffer after its BeginRead; later calls use the
	// buffer directly.
	if (m_readPending)
	{
		m_readPending = false;
		if (m_reader->FinishRead() < 0)
		{
			// What the buffer holds is not the window any more.
			ForgetBuffer();
			m_currentLsn = -1;
			return -1;
		}
	}
	if (mode < 0 || mode > 3)
		return -1;

	const ReadModeLayout& wanted = ReadModes[mode];
	const int storedBegin = m_blockOffset;
	const int storedEnd = m_blockOffset + m_blockSize;

	// Frame bytes ahead of the stored block are zeroed. For blocks at 24 that is 24 bytes in mode
	// 0, 12 in mode 1 and none in modes 2 and 3.
	const int cleared = std::min(std::max(storedBegin - wanted.start, 0), wanted.size);
	std::memset(dest, 0, cleared);

	// Both ranges are in frame offsets: mode 1 on a 2048-byte block at 24 copies frame bytes 24 up
	// to 2072 to dest + 12.
	const int copyBegin = std::max(wanted.start, storedBegin);
	const int copyEnd = std::min(wanted.start + wanted.size, storedEnd);
	if (copyEnd > copyBegin)
	{
		const uint8_t* block = m_readAhead.get() + size_t(m_currentLsn - m_bufferedLsn) * m_blockSize;
		std::memcpy(dest + (copyBegin - wanted.start), block + (copyBegin - storedBegin), copyEnd - copyBegin);
	}

	// The image lacks the header here, so it is built from the sector number, at dest + 12 in mode
	// 0 and at dest in mode 1.
	if (m_type == ISOTYPE_CD && cleared >= 12)
	{
		const CdMsf msf = LsnToMsf(uint32_t(m_currentLsn));
		uint8_t* header = dest + (HeaderOffset - wanted.start);
		header[0] = ToBcd(msf.minute);
		header[1] = ToBcd(msf.second);
		header[2] = ToBcd(msf.frame);
		header[3] = 2;
	}
	return 0;
}
