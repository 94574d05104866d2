#include "cdvd/GzipIndex.h"

#include "Utilities/HostFiles.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
	const char IndexMagic[] = "KOLVO.index.gzip.v1|";
	const size_t IndexMagicSize = 20;
	const size_t InputPiece = 65536;
	// Larger spans would make a single read decompress an unbounded amount.
	const int64_t MaxSpan = 64 * 1024 * 1024;

	// Deflate expands a byte to at most 1032 (258 bytes from two bits); the
	// slack covers headers and tiny streams.
	int64_t MaxInflated(int64_t compressedSize)
	{
		return std::max<int64_t>(compressedSize, 0) * 1032 + 65536;
	}

	const int ReadError = -1;
	const int DataError = Z_DATA_ERROR; // -3
	const int MemoryError = -4;
	const int MismatchError = GzipMismatchError;

	// Every access point whose window the range [offset, offset + length) of
	// data overlaps: those bytes must be the window's. An index that lies,
	// or an image changed after indexing, shows here.
	bool WindowsMatch(const GzipIndex& index, int64_t offset, const uint8_t* data, int length)
	{
		const int64_t end = offset + length;
		auto point = std::upper_bound(index.points.begin(), index.points.end(), offset,
			[](int64_t value, const GzipAccessPoint& p) { return value < p.out; });
		for (; point != index.points.end() && point->out - GzipWindowSize < end; ++point)
		{
			const int64_t windowStart = point->out - GzipWindowSize;
			const int64_t from = std::max(offset, windowStart);
			const int64_t to = std::min(end, point->out);
			if (from < to && std::memcmp(data + (from - offset), point->window + (from - windowStart), size_t(to - from)) != 0)
				return false;
		}
		return true;
	}

	void Store32(uint8_t* p, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			p[i] = uint8_t(v >> (8 * i));
	}
	void Store64(uint8_t* p, uint64_t v)
	{
		for (int i = 0; i < 8; ++i)
			p[i] = uint8_t(v >> (8 * i));
	}
	uint32_t Load32(const uint8_t* p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}
	uint64_t Load64(const uint8_t* p)
	{
		return uint64_t(Load32(p)) | uint64_t(Load32(p + 4)) << 32;
	}

	// A read of the next input piece: its size, or an error for a read
	// error or the end of the file where more data must follow.
	int ReadInput(FILE* in, uint8_t* piece)
	{
		const size_t got = std::fread(piece, 1, InputPiece, in);
		if (std::ferror(in))
			return ReadError;
		if (got == 0)
			return DataError;
		return int(got);
	}

	int InflateError(int ret)
	{
		if (ret == Z_NEED_DICT)
			return DataError;
		if (ret == Z_MEM_ERROR || ret == Z_DATA_ERROR)
			return ret;
		if (ret == Z_STREAM_ERROR)
			return DataError;
		return 0;
	}

	bool AddPoint(GzipIndex& index, int bits, int64_t in, int64_t out, unsigned left, const uint8_t* window)
	{
		try
		{
			if (index.points.size() == index.points.capacity())
				index.points.reserve(std::max<size_t>(8, index.points.capacity() * 2));
			index.points.emplace_back();
		}
		catch (const std::bad_alloc&)
		{
			return false;
		}
		GzipAccessPoint& point = index.points.back();
		point.bits = bits;
		point.in = in;
		point.out = out;
		// The circular window from its oldest byte on.
		if (left)
			std::memcpy(point.window, window + GzipWindowSize - left, left);
		if (left < unsigned(GzipWindowSize))
			std::memcpy(point.window + left, window, GzipWindowSize - left);
		return true;
	}
} // namespace

void GzipSpanState::Discard()
{
	if (valid && stream)
		inflateEnd(stream.get());
	stream.reset();
	valid = false;
}

