#pragma once

// A savestate entry deflated whole with libdeflate (several times faster
// than zlib's stream at the same level, the same deflate format), held as a
// one-entry zip archive in memory so that the archive's zip stream copies it
// in raw, with the CRC-32 and the sizes computed here. The result is a plain
// zip entry that any unzip reads.

#include <cstdint>
#include <vector>
#include <wx/datetime.h>
#include <wx/string.h>

class wxZipOutputStream;

// zlib's default level, which the savestate format always used.
constexpr int SavestateDeflateLevel = 6;

class DeflatedZipEntry
{
public:
	DeflatedZipEntry(const wxString& name, const uint8_t* data, uint32_t size, int level = SavestateDeflateLevel);

	uint32_t GetCrc() const { return m_crc; }
	uint32_t GetCompressedSize() const { return m_compressedSize; }

	// Adds the entry to the archive, dated dt; false when the zip stream failed.
	bool CopyTo(wxZipOutputStream& zip, const wxDateTime& dt) const;

private:
	std::vector<uint8_t> m_archive; // local header, deflated data, central directory, end record
	uint32_t m_crc = 0;
	uint32_t m_compressedSize = 0;
};
