#pragma once

// The EE data cache model: 8 KB, 2-way set associative, 64-byte lines,
// write-back without automatic eviction. Dirty data reaches memory only
// through the CACHE instruction's write-back operations; a miss whose victim
// is dirty is served straight from memory instead.
//
// The vtlb hands cached accesses of direct pages here (dcacheRead8 ... in
// vtlb.h); the CACHE instruction (EeInterp::CACHE) works on the same model
// whether or not cache emulation is on.

#include "ee/R5900.h"

#include <cstdint>

constexpr unsigned EeDcacheSets = 64;
constexpr unsigned EeDcacheWays = 2;
constexpr unsigned EeDcacheLineSize = 64;

// Tag word bits. Bits 0-3 and 7-11 mean nothing; only the tag-store
// operation sets them and refills keep them.
constexpr uint32_t EeDcachePageMask = 0xFFFFF000;
constexpr uint32_t EeDcacheDirty = 0x40;
constexpr uint32_t EeDcacheValid = 0x20;
constexpr uint32_t EeDcacheToggle = 0x10; // replacement toggle

struct EeDataCacheSet
{
	uint32_t tag[EeDcacheWays];
	uint8_t data[EeDcacheWays][EeDcacheLineSize];
};

// Zeroed at start and when a savestate is loaded; never saved.
extern EeDataCacheSet eeDataCache[EeDcacheSets];
static_assert(sizeof(eeDataCache) == 8704, "64 sets of two tags and two lines");

// CACHE operation codes (rt field) of the data cache.
enum EeCacheOp : uint32_t
{
	EeCacheOp_IXIN = 0x07,
	EeCacheOp_BFH = 0x0C,
	EeCacheOp_DXLTG = 0x10,
	EeCacheOp_DXLDT = 0x11,
	EeCacheOp_DXSTG = 0x12,
	EeCacheOp_DXSDT = 0x13,
	EeCacheOp_DXWBIN = 0x14,
	EeCacheOp_DXIN = 0x16,
	EeCacheOp_DHWBIN = 0x18,
	EeCacheOp_DHIN = 0x1A,
	EeCacheOp_DHWOIN = 0x1C,
};

// A line of the model, or none when the access is served uncached.
struct EeDcacheLine
{
	int set;
	int way; // -1: uncached
	bool cached() const { return way >= 0; }
};

// The page identity a tag holds for a guest address: the line's host
// location offset by 2^31 on a direct page, the physical address on a
// handler page.
uint32_t dcacheIdentity(uint32_t addr);

// The line serving addr, filled on a miss; uncached when the victim is valid
// and dirty or the page is not plain memory.
EeDcacheLine dcacheLookup(uint32_t addr);

// Cached accesses of every width (T = uint8_t, uint16_t, uint32_t, uint64_t;
// writes also EeReg128). The vtlb's dcacheRead8 ... forward to these.
template <typename T>
T dcacheRead(uint32_t addr);
template <typename T>
void dcacheWrite(uint32_t addr, const T& value);
