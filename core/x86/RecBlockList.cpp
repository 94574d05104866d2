#include "x86/RecBlockList.h"

#include "x86emitter/xWriter.h"

#include <cstring>

RecBlockEntry* RecBlockArray::Insert(uint32_t startpc, uint32_t x86ptr)
{
	if (count + 1 >= capacity)
	{
		RecBlockEntry* grown = new RecBlockEntry[capacity + GrowBy];
		if (count)
			std::memcpy(grown, blocks, sizeof(RecBlockEntry) * count);
		delete[] blocks;
		blocks = grown;
		capacity += GrowBy;
	}

	int32_t pos = 0;
	int32_t lo = 0, hi = count;
	while (lo < hi)
	{
		const int32_t mid = lo + (hi - lo) / 2;
		if (blocks[mid].startpc <= startpc)
			lo = mid + 1;
		else
			hi = mid;
	}
	pos = lo;
	std::memmove(blocks + pos + 1, blocks + pos, sizeof(RecBlockEntry) * (count - pos));
	++count;
	blocks[pos] = {startpc, x86ptr, 0};
	return &blocks[pos];
}

void RecBlockArray::Remove(int32_t first, int32_t last)
{
	if (first < 0 || last >= count || first > last)
		return;
	std::memmove(blocks + first, blocks + last + 1, sizeof(RecBlockEntry) * (count - last - 1));
	count -= last - first + 1;
}

void RecBlockList::Remove(int32_t first, int32_t last)
{
	if (first < 0 || last >= m_blocks.Count() || first > last)
		return;
	for (int32_t i = first; i <= last; ++i)
	{
		const auto range = m_links.equal_range(m_blocks[i].startpc);
		for (auto it = range.first; it != range.second; ++it)
			xPatch32(it->second, static_cast<uint32_t>(m_defaultTarget - reinterpret_cast<uintptr_t>(it->second + 4)));
	}
	m_blocks.Remove(first, last);
}

int32_t RecBlockList::FindIndex(uint32_t address) const
{
	const int32_t n = m_blocks.Count();
	if (n == 0)
		return -1;
	if (n == 1)
		return 0;
	int32_t lo = 0, hi = n - 1;
	while (lo < hi)
	{
		const int32_t mid = lo + (hi - lo + 1) / 2;
		if (m_blocks[mid].startpc <= address)
			lo = mid;
		else
			hi = mid - 1;
	}
	return lo;
}

void RecBlockList::LinkJump(uint32_t address, uint8_t* site)
{
	uintptr_t target = m_defaultTarget;
	const int32_t i = FindIndex(address);
	if (i >= 0)
	{
		const RecBlockEntry& b = m_blocks[i];
		const bool inside = b.size == 0 || address < b.startpc + 4u * b.size;
		if (b.startpc == address && inside)
			target = b.x86ptr;
	}
	xPatch32(site, static_cast<uint32_t>(target - reinterpret_cast<uintptr_t>(site + 4)));
	m_links.emplace(address, site);
}

RecBlockEntry* RecBlockList::Add(uint32_t address, uintptr_t code)
{
	const auto range = m_links.equal_range(address);
	for (auto it = range.first; it != range.second; ++it)
		xPatch32(it->second, static_cast<uint32_t>(code - reinterpret_cast<uintptr_t>(it->second + 4)));
	return m_blocks.Insert(address, static_cast<uint32_t>(code));
}

void RecBlockList::Reset()
{
	m_links.clear();
	m_blocks.Reset();
}