int BuildGzipIndex(FILE* in, GzipIndex& index, void (*progress)(int64_t))
{
	index.points.clear();
	z_stream strm = {};
	if (inflateInit2(&strm, 47) != Z_OK)
		return MemoryError;

	std::unique_ptr<uint8_t[]> input(new uint8_t[InputPiece]);
	std::unique_ptr<uint8_t[]> window(new uint8_t[GzipWindowSize]()); // zeros before the data: the same index every time
	int64_t totalIn = 0, totalOut = 0, last = 0;
	int ret = Z_OK;
	strm.avail_out = 0;
	do
	{
		const int got = ReadInput(in, input.get());
		if (got < 0)
		{
			inflateEnd(&strm);
			return got;
		}
		strm.avail_in = unsigned(got);
		strm.next_in = input.get();
		do
		{
			if (strm.avail_out == 0)
			{
				strm.avail_out = GzipWindowSize;
				strm.next_out = window.get();
			}
			totalIn += strm.avail_in;
			totalOut += strm.avail_out;
			ret = inflate(&strm, Z_BLOCK);
			totalIn -= strm.avail_in;
			totalOut -= strm.avail_out;
			if (const int error = InflateError(ret))
			{
				inflateEnd(&strm);
				return error;
			}
			if (ret == Z_STREAM_END)
				break;
			// At the end of a deflate block that is not the last one.
			const bool blockBoundary = (strm.data_type & 128) && !(strm.data_type & 64);
			if (blockBoundary && (totalOut == 0 || totalOut - last > GzipDefaultSpan))
			{
				if (!AddPoint(index, strm.data_type & 7, totalIn, totalOut, strm.avail_out, window.get()))
				{
					inflateEnd(&strm);
					return MemoryError;
				}
				last = totalOut;
			}
		} while (strm.avail_in != 0);
		if (progress)
			progress(totalIn);
	} while (ret != Z_STREAM_END);

	inflateEnd(&strm);
	index.points.shrink_to_fit();
	index.span = int32_t(GzipDefaultSpan);
	index.totalLength = totalOut;
	return int(index.points.size());
}

uint64_t GzipIndexFileSize(size_t points)
{
	return uint64_t(points) * GzipAccessPointSize + GzipIndexHeaderSize;
}

GzipIndexLoad ReadGzipIndexFile(const wxString& path, GzipIndex& index, int64_t compressedSize)
{
	index = GzipIndex();
	// A FIFO or device at the index's name must not hold the image's open.
	FILE* file = HostFiles::OpenRegularFile(std::string(path.utf8_str()));
	if (!file)
		return GzipIndexLoad::CannotOpen;
	std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);

	if (fseeko(file, 0, SEEK_END) != 0)
		return GzipIndexLoad::CannotOpen;
	const int64_t size = ftello(file);
	if (size <= 0 || fseeko(file, 0, SEEK_SET) != 0)
		return GzipIndexLoad::CannotOpen;

	uint8_t header[GzipIndexHeaderSize] = {};
	if (std::fread(header, 1, GzipIndexHeaderSize, file) != GzipIndexHeaderSize || std::memcmp(header, IndexMagic, IndexMagicSize) != 0)
		return GzipIndexLoad::Incompatible;

	const int32_t have = int32_t(Load32(header + 20));
	if (have < 0 || uint64_t(size) != GzipIndexFileSize(size_t(have)))
		return GzipIndexLoad::WrongSize;

	const int32_t span = int32_t(Load32(header + 32));
	const int64_t total = int64_t(Load64(header + 36));
	if (span <= 0 || span % GzipWindowSize != 0 || span > MaxSpan || total < 0 || total > MaxInflated(compressedSize))
		return GzipIndexLoad::Incompatible;

	GzipIndex loaded;
	loaded.span = span;
	loaded.totalLength = total;
	try
	{
		loaded.points.resize(size_t(have));
	}
	catch (const std::bad_alloc&)
	{
		return GzipIndexLoad::CannotOpen;
	}
	uint8_t fields[20];
	for (int32_t i = 0; i < have; ++i)
	{
		GzipAccessPoint& point = loaded.points[i];
		if (std::fread(fields, 1, sizeof(fields), file) != sizeof(fields) || std::fread(point.window, 1, GzipWindowSize, file) != size_t(GzipWindowSize))
			return GzipIndexLoad::CannotOpen;
		point.out = int64_t(Load64(fields));
		point.in = int64_t(Load64(fields + 8));
		point.bits = int32_t(Load32(fields + 16));

		const bool inOrder = i == 0 ? point.out >= 0 && point.in >= 0
									: point.out > loaded.points[i - 1].out && point.in > loaded.points[i - 1].in;
		if (!inOrder || point.out > total || point.bits < 0 || point.bits > 7 || (point.bits > 0 && point.in < 1))
			return GzipIndexLoad::Incompatible;
	}
	index = std::move(loaded);
	return GzipIndexLoad::Loaded;
}

