// The EE data cache model and the CACHE instruction.
//
// Write-backs go only to the place a line was filled from: each line
// remembers the guest address of its fill, and a write-back re-translates
// that address through the virtual map and checks that the tag still names
// the same plain-memory line. Tags are guest-controlled (the tag-store
// operation writes them verbatim), so a host address is never derived from
// a tag; a write-back that cannot be proven safe is dropped.

#include "ee/EeDataCache.h"

#include "ee/R5900Fields.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"

#include "Utilities/Console.h"

#include <cstring>

EeDataCacheSet eeDataCache[EeDcacheSets];

namespace
{
	// Guest line address of each way's last fill; kept beside the model
	// since the model's layout is fixed.
	struct LineSource
	{
		uint32_t lineAddr;
		bool known;
	};
	LineSource lineSource[EeDcacheSets][EeDcacheWays];

	constexpr uint32_t LineMask = EeDcacheLineSize - 1;

	uint32_t mapEntry(uint32_t addr) { return (uint32_t)vtlbRecord.vtlbVirtualMap[addr >> VtlbPageBits]; }

	// Host address of a direct page's byte, or 0 for a handler page.
	uintptr_t directHost(uint32_t addr)
	{
		const uint32_t p = addr + mapEntry(addr);
		return (int32_t)p >= 0 ? p : 0;
	}

	unsigned setOf(uint32_t addr) { return (addr >> 6) & (EeDcacheSets - 1); }

	bool hits(uint32_t tag, uint32_t identity)
	{
		return (tag & EeDcachePageMask) == identity && (tag & EeDcacheValid);
	}

	bool validAndDirty(uint32_t tag)
	{
		return (tag & (EeDcacheValid | EeDcacheDirty)) == (EeDcacheValid | EeDcacheDirty);
	}

	// The way of addr's set that hits, or -1.
	int hitWay(uint32_t addr)
	{
		const EeDataCacheSet& s = eeDataCache[setOf(addr)];
		const uint32_t identity = dcacheIdentity(addr);
		for (int w = 0; w < (int)EeDcacheWays; ++w)
			if (hits(s.tag[w], identity))
				return w;
		return -1;
	}

	void invalidate(unsigned set, unsigned way)
	{
		eeDataCache[set].tag[way] &= EeDcacheToggle;
		std::memset(eeDataCache[set].data[way], 0, EeDcacheLineSize);
		lineSource[set][way].known = false;
	}

	// Copies the way's 64 bytes back to where they were filled from, when
	// that is still plain memory and the tag still names it.
	void writeBack(unsigned set, unsigned way)
	{
		const LineSource& src = lineSource[set][way];
		const uint32_t tag = eeDataCache[set].tag[way];
		const uintptr_t host = src.known ? directHost(src.lineAddr) : 0;
		if (host == 0 || dcacheIdentity(src.lineAddr) != (tag & EeDcachePageMask))
		{
			if (DevConsoleEnabled)
				DevConsole.Warning(L"Data cache: write-back of set %u way %u dropped; tag %08x names no line of guest memory",
					set, way, tag);
			return;
		}
		std::memcpy((void*)host, eeDataCache[set].data[way], EeDcacheLineSize);
	}

	// Accesses that the model does not hold: plain memory directly, device
	// pages through their handlers (which never come back here).
	template <typename T>
	T uncachedRead(uint32_t addr);
	template <>
	uint8_t uncachedRead(uint32_t addr) { return vtlbRead8(addr); }
	template <>
	uint16_t uncachedRead(uint32_t addr) { return vtlbRead16(addr); }
	template <>
	uint32_t uncachedRead(uint32_t addr) { return vtlbRead32(addr); }
	template <>
	uint64_t uncachedRead(uint32_t addr)
	{
		uint64_t v;
		vtlbRead64(addr, &v);
		return v;
	}

