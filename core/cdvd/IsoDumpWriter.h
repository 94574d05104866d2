#pragma once

// The dump of every sector the emulated machine reads: a plain image where
// block n lies at byte n x block size; blocks never read stay holes.

#include <cstdint>
#include <cstdio>
#include <wx/string.h>

class IsoDumpWriter
{
public:
	IsoDumpWriter() = default;
	~IsoDumpWriter();

	IsoDumpWriter(const IsoDumpWriter&) = delete;
	IsoDumpWriter& operator=(const IsoDumpWriter&) = delete;

	// Opens (truncating) the file; throws the errno exception of the failure.
	void Create(const wxString& fileName);
	// As Create for a file that does not exist yet; false (and nothing
	// open) when it does.
	bool CreateNew(const wxString& fileName);
	void WriteHeader(uint32_t blockSize, uint32_t blocks);
	// Writes one block at its place: `length` bytes of the sector (at most a
	// block) where a raw frame holds a read of that length, the rest of the
	// block as zeros. Throws on a write error.
	void WriteSector(const uint8_t* sector, size_t length, uint32_t lsn);
	// True while the file of the last Create is open (Close leaves it open).
	bool IsOpened() const { return m_file != nullptr; }
	// Stops writing: the block size becomes 0, so later sectors add nothing.
	void Close();

	uint32_t GetBlockSize() const { return m_blockSize; }
	const wxString& GetFilename() const { return m_filename; }

private:
	bool Open(const wxString& fileName, const char* mode);
	[[noreturn]] void ThrowWriteError(size_t bytes);

	wxString m_filename;
	int m_kind = 0;
	int m_dataOffset = 0;
	int m_blockOffset = 0;
	uint32_t m_blockSize = 0;
	uint32_t m_blocks = 0;
	FILE* m_file = nullptr;
};

extern IsoDumpWriter blockDumpFile;