bool WriteGzipIndexFile(const wxString& path, const GzipIndex& index)
{
	// A new file beside the index, renamed over it once whole: a link at
	// the index's name is replaced, never followed, and a reader never sees
	// half an index.
	std::string temp = std::string(path.utf8_str()) + ".XXXXXX";
	const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
	if (fd < 0)
		return false;
	FILE* file = ::fdopen(fd, "wb");
	if (!file)
	{
		::close(fd);
		::unlink(temp.c_str());
		return false;
	}

	uint8_t header[GzipIndexHeaderSize] = {};
	std::memcpy(header, IndexMagic, IndexMagicSize);
	Store32(header + 20, uint32_t(index.points.size()));
	Store32(header + 24, uint32_t(index.points.size()));
	Store32(header + 32, uint32_t(index.span));
	Store64(header + 36, uint64_t(index.totalLength));
	bool ok = std::fwrite(header, 1, sizeof(header), file) == sizeof(header);

	uint8_t fields[20];
	for (const GzipAccessPoint& point : index.points)
	{
		Store64(fields, uint64_t(point.out));
		Store64(fields + 8, uint64_t(point.in));
		Store32(fields + 16, uint32_t(point.bits));
		ok = ok && std::fwrite(fields, 1, sizeof(fields), file) == sizeof(fields) && std::fwrite(point.window, 1, GzipWindowSize, file) == size_t(GzipWindowSize);
	}
	ok = ok && std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
	const bool sized = ok && fseeko(file, 0, SEEK_END) == 0 && uint64_t(ftello(file)) == GzipIndexFileSize(index.points.size());
	ok = std::fclose(file) == 0 && sized;
	if (ok && ::rename(temp.c_str(), path.utf8_str()) == 0)
		return true;
	::unlink(temp.c_str());
	return false;
}