	void handlerWrite(uint32_t addr, const uint8_t& v) { vtlbWrite8(addr, v); }
	void handlerWrite(uint32_t addr, const uint16_t& v) { vtlbWrite16(addr, v); }
	void handlerWrite(uint32_t addr, const uint32_t& v) { vtlbWrite32(addr, v); }
	void handlerWrite(uint32_t addr, const uint64_t& v) { vtlbWrite64(addr, &v); }
	void handlerWrite(uint32_t addr, const EeReg128& v) { vtlbWrite128(addr, &v); }

	template <typename T>
	T readUncached(uint32_t addr)
	{
		const uintptr_t host = directHost(addr);
		if (host == 0)
			return uncachedRead<T>(addr);
		T v;
		std::memcpy(&v, (const void*)host, sizeof(T));
		return v;
	}

	template <typename T>
	void writeUncached(uint32_t addr, const T& value)
	{
		uintptr_t host = directHost(addr);
		if (host == 0)
			return handlerWrite(addr, value);
		if (sizeof(T) == 16)
			host &= ~uintptr_t(15); // quadword stores ignore the low four bits
		std::memcpy((void*)host, &value, sizeof(T));
	}

	// Where an access of sizeof(T) bytes lands in its line.
	template <typename T>
	unsigned lineOffset(uint32_t addr)
	{
		return addr & LineMask & ~uint32_t(sizeof(T) - 1);
	}

	// The DHWOIN target: the line that way 0's tag names in this set, with
	// any way holding the same identity.
	void hitWriteBackKeep(uint32_t addr)
	{
		const unsigned set = setOf(addr);
		EeDataCacheSet& s = eeDataCache[set];
		const uint32_t identity = s.tag[0] & EeDcachePageMask;
		for (unsigned w = 0; w < EeDcacheWays; ++w)
		{
			if (!hits(s.tag[w], identity) || !validAndDirty(s.tag[w]))
				continue;
			writeBack(set, w);
			s.tag[w] &= ~EeDcacheDirty;
		}
	}

	// The data word that DXLDT and DXSDT name by the address.
	uint8_t* dataWord(unsigned set, unsigned way, uint32_t addr)
	{
		const unsigned offset = ((addr >> 4) & 3) * 16 + ((addr >> 2) & 3) * 4;
		return &eeDataCache[set].data[way][offset];
	}
} // namespace

uint32_t dcacheIdentity(uint32_t addr)
{
	const uint32_t entry = mapEntry(addr);
	return (addr + entry - (entry & 0xFF) - 0x80000000u) & EeDcachePageMask;
}

EeDcacheLine dcacheLookup(uint32_t addr)
{
	const unsigned set = setOf(addr);
	EeDataCacheSet& s = eeDataCache[set];
	const uint32_t identity = dcacheIdentity(addr);
	for (int w = 0; w < (int)EeDcacheWays; ++w)
		if (hits(s.tag[w], identity))
			return {int(set), w};

	const unsigned victim = ((s.tag[0] ^ s.tag[1]) & EeDcacheToggle) ? 1 : 0;
	uint32_t& tag = s.tag[victim];
	const uintptr_t host = directHost(addr);
	// A dirty victim stays; device pages have no memory to fill from.
	if (validAndDirty(tag) || host == 0)
		return {int(set), -1};

	std::memcpy(s.data[victim], (const void*)(host & ~uintptr_t(LineMask)), EeDcacheLineSize);
	lineSource[set][victim] = {addr & ~LineMask, true};
	// Valid is forced on; a dirty bit left on an invalid line survives.
	tag = ((tag & 0xFDF) | identity | EeDcacheValid) ^ EeDcacheToggle;
	return {int(set), int(victim)};
}

template <typename T>
T dcacheRead(uint32_t addr)
{
	const EeDcacheLine line = dcacheLookup(addr);
	if (!line.cached())
		return readUncached<T>(addr);
	T v;
	std::memcpy(&v, &eeDataCache[line.set].data[line.way][lineOffset<T>(addr)], sizeof(T));
	return v;
}

