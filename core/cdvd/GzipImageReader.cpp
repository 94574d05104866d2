/*
 * Gives random access to the data of a gzip image by starting decompression at the access points
 * of an index kept beside it. Opening loads that index, or scans the image to build one, and
 * checks both ends against the data. A read is split at chunk borders, looked up among recent
 * chunks, and otherwise decompressed from a running stream or an access point, after the span has
 * been verified. When data and index disagree the index is rebuilt, which drops the cache and the
 * streams and may leave no index, so code after such a step must not use them.
 */
#include "cdvd/GzipImageReader.h"

#include "Utilities/Console.h"
#include "Utilities/HostFiles.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <wx/filefn.h>

namespace
{
	const wxChar IndexSuffix[] = L".kolvo.gzindex.tmp";
	const wxChar OldIndexSuffix[] = L".kolvo.index.tmp";

	// 50 times 1048576 bytes of compressed input.
	const int64_t ProgressStep = 52428800;

	void ReportBuildProgress(int64_t bytesIn)
	{
		static thread_local int64_t lastStep = 0;
		// A report below the first step marks the start of a scan and clears what the previous
		// image left, so its steps are printed again.
		if (bytesIn < ProgressStep)
			lastStep = 0;
		if (bytesIn / ProgressStep == lastStep)
			return;
		lastStep = bytesIn / ProgressStep;
		Console.DoWriteFromStdout(wxString::Format(L"%dMB ", int(bytesIn / 1048576)));
	}

	bool ExistingFile(const wxString& path)
	{
		return wxFileExists(path) && !wxDirExists(path);
	}
} // namespace

GzipImageReader::~GzipImageReader()
{
	Close();
}

bool GzipImageReader::IsGzipPath(const wxString& path)
{
	return path.Lower().EndsWith(L".gz") && ExistingFile(path);
}

wxString GzipImageReader::IndexPathOf(const wxString& imagePath)
{
	return imagePath + IndexSuffix;
}

bool GzipImageReader::Open(const wxString& fileName)
{
	Close();
	m_filename = fileName;
	m_file = HostFiles::OpenRegularFile(std::string(fileName.utf8_str()));
	// The file must be open by now, since LoadIndex takes the image's time and size from it.
	if (m_file && IsGzipPath(fileName) && LoadIndex())
		return true;
	Close();
	return false;
}

void GzipImageReader::Close()
{
	m_index.reset();
	m_states.reset();
	m_stateCount = 0;
	m_cache.clear();
	m_cachedBytes = 0;
	if (m_file)
		std::fclose(m_file);
	m_file = nullptr;
	m_readResult = -1;
}

void GzipImageReader::KeepIndex(std::unique_ptr<GzipIndex> index)
{
	m_index = std::move(index);
	// One slot for each full span, one for a partial last span and one spare: 10 MB of data in 4
	// MB spans gives 2 + 2 = 4 slots, of which offsets inside the data use 0 to 2. The span must
	// not be zero.
	m_stateCount = size_t(m_index->totalLength / m_index->span) + 2;
	m_states.reset(new GzipSpanState[m_stateCount]);
	// Nothing in a new index is believed yet; CheckSpan marks a span once its data has been
	// decompressed and found to fit.
	m_verified.assign(m_index->points.size(), false);
	m_cache.clear();
	m_cachedBytes = 0;
}

bool GzipImageReader::BuildIndex()
{
	Console.Warning(L"This may take a while (but only once). Scanning compressed file to generate a quick access index...");
	std::unique_ptr<GzipIndex> index(new GzipIndex);
	// The scan reads through a stream of its own and so does not move m_file.
	FILE* scan = HostFiles::OpenRegularFile(std::string(m_filename.utf8_str()));
	const int result = scan ? BuildGzipIndex(scan, *index, ReportBuildProgress) : -1;
	Console.DoWriteFromStdout(L"\n");
	if (scan)
		std::fclose(scan);
	if (result < 0)
	{
		Console.Error(L"ERROR (%d): index could not be generated for file '%s'", result, m_filename.wc_str());
		return false;
	}
	KeepIndex(std::move(index));
	return true;
}