int ExtractGzip(FILE* in, const GzipIndex& index, int64_t offset, uint8_t* dest, int length, GzipSpanState* state)
{
	if (length < 0)
		return 0;

	if (state && state->valid && state->outPosition != uint64_t(offset))
		state->Discard();
	if (state)
		state->outPosition = uint64_t(offset);

	std::unique_ptr<z_stream> fresh;
	z_stream* strm;
	int64_t position; // uncompressed offset of the stream's next byte
	uint64_t inPosition;
	// The next access point the stream reaches: there it must stand at a
	// block boundary at the point's compressed position, having produced the
	// point's window. A point the stream starts from is not checked again.
	std::vector<GzipAccessPoint>::const_iterator next;
	const bool continuing = state && state->valid;
	if (continuing)
	{
		strm = state->stream.get();
		position = offset;
		inPosition = state->inPosition;
		next = std::lower_bound(index.points.begin(), index.points.end(), offset,
			[](const GzipAccessPoint& point, int64_t v) { return point.out < v; });
		if (fseeko(in, off_t(inPosition), SEEK_SET) != 0)
		{
			state->Discard();
			return ReadError;
		}
	}
	else
	{
		// The last point at or before the offset: an index this program
		// makes starts with one at the start of the data.
		next = std::upper_bound(index.points.begin(), index.points.end(), offset,
			[](int64_t v, const GzipAccessPoint& point) { return v < point.out; });
		if (next == index.points.begin())
			return index.points.empty() || index.points.front().out != 0 ? MismatchError : DataError;
		const GzipAccessPoint& point = *(next - 1);

		fresh.reset(new z_stream());
		strm = fresh.get();
		if (inflateInit2(strm, -15) != Z_OK)
			return MemoryError;

		const int64_t start = point.bits ? point.in - 1 : point.in;
		if (fseeko(in, off_t(start), SEEK_SET) != 0)
		{
			inflateEnd(strm);
			return ReadError;
		}
		if (point.bits)
		{
			const int byte = std::getc(in);
			if (byte == EOF)
			{
				inflateEnd(strm);
				return std::ferror(in) ? ReadError : DataError;
			}
			inflatePrime(strm, point.bits, byte >> (8 - point.bits));
		}
		inflateSetDictionary(strm, point.window, GzipWindowSize);
		position = point.out;
		inPosition = uint64_t(point.in);
	}

	std::unique_ptr<uint8_t[]> inputPiece(new uint8_t[InputPiece + GzipWindowSize]);
	uint8_t* const input = inputPiece.get();
	uint8_t* const discard = input + InputPiece;
	const int64_t end = offset + length;
	strm->avail_in = 0;
	int ret = Z_OK;
	int error = 0;
	// Blocks end at every return (Z_BLOCK), so that the stream is seen at
	// the boundary an access point records; a kept stream tells where its
	// last return left it.
	bool atBoundary = continuing && (strm->data_type & 128);
	while (position < end || (next != index.points.end() && position == next->out))
	{
		if (strm->avail_in == 0)
		{
			inPosition = uint64_t(ftello(in));
			const int got = ReadInput(in, input);
			if (got < 0)
			{
				error = got;
				break;
			}
			strm->avail_in = unsigned(got);
			strm->next_in = input;
		}

		const bool atPoint = next != index.points.end() && position == next->out;
		// Up to the next point, the bytes before the offset into scratch space.
		int64_t room = position < offset ? std::min<int64_t>(offset - position, GzipWindowSize) : end - position;
		if (next != index.points.end())
			room = std::min(room, next->out - position);
		uint8_t* const out = position < offset ? discard : dest + (position - offset);
		strm->next_out = out;
		strm->avail_out = unsigned(room);

		const unsigned inBefore = strm->avail_in;
		if (atPoint && atBoundary)
			ret = Z_OK;
		else
			ret = inflate(strm, Z_BLOCK);
		const int64_t produced = room - int64_t(strm->avail_out);
		inPosition += inBefore - strm->avail_in;
		if ((error = InflateError(ret)) != 0)
			break;
		atBoundary = (strm->data_type & 128) && ret != Z_STREAM_END;

		if (atPoint)
		{
			// The stream goes on from here without room for output: it either
			// ends its block (the point's boundary) or wants room (no boundary).
			if (atBoundary)
			{
				if (inPosition != uint64_t(next->in) || (strm->data_type & 7) != next->bits)
				{
					error = MismatchError;
					break;
				}
				++next;
				continue;
			}
			if (ret == Z_STREAM_END || strm->avail_in != 0)
			{
				error = MismatchError;
				break;
			}
			continue; // more input first
		}

		if (produced > 0 && !WindowsMatch(index, position, out, int(produced)))
		{
			error = MismatchError;
			break;
		}
		position += produced;
		if (ret == Z_STREAM_END)
		{
			// The data ends where the index says it does, after its last point.
			if (position != index.totalLength || next != index.points.end())
				error = MismatchError;
			break;
		}
		// No progress with input and room: the stream cannot go on.
		if (ret == Z_BUF_ERROR && produced == 0 && inBefore == strm->avail_in)
		{
			error = DataError;
			break;
		}
	}

	const int delivered = int(std::max<int64_t>(0, position - offset));
	const bool keep = state && error == 0 && ret != Z_STREAM_END && position == end;
	if (keep)
	{
		if (fresh)
			state->stream = std::move(fresh);
		state->valid = true;
		state->inPosition = inPosition;
		state->outPosition = uint64_t(end);
	}
	else if (state && state->valid)
		state->Discard();
	else
		inflateEnd(strm);

	return error ? error : delivered;
}
