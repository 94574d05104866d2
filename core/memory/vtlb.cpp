/*
 * Resolves EE loads and stores through a table with one entry per 4 KB virtual page, ending in a
 * host memory access, a data cache call or a call of a registered handler. Physical pages are
 * given a host block or a handler id first; mapping a virtual range then copies those entries into
 * the virtual table, so a later change to the physical table does not reach virtual pages already
 * mapped. The virtual map has to be allocated before vtlbInit, which registers the reporting
 * handlers and marks the whole virtual space unmapped; mappings come after that. The tables live
 * in the global vtlbRecord. A base class for memory reserves, placed low enough to be mapped
 * directly, closes the code.
 */
#include "memory/vtlb.h"

#include "settings/Config.h"
#include "ee/R5900Exceptions.h"
#include "system/SysCpuProviderPack.h"

#include "Utilities/Assertions.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"

#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

alignas(64) VtlbRecord vtlbRecord;

unsigned vtlbHandlerCount = 0;
vtlbHandler vtlbUnmappedVirtualHandler[2];
vtlbHandler vtlbUnmappedPhysicalHandler[2];
vtlbHandler vtlbDefaultPhysicalHandler;
unsigned vtlbMissCount = 0;
void (*vtlbGuestTlbMiss)(uint32_t addr, int32_t inDelaySlot, uint32_t code) = cpuTlbMiss;
bool vtlbFetching = false;

static const uint32_t VtlbMissLogLimit = 50;
// First host address with bit 31 set. Memory at or above it would look like a handler page to the
// sign test.
static const uintptr_t VtlbDirectLimit = 0x80000000u;

// --------------------------------------------------------------------------------------
//  Access path
// --------------------------------------------------------------------------------------
namespace
{
	// One table load, one add, one sign test. Sets p to the host address
	// (direct page) or to the physical address, returning the handler id.
	inline bool vtlbIsHandlerPage(uint32_t addr, uint32_t& p, uint32_t& id)
	{
		// The add wraps modulo 2^32, so the sign of the sum decides, not the sign of the entry.
		// Page 0x10003000 mapped to the same physical page with id 5 holds 0x90003005 - 0x10003000
		// = 0x80000005; address 0x10003010 then gives p = 0x90003015, which is negative.
		const int32_t entry = vtlbRecord.vtlbVirtualMap[addr >> VtlbPageBits];
		p = addr + (uint32_t)entry;
		if ((int32_t)p >= 0)
			return false;
		// Page addresses end in twelve zero bits, so subtracting one when the entry was built left
		// the id intact in the low byte.
		id = (uint32_t)entry & 0xFF;
		// Turns 0x90003015 with id 5 into physical 0x10003010. Bit 31 of the physical address is
		// lost here, which is why the handlers for the upper half put it back.
		p = p - id - VtlbHandlerFlag;
		return true;
	}

	// Whether this access goes through the data-cache model.
	inline bool vtlbUseDataCache(uint32_t addr)
	{
		// The cache switch first: it is off on almost every access.
		const RecompilerSettings& rec = EmuConfig.Cpu.Recompiler;
		// The cache model is bypassed whenever the EE recompiler is both enabled and available,
		// whatever the cache setting says.
		if (!rec.EnableEECache || (rec.EnableEE && IsEeRecompilerAvailable()))
			return false;
		return vtlbIsCachedAddress(addr);
	}

	template <typename T>
	inline T vtlbLoad(uint32_t p)
	{
		T v;
		// p is a 32-bit host address widened to a pointer, which works because direct pages lie
		// below 2 GB. memcpy keeps unaligned addresses and type punning well defined.
		std::memcpy(&v, (const void*)(uintptr_t)p, sizeof(T));
		return v;
	}

	template <typename T>
	inline void vtlbStore(uint32_t p, T v)
	{
		std::memcpy((void*)(uintptr_t)p, &v, sizeof(T));
	}

	// Rounds down to a 16-byte boundary, as the aligned SSE moves fault otherwise: 0x1000001F
	// becomes 0x10000010.
	inline __m128i* vtlbQuadAt(uint32_t p)
	{
		return (__m128i*)(uintptr_t)(p & ~15u);
	}
} // namespace

// The order of tests is shared by the access functions below. The handler test comes first, since
// p is a host address only when it fails; a handler gets the physical address in p, while the
// cache gets the untranslated virtual address.
uint8_t KV_FASTCALL vtlbRead8(uint32_t addr)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.R8[id](p);
	if (vtlbUseDataCache(addr))
		return dcacheRead8(addr);
	return vtlbLoad<uint8_t>(p);
}

