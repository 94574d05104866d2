#pragma once

// An image split into numbered files ("game.iso", "game.i00", "game.i01", ...
// or "game.i00", "game.i01", ...), read as one: block numbers are global and
// a read that crosses a file boundary continues in the next file.

#include "cdvd/FlatImageReader.h"

#include <memory>

class MultipartImageReader : public ImageFileReader
{
public:
	static constexpr uint32_t MaxParts = 8;

	~MultipartImageReader() override;

	// A multi-part reader that owns `first` when further parts exist beside
	// it; else `first` itself.
	static ImageFileReader* Detect(FlatImageReader* first);

	// A multi-part reader is only made by Detect.
	bool Open(const wxString& fileName) override { return false; }
	int ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount) override;
	void BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount) override;
	// -1 when any part's read failed or the range ran past the last part, else 0.
	int FinishRead() override;
	void CancelRead() override;
	void Close() override;
	uint32_t GetBlockCount() const override;
	void SetBlockSize(uint32_t bytes) override;

	uint32_t GetPartCount() const { return m_partCount; }

private:
	struct Part
	{
		uint32_t firstBlock = 0;
		uint32_t endBlock = 0; // one past the last
		bool readInProgress = false;
		std::unique_ptr<FlatImageReader> reader;
	};

	explicit MultipartImageReader(FlatImageReader* first);
	void FindParts();

	uint32_t m_blockSize = 0;
	Part m_parts[MaxParts];
	uint32_t m_partCount = 0;
	bool m_readIncomplete = false;
};