void GzipImageReader::IndexFailed(int error)
{
	Console.Error(L"Error (%d): the gzip image does not match its quick access index, which is built again: '%s'",
		error, m_filename.wc_str());
	// Dropped before the scan, so that a failed rebuild leaves no index and later reads return -1
	// instead of using the rejected one.
	m_index.reset();
	m_states.reset();
	m_stateCount = 0;
	m_cache.clear();
	m_cachedBytes = 0;
	if (BuildIndex())
		WriteIndex(true);
}

bool GzipImageReader::VerifySpanOf(int64_t offset)
{
	// Finds the first point beyond the offset; the one before it starts the span that holds the
	// offset. With points at 0, 4 and 8 MB, offset 5 MB gives k = 1, and spans 0 and 1 are
	// checked.
	const auto after = std::upper_bound(m_index->points.begin(), m_index->points.end(), offset,
		[](int64_t value, const GzipAccessPoint& point) { return value < point.out; });
	// An index this program makes has a point at the start of the data.
	int error = after == m_index->points.begin() ? GzipMismatchError : 0;
	if (error == 0)
	{
		// A point's window and position are what the span before it led to:
		// that span is checked before the point is first started from.
		const size_t k = size_t(after - m_index->points.begin()) - 1;
		if (k > 0)
			error = CheckSpan(k - 1);
		if (error == 0)
			error = CheckSpan(k);
	}
	if (error == 0)
		return true;
	IndexFailed(error);
	// False even when the rebuild succeeds: the read under way is given up, and the next one works
	// with the new index.
	return false;
}

int GzipImageReader::CheckSpan(size_t k)
{
	if (m_verified[k])
		return 0;
	// From the point to the next one, or through the end of the data (one
	// byte more is asked for, so the stream must end there), which the
	// extraction checks it reaches as the index says: every later read from
	// the point then gives the image's data.
	const bool last = k + 1 == m_index->points.size();
	const int64_t from = m_index->points[k].out;
	const int64_t to = last ? m_index->totalLength : m_index->points[k + 1].out;
	// The comparison includes the limit itself, which leaves room in an int for the one extra byte
	// of the last span.
	if (to - from >= 0x7FFFFFFF)
		return GzipMismatchError;
	const int size = int(to - from);
	std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(size) + 1]);
	if (!data)
		return -4;
	// No state is passed, so the running streams of reads are neither used nor moved.
	const int got = ExtractGzip(m_file, *m_index, from, data.get(), size + (last ? 1 : 0), nullptr);
	// For the last span a result of size + 1 means that the data goes on beyond the length the
	// index gives, which is a mismatch too.
	if (got != size)
		return got < 0 ? got : GzipMismatchError;
	m_verified[k] = true;
	// Cached in the chunks reads ask for, from the first whole one on.
	const int64_t aligned = (from + ChunkSize - 1) / ChunkSize * ChunkSize;
	if (aligned < to)
		CacheChunks(data.get() + (aligned - from), uint64_t(aligned), uint32_t(to - aligned), uint32_t(to - aligned));
	return 0;
}

