#pragma once

// The reader of one disc image in blocks. A read is started by BeginRead and
// collected by FinishRead, so the image source can ask for the next blocks
// while the emulated drive is still seeking; ReadSync does both at once.
//
// Every reader delivers either the whole range asked for or a negative
// result: the image file never serves part of a block range as a success.

#include <cstdint>
#include <wx/string.h>

class ImageFileReader
{
public:
	virtual ~ImageFileReader() = default;

	virtual bool Open(const wxString& fileName) = 0;
	// Bytes read (flat reader), 0 (other readers) or -1.
	virtual int ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount) = 0;
	virtual void BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount) = 0;
	// The result of the read BeginRead started, as ReadSync gives it.
	virtual int FinishRead() = 0;
	virtual void CancelRead() = 0;
	virtual void Close() = 0;
	virtual uint32_t GetBlockCount() const = 0;
	virtual void SetBlockSize(uint32_t bytes) {}
	virtual void SetDataOffset(int bytes) {}

	const wxString& GetFilename() const { return m_filename; }

protected:
	wxString m_filename;
	int m_dataOffset = 0;
};
