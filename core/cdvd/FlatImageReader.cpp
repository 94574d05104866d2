/*
 * Reads runs of blocks from one plain file, doing the whole transfer when a read begins and
 * keeping its result for the finish. Block size and data offset turn block numbers into file
 * positions; opening and closing leave both as they are. A closed reader holds descriptor -1,
 * which makes reads fail and block counts come out as zero.
 */
#include "cdvd/FlatImageReader.h"

#include "Utilities/HostFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FlatImageReader::~FlatImageReader()
{
	Close();
}

bool FlatImageReader::Open(const wxString& fileName)
{
	Close();
	m_filename = fileName;
	m_fd = HostFiles::OpenRegular(std::string(fileName.utf8_str()), O_RDONLY);
	if (m_fd < 0)
		return false;

	struct stat info;
	if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
	{
		Close();
		return false;
	}
	::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
	return true;
}

void FlatImageReader::BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount)
{
	m_readInProgress = true;
	// Failure is assumed first, so each early return below leaves -1 for FinishRead.
	m_readResult = -1;

	// Widened before multiplying: block 2097152 of 2048 bytes already starts at 4 GB, past 32
	// bits.
	const int64_t offset = int64_t(firstBlock) * m_blockSize + m_dataOffset;
	const uint64_t wanted = uint64_t(blockCount) * m_blockSize;
	if (m_fd < 0 || offset < 0 || wanted > 0x7FFFFFFF)
		return;

	char* out = static_cast<char*>(dest);
	size_t got = 0;
	while (got < wanted)
	{
		// pread may deliver less than asked, so the loop goes on from what has arrived.
		const ssize_t n = ::pread(m_fd, out + got, wanted - got, offset + int64_t(got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		got += size_t(n);
	}
	m_readResult = int(got);
}

int FlatImageReader::FinishRead()
{
	m_readInProgress = false;
	return m_readResult;
}

int FlatImageReader::ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount)
{
	BeginRead(dest, firstBlock, blockCount);
	return FinishRead();
}

// The read is over by the time BeginRead returns: nothing is pending.
void FlatImageReader::CancelRead()
{
}

void FlatImageReader::Close()
{
	if (m_readInProgress)
		CancelRead();
	if (m_fd >= 0)
		::close(m_fd);
	m_fd = -1;
}

int64_t FlatImageReader::BlockBytes() const
{
	struct stat info;
	if (m_fd < 0 || m_blockSize == 0 || ::fstat(m_fd, &info) != 0)
		return 0;
	// Bytes before block 0 are not blocks; a negative offset adds the
	// block whose head lies before the file.
	return int64_t(info.st_size) - m_dataOffset;
}

uint32_t FlatImageReader::GetBlockCount() const
{
	const int64_t bytes = BlockBytes();
	// 5000 bytes in blocks of 2048 count as 2; a data offset past the end gives 0.
	return bytes > 0 ? uint32_t(uint64_t(bytes) / m_blockSize) : 0;
}

bool FlatImageReader::HoldsWholeBlocks() const
{
	const int64_t bytes = BlockBytes();
	// Zero bytes count as whole, which includes a closed reader.
	return bytes >= 0 && m_blockSize != 0 && uint64_t(bytes) % m_blockSize == 0;
}