uint16_t KV_FASTCALL vtlbRead16(uint32_t addr)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.R16[id](p);
	if (vtlbUseDataCache(addr))
		return dcacheRead16(addr);
	return vtlbLoad<uint16_t>(p);
}

uint32_t KV_FASTCALL vtlbRead32(uint32_t addr)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.R32[id](p);
	if (vtlbUseDataCache(addr))
		return dcacheRead32(addr);
	return vtlbLoad<uint32_t>(p);
}

void KV_FASTCALL vtlbRead64(uint32_t addr, uint64_t* data)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.R64[id](p, data);
	if (vtlbUseDataCache(addr))
		*data = dcacheRead64(addr);
	else
		*data = vtlbLoad<uint64_t>(p);
}

void KV_FASTCALL vtlbRead128(uint32_t addr, EeReg128* data)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.R128[id](p, data);
	if (vtlbUseDataCache(addr))
	{
		// The cache is read in two 64-bit halves, the low half from the lower address.
		data->UD[0] = dcacheRead64(addr);
		data->UD[1] = dcacheRead64(addr + 8);
	}
	else
		_mm_storeu_si128((__m128i*)data, _mm_load_si128(vtlbQuadAt(p)));
}

void KV_FASTCALL vtlbWrite8(uint32_t addr, uint8_t data)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.W8[id](p, data);
	if (vtlbUseDataCache(addr))
		return dcacheWrite8(addr, data);
	vtlbStore(p, data);
}

void KV_FASTCALL vtlbWrite16(uint32_t addr, uint16_t data)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.W16[id](p, data);
	if (vtlbUseDataCache(addr))
		return dcacheWrite16(addr, data);
	vtlbStore(p, data);
}

void KV_FASTCALL vtlbWrite32(uint32_t addr, uint32_t data)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.W32[id](p, data);
	if (vtlbUseDataCache(addr))
		return dcacheWrite32(addr, data);
	vtlbStore(p, data);
}

void KV_FASTCALL vtlbWrite64(uint32_t addr, const uint64_t* data)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.W64[id](p, data);
	if (vtlbUseDataCache(addr))
		return dcacheWrite64(addr, *data);
	vtlbStore(p, *data);
}

void KV_FASTCALL vtlbWrite128(uint32_t addr, const EeReg128* data)
{
	uint32_t p, id;
	if (vtlbIsHandlerPage(addr, p, id))
		return vtlbRecord.vtlbHandlerTable.W128[id](p, data);
	if (vtlbUseDataCache(addr))
		return dcacheWrite128(addr, *data);
	// Only the guest side is known to be aligned after the rounding; the caller's buffer may sit
	// anywhere, hence the unaligned load.
	_mm_store_si128(vtlbQuadAt(p), _mm_loadu_si128((const __m128i*)data));
}

// --------------------------------------------------------------------------------------
//  Reporting handlers (unmapped pages and the default)
// --------------------------------------------------------------------------------------
namespace
{
	// The Goemon fix's page table in EE main memory: 150 records of 36 bytes.
	const uint32_t GameTlbTableAddr = 0x003D5580;
	const uint32_t GameTlbEntries = 150;
	const uint32_t GameTlbEntrySize = 36;

	// Holds the four fields used here, not the layout of the 36-byte guest record;
	// ReadGameTlbEntry picks them out by offset.
	struct GameTlbEntry
	{
		uint32_t valid;
		uint32_t virtualStart;
		uint32_t physicalStart;
		uint32_t virtualEnd; // exclusive
	};

	// Read through the physical map: a table outside direct memory reads as zeros.
	uint32_t ReadGuestPhysical32(uint32_t paddr)
	{
		// The pointer is good only to the end of its 4 KB page. The table address, record size and
		// field offsets are multiples of 4, so none of these reads crosses a page.
		const void* p = vtlbGetPhysicalPointer(paddr);
		uint32_t v = 0;
		if (p)
			std::memcpy(&v, p, sizeof(v));
		return v;
	}

	GameTlbEntry ReadGameTlbEntry(uint32_t index)
	{
		// Record 2, for instance, starts at 0x003D5580 + 2 * 36 = 0x003D55C8.
		const uint32_t at = GameTlbTableAddr + index * GameTlbEntrySize;
		return GameTlbEntry{ReadGuestPhysical32(at), ReadGuestPhysical32(at + 0x0C), ReadGuestPhysical32(at + 0x10),
			ReadGuestPhysical32(at + 0x18)};
	}

