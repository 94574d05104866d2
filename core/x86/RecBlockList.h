#pragma once

// The blocks a recompiler has compiled, sorted by guest start address, and
// the rel32 jump sites that link blocks to guest addresses, so that a block
// compiled later can be linked into code that already jumps to its address.

#include <cstdint>
#include <map>

struct RecBlockEntry
{
	uint32_t startpc; // guest address
	uint32_t x86ptr;  // its code
	uint16_t size;    // guest instructions; 0 while not known
};

class RecBlockArray
{
public:
	static const int32_t GrowBy = 8192;

	RecBlockArray() = default;
	~RecBlockArray() { delete[] blocks; }
	RecBlockArray(const RecBlockArray&) = delete;
	RecBlockArray& operator=(const RecBlockArray&) = delete;

	// Inserts after every entry with the same start address.
	RecBlockEntry* Insert(uint32_t startpc, uint32_t x86ptr);

	int32_t Count() const { return count; }
	int32_t Capacity() const { return capacity; }
	RecBlockEntry& operator[](int32_t i) { return blocks[i]; }
	const RecBlockEntry& operator[](int32_t i) const { return blocks[i]; }

	void Reset() { count = 0; }
	// Deletes entries first..last (inclusive); the later ones move down.
	void Remove(int32_t first, int32_t last);

private:
	int32_t capacity = 0;
	int32_t count = 0;
	RecBlockEntry* blocks = nullptr;
};

class RecBlockList
{
public:
	explicit RecBlockList(uintptr_t defaultTarget = 0) : m_defaultTarget(defaultTarget) {}

	// The last block starting at or below the address; -1 when empty.
	int32_t FindIndex(uint32_t address) const;
	// Points the rel32 field at `site` to the block at `address`, or to the
	// default target while there is none, and remembers the link.
	void LinkJump(uint32_t address, uint8_t* site);
	// Relinks every site linked to the address to `code`, then lists the block.
	RecBlockEntry* Add(uint32_t address, uintptr_t code);

	// Deletes blocks first..last (inclusive): every jump site linked to one
	// of their starts is pointed at the default target and stays linked.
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
