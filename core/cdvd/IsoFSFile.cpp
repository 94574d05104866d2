/*
 * Serves a file's bytes in order from a one-sector buffer, taking its extent as consecutive
 * sectors. Each constructor settles the entry and calls Reset, which loads the first sector; Read
 * copies from the buffer and moves on as needed, and ReadByte and ReadLine are built on it.
 */
#include "cdvd/IsoFSFile.h"

#include "Utilities/Exceptions.h"

#include <algorithm>
#include <cstring>

IsoFSFile::IsoFSFile(IsoFSSectorSource& source, const wxString& path)
	: m_source(source)
	, m_entry(IsoFSDirectory(source).FindEntry(path))
{
	Reset();
}

IsoFSFile::IsoFSFile(const IsoFSDirectory& directory, const wxString& path)
	: m_source(directory.GetSource())
	, m_entry(directory.FindEntry(path))
{
	Reset();
}

IsoFSFile::IsoFSFile(IsoFSSectorSource& source, const IsoFSEntry& entry)
	: m_source(source)
	, m_entry(entry)
{
	Reset();
}

void IsoFSFile::Reset()
{
	m_currentSector = m_entry.lba;
	m_position = 0;
	m_sectorOffset = 0;
	m_size = m_entry.size;
	if (m_size > 0)
		LoadSector();
}

void IsoFSFile::NextSector()
{
	++m_currentSector;
	m_sectorOffset = 0;
	LoadSector();
}

// A sector that cannot be read (a block dump holds only the sectors that
// were read when it was made) ends the read: the bytes of another sector
// must not stand in for it.
void IsoFSFile::LoadSector()
{
	if (!m_source.ReadSector(m_sector, m_currentSector))
		throw Exception::BadStream(m_entry.name)
			.SetDiagnosticMessage(wxString::Format(L"(IsoFS) Sector %u of the file could not be read.", m_currentSector));
}

uint32_t IsoFSFile::Read(void* dest, uint32_t n)
{
	uint8_t* out = static_cast<uint8_t*>(dest);
	// The position never passes the size, so the subtraction cannot wrap; a read past the end is
	// cut short.
	const uint32_t wanted = std::min(n, m_size - m_position);
	uint32_t got = 0;
	while (got < wanted)
	{
		// Loading waits until more bytes are wanted, so reading a 2048-byte file to its end never
		// touches the sector behind it.
		if (m_sectorOffset == SectorSize)
			NextSector();
		const uint32_t piece = std::min(wanted - got, SectorSize - m_sectorOffset);
		std::memcpy(out + got, m_sector + m_sectorOffset, piece);
		m_sectorOffset += piece;
		m_position += piece;
		got += piece;
	}
	return got;
}

uint8_t IsoFSFile::ReadByte()
{
	if (IsEof())
		throw Exception::EndOfStream(m_entry.name);
	uint8_t byte;
	Read(&byte, 1);
	return byte;
}

std::string IsoFSFile::ReadLine(size_t maxLength)
{
	std::string line;
	while (!IsEof() && line.size() < maxLength)
	{
		const uint8_t c = ReadByte();
		// A CR LF pair ends two lines: the next call meets the line feed and returns an empty
		// string.
		if (c == '\n' || c == '\r' || c == 0)
			break;
		line.push_back(char(c));
	}
	return line;
}