	void eeTlbListGameTable()
	{
		for (uint32_t i = 0; i < GameTlbEntries; ++i)
		{
			const GameTlbEntry e = ReadGameTlbEntry(i);
			if (e.valid == 1 && e.virtualStart != e.virtualEnd && DevConsoleEnabled)
				DevConsole.WriteLn(L"Entry %d is valid. From V:0x%8.8x to V:0x%8.8x (P:0x%8.8x)", (int)i,
					e.virtualStart, e.virtualEnd, e.physicalStart);
		}
	}

	void vtlbLogTlbMiss(uint32_t addr, bool write)
	{
		const R5900Exception::TLBMiss miss(addr, write);
		Console.Error(miss.FormatEePc());
	}

	// An access to an unmapped virtual page.
	void vtlbMiss(uint32_t addr, bool write)
	{
		if (EmuConfig.Gamefixes.GoemonTlbHack)
			eeTlbListGameTable();

		// Under the recompiler a data access that misses is only logged, while the interpreter, or
		// an instruction fetch, also raises the miss in the guest. The code passed is 12 for a
		// write and 8 for a read.
		if ((eeCpu == &eeInterpreterCpu || vtlbFetching) && vtlbGuestTlbMiss)
			vtlbGuestTlbMiss(addr, cpuRegs.inDelaySlot, write ? 12 : 8);

		// The counter goes on rising after logging stops, so it still tells how many misses
		// occurred.
		if (vtlbMissCount++ < VtlbMissLogLimit)
			vtlbLogTlbMiss(addr, write);
	}

	// A virtual page mapped to a physical address outside the 512 MB space.
	void vtlbBusError(uint32_t addr, bool write)
	{
		// Unlike a miss, this raises nothing in the guest, and it is neither counted nor limited
		// in the log.
		vtlbLogTlbMiss(addr, write);
	}

	void vtlbIgnoreAccess(uint32_t, bool)
	{
	}

	typedef void (*AccessReport)(uint32_t addr, bool write);

	// The ten functions of one reporting handler: each passes the address,
	// with bit 31 restored where the id stands for the upper half, to the
	// report; reads give 0, buffers are left as they are.
	template <AccessReport Report, uint32_t AddrBits>
	struct ReportingHandler
	{
		template <typename T>
		static T KV_FASTCALL Read(uint32_t addr)
		{
			Report(addr | AddrBits, false);
			return 0;
		}

		template <typename T>
		static void KV_FASTCALL ReadInto(uint32_t addr, T*)
		{
			Report(addr | AddrBits, false);
		}

		template <typename T>
		static void KV_FASTCALL Write(uint32_t addr, T)
		{
			Report(addr | AddrBits, true);
		}

		template <typename T>
		static void KV_FASTCALL WriteFrom(uint32_t addr, const T*)
		{
			Report(addr | AddrBits, true);
		}

		// Takes a fresh id on each call, so the order of the calls in vtlbInit fixes which id each
		// reporting handler gets.
		static vtlbHandler Register()
		{
			return vtlbRegisterHandler(Read<uint8_t>, Read<uint16_t>, Read<uint32_t>, ReadInto<uint64_t>,
				ReadInto<EeReg128>, Write<uint8_t>, Write<uint16_t>, Write<uint32_t>, WriteFrom<uint64_t>,
				WriteFrom<EeReg128>);
		}
	};

	typedef ReportingHandler<vtlbIgnoreAccess, 0> DoNothingHandler;

	// A handler entry whose page part is 0xFFFFF would carry past 2^32 in the
	// access path's add and pass for a direct page. Those four entries (the
	// last page below and above 2 GB, unmapped or mapped outside the physical
	// space; ids 0-3 in that order) go instead to pages 0-3 of id 2, which no
	// other entry reaches below 0x20000000, and are reported from there.
	constexpr uint32_t TopPagePart = 0xFFFFF000u;

	// Takes an entry before the virtual page is subtracted from it. Without the detour, 0xFFFFF001
	// plus page offset 0xFFF would wrap to 0 and read as host address 0.
	uint32_t vtlbNoCarryEntry(uint32_t e)
	{
		if ((e & ~VtlbPageMask) != TopPagePart)
			return e;
		const uint32_t id = e & VtlbPageMask;
		// The old id becomes the page number under id 2. The unmapped page 0xFFFFF000, id 1, turns
		// from 0xFFFFF001 into 0x80001002.
		return VtlbHandlerFlag | (id << VtlbPageBits) | vtlbUnmappedPhysicalHandler[0];
	}

