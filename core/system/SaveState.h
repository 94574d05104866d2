#pragma once

// The in-memory savestate stream: a byte buffer and a position, written by
// SaveStateWriter and read back by SaveStateReader in the same order.
// Every read is bounded by the buffer, so a short or corrupt state ends in
// Exception::SaveStateLoadError instead of a read past its end.
//
// FreezeAll lays out the whole machine: the memory blocks (no tag), the
// "BIOS" section, the internal-structure sections of every unit in a fixed
// order, then one "Plugin:<name>" section per plug-in.

#include "Utilities/SafeArray.h"

#include <cstdint>

typedef SafeArray<uint8_t> VmStateBuffer;

// The version of every savestate this program writes: major 0x9A0A, minor 0.
constexpr uint32_t SaveStateVersion = 0x9A0A0000;

// Section tags are the name and NUL bytes up to this many bytes.
constexpr int SaveStateTagLength = 32;

// The bytes FreezeMainMemory moves, in its order.
constexpr int SaveStateMainMemoryBytes = 0x2000000 + 0x4000 + 0x10000 + 0x200000 + 0x10000;
constexpr int SaveStateVuMemoryBytes = 0x1000 + 0x1000 + 0x4000 + 0x4000;

// The BIOS description is stored as narrow text in a field of this many bytes.
constexpr int SaveStateBiosDescriptionBytes = 256;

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

	// The whole machine: main memory, BIOS identity, internal structures, plug-ins.
	virtual void FreezeAll();
	virtual void FreezeMainMemory();
	virtual void FreezeBios();
	virtual void FreezeInternals();
	virtual void FreezePlugins();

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

class SaveStateWriter : public SaveStateBase
{
public:
	explicit SaveStateWriter(VmStateBuffer& memory);

	// Grows the buffer by 8 MiB up front, then freezes everything.
	void FreezeAll() override;

	bool IsSaving() const override { return true; }
	void FreezeMem(void* data, int size) override;
	void ReserveBlock(int size) override;
};

class SaveStateReader : public SaveStateBase
{
public:
	explicit SaveStateReader(VmStateBuffer& memory);

	bool IsSaving() const override { return false; }
	void FreezeMem(void* data, int size) override;
	void ReserveBlock(int size) override;
};
