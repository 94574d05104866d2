/*
 * Keeps compiled blocks in guest-address order and patches the jumps that lead to them. Entries
 * sit in chunks but are addressed by one running index; firsts caches where each chunk begins and
 * holds good only below knownFirsts, so inserts and erasures cut that mark back and lookups extend
 * it. RecBlockList adds the recorded jump sites: linking a jump and adding or removing a block
 * rewrite rel32 fields, and a site stays recorded until Reset() so that later blocks can claim it.
 */
#include "x86/RecBlockList.h"

#include "x86emitter/xWriter.h"

#include <algorithm>
#include <cstring>

void RecBlockArray::KnowFirsts(size_t n) const
{
	for (; knownFirsts < n; ++knownFirsts)
		firsts[knownFirsts] = knownFirsts ? firsts[knownFirsts - 1] + chunks[knownFirsts - 1]->size : 0;
}

size_t RecBlockArray::ChunkOf(int32_t i) const
{
	// Known starts up to the first chunk past index i, or all of them.
	while (knownFirsts < chunks.size() && (knownFirsts == 0 || firsts[knownFirsts - 1] <= i))
		KnowFirsts(knownFirsts + 1);
	// The last chunk used and its neighbours are tried first. With lastChunk 0, lastChunk - 1
	// wraps to a huge value, which the c < knownFirsts test rejects.
	auto holds = [this, i](size_t c) { return c < knownFirsts && i >= firsts[c] && i < firsts[c] + chunks[c]->size; };
	for (size_t c : {lastChunk, lastChunk + 1, lastChunk - 1})
		if (holds(c))
			return lastChunk = c;
	// The first start above i is one chunk too far: starts 0, 1024, 1500 with i = 1024 give chunk
	// 1.
	const auto after = std::upper_bound(firsts.begin(), firsts.begin() + std::ptrdiff_t(knownFirsts), i);
	return lastChunk = size_t(after - firsts.begin()) - 1;
}

RecBlockEntry& RecBlockArray::At(int32_t i) const
{
	const size_t c = ChunkOf(i);
	return chunks[c]->begin()[i - firsts[c]];
}

