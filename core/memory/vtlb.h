#pragma once

// The virtual TLB: every EE memory access is resolved here, 4 KB page by
// 4 KB page, either straight into host memory (a direct page) or into a call
// of a registered handler that receives the EE physical address.
//
// Map entries tell the two apart by sign: direct pages hold host addresses
// below 0x80000000, handler pages hold 0x80000000 | id (physical map) or
// (0x80000000 | physical page | id) - virtual page (virtual map), so one
// add and one sign test decide the path. A handler entry whose page part
// would be 0xFFFFF (and so carry past 2^32 in that add) is stored as a page
// of id 2 below 0x20000000, whose functions report the real address.
// Generated code repeats that test inline and reads these tables directly;
// do not reorder VtlbRecord.

#include "ee/R5900.h"
#include "Utilities/FastCall.h"
#include "Utilities/VirtualMemory.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t VtlbPageBits = 12;
constexpr uint32_t VtlbPageSize = 1u << VtlbPageBits;
constexpr uint32_t VtlbPageMask = VtlbPageSize - 1;
constexpr uint32_t VtlbPhysicalSpaceSize = 0x20000000; // 512 MB
constexpr uint32_t VtlbPhysicalPages = VtlbPhysicalSpaceSize >> VtlbPageBits;
constexpr uint32_t VtlbVirtualPages = 1u << (32 - VtlbPageBits);
constexpr uint32_t VtlbHandlerIdCount = 128;
constexpr uint32_t VtlbHandlerFlag = 0x80000000;

typedef uint32_t vtlbHandler;

// Handler signatures; the address is the EE physical address.
typedef uint8_t(KV_FASTCALL* vtlbMemR8FP)(uint32_t addr);
typedef uint16_t(KV_FASTCALL* vtlbMemR16FP)(uint32_t addr);
typedef uint32_t(KV_FASTCALL* vtlbMemR32FP)(uint32_t addr);
typedef void(KV_FASTCALL* vtlbMemR64FP)(uint32_t addr, uint64_t* data);
typedef void(KV_FASTCALL* vtlbMemR128FP)(uint32_t addr, EeReg128* data);
typedef void(KV_FASTCALL* vtlbMemW8FP)(uint32_t addr, uint8_t data);
typedef void(KV_FASTCALL* vtlbMemW16FP)(uint32_t addr, uint16_t data);
typedef void(KV_FASTCALL* vtlbMemW32FP)(uint32_t addr, uint32_t data);
typedef void(KV_FASTCALL* vtlbMemW64FP)(uint32_t addr, const uint64_t* data);
typedef void(KV_FASTCALL* vtlbMemW128FP)(uint32_t addr, const EeReg128* data);

// Indexed [width][direction][id]: width 8, 16, 32, 64, 128 bits; read, then
// write. Typed rows, laid out exactly as that three-level array.
struct VtlbHandlerTable
{
	vtlbMemR8FP R8[VtlbHandlerIdCount];
	vtlbMemW8FP W8[VtlbHandlerIdCount];
	vtlbMemR16FP R16[VtlbHandlerIdCount];
	vtlbMemW16FP W16[VtlbHandlerIdCount];
	vtlbMemR32FP R32[VtlbHandlerIdCount];
	vtlbMemW32FP W32[VtlbHandlerIdCount];
	vtlbMemR64FP R64[VtlbHandlerIdCount];
	vtlbMemW64FP W64[VtlbHandlerIdCount];
	vtlbMemR128FP R128[VtlbHandlerIdCount];
	vtlbMemW128FP W128[VtlbHandlerIdCount];
};

struct VtlbRecord
{
	VtlbHandlerTable vtlbHandlerTable;
	int32_t vtlbPhysicalSpaceMap[VtlbPhysicalPages];
	int32_t* vtlbVirtualMap;   // VtlbVirtualPages entries, 16-byte aligned
	uint32_t* vtlbPhysicalMap; // null unless the Goemon TLB fix is on
};

alignas(64) extern VtlbRecord vtlbRecord;

extern unsigned vtlbHandlerCount;

// The ids vtlbInit registers first, indexed by bit 31 of the address.
extern vtlbHandler vtlbUnmappedVirtualHandler[2];
extern vtlbHandler vtlbUnmappedPhysicalHandler[2];
extern vtlbHandler vtlbDefaultPhysicalHandler;

// Unmapped virtual accesses so far; only the first 50 are logged.
extern unsigned vtlbMissCount;

// The guest's TLB-refill entry that misses call under the interpreter.
// cpuTlbMiss; replaceable so that tests can watch the call.
extern void (*vtlbGuestTlbMiss)(uint32_t addr, int32_t inDelaySlot, uint32_t code);
// Set while the EE fetches an instruction: a fetch that misses raises the
// guest's TLB miss under either CPU (the recompiler fetches through the
// interpreter's path wherever it has no code of its own).
extern bool vtlbFetching;

// --------------------------------------------------------------------------------------
//  Access (EE virtual addresses)
// --------------------------------------------------------------------------------------
// No alignment checks: the instructions that need them check first. 128-bit
// accesses to direct pages are aligned moves (the low four bits are dropped).
uint8_t KV_FASTCALL vtlbRead8(uint32_t addr);
uint16_t KV_FASTCALL vtlbRead16(uint32_t addr);
uint32_t KV_FASTCALL vtlbRead32(uint32_t addr);
void KV_FASTCALL vtlbRead64(uint32_t addr, uint64_t* data);
void KV_FASTCALL vtlbRead128(uint32_t addr, EeReg128* data);
void KV_FASTCALL vtlbWrite8(uint32_t addr, uint8_t data);
void KV_FASTCALL vtlbWrite16(uint32_t addr, uint16_t data);
void KV_FASTCALL vtlbWrite32(uint32_t addr, uint32_t data);
void KV_FASTCALL vtlbWrite64(uint32_t addr, const uint64_t* data);
void KV_FASTCALL vtlbWrite128(uint32_t addr, const EeReg128* data);

