#include "cdvd/IsoDumpWriter.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/ScopedPtr.h"

#include <cerrno>
#include <cstring>
#include <vector>

IsoDumpWriter blockDumpFile;

namespace
{
	const int DumpKind = 3;

	// The exception of the errno value; `diagnostic` is a format whose %s
	// takes the exception's own diagnostic text.
	[[noreturn]] void ThrowFromErrno(const wxString& name, int err, const wxString& diagnostic)
	{
		ScopedPtr<Exception::BaseException> ex(Exception::CreateFromErrno(name, err));
		ex->SetDiagnosticMessage(wxString::Format(diagnostic, ex->DiagnosticMessage().wc_str()));
		ex->Rethrow();
		throw Exception::BadStream(name); // not reached: Rethrow always throws
	}
} // namespace

IsoDumpWriter::~IsoDumpWriter()
{
	if (m_file)
		std::fclose(m_file);
}

void IsoDumpWriter::Create(const wxString& fileName)
{
	Open(fileName, "wb");
}

bool IsoDumpWriter::CreateNew(const wxString& fileName)
{
	return Open(fileName, "wbx");
}

bool IsoDumpWriter::Open(const wxString& fileName, const char* mode)
{
	Close();
	m_filename = fileName;
	m_kind = DumpKind;
	m_dataOffset = 0;
	m_blockOffset = 24;
	m_blockSize = 2048;

	if (m_file)
		std::fclose(m_file);
	errno = 0;
	m_file = std::fopen(fileName.utf8_str(), mode);
	if (!m_file && errno == EEXIST)
		return false;
	if (!m_file)
		ThrowFromErrno(fileName, errno, L"Unable to open the file for writing: %s");
	Console.WriteLn(L"isoFile create ok: %s ", fileName.wc_str());
	return true;
}

void IsoDumpWriter::WriteHeader(uint32_t blockSize, uint32_t blocks)
{
	m_blockSize = blockSize;
	m_blocks = blocks;
	m_blockOffset = 0;
	Console.WriteLn(L"blockoffset = %d", m_blockOffset);
	Console.WriteLn(L"blocksize   = %u", m_blockSize);
	Console.WriteLn(L"blocks\t     = %u", m_blocks);
}

void IsoDumpWriter::WriteSector(const uint8_t* sector, size_t length, uint32_t lsn)
{
	if (!m_file || m_blockSize == 0)
		return;

	// In a block of raw frames each read mode's bytes go where a frame
	// holds them (2048 and 2328 after the 24 bytes of sync, header and
	// subheader, 2340 after the sync), so every dump reads back as a CD.
	const size_t at = m_blockSize < 2352 ? 0 : length == 2340 ? 12
		: length == 2328 || length == 2048                    ? 24
															  : 0;
	std::vector<uint8_t> block(m_blockSize, 0);
	std::memcpy(block.data() + at, sector, std::min<size_t>(length, m_blockSize - at));

	errno = 0;
	const int64_t offset = int64_t(m_blockSize) * lsn + m_dataOffset;
	const bool written = fseeko(m_file, offset, SEEK_SET) == 0 && std::fwrite(block.data(), 1, block.size(), m_file) == block.size() && std::fflush(m_file) == 0;
	if (!written)
		ThrowWriteError(block.size());
}

void IsoDumpWriter::ThrowWriteError(size_t bytes)
{
	const int err = errno;
	std::clearerr(m_file);
	if (err == 0)
		throw Exception::BadStream(m_filename)
			.SetDiagnosticMessage(wxString::Format(L"An error occurred while writing %u bytes to file", unsigned(bytes)));
	ThrowFromErrno(m_filename, err, wxString::Format(L"An error occurred while writing %u bytes to file: ", unsigned(bytes)) + L"%s");
}

void IsoDumpWriter::Close()
{
	m_kind = 0;
	m_dataOffset = 0;
	m_blockOffset = 0;
	m_blockSize = 0;
	m_blocks = 0;
}
