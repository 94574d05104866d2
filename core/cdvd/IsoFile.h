#pragma once

// The disc image the "Iso" source reads: identifies the file (plain,
// multi-part, block dump, gzip), finds its sector layout by the ISO9660
// volume descriptor at block 16, reads ahead up to 128 blocks per track read
// and delivers one sector in the layout of the drive's read mode, with the
// sync and header bytes the image does not store filled in.

#include "cdvd/CdAddress.h"
#include "cdvd/ImageFileReader.h"

#include <cstdint>
#include <memory>
#include <wx/string.h>

// Bytes of one raw sector: 12 sync bytes, 4 header bytes, 8 subheader bytes,
// then the user data.
constexpr int CdRawFrameSize = 2352;
// Room for one stored block at its place in the frame, whatever the layout.
constexpr int IsoMaxBlockSpan = 2448;

enum IsoImageType : int
{
	ISOTYPE_ILLEGAL = 0,
	ISOTYPE_CD = 1,
	ISOTYPE_DVD = 2,
	ISOTYPE_AUDIO = 3,
	ISOTYPE_DVDDL = 4,
};

class isoFile
{
public:
	static constexpr uint32_t MaxReadAhead = 128;

	isoFile();
	~isoFile();

	isoFile(const isoFile&) = delete;
	isoFile& operator=(const isoFile&) = delete;

	// Identifies and opens the image; in test-only mode returns whether it is
	// identified. Otherwise an unidentified image throws Exception::BadStream.
	bool Open(const wxString& path, bool testOnly = false);
	bool Test(const wxString& path);
	void Close();

	// Starts the read-ahead at lsn; an lsn at or past the end makes the next
	// GetBuffer fail.
	void ReadTrack(uint32_t lsn);
	// The current sector in the layout of `mode` (0: 2352 bytes from frame
	// offset 0, 1: 2340 from 12, 2: 2328 from 24, 3: 2048 from 24); 0 or -1.
	int GetBuffer(uint8_t* dest, int mode);
	// One block into dest + block offset; dest holds IsoMaxBlockSpan bytes.
	int ReadBlock(uint8_t* dest, uint32_t lsn);

	static wxString GetTypeName(int type);

	int GetType() const { return m_type; }
	uint32_t GetBlockCount() const { return m_blocks; }
	int GetBlockSize() const { return m_blockSize; }
	int GetBlockOffset() const { return m_blockOffset; }
	int GetDataOffset() const { return m_dataOffset; }
	uint32_t GetReadAheadCount() const { return m_readAheadCount; }
	const wxString& GetFilename() const { return m_filename; }
	bool IsOpened() const { return m_reader != nullptr; }
	ImageFileReader* GetReader() const { return m_reader.get(); }

private:
	void DetectLayout();
	void ForgetBuffer();

	uint32_t m_readAheadCount = 0;
	wxString m_filename;
	std::unique_ptr<ImageFileReader> m_reader;
	int m_currentLsn = -1;
	int m_type = ISOTYPE_ILLEGAL;
	int m_dataOffset = 0;
	int m_blockOffset = 0;
	int m_blockSize = 0;
	uint32_t m_blocks = 0;
	bool m_readPending = false;
	int m_bufferedLsn = -1;
	uint32_t m_bufferedCount = 0;
	std::unique_ptr<uint8_t[]> m_readAhead; // MaxReadAhead blocks of up to 2448 bytes
};

// The image of the "Iso" disc source.
extern isoFile iso;