bool GzipImageReader::LoadIndex()
{
	if (m_index)
		return true;

	const wxString indexPath = IndexPathOf(m_filename);
	const wxString oldIndexPath = m_filename + OldIndexSuffix;
	if (wxFileExists(oldIndexPath))
		Console.Warning(L"Note: Unused old index detected, please delete it manually: '%s'", oldIndexPath.wc_str());

	std::unique_ptr<GzipIndex> index(new GzipIndex);
	// An index older than its image (recompressed or rewritten since) tells
	// of other data: it is built again and replaced.
	struct stat imageInfo, indexInfo;
	// Whole seconds decide, and nanoseconds only when those are equal. With identical times the
	// index counts as current.
	const bool stale = ExistingFile(indexPath) && fstat(fileno(m_file), &imageInfo) == 0 && stat(indexPath.utf8_str(), &indexInfo) == 0 && (imageInfo.st_mtim.tv_sec != indexInfo.st_mtim.tv_sec ? imageInfo.st_mtim.tv_sec > indexInfo.st_mtim.tv_sec : imageInfo.st_mtim.tv_nsec > indexInfo.st_mtim.tv_nsec);
	if (stale)
		Console.Warning(L"The gzip quick access index is older than its image; it is built again: '%s'", indexPath.wc_str());
	else if (ExistingFile(indexPath))
	{
		switch (ReadGzipIndexFile(indexPath, *index, CompressedSize()))
		{
			case GzipIndexLoad::Loaded:
				Console.WriteLn(ConsoleColor::Green, L"OK: Gzip quick access index read from disk: '%s'", indexPath.wc_str());
				if (index->span != GzipDefaultSpan)
				{
					Console.Warning(L"Note: This index has %1.1f MB intervals, while the current default for new indexes is %1.1f MB.",
						index->span / 1048576.0, GzipDefaultSpan / 1048576.0);
					Console.Warning(L"It will work fine, but if you want to generate a new index with default intervals, delete this index file.");
					Console.Warning(L"(smaller intervals mean bigger index file and quicker but more frequent decompressions)");
				}
				KeepIndex(std::move(index));
				// Works on m_index, so the index has to be kept first. The check may reject it and
				// rebuild, and when that fails too there is no index left, hence the test in the
				// return.
				CheckEnds();
				return m_index != nullptr;
			case GzipIndexLoad::CannotOpen:
				Console.Error(L"Error: Can't open index file: '%s'", indexPath.wc_str());
				break;
			case GzipIndexLoad::Incompatible:
				Console.Error(L"Error: Incompatible gzip index, please delete it manually: '%s'", indexPath.wc_str());
				break;
			case GzipIndexLoad::WrongSize:
				Console.Error(L"Error: unexpected size of gzip index, please delete it manually: '%s'.", indexPath.wc_str());
				break;
		}
	}

	if (!BuildIndex())
		return false;
	// Only an outdated index file is replaced. One that could not be used stays in place with a
	// warning, and the scan is repeated at the next open.
	WriteIndex(stale);
	return true;
}

void GzipImageReader::CheckEnds()
{
	// A damaged stream is left to the reads that meet the damage; an index
	// that tells of other data is built again now.
	int error = m_index->points.empty() || m_index->points.front().out != 0 ? GzipMismatchError : CheckSpan(0);
	if (error == 0)
	{
		const size_t last = m_index->points.size() - 1;
		if (last > 0)
			error = CheckSpan(last - 1);
		if (error == 0)
			error = CheckSpan(last);
	}
	// Other errors leave the index in use.
	if (error == GzipMismatchError)
		IndexFailed(error);
}

void GzipImageReader::WriteIndex(bool replace)
{
	const wxString indexPath = IndexPathOf(m_filename);
	if (wxDirExists(indexPath) || (!replace && wxFileExists(indexPath)))
	{
		Console.Warning(L"WARNING: Won't write index - file name exists (please delete it manually): '%s'", indexPath.wc_str());
		return;
	}
	// A failed write is only a warning, because the index in memory serves this session all the
	// same.
	if (WriteGzipIndexFile(indexPath, *m_index))
		Console.WriteLn(ConsoleColor::Green, L"OK: Gzip quick access index file saved to disk: '%s'", indexPath.wc_str());
	else
		Console.Warning(L"Warning: Can't write index file to disk: '%s'", indexPath.wc_str());
}

int64_t GzipImageReader::CompressedSize() const
{
	struct stat info;
	return m_file && fstat(fileno(m_file), &info) == 0 ? int64_t(info.st_size) : 0;
}

