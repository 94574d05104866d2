/*
 * Builds a complete one-entry zip archive in a single buffer, then hands that entry, still
 * deflated, to the savestate's own archive. The constructor does the expensive work: it sizes the
 * buffer for the worst case, deflates straight into the place behind the local header, and writes
 * the headers and the end record around the result. CopyTo only reads the finished buffer, opening
 * it as a zip in memory, so it can be called at any time after construction.
 */
#include "system/SavestateDeflate.h"

#include "Utilities/Exceptions.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/zipstrm.h>

namespace
{
	constexpr uint32_t LocalHeaderBytes = 30;
	constexpr uint32_t CentralHeaderBytes = 46;
	constexpr uint32_t EndRecordBytes = 22;
	constexpr uint16_t ZipVersion = 20; // 2.0: deflate
	constexpr uint16_t Utf8NameFlag = 0x0800;
	constexpr uint16_t MethodDeflate = 8;
	constexpr uint16_t DosDate1980 = 0x21; // the date is set on the copy

	void Put16(uint8_t* at, uint32_t v)
	{
		at[0] = uint8_t(v);
		at[1] = uint8_t(v >> 8);
	}

	// Relies on Put16 dropping the high half: 0x04034b50 is stored as the bytes 50 4b 03 04,
	// lowest first.
	void Put32(uint8_t* at, uint32_t v)
	{
		Put16(at, v);
		Put16(at + 2, v >> 16);
	}

	struct CompressorDeleter
	{
		void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
	};
} // namespace

DeflatedZipEntry::DeflatedZipEntry(const wxString& name, const uint8_t* data, uint32_t size, int level)
{
	std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(level));
	if (!compressor)
		throw Exception::OutOfMemory(L"libdeflate compressor");
	const wxScopedCharBuffer utf8 = name.utf8_str();
	const uint32_t nameBytes = uint32_t(utf8.length());
	const size_t bound = libdeflate_deflate_compress_bound(compressor.get(), size);
	// The name is stored twice, once behind each header. A 10-byte name gives 30 + 46 + 22 + 2 *
	// 10 = 118 bytes beside the deflated data.
	const size_t fixed = LocalHeaderBytes + CentralHeaderBytes + EndRecordBytes + 2 * size_t(nameBytes);
	// Offsets and sizes are 32-bit fields here, so the whole archive must fit in that range;
	// subtracting on the right avoids an overflowing sum.
	if (bound > 0xFFFFFFFFu - fixed)
		throw Exception::OutOfMemory(L"savestate entry too large to deflate");
	m_archive.resize(fixed + bound);

	uint8_t* const local = m_archive.data();
	uint8_t* const deflated = local + LocalHeaderBytes + nameBytes;
	m_compressedSize = uint32_t(libdeflate_deflate_compress(compressor.get(), data, size, deflated, bound));
	// libdeflate returns 0 when the output does not fit.
	if (m_compressedSize == 0 && size != 0)
		throw Exception::RuntimeError().SetDiagnosticMessage(L"libdeflate could not deflate the entry " + name);
	m_crc = libdeflate_crc32(0, data, size);

	// The fields both headers share, from "version needed" to the name's length.
	const auto common = [&](uint8_t* at) {
		Put16(at, ZipVersion);
		Put16(at + 2, Utf8NameFlag);
		Put16(at + 4, MethodDeflate);
		Put16(at + 6, 0);
		Put16(at + 8, DosDate1980);
		Put32(at + 10, m_crc);
		Put32(at + 14, m_compressedSize);
		Put32(at + 18, size);
		Put16(at + 22, nameBytes);
		Put16(at + 24, 0); // extra field
	};
	Put32(local, 0x04034b50);
	common(local + 4);
	std::memcpy(local + LocalHeaderBytes, utf8.data(), nameBytes);

	// Counted from the bytes really produced, not from the bound: a 10-byte name and 1000 deflated
	// bytes put the directory at 1040.
	const uint32_t centralAt = LocalHeaderBytes + nameBytes + m_compressedSize;
	uint8_t* const central = local + centralAt;
	Put32(central, 0x02014b50);
	Put16(central + 4, ZipVersion);
	// The shared fields start two bytes later than in the local header, because the version just
	// written comes before them.
	common(central + 6);
	std::memset(central + 32, 0, 14); // comment length, disk, attributes, local header at 0
	std::memcpy(central + CentralHeaderBytes, utf8.data(), nameBytes);

	uint8_t* const end = central + CentralHeaderBytes + nameBytes;
	Put32(end, 0x06054b50);
	Put32(end + 4, 0);
	Put16(end + 8, 1);
	Put16(end + 10, 1);
	Put32(end + 12, CentralHeaderBytes + nameBytes);
	Put32(end + 16, centralAt);
	Put16(end + 20, 0);
	// Cuts off the unused worst-case room, so that the end record closes the buffer, where a zip
	// reader searches for it.
	m_archive.resize(size_t(end + EndRecordBytes - local));
}

bool DeflatedZipEntry::CopyTo(wxZipOutputStream& zip, const wxDateTime& dt) const
{
	// Silences wx's log messages in this scope; a failure shows only in the return value.
	wxLogNull noLog;
	wxMemoryInputStream bytes(m_archive.data(), m_archive.size());
	wxZipInputStream in(bytes);
	wxZipEntry* entry = in.GetNextEntry();
	if (!entry)
		return false;
	entry->SetDateTime(dt);
	// CopyEntry takes ownership of the entry, so it is not deleted here.
	return zip.CopyEntry(entry, in);
}