template <typename T>
void dcacheWrite(uint32_t addr, const T& value)
{
	const EeDcacheLine line = dcacheLookup(addr);
	if (!line.cached())
		return writeUncached(addr, value);
	eeDataCache[line.set].tag[line.way] |= EeDcacheDirty;
	std::memcpy(&eeDataCache[line.set].data[line.way][lineOffset<T>(addr)], &value, sizeof(T));
}

template uint8_t dcacheRead<uint8_t>(uint32_t);
template uint16_t dcacheRead<uint16_t>(uint32_t);
template uint32_t dcacheRead<uint32_t>(uint32_t);
template uint64_t dcacheRead<uint64_t>(uint32_t);
template void dcacheWrite<uint8_t>(uint32_t, const uint8_t&);
template void dcacheWrite<uint16_t>(uint32_t, const uint16_t&);
template void dcacheWrite<uint32_t>(uint32_t, const uint32_t&);
template void dcacheWrite<uint64_t>(uint32_t, const uint64_t&);
template void dcacheWrite<EeReg128>(uint32_t, const EeReg128&);

// The vtlb's entry points.
uint8_t dcacheRead8(uint32_t addr) { return dcacheRead<uint8_t>(addr); }
uint16_t dcacheRead16(uint32_t addr) { return dcacheRead<uint16_t>(addr); }
uint32_t dcacheRead32(uint32_t addr) { return dcacheRead<uint32_t>(addr); }
uint64_t dcacheRead64(uint32_t addr) { return dcacheRead<uint64_t>(addr); }
void dcacheWrite8(uint32_t addr, uint8_t data) { dcacheWrite(addr, data); }
void dcacheWrite16(uint32_t addr, uint16_t data) { dcacheWrite(addr, data); }
void dcacheWrite32(uint32_t addr, uint32_t data) { dcacheWrite(addr, data); }
void dcacheWrite64(uint32_t addr, uint64_t data) { dcacheWrite(addr, data); }
void dcacheWrite128(uint32_t addr, const EeReg128& data) { dcacheWrite(addr, data); }
#undef KV_DCACHE_ENTRY

namespace EeInterp
{
	// Index operations name (set, way) by the address; hit operations look
	// the address up. None raises a guest exception.
	void CACHE()
	{
		using namespace EeField;
		const uint32_t addr = RsReg().UL[0] + uint32_t(Simm());
		const uint32_t op = Rt();
		const unsigned set = setOf(addr);
		const unsigned way = addr & 1;
		uint32_t& tagLo = cpuRegs.CP0.TagLo;

		switch (op)
		{
			case EeCacheOp_IXIN:
			case EeCacheOp_BFH:
				break;
			case EeCacheOp_DXLTG: tagLo = eeDataCache[set].tag[way]; break;
			case EeCacheOp_DXLDT: std::memcpy(&tagLo, dataWord(set, way, addr), 4); break;
			case EeCacheOp_DXSTG: eeDataCache[set].tag[way] = tagLo; break;
			case EeCacheOp_DXSDT: std::memcpy(dataWord(set, way, addr), &tagLo, 4); break;
			case EeCacheOp_DXWBIN:
				if (validAndDirty(eeDataCache[set].tag[way]))
					writeBack(set, way);
				invalidate(set, way);
				break;
			case EeCacheOp_DXIN: invalidate(set, way); break;
			case EeCacheOp_DHWBIN:
			{
				// Looked up by the guest address itself: the line's host
				// address is no guest address, so its map word means nothing.
				const int w = hitWay(addr);
				if (w < 0)
					break;
				if (validAndDirty(eeDataCache[set].tag[w]))
					writeBack(set, w);
				invalidate(set, w);
				break;
			}
			case EeCacheOp_DHIN:
			{
				const int w = hitWay(addr);
				if (w >= 0)
					invalidate(set, w);
				break;
			}
			case EeCacheOp_DHWOIN: hitWriteBackKeep(addr); break;
			default:
				if (DevConsoleEnabled)
					DevConsole.Warning(L"Cache mode %x not impemented", op);
				break;
		}
	}
} // namespace EeInterp
