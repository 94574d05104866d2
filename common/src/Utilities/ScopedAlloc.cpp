/*
 * Allocates, resizes and frees heap blocks, either with a chosen alignment or plainly through
 * malloc.
 */
#include "Utilities/ScopedAlloc.h"

#include <cstdlib>
#include <cstring>

void* AlignedMalloc(size_t size, size_t alignment)
{
	void* block = nullptr;
	// Asking for 1 byte instead of 0 keeps null as a sign of failure only.
	if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0)
		return nullptr;
	return block;
}

void* AlignedRealloc(void* block, size_t newSize, size_t oldSize, size_t alignment)
{
	// realloc would not keep the alignment, so the contents move to a new block; on failure the
	// old block stays valid.
	void* fresh = AlignedMalloc(newSize, alignment);
	if (fresh == nullptr)
		return nullptr;
	if (block != nullptr)
	{
		std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
		std::free(block);
	}
	return fresh;
}

void AlignedFree(void* block)
{
	std::free(block);
}

void* PlainHeapMemory::Malloc(size_t size)
{
	return std::malloc(size);
}

void* PlainHeapMemory::Realloc(void* block, size_t newSize, size_t /*oldSize*/)
{
	return std::realloc(block, newSize);
}

void PlainHeapMemory::Free(void* block)
{
	std::free(block);
}
