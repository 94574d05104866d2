#pragma once

// A savestate entry inflated whole with libdeflate: its deflated bytes read
// straight from the archive file, inflated in one call into the caller's
// block and checked against the CRC-32 and the size the archive records.
// Several times faster than the zip stream's zlib inflate, which stays the
// way for anything else (and says what is wrong with a damaged entry).

#include <cstdint>

class wxFile;
class wxZipEntry;

// True when the entry is deflated, holds exactly `size` bytes, and they
// inflated into dest with the recorded CRC-32; false for anything else,
// dest then holding no promise.
bool InflateZipEntryWhole(wxFile& archive, const wxZipEntry& entry, uint8_t* dest, uint32_t size);