	// Undoes vtlbNoCarryEntry. An access to 0xFFFFF010 arrives here as 0x1010: slot 1 is odd, so
	// the address is rebuilt in the last page below 4 GB, and being less than 2 it is reported as
	// a virtual miss. Slots 2 and 3 are the bus errors.
	void vtlbTopPageAccess(uint32_t addr, bool write)
	{
		const uint32_t slot = addr >> VtlbPageBits;
		const uint32_t at = ((slot & 1) ? 0xFFFFF000u : 0x7FFFF000u) | (addr & VtlbPageMask);
		if (slot < 2)
			vtlbMiss(at, write);
		else
			vtlbBusError(at, write);
	}

	// Id 2: physical addresses 0x20000000-0x7FFFFFFF, and the top pages below.
	void vtlbBusErrorLow(uint32_t addr, bool write)
	{
		if (addr < VtlbPhysicalSpaceSize)
			vtlbTopPageAccess(addr, write);
		else
			vtlbBusError(addr, write);
	}
} // namespace

// --------------------------------------------------------------------------------------
//  Handler registration
// --------------------------------------------------------------------------------------
vtlbHandler vtlbNewHandler()
{
	// Ids are handed out upwards from 0 and are not given back; only vtlbInit starts the count
	// again. The limit also keeps an id within the low byte that the access path extracts.
	if (vtlbHandlerCount >= VtlbHandlerIdCount)
	{
		kvFail(L"vtlb: all 128 handler ids are taken");
		throw Exception::RuntimeError().SetDiagnosticMessage(
			L"vtlb handler table is full: no more than 128 handlers can be registered.");
	}
	return vtlbHandlerCount++;
}

// Map entries hold the id and not the functions, so pages already mapped to this id use the new
// functions from their next access on, with no remapping.
void vtlbReassignHandler(vtlbHandler id, vtlbMemR8FP r8, vtlbMemR16FP r16, vtlbMemR32FP r32,
	vtlbMemR64FP r64, vtlbMemR128FP r128, vtlbMemW8FP w8, vtlbMemW16FP w16, vtlbMemW32FP w32,
	vtlbMemW64FP w64, vtlbMemW128FP w128)
{
	if (id >= VtlbHandlerIdCount)
	{
		kvFail(L"vtlb: handler id out of range");
		return;
	}
	VtlbHandlerTable& t = vtlbRecord.vtlbHandlerTable;
	// The access path calls table entries without a null check, so each empty slot has to be
	// filled with a function of the matching width.
	t.R8[id] = r8 ? r8 : DoNothingHandler::Read<uint8_t>;
	t.R16[id] = r16 ? r16 : DoNothingHandler::Read<uint16_t>;
	t.R32[id] = r32 ? r32 : DoNothingHandler::Read<uint32_t>;
	t.R64[id] = r64 ? r64 : DoNothingHandler::ReadInto<uint64_t>;
	t.R128[id] = r128 ? r128 : DoNothingHandler::ReadInto<EeReg128>;
	t.W8[id] = w8 ? w8 : DoNothingHandler::Write<uint8_t>;
	t.W16[id] = w16 ? w16 : DoNothingHandler::Write<uint16_t>;
	t.W32[id] = w32 ? w32 : DoNothingHandler::Write<uint32_t>;
	t.W64[id] = w64 ? w64 : DoNothingHandler::WriteFrom<uint64_t>;
	t.W128[id] = w128 ? w128 : DoNothingHandler::WriteFrom<EeReg128>;
}

vtlbHandler vtlbRegisterHandler(vtlbMemR8FP r8, vtlbMemR16FP r16, vtlbMemR32FP r32, vtlbMemR64FP r64,
	vtlbMemR128FP r128, vtlbMemW8FP w8, vtlbMemW16FP w16, vtlbMemW32FP w32, vtlbMemW64FP w64,
	vtlbMemW128FP w128)
{
	const vtlbHandler id = vtlbNewHandler();
	vtlbReassignHandler(id, r8, r16, r32, r64, r128, w8, w16, w32, w64, w128);
	return id;
}

