#pragma once

// A block dump ("BDV2"): sectors captured one by one, each stored with its
// LSN, in any order and possibly with gaps. Little-endian:
//   0  "BDV2"
//   4  u32 block size (bytes of sector data per record)
//   8  u32 number of blocks of the disc
//   12 u32 block offset (where the data starts inside the raw frame)
//   16 records: u32 LSN, then block-size bytes of sector data
// A sector stored twice is read from its first record.

#include "cdvd/ImageFileReader.h"

#include <cstdio>
#include <unordered_map>

class BlockdumpImageReader : public ImageFileReader
{
public:
	BlockdumpImageReader() = default;
	~BlockdumpImageReader() override;

	BlockdumpImageReader(const BlockdumpImageReader&) = delete;
	BlockdumpImageReader& operator=(const BlockdumpImageReader&) = delete;

	// False for another magic or a header whose block layout does not fit
	// a frame (with a message for the latter).
	bool Open(const wxString& fileName) override;
	// 0, or -1 when a sector is not in the dump.
	int ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount) override;
	void BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount) override;
	int FinishRead() override { return m_readResult; }
	void CancelRead() override {}
	void Close() override;
	uint32_t GetBlockCount() const override { return m_blocks; }

	uint32_t GetBlockSize() const { return m_blockSize; }
	uint32_t GetBlockOffset() const { return m_blockOffset; }
	uint32_t GetRecordCount() const { return m_records; }

private:
	FILE* m_file = nullptr;
	uint32_t m_blockSize = 0;
	uint32_t m_blocks = 0;
	uint32_t m_blockOffset = 0;
	uint32_t m_records = 0;
	// LSN to the index of its first record.
	std::unordered_map<uint32_t, uint32_t> m_recordOf;
	int m_readResult = -1;
};
