/*
 * Locates an entry's deflated bytes through the offset in its zip record, reads them into a
 * temporary buffer and inflates them into the caller's block. ReadDeflatedBytes checks the
 * recorded offset and lengths against the file's length before it sizes the buffer, and
 * InflateZipEntryWhole then checks the result. Each check that fails returns false at once.
 */
#include "system/SavestateInflate.h"

#include <libdeflate.h>

#include <memory>
#include <vector>
#include <wx/file.h>
#include <wx/zipstrm.h>

namespace
{
	constexpr uint32_t LocalHeaderBytes = 30;
	constexpr uint32_t LocalHeaderSignature = 0x04034b50;

	uint32_t Load16(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }
	uint32_t Load32(const uint8_t* at) { return Load16(at) | Load16(at + 2) << 16; }

	struct DecompressorDeleter
	{
		void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
	};

	// The deflated bytes after the entry's local header, inside the file.
	bool ReadDeflatedBytes(wxFile& archive, const wxZipEntry& entry, std::vector<uint8_t>& deflated)
	{
		const wxFileOffset length = archive.Length();
		const wxFileOffset at = entry.GetOffset();
		const wxFileOffset compressed = entry.GetCompressedSize();
		uint8_t header[LocalHeaderBytes];
		// For a file shorter than a header the right-hand side is negative, so even offset 0 is
		// refused.
		if (length < 0 || at < 0 || compressed < 0 || at > length - wxFileOffset(LocalHeaderBytes))
			return false;
		if (archive.Seek(at) != at || archive.Read(header, LocalHeaderBytes) != ssize_t(LocalHeaderBytes) || Load32(header) != LocalHeaderSignature)
			return false;
		// The lengths of the name and the extra field are taken from the local header, as its
		// extra field may differ from the central directory's. An entry at 100 with a 10-byte name
		// and no extra field has its data at 140.
		const wxFileOffset data = at + LocalHeaderBytes + Load16(header + 26) + Load16(header + 28);
		// The first test keeps length - data from going negative; together they stop a corrupt
		// size from making the resize exceed the file's length.
		if (data > length || compressed > length - data)
			return false;
		deflated.resize(size_t(compressed));
		return archive.Seek(data) == data && archive.Read(deflated.data(), deflated.size()) == ssize_t(deflated.size());
	}
} // namespace

bool InflateZipEntryWhole(wxFile& archive, const wxZipEntry& entry, uint8_t* dest, uint32_t size)
{
	if (size == 0 || entry.GetMethod() != wxZIP_METHOD_DEFLATE || entry.GetSize() != wxFileOffset(size))
		return false;
	std::vector<uint8_t> deflated;
	if (!ReadDeflatedBytes(archive, entry, deflated))
		return false;
	std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(libdeflate_alloc_decompressor());
	if (!decompressor)
		return false;
	// Exactly `size` bytes, or a failure: the data ends where the archive says.
	if (libdeflate_deflate_decompress(decompressor.get(), deflated.data(), deflated.size(), dest, size, nullptr) != LIBDEFLATE_SUCCESS)
		return false;
	// The CRC covers the inflated bytes, so dest is already overwritten when a mismatch is found.
	return libdeflate_crc32(0, dest, size) == entry.GetCrc();
}