// --------------------------------------------------------------------------------------
//  Mapping
// --------------------------------------------------------------------------------------
namespace
{
	uint32_t PagesIn(uint32_t size)
	{
		// Rounds up: 0 bytes give 0 pages, 1 byte gives 1 and 0x1001 give 2. The sum is taken in
		// 64 bits, because a size near 4 GB would wrap in 32.
		return (uint32_t)(((uint64_t)size + VtlbPageMask) >> VtlbPageBits);
	}

	// Pages of a physical range that lie inside the 512 MB space; a range
	// reaching past it is a caller fault, reported and cut short.
	uint32_t PhysicalPagesIn(uint32_t start, uint32_t size)
	{
		if (start >= VtlbPhysicalSpaceSize)
		{
			kvFail(L"vtlb: physical range starts outside the 512 MB space");
			return 0;
		}
		// A range of 0x3000 bytes at 0x1FFFF000 has room for one page, so one is returned instead
		// of three.
		const uint32_t room = (VtlbPhysicalSpaceSize - start) >> VtlbPageBits;
		const uint32_t pages = PagesIn(size);
		if (pages > room)
		{
			kvFail(L"vtlb: physical range reaches past the 512 MB space");
			return room;
		}
		return pages;
	}

	bool IsDirectHostRange(const void* base, uint32_t size)
	{
		const uintptr_t b = (uintptr_t)base;
		// The first test keeps the subtraction from wrapping, and comparing with the remaining
		// room avoids overflow in base + size. A block may end exactly at the limit: 0x4000 bytes
		// at 0x7FFFC000 pass.
		return b < VtlbDirectLimit && size <= VtlbDirectLimit - b;
	}

	int32_t& VirtualEntry(uint32_t vaddr)
	{
		return vtlbRecord.vtlbVirtualMap[vaddr >> VtlbPageBits];
	}

	void UnmapVirtualPages(uint32_t vaddr, uint32_t pages)
	{
		vaddr &= ~VtlbPageMask;
		for (uint32_t i = 0; i < pages; ++i, vaddr += VtlbPageSize)
		{
			// In the lower half this stores exactly 0x80000000, since the page cancels out and the
			// id is 0; eeTlbPreload relies on that value. In the upper half the flag cancels too
			// and 1 is left, yet adding the address makes the sum negative again.
			const uint32_t e = vtlbUnmappedVirtualHandler[vaddr >> 31] | vaddr | VtlbHandlerFlag;
			VirtualEntry(vaddr) = (int32_t)(vtlbNoCarryEntry(e) - vaddr);
		}
	}
} // namespace

// Affects the physical map alone. The entry carries no page address; vtlbMapVirtual adds it when
// it copies the entry, so virtual ranges have to be mapped, or mapped again, afterwards.
void vtlbMapHandler(vtlbHandler id, uint32_t start, uint32_t size)
{
	if (id >= vtlbHandlerCount)
	{
		kvFail(L"vtlb: mapping a handler id that was never registered");
		return;
	}
	const uint32_t first = start >> VtlbPageBits;
	const uint32_t pages = PhysicalPagesIn(start, size);
	for (uint32_t i = 0; i < pages; ++i)
		vtlbRecord.vtlbPhysicalSpaceMap[first + i] = (int32_t)(id | VtlbHandlerFlag);
}

void vtlbMapBlock(void* base, uint32_t start, uint32_t size, uint32_t blocksize)
{
	if (!blocksize)
		blocksize = size;
	// The block is counted in whole pages, rounded up. A zero count, when both sizes are zero, has
	// to leave here, as it would be the divisor of the modulo below.
	const uint32_t blockPages = PagesIn(blocksize);
	if (!blockPages)
		return;
	if (!IsDirectHostRange(base, blockPages * VtlbPageSize))
	{
		kvFail(L"vtlb: directly mapped host memory must lie below 0x80000000");
		return;
	}
	const uint32_t first = start >> VtlbPageBits;
	const uint32_t pages = PhysicalPagesIn(start, size);
	// The block repeats until the range is covered; the last pass stops at
	// the range's end.
	for (uint32_t i = 0; i < pages; ++i)
	{
		// With a 2 MB block, blockPages is 512, so page 513 of the range gets the second page of
		// the block again.
		const uint32_t inBlock = i % blockPages;
		vtlbRecord.vtlbPhysicalSpaceMap[first + i] = (int32_t)((uintptr_t)base + inBlock * VtlbPageSize);
	}
}