// --------------------------------------------------------------------------------------
//  Handlers and mapping
// --------------------------------------------------------------------------------------
// Resets handlers and maps; needs the virtual map (vtlbAllocVirtualMap).
void vtlbInit();

// The next free id. Throws Exception::RuntimeError once all 128 are taken.
vtlbHandler vtlbNewHandler();
vtlbHandler vtlbRegisterHandler(vtlbMemR8FP r8, vtlbMemR16FP r16, vtlbMemR32FP r32, vtlbMemR64FP r64,
	vtlbMemR128FP r128, vtlbMemW8FP w8, vtlbMemW16FP w16, vtlbMemW32FP w32, vtlbMemW64FP w64,
	vtlbMemW128FP w128);
// Null functions get the default handler's do-nothing ones.
void vtlbReassignHandler(vtlbHandler id, vtlbMemR8FP r8, vtlbMemR16FP r16, vtlbMemR32FP r32,
	vtlbMemR64FP r64, vtlbMemR128FP r128, vtlbMemW8FP w8, vtlbMemW16FP w16, vtlbMemW32FP w32,
	vtlbMemW64FP w64, vtlbMemW128FP w128);

// Physical ranges (sizes in bytes, multiples of 4 KB, within the 512 MB space).
void vtlbMapHandler(vtlbHandler id, uint32_t start, uint32_t size);
// Maps host memory directly; a block smaller than the range repeats (mirrors).
// Host memory must lie below 0x80000000.
void vtlbMapBlock(void* base, uint32_t start, uint32_t size, uint32_t blocksize = 0);

// Virtual ranges.
void vtlbMapVirtual(uint32_t vaddr, uint32_t paddr, uint32_t size);
void vtlbUnmapVirtual(uint32_t vaddr, uint32_t size);
// 16 KB of virtual space straight onto a host buffer (the scratch pad).
void vtlbMapBuffer(uint32_t vaddr, void* buffer);

// Host pointer of a direct physical address; null for handler pages and for
// addresses outside the 512 MB space.
void* vtlbGetPhysicalPointer(uint32_t paddr);
// Through the Goemon fix's table; the address itself while there is none.
uint32_t vtlbVirtualToPhysical(uint32_t vaddr);
// Whether the virtual page of vaddr is mapped to memory or to a handler of
// real hardware (not to one of the unmapped-address handlers).
bool vtlbIsMappedAddress(uint32_t vaddr);
// True when the data cache serves accesses to the address.
bool vtlbIsCachedAddress(uint32_t vaddr);

void vtlbAllocVirtualMap();
void vtlbAllocPhysicalMap();
void vtlbFreeMaps();

// Goemon fix: maps the game's own page table into the virtual map. Both EE
// engines call it when the game jumps to its TLB handler at this address.
constexpr uint32_t eeTlbPreloadHandlerPc = 0x0033AD48;
void eeTlbPreload();

// Zeroes a 16-byte-aligned block whose size is a multiple of 16.
void zeroAlignedBlock(void* ptr, size_t size);

// Builds the dispatcher stubs of generated code (once per run; a protection change the host
// refuses is reported on the console and leaves them to be built by the next call).
void vtlbGenerateDispatchers();

// --------------------------------------------------------------------------------------
//  Data cache accessors (used when cache emulation serves an access)
// --------------------------------------------------------------------------------------
uint8_t dcacheRead8(uint32_t addr);
uint16_t dcacheRead16(uint32_t addr);
uint32_t dcacheRead32(uint32_t addr);
uint64_t dcacheRead64(uint32_t addr);
void dcacheWrite8(uint32_t addr, uint8_t data);
void dcacheWrite16(uint32_t addr, uint16_t data);
void dcacheWrite32(uint32_t addr, uint32_t data);
void dcacheWrite64(uint32_t addr, uint64_t data);
void dcacheWrite128(uint32_t addr, const EeReg128& data);

// --------------------------------------------------------------------------------------
//  VtlbMemoryReserve
// --------------------------------------------------------------------------------------
// Base of the emulated machine's memory reserves. Reserved below 0x80000000,
// since the maps tell direct pages by the sign bit.
class VtlbMemoryReserve
{
protected:
	VirtualMemoryReserve m_reserve;
	void* m_preferredBase;

public:
	VtlbMemoryReserve(const wxString& name, size_t size);
	virtual ~VtlbMemoryReserve();

	// Reserves the default size at the hint (else the preferred base, else
	// anywhere low); throws Exception::OutOfMemory when nothing can be had.
	virtual void* Reserve(void* hint);
	virtual void Release();
	// Commits the whole reserve once; throws Exception::OutOfMemory.
	virtual void Commit();
	// Commit, then zero every committed byte.
	virtual void Reset();
	virtual void Decommit();
	// Only while nothing is reserved.
	virtual void SetBaseAddress(void* base);

	bool IsCommitted() const { return m_reserve.GetCommittedPageCount() != 0; }

private:
	VtlbMemoryReserve(const VtlbMemoryReserve&) = delete;
	VtlbMemoryReserve& operator=(const VtlbMemoryReserve&) = delete;
};
