/*
 * Moves machine state to and from one byte buffer, with a single FreezeMem call serving both
 * directions. Each transfer runs in three steps: ReserveBlock checks or makes room at the
 * position, the bytes are copied, and CommitBlock moves the position on. Code that fills a block
 * in place through GetBlockPtr has to keep the same order.
 */
#include "savestate/SaveStateStream.h"

#include "pluginhost/PluginExceptions.h"

#include "Utilities/FastFormatString.h"

#include <climits>
#include <cstring>

// --------------------------------------------------------------------------------------
//  SaveStateBase
// --------------------------------------------------------------------------------------
SaveStateBase::SaveStateBase(VmStateBuffer& memory)
	: m_memory(&memory)
{
}

void SaveStateBase::CommitBlock(int size)
{
	// Nothing is checked here, so the same size must have passed ReserveBlock first.
	m_idx += size;
}

void SaveStateBase::FreezeTag(const char* tag)
{
	// Clearing first gives the zero padding. On load FreezeMem overwrites this copy with the
	// stored tag; on save the comparison below sees the name just written. Names may have at most
	// 31 characters: a longer one is cut and then fails the comparison, even on save.
	std::memset(m_tagspace, 0, sizeof(m_tagspace));
	std::strncpy(m_tagspace, tag, SaveStateTagLength - 1);
	FreezeMem(m_tagspace, SaveStateTagLength);
	// Compared as text, bounded by the scratch: a stored tag need not end in NUL.
	if (std::strncmp(m_tagspace, tag, SaveStateTagLength) != 0)
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(
			L"Savestate data corruption detected while reading tag: " + wxString::FromUTF8(tag));
}

// --------------------------------------------------------------------------------------
//  SaveStateStreamWriter
// --------------------------------------------------------------------------------------
SaveStateStreamWriter::SaveStateStreamWriter(VmStateBuffer& memory)
	: SaveStateBase(memory)
{
}

void SaveStateStreamWriter::ReserveBlock(int size)
{
	// Compared by subtraction because m_idx + size could overflow int.
	if (size < 0 || size > INT_MAX - m_idx)
		throw Exception::OutOfMemory(L"SaveStateWriter").SetDiagnosticMessage(FormatText(L"Savestate block of %d bytes does not fit at position %d", size, m_idx));

	// The buffer only grows: writing inside its present size overwrites bytes and leaves those
	// behind them alone.
	const int oldSize = m_memory->GetSize();
	const int needed = m_idx + size;
	if (needed <= oldSize)
		return;
	m_memory->ExactAlloc(needed);
	std::memset(m_memory->GetPtr(oldSize), 0, needed - oldSize);
}

void SaveStateStreamWriter::FreezeMem(void* data, int size)
{
	if (size == 0)
		return;
	ReserveBlock(size);
	// The pointer is taken after ReserveBlock, since growing the buffer may move it.
	std::memcpy(GetBlockPtr(), data, size);
	CommitBlock(size);
}

// --------------------------------------------------------------------------------------
//  SaveStateStreamReader
// --------------------------------------------------------------------------------------
SaveStateStreamReader::SaveStateStreamReader(VmStateBuffer& memory)
	: SaveStateBase(memory)
{
}

void SaveStateStreamReader::ReserveBlock(int size)
{
	// With 100 bytes and the position at 96, a block of 4 passes and one of 8 throws before
	// anything is copied.
	const int remaining = m_memory->GetSize() - m_idx;
	if (size < 0 || size > remaining)
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(FormatText(
			L"Savestate block of %d bytes at position %d runs past the end of the state (%d bytes left).",
			size, m_idx, remaining));
}

void SaveStateStreamReader::FreezeMem(void* data, int size)
{
	ReserveBlock(size);
	if (size != 0)
		std::memcpy(data, GetBlockPtr(), size);
	CommitBlock(size);
}
