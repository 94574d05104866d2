#include "system/SaveState.h"

#include "pluginhost/PluginExceptions.h"

#include "Utilities/FastFormatString.h"

#include <climits>
#include <cstring>

static const int SaveStateTagLength = 32;

// --------------------------------------------------------------------------------------
//  SaveStateBase
// --------------------------------------------------------------------------------------
SaveStateBase::SaveStateBase(VmStateBuffer& memory)
	: m_memory(&memory)
{
}

void SaveStateBase::CommitBlock(int size)
{
	m_idx += size;
}

void SaveStateBase::FreezeTag(const char* tag)
{
	char stored[SaveStateTagLength] = {};
	strncpy(stored, tag, SaveStateTagLength - 1);
	if (IsSaving())
	{
		FreezeMem(stored, SaveStateTagLength);
		return;
	}

	char found[SaveStateTagLength];
	FreezeMem(found, SaveStateTagLength);
	if (memcmp(found, stored, SaveStateTagLength) != 0)
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(
			L"Savestate data corruption detected while reading tag: " + wxString::FromUTF8(tag));
}

// --------------------------------------------------------------------------------------
//  SaveStateWriter
// --------------------------------------------------------------------------------------
SaveStateWriter::SaveStateWriter(VmStateBuffer& memory)
	: SaveStateBase(memory)
{
}

void SaveStateWriter::ReserveBlock(int size)
{
	if (size < 0 || size > INT_MAX - m_idx)
		throw Exception::OutOfMemory(L"SaveStateWriter").SetDiagnosticMessage(
			FormatText(L"Savestate block of %d bytes does not fit at position %d", size, m_idx));

	const int oldSize = m_memory->GetSize();
	const int needed = m_idx + size;
	if (needed <= oldSize)
		return;
	m_memory->ExactAlloc(needed);
	memset(m_memory->GetPtr(oldSize), 0, needed - oldSize);
}

void SaveStateWriter::FreezeMem(void* data, int size)
{
	ReserveBlock(size);
	if (size != 0)
		memcpy(GetBlockPtr(), data, size);
	CommitBlock(size);
}

// --------------------------------------------------------------------------------------
//  SaveStateReader
// --------------------------------------------------------------------------------------
SaveStateReader::SaveStateReader(VmStateBuffer& memory)
	: SaveStateBase(memory)
{
}

void SaveStateReader::ReserveBlock(int size)
{
	const int remaining = m_memory->GetSize() - m_idx;
	if (size < 0 || size > remaining)
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(FormatText(
			L"Savestate block of %d bytes at position %d runs past the end of the state (%d bytes left).",
			size, m_idx, remaining));
}

void SaveStateReader::FreezeMem(void* data, int size)
{
	ReserveBlock(size);
	if (size != 0)
		memcpy(data, GetBlockPtr(), size);
	CommitBlock(size);
}
