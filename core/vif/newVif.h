#pragma once

// The per-VIF unpack unit: the buffer that collects an UNPACK's data when
// they arrive in several blocks, and the unpack recompiler that writes a
// complete UNPACK into VU data memory with a program compiled for its key
// (NUM, format, MODE, CYCLE, MASK), kept in a cache per VIF.

#include <cstdint>

class RecompiledCodeReserve;

constexpr uint32_t nVifBufferSize = 4096;
// Element loads read up to 16 bytes from an element's first byte: the
// buffers keep zeroed bytes after their data.
constexpr uint32_t nVifBufferSlack = 16;

// One compiled program; its first 12 bytes are the key.
struct alignas(16) nVifProgram
{
	uint8_t num;        // NUM's low byte (0 = 256)
	uint8_t unpackType; // usn << 5 | command & 0x1F
	uint8_t mode;
	uint8_t cl;
	uint32_t mask; // MASK when filling or masked, else 0
	uint8_t wl;
	uint8_t aligned; // bit 0 of the block's remaining words
	uint8_t reserved[2];
	void* entry;

	bool SameKey(const nVifProgram& other) const;
	uint32_t Bucket() const { return num + 256u * unpackType; }
};
static_assert(sizeof(nVifProgram) == 16, "one program record is 16 bytes");

// The program table: 0x4000 buckets, each a contiguous chain of programs.
class HashBucket
{
public:
	static constexpr uint32_t BucketCount = 0x4000;

	HashBucket();
	~HashBucket();
	HashBucket(const HashBucket&) = delete;
	HashBucket& operator=(const HashBucket&) = delete;

	const nVifProgram* Find(const nVifProgram& key) const;
	int Count(uint32_t bucket) const { return m_buckets[bucket % BucketCount].count; }
	// Appends a record; Exception::OutOfMemory (the bucket unchanged) when its chain cannot grow.
	void Add(const nVifProgram& program);
	// Frees every chain.
	void Clear();

private:
	struct Chain
	{
		int count;
		nVifProgram* programs;
	};
	Chain m_buckets[BucketCount];
};

struct nVifUnit
{
	nVifProgram program; // the key of the unpack being run
	alignas(16) uint8_t buffer[nVifBufferSize + nVifBufferSlack];
	uint32_t bufferBytes; // bytes held in buffer
	uint32_t cacheSizeMB = 8;
	RecompiledCodeReserve* codeReserve = nullptr;
	uint8_t* writePtr = nullptr;
	HashBucket* buckets = nullptr;
	uint32_t index; // 0 or 1
	// Whether the programs address the VU1 thread's VIF1 state.
	bool compiledForVuThread = false;
	// A copy of data that do not come from buffer, zero-padded for the loads.
	alignas(16) uint8_t staging[nVifBufferSize + nVifBufferSlack];

	// Appends up to `bytes` bytes, never past the buffer's size, and keeps
	// the slack after the data zero. Returns the bytes taken.
	uint32_t Append(const void* data, uint32_t bytes);
	// Empties the buffer (contents and count).
	void Clear();
};

extern nVifUnit nVif[2];

// Writes the UNPACK whose data lie at source (sourceBytes of them) into the
// VIF's VU data memory, as the VIF's state and registers describe it.
void nVifUnpackDynarec(unsigned vif, const uint8_t* source, uint32_t sourceBytes);

// The unit's 8 MB code reserve (at 0x36000000 for VIF0, 0x38000000 for VIF1
// when free).
void nVifDynarecReserve(unsigned vif);
// Empties the program cache and the code reserve.
void nVifDynarecReset(unsigned vif);
void nVifDynarecRelease(unsigned vif);