void vtlbMapVirtual(uint32_t vaddr, uint32_t paddr, uint32_t size)
{
	const uint32_t pages = PagesIn(size);
	vaddr &= ~VtlbPageMask;
	paddr &= ~VtlbPageMask;
	for (uint32_t i = 0; i < pages; ++i, vaddr += VtlbPageSize, paddr += VtlbPageSize)
	{
		uint32_t e;
		// Physical addresses inside the space follow what is in the physical map at this moment.
		// Their handler entries reach page part 0x9FFFF at most, so only the branch for addresses
		// beyond it needs vtlbNoCarryEntry.
		if (paddr < VtlbPhysicalSpaceSize)
		{
			e = (uint32_t)vtlbRecord.vtlbPhysicalSpaceMap[paddr >> VtlbPageBits];
			// A negative entry is a bare flag and id and still lacks the page the handler must
			// see; a direct entry is already a complete host address.
			if ((int32_t)e < 0)
				e |= paddr;
		}
		else
			e = vtlbNoCarryEntry(vtlbUnmappedPhysicalHandler[paddr >> 31] | paddr | VtlbHandlerFlag);

		// May wrap, which the access path's add undoes: host 0x20000000 for page 0x80100000 is
		// stored as 0x9FF00000, and adding the page gives 0x20000000 again.
		VirtualEntry(vaddr) = (int32_t)(e - vaddr);

		// Pages in the upper half keep the identity translation that vtlbAllocPhysicalMap gave
		// them.
		if (vtlbRecord.vtlbPhysicalMap && !(vaddr & 0x80000000))
			vtlbRecord.vtlbPhysicalMap[vaddr >> VtlbPageBits] = paddr;
	}
}

void vtlbUnmapVirtual(uint32_t vaddr, uint32_t size)
{
	UnmapVirtualPages(vaddr, PagesIn(size));
}

// Bypasses the physical map, so the buffer has no physical address here and vtlbGetPhysicalPointer
// does not find it through this mapping.
void vtlbMapBuffer(uint32_t vaddr, void* buffer)
{
	const uint32_t size = 4 * VtlbPageSize;
	if (!IsDirectHostRange(buffer, size))
	{
		kvFail(L"vtlb: directly mapped host memory must lie below 0x80000000");
		return;
	}
	vaddr &= ~VtlbPageMask;
	for (uint32_t off = 0; off < size; off += VtlbPageSize)
	{
		const uint32_t v = vaddr + off;
		VirtualEntry(v) = (int32_t)((uint32_t)(uintptr_t)buffer + off - v);
	}
}

void* vtlbGetPhysicalPointer(uint32_t paddr)
{
	if (paddr >= VtlbPhysicalSpaceSize)
		return nullptr;
	const int32_t e = vtlbRecord.vtlbPhysicalSpaceMap[paddr >> VtlbPageBits];
	if (e < 0)
		return nullptr;
	// Valid up to the end of the 4 KB page; the next physical page may belong to another block or
	// to a handler.
	return (void*)(uintptr_t)((uint32_t)e + (paddr & VtlbPageMask));
}

uint32_t vtlbVirtualToPhysical(uint32_t vaddr)
{
	if (!vtlbRecord.vtlbPhysicalMap)
		return vaddr;
	// Entries are page aligned, so the offset can simply be ORed in.
	return vtlbRecord.vtlbPhysicalMap[vaddr >> VtlbPageBits] | (vaddr & VtlbPageMask);
}

bool vtlbIsMappedAddress(uint32_t vaddr)
{
	if (!vtlbRecord.vtlbVirtualMap)
		return false;
	uint32_t p, id;
	if (!vtlbIsHandlerPage(vaddr, p, id))
		return true;
	// The redirected top pages carry id 2, one of the four ids compared here, so they too count as
	// unmapped.
	for (unsigned i = 0; i < 2; ++i)
		if (id == vtlbUnmappedVirtualHandler[i] || id == vtlbUnmappedPhysicalHandler[i])
			return false;
	return true;
}

bool vtlbIsCachedAddress(uint32_t vaddr)
{
	if (!(cpuRegs.CP0.Config & 0x10000))
		return false;
	const uint32_t CacheModeCached = 3;
	// The cache mode is in bits 3 to 5 of EntryLo: 0x1F gives 3 and matches, 0x17 gives 2 and does
	// not. Both ends of the address range are included.
	auto covers = [vaddr](uint32_t entryLo, uint32_t pfn, uint32_t mask) {
		return ((entryLo >> 3) & 7) == CacheModeCached && pfn <= vaddr && vaddr <= pfn + mask;
	};
	// Entry 0 is not examined.
	for (unsigned i = 1; i < EeTlbEntryCount; ++i)
	{
		const EeTlbEntry& t = eeTlb[i];
		if (covers(t.EntryLo1, t.pfn1, t.PageMask) || covers(t.EntryLo0, t.pfn0, t.PageMask))
			return true;
	}
	return false;
}