size_t RecBlockArray::ChunksAtOrBelow(uint32_t address) const
{
	size_t lo = 0, hi = chunks.size();
	while (lo < hi)
	{
		const size_t mid = lo + (hi - lo) / 2;
		if (chunks[mid]->size && chunks[mid]->begin()[0].startpc <= address)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo;
}

// The count doubles as the insertion index, which falls after entries with an equal start.
int32_t RecBlockArray::EntriesAtOrBelow(const Chunk& chunk, uint32_t address)
{
	int32_t at = 0, end = chunk.size;
	while (at < end)
	{
		const int32_t mid = at + (end - at) / 2;
		if (chunk.begin()[mid].startpc <= address)
			at = mid + 1;
		else
			end = mid;
	}
	return at;
}

int32_t RecBlockArray::FindLast(uint32_t address) const
{
	const size_t c = ChunksAtOrBelow(address);
	if (c == 0)
		return -1;
	KnowFirsts(c);
	lastChunk = c - 1;
	return firsts[c - 1] + EntriesAtOrBelow(*chunks[c - 1], address) - 1;
}

RecBlockEntry& RecBlockArray::Chunk::OpenAt(int32_t at)
{
	bool before = at < size - at;
	if (before ? offset == 0 : offset + size == ChunkSize)
	{
		// No room on that side: the entries go to the middle first, so that a
		// run of inserts at one end moves them now and then, not every time.
		const int32_t centred = (ChunkSize - size) / 2;
		std::memmove(entries + centred, entries + offset, sizeof(RecBlockEntry) * size_t(size));
		offset = centred;
		// With 1023 entries the centred offset is (1024 - 1023) / 2 = 0, which leaves no room in
		// front; the one free slot is then at the back.
		if (before && offset == 0)
			before = false;
	}
	if (before)
	{
		std::memmove(entries + offset - 1, entries + offset, sizeof(RecBlockEntry) * size_t(at));
		--offset;
	}
	else
		std::memmove(entries + offset + at + 1, entries + offset + at, sizeof(RecBlockEntry) * size_t(size - at));
	++size;
	return entries[offset + at];
}

RecBlockEntry* RecBlockArray::Insert(uint32_t startpc, uint32_t x86ptr)
{
	if (chunks.empty())
	{
		chunks.push_back(std::make_unique<Chunk>());
		firsts.push_back(0);
	}

	// The last chunk that starts at or below startpc (else the first).
	const size_t below = ChunksAtOrBelow(startpc);
	size_t c = below ? below - 1 : 0;
	KnowFirsts(c + 1);
	// Chunks after c are about to shift by one, so their cached starts no longer count.
	knownFirsts = c + 1;
	if (chunks[c]->size == ChunkSize)
	{
		// Split: the upper half goes to a new chunk after it.
		// A full chunk starts at offset 0. Each half keeps its free room on
		// its outer side, where runs of inserts at descending and at
		// ascending addresses go.
		auto upper = std::make_unique<Chunk>();
		upper->size = ChunkSize / 2;
		std::memcpy(upper->entries, chunks[c]->entries + ChunkSize / 2, sizeof(RecBlockEntry) * (ChunkSize / 2));
		Chunk& lower = *chunks[c];
		std::memmove(lower.entries + ChunkSize / 2, lower.entries, sizeof(RecBlockEntry) * (ChunkSize / 2));
		lower.offset = ChunkSize / 2;
		lower.size = ChunkSize / 2;
		chunks.insert(chunks.begin() + std::ptrdiff_t(c + 1), std::move(upper));
		firsts.insert(firsts.begin() + std::ptrdiff_t(c + 1), firsts[c] + ChunkSize / 2);
		if (chunks[c + 1]->begin()[0].startpc <= startpc)
			++c;
		// If the entry goes to the upper half, both halves' starts are known; if it goes to the
		// lower, the upper start shifts and is left out.
		knownFirsts = c + 1;
	}

	Chunk& chunk = *chunks[c];
	// The reference lasts only until a later insert or erase moves entries.
	RecBlockEntry& entry = chunk.OpenAt(EntriesAtOrBelow(chunk, startpc));
	entry = {startpc, x86ptr, 0, 0};
	++count;
	return &entry;
}

void RecBlockArray::Erase(int32_t first, int32_t last)
{
	if (first >= last)
		return;
	const int32_t dropped = last - first;
	size_t c = ChunkOf(first);
	const size_t from = c;
	int32_t at = first - firsts[c];
	for (int32_t left = dropped; left > 0; at = 0)
	{
		Chunk& chunk = *chunks[c];
		const int32_t n = std::min(left, chunk.size - at);
		std::memmove(chunk.begin() + at, chunk.begin() + at + n, sizeof(RecBlockEntry) * size_t(chunk.size - at - n));
		chunk.size -= n;
		left -= n;
		if (chunk.size == 0)
		{
			// Removing the emptied chunk brings the next one to index c, so c does not advance.
			chunks.erase(chunks.begin() + std::ptrdiff_t(c));
			firsts.erase(firsts.begin() + std::ptrdiff_t(c));
		}
		else
			++c;
	}
	count -= dropped;
	// The chunk at from may be gone and later ones have shifted, so only starts before it stay
	// known.
	knownFirsts = std::min(knownFirsts, from);
	lastChunk = 0;
}

void RecBlockArray::Reset()
{
	chunks.clear();
	firsts.clear();
	knownFirsts = 0;
	count = 0;
	lastChunk = 0;
}

int32_t RecBlockList::FindIndex(uint32_t address) const
{
	if (m_blocks.Count() == 0)
		return -1;
	// Below every block: the first one.
	return std::max(m_blocks.FindLast(address), 0);
}

void RecBlockList::LinkJump(uint32_t address, uint8_t* site)
{
	// Only a block that starts exactly at the address is linked; one that merely spans it leaves
	// the default target.
	uintptr_t target = m_defaultTarget;
	const int32_t i = FindIndex(address);
	if (i >= 0)
	{
		const RecBlockEntry& b = m_blocks[i];
		const bool inside = b.size == 0 || address < b.startpc + 4u * b.size;
		if (b.startpc == address && inside)
			target = b.x86ptr;
	}
	// A rel32 counts from the end of its four bytes: site 0x1000 and target 0x1100 give 0xFC.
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

void RecBlockList::Remove(int32_t first, int32_t last)
{
	// Sites are unlinked before Erase, as the start addresses are read from the entries it drops.
	for (int32_t i = first; i < last; ++i)
	{
		const auto range = m_links.equal_range(m_blocks[i].startpc);
		for (auto it = range.first; it != range.second; ++it)
			xPatch32(it->second, static_cast<uint32_t>(m_defaultTarget - reinterpret_cast<uintptr_t>(it->second + 4)));
	}
	m_blocks.Erase(first, last);
}

void RecBlockList::Reset()
{
	// Jump sites are forgotten without being rewritten.
	m_links.clear();
	m_blocks.Reset();
}
