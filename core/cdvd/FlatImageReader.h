#pragma once

// The reader of one plain image file. A read is done by pread when it is
// started; FinishRead hands its result over (the drive's wait covers it).

#include "cdvd/ImageFileReader.h"

class FlatImageReader : public ImageFileReader
{
public:
	FlatImageReader() = default;
	~FlatImageReader() override;

	FlatImageReader(const FlatImageReader&) = delete;
	FlatImageReader& operator=(const FlatImageReader&) = delete;

	bool Open(const wxString& fileName) override;
	int ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount) override;
	void BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount) override;
	// Bytes transferred; -1 when the read failed or ended before the last
	// block asked for.
	int FinishRead() override;
	void CancelRead() override;
	void Close() override;
	// Whole blocks after the data offset; a trailing partial block does not count.
	uint32_t GetBlockCount() const override;
	// True when the file after the data offset is a whole number of blocks.
	bool HoldsWholeBlocks() const;
	void SetBlockSize(uint32_t bytes) override { m_blockSize = bytes; }
	void SetDataOffset(int bytes) override { m_dataOffset = bytes; }

	uint32_t GetBlockSize() const { return m_blockSize; }

private:
	int64_t BlockBytes() const; // the bytes from block 0 on; 0 while closed
	uint32_t m_blockSize = 2048;
	int m_fd = -1;
	bool m_readInProgress = false;
	int m_readResult = -1;
};
