#pragma once

// The savestate stream: a byte buffer and a position, written by
// SaveStateStreamWriter and read back by SaveStateStreamReader in the same
// order. Every read is bounded by the buffer, so a short or corrupt state
// ends in Exception::SaveStateLoadError instead of a read past its end.
// Units freeze their state through SaveStateBase and know nothing of the
// machine's layout, which core/system/SaveState.h adds on top.

#include "Utilities/SafeArray.h"

#include <cstdint>

typedef SafeArray<uint8_t> VmStateBuffer;

// The version of every savestate this program writes: major 0x9A0A, minor 0.
constexpr uint32_t SaveStateVersion = 0x9A0A0000;

// Section tags are the name and NUL bytes up to this many bytes.
constexpr int SaveStateTagLength = 32;

class SaveStateBase
{
protected:
	VmStateBuffer* m_memory;
	char m_tagspace[SaveStateTagLength] = {}; // the last tag written or read
	uint32_t m_version = SaveStateVersion;
	int m_idx = 0; // current position in m_memory

public:
	explicit SaveStateBase(VmStateBuffer& memory);
	virtual ~SaveStateBase() = default;

	SaveStateBase(const SaveStateBase&) = delete;
	SaveStateBase& operator=(const SaveStateBase&) = delete;

	// Saving appends size bytes from data; loading copies the next size bytes
	// into data. Either way the position moves on by size.
	virtual void FreezeMem(void* data, int size) = 0;
	virtual bool IsSaving() const = 0;
	bool IsLoading() const { return !IsSaving(); }

	// Makes sure size bytes are available at the position: the writer grows
	// the buffer (new bytes are zero), the reader throws when fewer remain.
	// The position does not move; CommitBlock moves it.
	virtual void ReserveBlock(int size) = 0;

	// A 32-byte, zero-padded section tag; on load a different name throws.
	void FreezeTag(const char* tag);

	template <typename T>
	void Freeze(T& data)
	{
		FreezeMem(&data, sizeof(data));
	}

	// The buffer at the current position; valid until the writer grows it again.
	uint8_t* GetBlockPtr() const { return m_memory->GetPtr(m_idx); }
	void CommitBlock(int size);

	int GetCurrentPos() const { return m_idx; }
	uint32_t GetVersion() const { return m_version; }
	VmStateBuffer& GetBuffer() const { return *m_memory; }
};

class SaveStateStreamWriter : public SaveStateBase
{
public:
	explicit SaveStateStreamWriter(VmStateBuffer& memory);

	bool IsSaving() const override { return true; }
	void FreezeMem(void* data, int size) override;
	void ReserveBlock(int size) override;
};

class SaveStateStreamReader : public SaveStateBase
{
public:
	explicit SaveStateStreamReader(VmStateBuffer& memory);

	bool IsSaving() const override { return false; }
	void FreezeMem(void* data, int size) override;
	void ReserveBlock(int size) override;
};