// --------------------------------------------------------------------------------------
//  Initialisation and the maps
// --------------------------------------------------------------------------------------
void vtlbInit()
{
	// Starting again from 0 invalidates ids handed out earlier; whoever holds one must register
	// and map again.
	vtlbHandlerCount = 0;
	std::memset(&vtlbRecord.vtlbHandlerTable, 0, sizeof(vtlbRecord.vtlbHandlerTable));

	// The order is fixed: these calls must yield ids 0 to 3. vtlbNoCarryEntry turns the id into a
	// page number and vtlbTopPageAccess reads the half and the kind of fault back from it.
	// Registering anything before them would break the reports for the top pages.
	vtlbUnmappedVirtualHandler[0] = ReportingHandler<vtlbMiss, 0>::Register();
	vtlbUnmappedVirtualHandler[1] = ReportingHandler<vtlbMiss, 0x80000000>::Register();
	vtlbUnmappedPhysicalHandler[0] = ReportingHandler<vtlbBusErrorLow, 0>::Register();
	vtlbUnmappedPhysicalHandler[1] = ReportingHandler<vtlbBusError, 0x80000000>::Register();
	vtlbDefaultPhysicalHandler = DoNothingHandler::Register();

	vtlbMapHandler(vtlbDefaultPhysicalHandler, 0, VtlbPhysicalSpaceSize);
	// Has to follow the registrations, as the entries are built from the ids stored above.
	if (vtlbRecord.vtlbVirtualMap)
		UnmapVirtualPages(0, VtlbVirtualPages);
	else
		kvFail(L"vtlbInit: the virtual map has not been allocated");

	// Done before any later mapping, because vtlbMapVirtual records translations only while this
	// map exists.
	if (EmuConfig.Gamefixes.GoemonTlbHack)
		vtlbAllocPhysicalMap();

	vtlbGenerateDispatchers();
}

namespace
{
	// 1,048,576 pages of 4 bytes each, the 4 megs named in the failure message.
	const size_t VtlbMapBytes = (size_t)VtlbVirtualPages * 4;

	void* AllocMap(const wxChar* name)
	{
		void* p = nullptr;
		if (posix_memalign(&p, 16, VtlbMapBytes) != 0 || !p)
			throw Exception::OutOfMemory(name).SetDiagnosticMessage(FastFormatString().Write(L"(%u megs)", 4u));
		return p;
	}
} // namespace

// Leaves the entries uninitialised; vtlbInit fills them, so no access may be made in between. A
// second call keeps the existing map.
void vtlbAllocVirtualMap()
{
	if (vtlbRecord.vtlbVirtualMap)
		return;
	vtlbRecord.vtlbVirtualMap = (int32_t*)AllocMap(L"VTLB Virtual Address Translation LUT");
}

void vtlbAllocPhysicalMap()
{
	if (vtlbRecord.vtlbPhysicalMap)
		return;
	// Filled with the identity translation before it is stored in the record, so page 0x00123
	// reads as 0x00123000 until something maps it.
	uint32_t* map = (uint32_t*)AllocMap(L"VTLB PS2 Virtual Address Translation LUT");
	for (uint32_t i = 0; i < VtlbVirtualPages; ++i)
		map[i] = i << VtlbPageBits;
	vtlbRecord.vtlbPhysicalMap = map;
}

// Clearing the pointers lets the allocators run again. The access functions do not test for a null
// virtual map, so accesses must wait until the map is allocated and initialised once more.
void vtlbFreeMaps()
{
	std::free(vtlbRecord.vtlbVirtualMap);
	vtlbRecord.vtlbVirtualMap = nullptr;
	std::free(vtlbRecord.vtlbPhysicalMap);
	vtlbRecord.vtlbPhysicalMap = nullptr;
}

