#pragma once

// The blocks a recompiler has compiled, sorted by guest start address, and
// the rel32 jump sites that link blocks to guest addresses, so that a block
// compiled later can be linked into code that already jumps to its address.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct RecBlockEntry
{
	uint32_t startpc; // guest address
	uint32_t x86ptr;  // its code
	uint16_t size;    // guest instructions; 0 while not known
	uint16_t x86size; // bytes of host code; 0 while not known
};

// Sorted by start address in chunks of at most ChunkSize entries, so that
// an insert moves at most half a chunk's entries, however many blocks there
// are (a guest may make a million small ones in any order). The chunks'
// start indices after an insert are counted up only when a lookup needs
// them, so inserts at the front cost no more than inserts at the end.
// Walks (i - 1, i + 1) find their chunk at once.
class RecBlockArray
{
public:
	static const int32_t ChunkSize = 1024;

	// Inserts after every entry with the same start address.
	RecBlockEntry* Insert(uint32_t startpc, uint32_t x86ptr);
	// Drops entries [first, last); the ones after move down.
	void Erase(int32_t first, int32_t last);
	// The last entry that starts at or below the address; -1 when none does.
	int32_t FindLast(uint32_t address) const;

	int32_t Count() const { return count; }
	RecBlockEntry& operator[](int32_t i) { return At(i); }
	const RecBlockEntry& operator[](int32_t i) const { return At(i); }

	void Reset();

private:
	// The entries lie at [offset, offset + size) of the array: the free room
	// on both sides lets an insert move the fewer entries, those before it or
	// those after it.
	struct Chunk
	{
		int32_t offset = 0;
		int32_t size = 0;
		RecBlockEntry entries[ChunkSize];

		RecBlockEntry* begin() { return entries + offset; }
		const RecBlockEntry* begin() const { return entries + offset; }
		// Opens a place at index at (0 <= at <= size < ChunkSize).
		RecBlockEntry& OpenAt(int32_t at);
	};

	// The chunk that holds index i (0 <= i < count).
	size_t ChunkOf(int32_t i) const;
	// Brings firsts up to date for chunks [0, n).
	void KnowFirsts(size_t n) const;
	// Chunks whose first entry starts at or below the address.
	size_t ChunksAtOrBelow(uint32_t address) const;
	// Entries of the chunk that start at or below the address.
	static int32_t EntriesAtOrBelow(const Chunk& chunk, uint32_t address);
	RecBlockEntry& At(int32_t i) const;

	std::vector<std::unique_ptr<Chunk>> chunks;
	mutable std::vector<int32_t> firsts; // index of each chunk's first entry
	mutable size_t knownFirsts = 0;      // firsts[k] is right for every k below it
	int32_t count = 0;
	mutable size_t lastChunk = 0;
};

class RecBlockList
{
public:
	explicit RecBlockList(uintptr_t defaultTarget = 0)
		: m_defaultTarget(defaultTarget)
	{}

	// The last block starting at or below the address (the first one when all
	// start above it); -1 when empty.
	int32_t FindIndex(uint32_t address) const;
	// Points the rel32 field at `site` to the block at `address`, or to the
	// default target while there is none, and remembers the link.
	void LinkJump(uint32_t address, uint8_t* site);
	// Relinks every site linked to the address to `code`, then lists the block.
	RecBlockEntry* Add(uint32_t address, uintptr_t code);
	// Drops blocks [first, last): the sites linked to their starts go back to
	// the default target (and stay recorded).
	void Remove(int32_t first, int32_t last);

	void SetDefaultTarget(uintptr_t target) { m_defaultTarget = target; }
	// Forgets every block and link.
	void Reset();

	int32_t Count() const { return m_blocks.Count(); }
	RecBlockEntry& operator[](int32_t i) { return m_blocks[i]; }
	const std::multimap<uint32_t, uint8_t*>& Links() const { return m_links; }

private:
	std::multimap<uint32_t, uint8_t*> m_links;
	uintptr_t m_defaultTarget;
	RecBlockArray m_blocks;
};
