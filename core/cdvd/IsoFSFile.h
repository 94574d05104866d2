#pragma once

// A file of an ISO9660 file system, read from its start sector on.

#include "cdvd/IsoFSDirectory.h"

#include <string>

class IsoFSFile
{
public:
	static constexpr uint32_t SectorSize = 2048;

	IsoFSFile(IsoFSSectorSource& source, const wxString& path);
	IsoFSFile(const IsoFSDirectory& directory, const wxString& path);
	IsoFSFile(IsoFSSectorSource& source, const IsoFSEntry& entry);

	// Reset and Read throw Exception::BadStream when a sector of the file
	// cannot be read.
	void Reset();
	// Up to n bytes from the position; the number read.
	uint32_t Read(void* dest, uint32_t n);
	// Exception::EndOfStream at the end of the file.
	uint8_t ReadByte();
	// Bytes up to a line feed, a carriage return, a zero byte or the end;
	// the ending byte is consumed, not stored. A longer line ends after
	// maxLength bytes; the next call goes on with its rest.
	std::string ReadLine(size_t maxLength = std::string::npos);

	uint32_t GetLength() const { return m_size; }
	uint32_t GetPosition() const { return m_position; }
	bool IsEof() const { return m_position >= m_size; }
	const IsoFSEntry& GetEntry() const { return m_entry; }

private:
	void NextSector();
	void LoadSector();

	IsoFSSectorSource& m_source;
	IsoFSEntry m_entry;
	uint32_t m_position = 0;
	uint32_t m_size = 0;
	uint32_t m_currentSector = 0;
	uint8_t m_sector[SectorSize] = {};
	uint32_t m_sectorOffset = 0;
};
