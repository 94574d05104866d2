#pragma once

// Random access into a gzip (or zlib) stream: an index of restart points
// (the bit position of a deflate block boundary and the 32 KB of data before
// it), built in one pass and kept in a side file, and the extraction of any
// range from the nearest point. Index file, little-endian:
//   0  "KOLVO.index.gzip.v1|"
//   20 int32 number of points, 24 int32 capacity (= number), 28 0,
//   32 int32 span, 36 int64 total uncompressed length
//   44 points of 32788 bytes: int64 out, int64 in, int32 bits, 32 KB window

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>
#include <wx/string.h>
#include <zlib.h>

constexpr int GzipWindowSize = 32768;
constexpr int64_t GzipDefaultSpan = 4194304;
constexpr size_t GzipIndexHeaderSize = 44;
constexpr size_t GzipAccessPointSize = 32788;
// ExtractGzip's error when the stream disagrees with the index: it reaches an
// access point elsewhere than at the point's block boundary and compressed
// position, produces other bytes than its window, or ends elsewhere than at
// the total length. The index does not belong to the image.
constexpr int GzipMismatchError = -5;

struct GzipAccessPoint
{
	int64_t out;                    // uncompressed offset
	int64_t in;                     // offset of the first full compressed byte
	int32_t bits;                   // bits (0-7) of the byte before `in` that belong to the point
	uint8_t window[GzipWindowSize]; // the data before `out`, oldest byte first
};

struct GzipIndex
{
	int32_t span = 0;
	int64_t totalLength = 0;
	std::vector<GzipAccessPoint> points;
};

// A decompressor kept running at the end of the last extraction of a span,
// so that the next read there continues instead of starting over.
struct GzipSpanState
{
	uint64_t outPosition = 0;         // uncompressed position reached
	uint64_t inPosition = 0;          // compressed position of the next unread byte
	std::unique_ptr<z_stream> stream; // at a fixed address: zlib keeps it
	bool valid = false;

	~GzipSpanState() { Discard(); }
	// Ends a valid stream.
	void Discard();
};

// One pass over the compressed file: the number of points, or a negative
// error (-1 read error, -3 damaged or truncated data, -4 out of memory).
// progress is told the compressed bytes read so far.
int BuildGzipIndex(FILE* in, GzipIndex& index, void (*progress)(int64_t bytesIn) = nullptr);

enum class GzipIndexLoad
{
	Loaded,
	CannotOpen,   // missing, empty or unreadable
	Incompatible, // wrong magic, or values that do not hold together
	WrongSize,
};

// Reads and checks an index file: the span a positive multiple of 32 KB,
// points in ascending order inside the total length, bits 0-7, and a total
// length that deflate can reach from compressedSize bytes.
GzipIndexLoad ReadGzipIndexFile(const wxString& path, GzipIndex& index, int64_t compressedSize);
// Writes the whole file (a temporary beside it, renamed over the name);
// true when it has the size it must have.
bool WriteGzipIndexFile(const wxString& path, const GzipIndex& index);
uint64_t GzipIndexFileSize(size_t points);

// Decompresses `length` bytes at uncompressed `offset` into dest, continuing
// `state` when it stands at offset, else from the last point at or before
// it. The bytes delivered, or a negative error as BuildGzipIndex's, or
// GzipMismatchError; every point the stream passes on the way, the skipped
// bytes before the offset included, is checked. With a state, a full
// delivery leaves the stream running in it.
int ExtractGzip(FILE* in, const GzipIndex& index, int64_t offset, uint8_t* dest, int length, GzipSpanState* state);
