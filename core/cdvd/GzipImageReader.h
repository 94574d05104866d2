#pragma once

// A disc image compressed with gzip (or zlib), read at random positions
// through a quick-access index kept beside it (built by one pass the first
// time), a cache of decompressed 256 KB chunks (at most 200 MB, least
// recently used out first) and one running decompressor per span of the
// index, so that sequential reads continue where the last one stopped.

#include "cdvd/GzipIndex.h"
#include "cdvd/ImageFileReader.h"

#include <list>
#include <vector>

class GzipImageReader : public ImageFileReader
{
public:
	static constexpr uint32_t ChunkSize = 262144;
	static constexpr uint64_t CacheLimit = 209715200;

	GzipImageReader() = default;
	~GzipImageReader() override;

	GzipImageReader(const GzipImageReader&) = delete;
	GzipImageReader& operator=(const GzipImageReader&) = delete;

	// True when the file opened, its name ends in ".gz" and its index could
	// be loaded or built.
	bool Open(const wxString& fileName) override;
	// The bytes read, or -1 (also for a range past the end of the data).
	int ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount) override;
	void BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount) override;
	int FinishRead() override;
	void CancelRead() override {}
	void Close() override;
	uint32_t GetBlockCount() const override;
	void SetBlockSize(uint32_t bytes) override { m_blockSize = bytes; }
	void SetDataOffset(int bytes) override { m_dataOffset = bytes; }

	// Uncompressed bytes at offset: the number copied (fewer at the end of
	// the data), or a negative error.
	int ReadBytes(uint8_t* dest, int64_t offset, int length);

	// An existing file (not a folder) whose name ends in ".gz".
	static bool IsGzipPath(const wxString& path);
	// The index file kept beside the image.
	static wxString IndexPathOf(const wxString& imagePath);

	const GzipIndex* GetIndex() const { return m_index.get(); }

private:
	struct Chunk
	{
		std::unique_ptr<uint8_t[]> data;
		uint64_t offset;
		uint32_t requestedSize;
		uint32_t actualSize;
	};

	bool LoadIndex();
	int64_t CompressedSize() const;
	void KeepIndex(std::unique_ptr<GzipIndex> index);
	// Writes the index beside the image; over an existing file only when
	// `replace` (a stale or mismatched index of this reader's own).
	void WriteIndex(bool replace = false);
	// Builds the index from the image and keeps it; false on a failure.
	bool BuildIndex();
	// The image and the index disagree: the index is dropped and built again.
	void IndexFailed(int error);
	// Checks, once per access point, the span a read from `offset` starts
	// in and the span before it; false after a mismatch (the index is then
	// built again).
	bool VerifySpanOf(int64_t offset);
	// Decodes span k once, through to the next point or the end of the data:
	// 0, or the extraction's error.
	int CheckSpan(size_t k);
	// A loaded index: its first and last spans, so that one whose points are
	// all shifted, or that ends elsewhere than the data, is built again
	// before the first read.
	void CheckEnds();
	int ReadWithinChunk(uint8_t* dest, int64_t offset, int length);
	// Copies from the cached chunk holding the range; -1 when none does.
	int CopyFromCache(uint8_t* dest, int64_t offset, int length);
	void CacheChunks(const uint8_t* data, uint64_t start, uint32_t size, uint32_t decompressed);

	uint32_t m_blockSize = 2048;
	int m_readResult = -1;
	FILE* m_file = nullptr;
	std::unique_ptr<GzipIndex> m_index;
	std::unique_ptr<GzipSpanState[]> m_states;
	size_t m_stateCount = 0;
	std::vector<bool> m_verified; // per access point: its span matched
	std::list<Chunk> m_cache;     // most recently used first
	uint64_t m_cachedBytes = 0;
};