uint32_t GzipImageReader::GetBlockCount() const
{
	if (!m_index || m_blockSize == 0)
		return 0;
	// A trailing partial block is not counted, and larger counts stop at the 32-bit maximum.
	return uint32_t(std::min<uint64_t>(uint64_t(m_index->totalLength) / m_blockSize, 0xFFFFFFFFu));
}

int GzipImageReader::ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount)
{
	const int64_t offset = int64_t(firstBlock) * m_blockSize + m_dataOffset;
	const uint64_t length = uint64_t(blockCount) * m_blockSize;
	const int got = length > 0x7FFFFFFF ? -1 : ReadBytes(static_cast<uint8_t*>(dest), offset, int(length));
	if (got < 0)
		Console.Error(L"Error: iso-gzip read unsuccessful.");
	// All or nothing: a read that runs past the end of the data gets fewer bytes and is reported
	// as -1.
	return got == int(length) ? got : -1;
}

void GzipImageReader::BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount)
{
	m_readResult = ReadSync(dest, firstBlock, blockCount);
}

int GzipImageReader::FinishRead()
{
	const int result = m_readResult;
	// A result is handed out once; finishing again without a new read gives -1.
	m_readResult = -1;
	return result;
}

int GzipImageReader::ReadBytes(uint8_t* dest, int64_t offset, int length)
{
	if (!m_index || !m_file)
		return -1;
	if (offset < 0 || length < 0)
		return -1;
	// Nothing lies past the end of the data.
	if (offset >= m_index->totalLength)
		return 0;
	length = int(std::min<int64_t>(length, m_index->totalLength - offset));

	int total = 0;
	while (length > 0)
	{
		// Each part lies inside one 256 KB chunk of the uncompressed data.
		const int64_t chunkEnd = (offset / ChunkSize + 1) * ChunkSize;
		// With 256 KB chunks, 10 KB from offset 250 KB are read as 6 KB and then 4 KB.
		const int part = int(std::min<int64_t>(length, chunkEnd - offset));
		const int got = ReadWithinChunk(dest, offset, part);
		// Bytes already delivered outweigh the error here; ReadSync sees the short total and turns
		// it into -1.
		if (got < 0)
			return total ? total : got;
		total += got;
		if (got < part)
			break;
		dest += got;
		offset += got;
		length -= got;
	}
	return total;
}

int GzipImageReader::CopyFromCache(uint8_t* dest, int64_t offset, int length)
{
	for (auto chunk = m_cache.begin(); chunk != m_cache.end(); ++chunk)
	{
		// Matched against the size asked for, not the size obtained, so a chunk cut short by the
		// end of the data still answers, with fewer bytes or none. The range must lie wholly
		// inside one chunk.
		if (chunk->offset > uint64_t(offset) || uint64_t(offset) + length > chunk->offset + chunk->requestedSize)
			continue;
		// Moved to the front, which keeps the list in order of last use for CacheChunks to trim
		// from the back.
		m_cache.splice(m_cache.begin(), m_cache, chunk);
		const int64_t available = int64_t(chunk->offset + chunk->actualSize) - offset;
		const int copied = int(std::max<int64_t>(0, std::min<int64_t>(length, available)));
		std::memcpy(dest, chunk->data.get() + (offset - chunk->offset), copied);
		return copied;
	}
	return -1;
}

