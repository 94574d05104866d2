/*
 * Reads disc blocks from a dump in which each record is a 4-byte LSN followed by the block's data,
 * so blocks can lie in any order. Open checks the 16-byte header, then scans the records to map
 * each LSN to its record number, and ReadSync seeks through that map. BeginRead does the whole
 * read before it returns and leaves the outcome in m_readResult.
 */
#include "cdvd/BlockdumpImageReader.h"

#include "cdvd/IsoFile.h"
#include "Utilities/Console.h"
#include "Utilities/HostFiles.h"

#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace
{
	const uint32_t HeaderSize = 16;
	const size_t TablePiece = 1024 * 1024;

	uint32_t LoadU32(const uint8_t* p)
	{
		// Assembling the bytes gives little-endian order on any host and needs no alignment.
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	bool IsImageBlockSize(uint32_t size)
	{
		return size == 2048 || size == 2336 || size == 2352 || size == 2448;
	}
} // namespace

BlockdumpImageReader::~BlockdumpImageReader()
{
	Close();
}

bool BlockdumpImageReader::Open(const wxString& fileName)
{
	Close();
	m_filename = fileName;
	m_file = HostFiles::OpenRegularFile(std::string(fileName.utf8_str()));
	if (!m_file)
		return false;

	uint8_t header[HeaderSize];
	if (std::fread(header, 1, HeaderSize, m_file) != HeaderSize || std::memcmp(header, "BDV2", 4) != 0)
	{
		Close();
		return false;
	}
	m_blockSize = LoadU32(header + 4);
	m_blocks = LoadU32(header + 8);
	m_blockOffset = LoadU32(header + 12);
	// Subtracting avoids the 32-bit wrap that a huge offset plus the block size could cause.
	if (!IsImageBlockSize(m_blockSize) || m_blockOffset > uint32_t(IsoMaxBlockSpan) - m_blockSize)
	{
		Console.Error(L"Block dump '%s' has an unusable block layout (block size %u at offset %u).",
			fileName.wc_str(), m_blockSize, m_blockOffset);
		Close();
		return false;
	}

	struct stat info;
	if (fstat(fileno(m_file), &info) != 0)
	{
		Close();
		return false;
	}
	const uint64_t recordSize = uint64_t(m_blockSize) + 4;
	// The division drops an incomplete record at the end of the file.
	const uint64_t records = info.st_size > HeaderSize ? (uint64_t(info.st_size) - HeaderSize) / recordSize : 0;
	m_records = uint32_t(std::min<uint64_t>(records, 0xFFFFFFFFu));

	// The LSN of every record; a record may straddle two pieces.
	std::unique_ptr<uint8_t[]> piece(new uint8_t[TablePiece]);
	uint64_t pieceStart = HeaderSize;
	uint32_t record = 0;
	while (record < m_records)
	{
		const size_t got = std::fread(piece.get(), 1, TablePiece, m_file);
		const uint64_t pieceEnd = pieceStart + got;
		for (; record < m_records; ++record)
		{
			const uint64_t at = HeaderSize + record * recordSize;
			// An LSN must lie wholly inside the piece. With 2048-byte blocks, record 511 starts
			// 511 * 2052 = 1048572 bytes into the first piece, so its four bytes just fit.
			if (at + 4 > pieceEnd)
				break;
			m_recordOf.emplace(LoadU32(piece.get() + (at - pieceStart)), record);
		}
		if (got < TablePiece)
			break;
		// The next piece starts at the record the loop stopped at.
		const uint64_t next = HeaderSize + record * recordSize;
		if (fseeko(m_file, off_t(next), SEEK_SET) != 0)
			break;
		pieceStart = next;
	}
	// If the scan stopped early, only the records indexed so far count, and opening still
	// succeeds.
	m_records = record;
	return true;
}

// Returns 0, or -1 on failure, when blocks already read stay in dest. The buffer needs room for
// blockCount * m_blockSize bytes.
int BlockdumpImageReader::ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount)
{
	if (!m_file)
		return -1;
	uint8_t* out = static_cast<uint8_t*>(dest);
	for (uint32_t i = 0; i < blockCount; ++i)
	{
		const uint32_t lsn = firstBlock + i;
		const auto found = m_recordOf.find(lsn);
		if (found == m_recordOf.end())
		{
			Console.WriteLn(L"Block %u not found in dump", lsn);
			return -1;
		}
		const uint64_t at = HeaderSize + uint64_t(found->second) * (uint64_t(m_blockSize) + 4) + 4;
		if (fseeko(m_file, off_t(at), SEEK_SET) != 0 || std::fread(out, 1, m_blockSize, m_file) != m_blockSize)
			return -1;
		out += m_blockSize;
	}
	return 0;
}

void BlockdumpImageReader::BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount)
{
	m_readResult = ReadSync(dest, firstBlock, blockCount);
}

void BlockdumpImageReader::Close()
{
	if (m_file)
		std::fclose(m_file);
	m_file = nullptr;
	m_recordOf.clear();
	m_records = 0;
	m_readResult = -1;
}