// Copies the valid, non-empty records of the game's table into the virtual map. Only the first
// page of a record is checked for being unmapped, and the check recognises the lower half's entry,
// 0x80000000. Records mapped by an earlier call therefore fail it and are skipped.
void eeTlbPreload()
{
	if (!vtlbRecord.vtlbVirtualMap)
		return;
	for (uint32_t i = 0; i < GameTlbEntries; ++i)
	{
		const GameTlbEntry e = ReadGameTlbEntry(i);
		if (e.valid != 1 || e.virtualStart == e.virtualEnd)
			continue;
		// Only pages nothing has mapped yet.
		if ((uint32_t)VirtualEntry(e.virtualStart) != VtlbHandlerFlag)
			continue;
		const uint32_t size = e.virtualEnd - e.virtualStart;
		if (DevConsoleEnabled)
			DevConsole.WriteLn(L"Preload TLB[%d]: From V:0x%8.8x to P:0x%8.8x (%d pages)", (int)i, e.virtualStart,
				e.physicalStart, (int)(size >> VtlbPageBits));
		vtlbMapVirtual(e.virtualStart, e.physicalStart, size);
		// The same physical pages also appear in the virtual window where bit 29 is set: a record
		// at 0x04000000 is reachable at 0x24000000 as well.
		vtlbMapVirtual(e.virtualStart | 0x20000000, e.physicalStart, size);
	}
}

void zeroAlignedBlock(void* ptr, size_t size)
{
	kvAssertDebug(((uintptr_t)ptr & 15) == 0 && (size & 15) == 0, L"zeroAlignedBlock needs 16-byte alignment");
	__m128i* p = (__m128i*)ptr;
	const __m128i zero = _mm_setzero_si128();
	// Clears the odd 16-byte units first, leaving a multiple of 128 bytes for the main loop. For
	// 0x130 bytes, or 19 units, 3 are cleared here and 2 blocks of 8 follow.
	for (size_t i = (size >> 4) & 7; i-- > 0;)
		_mm_store_si128(p + i, zero);
	p += (size & 0x70) >> 4;
	for (size_t blocks = size >> 7; blocks > 0; --blocks, p += 8)
		for (int k = 0; k < 8; ++k)
			_mm_store_si128(p + k, zero);
}

// --------------------------------------------------------------------------------------
//  VtlbMemoryReserve
// --------------------------------------------------------------------------------------
namespace
{
	// Only builds the exception; the callers throw it. The diagnostic names the failed step, while
	// the user message is the same for both.
	Exception::OutOfMemory VtlbReserveFailure(const wxString& name, const wxChar* diag)
	{
		Exception::OutOfMemory ex(name);
		ex.SetDiagnosticMessage(diag);
		ex.SetUserMessage(GetTranslatedString(
			L"Your system is too low on virtual resources for Kolvo to run. This can be caused by having a small or "
			L"disabled swapfile, or by other programs that are hogging resources."));
		return ex;
	}
} // namespace

// Stores the size and page access only; address space is taken in Reserve and memory in Commit.
VtlbMemoryReserve::VtlbMemoryReserve(const wxString& name, size_t size)
	: m_reserve(name, size)
	, m_preferredBase(nullptr)
{
	m_reserve.SetPageAccessOnCommit(PageAccess_ReadWrite());
}

VtlbMemoryReserve::~VtlbMemoryReserve()
{
	m_reserve.Release();
}

void* VtlbMemoryReserve::Reserve(void* hint)
{
	// The upper limit matters more than the hint: a block placed higher would be refused by
	// vtlbMapBlock and vtlbMapBuffer.
	void* base = m_reserve.Reserve(hint ? hint : m_preferredBase, VtlbDirectLimit);
	if (!base)
		throw VtlbReserveFailure(m_reserve.GetName(), L"Vtlb memory could not be reserved.");
	return base;
}

void VtlbMemoryReserve::Release()
{
	m_reserve.Release();
}

void VtlbMemoryReserve::Commit()
{
	// One committed page is enough to count as committed, so a repeated call does nothing.
	if (IsCommitted())
		return;
	if (!m_reserve.Commit())
		throw VtlbReserveFailure(m_reserve.GetName(), L"Vtlb memory could not be committed.");
}

void VtlbMemoryReserve::Reset()
{
	// Must come first, since zeroing touches every committed byte. The call is virtual, so a
	// derived class's Commit runs here.
	Commit();
	zeroAlignedBlock(m_reserve.GetPtr(), m_reserve.GetCommittedBytes());
}

void VtlbMemoryReserve::Decommit()
{
	// This is the Reset of the reserve object, not the one above, which would commit and zero the
	// memory.
	m_reserve.Reset();
}

void VtlbMemoryReserve::SetBaseAddress(void* base)
{
	if (!m_reserve.IsOk())
		m_preferredBase = base;
}