int GzipImageReader::ReadWithinChunk(uint8_t* dest, int64_t offset, int length)
{
	if (const int copied = CopyFromCache(dest, offset, length); copied >= 0)
		return copied;

	const auto began = std::chrono::steady_clock::now();
	const int64_t span = m_index->span;
	GzipSpanState& current = m_states[size_t(offset / span)];
	int64_t start;
	// A stream that stopped at or before the offset is continued. Otherwise work starts at the
	// span's beginning, provided that is a chunk border, or else at the border below the offset.
	// Offset 5 MB in 4 MB spans continues a stream standing at 4.5 MB, but starts from 4 MB when
	// the stream is already past 5 MB.
	if (current.valid && current.outPosition != 0 && int64_t(current.outPosition) <= offset)
		start = int64_t(current.outPosition);
	else if (span % ChunkSize == 0)
		start = offset / span * span;
	else
		start = offset / ChunkSize * ChunkSize;

	// A rebuild replaces m_states and leaves the reference taken above dangling, so a failed check
	// must return at once.
	if (!VerifySpanOf(start) || !m_index)
		return -1;
	// The span's check may have cached the chunk asked for.
	if (const int copied = CopyFromCache(dest, offset, length); copied >= 0)
		return copied;

	// Runs to the end of the chunk that holds the offset. From 4 MB to an offset 10 KB past 5 MB
	// this is 1034 + 246 = 1280 KB, exactly five chunks.
	const int64_t size64 = (offset - start) + (ChunkSize - offset % ChunkSize);
	const int size = int(size64);
	std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
	// Looked up again from the start, which can lie in the span before the offset's when spans are
	// not whole chunks.
	GzipSpanState& used = m_states[size_t(start / span)];
	const int decompressed = ExtractGzip(m_file, *m_index, start, data.get(), size, &used);
	// These two say that the data is not what the index told; other errors are passed on and the
	// index is kept.
	if (decompressed == GzipMismatchError || decompressed == Z_DATA_ERROR)
	{
		IndexFailed(decompressed);
		return -1;
	}
	if (decompressed < 0)
		return decompressed;

	// The bytes before the offset were decompressed only to get there. When the data ends before
	// the offset, the difference is negative and nothing is copied.
	const int copied = int(std::max<int64_t>(0, std::min<int64_t>(length, decompressed - (offset - start))));
	std::memcpy(dest, data.get() + (offset - start), copied);

	// A running decompressor that crossed into the next span moves there.
	const size_t reached = size_t((start + decompressed) / span);
	const size_t from = size_t(start / span);
	// A read looks for a stream in the slot of its own span. One that stopped at exactly 8 MB with
	// 4 MB spans moves from slot 1 to slot 2, where the next sequential read finds it.
	if (used.valid && reached != from && reached < m_stateCount)
	{
		GzipSpanState& next = m_states[reached];
		next.Discard();
		next.stream = std::move(used.stream);
		next.inPosition = used.inPosition;
		next.outPosition = used.outPosition;
		next.valid = true;
		// The stream has been moved away, so this slot must not be continued from.
		used.valid = false;
	}

	// The chunks passed on the way to the offset are kept too, which spares nearby reads a second
	// decompression.
	CacheChunks(data.get(), uint64_t(start), uint32_t(size), uint32_t(decompressed));

	const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
	if (elapsed > 10)
		Console.WriteLn(ConsoleColor::Gray, L"gunzip: chunk #%5d-%2d : %1.2f MB - %d ms", int(offset / 4194304),
			int((offset % 4194304) / ChunkSize), size / 1048576.0, int(elapsed));
	return copied;
}

void GzipImageReader::CacheChunks(const uint8_t* data, uint64_t start, uint32_t size, uint32_t decompressed)
{
	for (uint32_t at = 0; at < size; at += ChunkSize)
	{
		Chunk chunk;
		chunk.offset = start + at;
		// With 512 KB asked for and 300 KB obtained, two chunks of 256 KB are recorded, holding
		// 256 KB and 44 KB.
		chunk.requestedSize = std::min(ChunkSize, size - at);
		chunk.actualSize = decompressed > at ? std::min(ChunkSize, decompressed - at) : 0;
		chunk.data.reset(new uint8_t[chunk.requestedSize]);
		std::memcpy(chunk.data.get(), data + at, chunk.actualSize);
		m_cachedBytes += chunk.actualSize;
		m_cache.push_front(std::move(chunk));
	}
	// The least recently used chunks go first. The total counts the bytes held, so each removal
	// must subtract the same actualSize that was added.
	while (m_cachedBytes > CacheLimit && !m_cache.empty())
	{
		m_cachedBytes -= m_cache.back().actualSize;
		m_cache.pop_back();
	}
}
