/*
 * Presents several image files as one run of blocks. Detect wraps the first reader, FindParts
 * opens the files numbered after it, and the wrapper is returned if there is more than one part. A
 * part covers firstBlock up to but not including endBlock, and its range starts where the former
 * one ends; BeginRead relies on this to split a request, and FinishRead or CancelRead then settles
 * the parts that took a share.
 */
#include "cdvd/MultipartImageReader.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringHelpers.h"

#include <algorithm>
#include <wx/filename.h>

MultipartImageReader::MultipartImageReader(FlatImageReader* first)
	: m_blockSize(first->GetBlockSize())
{
	m_filename = first->GetFilename();
	m_parts[0].reader.reset(first);
	m_parts[0].endBlock = first->GetBlockCount();
	m_partCount = 1;
}

MultipartImageReader::~MultipartImageReader()
{
	Close();
}

ImageFileReader* MultipartImageReader::Detect(FlatImageReader* first)
{
	std::unique_ptr<MultipartImageReader> multi(new MultipartImageReader(first));
	multi->FindParts();
	if (multi->m_partCount > 1)
	{
		Console.WriteLn(ConsoleColor::Blue, L"isoFile: multi-part ISO detected.  %u parts found.", multi->m_partCount);
		return multi.release();
	}
	// Without this release the destructor of multi would close and free the reader being returned.
	multi->m_parts[0].reader.release(); // handed back to the caller
	return first;
}

void MultipartImageReader::FindParts()
{
	wxFileName name(m_parts[0].reader->GetFilename());
	const wxString extension = name.GetExt();
	if (extension.empty())
		return;

	const wxChar letter = wxTolower(extension[0]);
	// An image ending in .i00 is itself the first part, so the search starts at .i01; for .iso it
	// starts at .i00.
	const bool numbered = extension.length() == 3 && extension[1] == L'0' && extension[2] == L'0';
	uint32_t number = numbered ? 1 : 0;

	name.SetExt(wxString::Format(L"%c%02u", letter, number));
	if (!name.FileExists())
		return;

	if (DevConsoleEnabled)
		DevConsole.WriteLn(ConsoleColor::Blue, L"isoFile: multi-part %s detected...", extension.Upper().wc_str());
	ConsoleIndentScope indent;

	// The search stops at the first number without a file, so parts after a gap are not used.
	for (; number <= 7 && m_partCount < MaxParts; ++number)
	{
		name.SetExt(wxString::Format(L"%c%02u", letter, number));
		if (!name.FileExists())
			break;

		std::unique_ptr<FlatImageReader> reader(new FlatImageReader);
		if (!reader->Open(name.GetFullPath()))
			break;
		// Must come before GetBlockCount below, which counts in blocks of this size.
		reader->SetBlockSize(m_blockSize);

		// A part cut inside a block would shift every block after it.
		const FlatImageReader& previous = *m_parts[m_partCount - 1].reader;
		if (!previous.HoldsWholeBlocks())
			throw Exception::BadStream(previous.GetFilename())
				.SetDiagnosticMessage(wxString::Format(L"isoFile: part '%s' of the multi-part image does not end on a whole %u-byte block.",
					previous.GetFilename().wc_str(), m_blockSize))
				.SetUserMessage(GetTranslatedString(L"A part of the multi-part image is incomplete."));

		Part& part = m_parts[m_partCount];
		part.firstBlock = m_parts[m_partCount - 1].endBlock;
		// Parts of 1000 and 500 blocks get the ranges 0 to 1000 and 1000 to 1500.
		part.endBlock = part.firstBlock + reader->GetBlockCount();
		part.reader = std::move(reader);
		if (DevConsoleEnabled)
			DevConsole.WriteLn(ConsoleColor::Blue, L"\tblocks %u - %u in: %s", part.firstBlock, part.endBlock,
				name.GetFullPath().wc_str());
		++m_partCount;
	}
}

void MultipartImageReader::BeginRead(void* dest, uint32_t firstBlock, uint32_t blockCount)
{
	char* out = static_cast<char*>(dest);
	m_readIncomplete = false;
	uint32_t block = firstBlock;
	uint32_t remaining = blockCount;

	uint32_t i = 0;
	while (i < m_partCount && m_parts[i].endBlock <= block)
		++i;

	for (; i < m_partCount && remaining > 0; ++i)
	{
		Part& part = m_parts[i];
		const uint32_t n = std::min(part.endBlock - block, remaining);
		// With a first part of 1000 blocks, reading 20 from block 990 takes 10 from its block 990
		// and 10 from block 0 of the next part, placed right behind them in dest.
		part.reader->BeginRead(out, block - part.firstBlock, n);
		part.readInProgress = true;
		out += size_t(n) * m_blockSize;
		remaining -= n;
		block += n;
	}
	// Blocks past the last part cannot be delivered: the read fails.
	m_readIncomplete = remaining > 0;
}

int MultipartImageReader::FinishRead()
{
	bool failed = m_readIncomplete;
	m_readIncomplete = false;
	// Collection goes on after a failure, so no part is left with a read in progress.
	for (uint32_t i = 0; i < m_partCount; ++i)
	{
		Part& part = m_parts[i];
		if (!part.readInProgress)
			continue;
		failed |= part.reader->FinishRead() < 0;
		part.readInProgress = false;
	}
	return failed ? -1 : 0;
}

int MultipartImageReader::ReadSync(void* dest, uint32_t firstBlock, uint32_t blockCount)
{
	BeginRead(dest, firstBlock, blockCount);
	return FinishRead();
}

void MultipartImageReader::CancelRead()
{
	for (uint32_t i = 0; i < m_partCount; ++i)
	{
		if (!m_parts[i].readInProgress)
			continue;
		m_parts[i].reader->CancelRead();
		m_parts[i].readInProgress = false;
	}
}

void MultipartImageReader::Close()
{
	for (uint32_t i = 0; i < m_partCount; ++i)
	{
		if (m_parts[i].reader)
			m_parts[i].reader->Close();
		m_parts[i].reader.reset();
	}
	// With no parts left, GetBlockCount gives 0 and a second Close, such as the destructor's, does
	// nothing.
	m_partCount = 0;
}

uint32_t MultipartImageReader::GetBlockCount() const
{
	return m_partCount ? m_parts[m_partCount - 1].endBlock : 0;
}

void MultipartImageReader::SetBlockSize(uint32_t bytes)
{
	m_blockSize = bytes;
	// A new block size changes how many blocks a file holds, so the ranges are rebuilt from the
	// first part on.
	uint32_t first = 0;
	for (uint32_t i = 0; i < m_partCount; ++i)
	{
		Part& part = m_parts[i];
		part.reader->SetBlockSize(bytes);
		part.firstBlock = first;
		part.endBlock = first + part.reader->GetBlockCount();
		first = part.endBlock;
	}
}
