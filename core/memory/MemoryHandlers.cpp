// Handler families of the EE's device pages: null and TLB-miss pages, CDVD,
// the 0x18000000/0x1A000000 pages, DEV9, SPU2, VU memories, IOP and EE
// hardware registers, GS registers.

#include "memory/MemoryHandlers.h"

#include "cdvd/Cdvd.h"
#include "gs/Gs.h"
#include "hw/Hw.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "vu/MTVU.h"
#include "pluginhost/PluginTables.h"
#include "ee/R5900CpuException.h"
#include "vu/VUmicro.h"

#include "Utilities/Console.h"

#include <cstring>

vtlbHandler eeMemRegister(const EeMemHandlerSet& s)
{
	return vtlbRegisterHandler(s.r8, s.r16, s.r32, s.r64, s.r128, s.w8, s.w16, s.w32, s.w64, s.w128);
}

// The id keeps its number, so pages already mapped to it follow the new functions without being
// mapped again. The speed hack and GS rebinds rely on this.
void eeMemReassign(vtlbHandler id, const EeMemHandlerSet& s)
{
	vtlbReassignHandler(id, s.r8, s.r16, s.r32, s.r64, s.r128, s.w8, s.w16, s.w32, s.w64, s.w128);
}

namespace
{
	// --------------------------------------------------------------------------------------
	//  Null and TLB-miss functions
	// --------------------------------------------------------------------------------------
	template <typename T>
	T KV_FASTCALL nullRead(uint32_t) { return 0; }
	// The wide readers return their result through the pointer, so even a page with nothing behind
	// it must fill the buffer, or the caller would use whatever was there before.
	template <typename T>
	void KV_FASTCALL nullReadWide(uint32_t, T* out) { std::memset(out, 0, sizeof(T)); }
	template <typename T>
	void KV_FASTCALL nullWrite(uint32_t, T) {}
	template <typename T>
	void KV_FASTCALL nullWriteWide(uint32_t, const T*) {}

	// Raises the guest's TLB exception through the vtlbGuestTlbMiss hook, telling loads from
	// stores and passing on whether the CPU is in a branch delay slot. With no hook set, the
	// access merely reads zero or is dropped.
	void eeMemTlbMiss(uint32_t addr, bool write)
	{
		if (vtlbGuestTlbMiss)
			vtlbGuestTlbMiss(addr, cpuRegs.inDelaySlot, write ? EeExc_TlbStore : EeExc_TlbLoad);
	}

	template <typename T>
	T KV_FASTCALL missRead(uint32_t addr)
	{
		eeMemTlbMiss(addr, false);
		// Reached when the hook is unset or returns; the caller still needs a defined value.
		return 0;
	}
	template <typename T>
	void KV_FASTCALL missReadWide(uint32_t addr, T* out)
	{
		eeMemTlbMiss(addr, false);
		std::memset(out, 0, sizeof(T));
	}
	// The value is dropped; only the address and the fact that it was a store reach the exception.
	template <typename T>
	void KV_FASTCALL missWrite(uint32_t addr, T) { eeMemTlbMiss(addr, true); }
	template <typename T>
	void KV_FASTCALL missWriteWide(uint32_t addr, const T*) { eeMemTlbMiss(addr, true); }

	// --------------------------------------------------------------------------------------
	//  CDVD, page 0x18000000, page 0x1A000000
	// --------------------------------------------------------------------------------------
	uint8_t KV_FASTCALL cdvdRead8(uint32_t addr) { return cdvdRead((uint8_t)addr); }
	// Only the low byte of the address picks the register, so 0x1F402005 becomes register 0x05 and
	// the registers repeat every 256 bytes through the window.
	void KV_FASTCALL cdvdWrite8(uint32_t addr, uint8_t value) { cdvdWrite((uint8_t)addr, value); }

	// Lives for the whole run: successive reads of 0x1A000006 give 1, 2, 0, 1, ...
	uint32_t page1ACounter = 0;
	uint16_t KV_FASTCALL page1ARead16(uint32_t addr)
	{
		// Other halfwords of the window read as zero and leave the counter alone.
		if (addr != 0x1A000006)
			return 0;
		// Advances before returning, so the first read gives 1: 0 becomes 1, 1 becomes 2, and 2
		// becomes 3 % 3 = 0. An EE reset does not touch the counter.
		page1ACounter = (page1ACounter + 1) % 3;
		return (uint16_t)page1ACounter;
	}

	// --------------------------------------------------------------------------------------
	//  DEV9 and SPU2 plug-ins
	// --------------------------------------------------------------------------------------
	constexpr uint32_t Dev9AddressMask = 0x5BFFFFFF; // bits 31, 29 and 26 cleared

	uint8_t KV_FASTCALL dev9Read8(uint32_t addr)
	{
		// The plug-in and the log both see the masked address: 0x14000010 becomes 0x10000010. The
		// same holds for the other five DEV9 functions.
		addr &= Dev9AddressMask;
		// A plug-in function that is not loaded reads as zero; the write functions below skip the
		// call in that case but still log the access.
		const uint8_t value = DEV9read8 ? DEV9read8(addr) : 0;
		Console.WriteLn("DEV9 read8 %8.8lx: %2.2lx", (unsigned long)addr, (unsigned long)value);
		return value;
	}
	uint16_t KV_FASTCALL dev9Read16(uint32_t addr)
	{
		addr &= Dev9AddressMask;
		const uint16_t value = DEV9read16 ? DEV9read16(addr) : 0;
		Console.WriteLn("DEV9 read16 %8.8lx: %4.4lx", (unsigned long)addr, (unsigned long)value);
		return value;
	}
	uint32_t KV_FASTCALL dev9Read32(uint32_t addr)
	{
		addr &= Dev9AddressMask;
		const uint32_t value = DEV9read32 ? DEV9read32(addr) : 0;
		Console.WriteLn("DEV9 read32 %8.8lx: %8.8lx", (unsigned long)addr, (unsigned long)value);
		return value;
	}
	void KV_FASTCALL dev9Write8(uint32_t addr, uint8_t value)
	{
		addr &= Dev9AddressMask;
		if (DEV9write8)
			DEV9write8(addr, value);
		Console.WriteLn("DEV9 write8 %8.8lx: %2.2lx", (unsigned long)addr, (unsigned long)value);
	}
	void KV_FASTCALL dev9Write16(uint32_t addr, uint16_t value)
	{
		addr &= Dev9AddressMask;
		if (DEV9write16)
			DEV9write16(addr, value);
		Console.WriteLn("DEV9 write16 %8.8lx: %4.4lx", (unsigned long)addr, (unsigned long)value);
	}
	void KV_FASTCALL dev9Write32(uint32_t addr, uint32_t value)
	{
		addr &= Dev9AddressMask;
		if (DEV9write32)
			DEV9write32(addr, value);
		Console.WriteLn("DEV9 write32 %8.8lx: %8.8lx", (unsigned long)addr, (unsigned long)value);
	}

	// Unlike DEV9, the plug-in gets the full address, so it can tell the 0x1F000000 window from
	// the 0x1F900000 one.
	uint16_t KV_FASTCALL spu2Read16(uint32_t addr) { return SPU2read ? SPU2read(addr) : 0; }
	void KV_FASTCALL spu2Write16(uint32_t addr, uint16_t value)
	{
		if (SPU2write)
			SPU2write(addr, value);
	}

	// --------------------------------------------------------------------------------------
	//  VU memories
	// --------------------------------------------------------------------------------------
	// Offsets are aligned to the access, so an access never leaves the memory.
	template <typename T>
	uint32_t vuOffset(uint32_t addr, uint32_t size)
	{
		// The size must be a power of two, as size - 1 serves as the mask that wraps the address.
		// With a size of 0x1000, a 32-bit access to 0x11001236 first gives 0x236 and then, rounded
		// down to four bytes, 0x234.
		return addr & (size - 1) & ~(uint32_t)(sizeof(T) - 1);
	}

	// Shared by the VU memories and the IOP RAM window. It fills the output in both cases, which
	// the by-value readers of VuHandlerSet depend on.
	template <typename T>
	void vuReadAt(const uint8_t* mem, uint32_t offset, T* out)
	{
		if (mem)
			std::memcpy(out, mem + offset, sizeof(T));
		else
			std::memset(out, 0, sizeof(T));
	}

	// A micro-memory write that changes the memory discards the recompiled
	// code over it first (8 bytes for the narrow writes, 16 for quadwords).
	template <typename T>
	void vuMicroStore(VuRegisters& vu, BaseVuCpuProvider* provider, uint32_t offset, const T* value)
	{
		// Rewriting the same bytes returns early and so keeps the recompiled code, which spares a
		// program that uploads the same microcode again a needless recompile. Absent memory drops
		// the write.
		if (!vu.microMemory || std::memcmp(vu.microMemory + offset, value, sizeof(T)) == 0)
			return;
		provider->Clear(offset, sizeof(T) == 16 ? 16 : 8);
		std::memcpy(vu.microMemory + offset, value, sizeof(T));
	}

	// VU0 has no MTVU branch: its micro memory is read and written at once on the calling thread.
	template <typename T>
	void vu0MicroReadT(uint32_t addr, T* out) { vuReadAt(VU0.microMemory, vuOffset<T>(addr, Vu0MemorySize), out); }
	template <typename T>
	void vu0MicroWriteT(uint32_t addr, const T* value) { vuMicroStore(VU0, vu0Provider, vuOffset<T>(addr, Vu0MemorySize), value); }

	template <typename T>
	void vu1MicroReadT(uint32_t addr, T* out)
	{
		// Writes are handed to the MTVU thread while it is in use, so a read must wait for it to
		// finish before the memory can be taken as up to date.
		if (MtvuThread::IsInUse())
			mtvuThread.WaitForVu();
		vuReadAt(VU1.microMemory, vuOffset<T>(addr, Vu1MemorySize), out);
	}
	template <typename T>
	void vu1MicroWriteT(uint32_t addr, const T* value)
	{
		const uint32_t offset = vuOffset<T>(addr, Vu1MemorySize);
		// With MTVU in use the thread gets the write, so that it keeps its place among the work
		// already given to it. Storing directly from here could change code that VU1 is still
		// running.
		if (MtvuThread::IsInUse())
			mtvuThread.WriteMicroMem(offset, value, sizeof(T));
		else
			vuMicroStore(VU1, vu1Provider, offset, value);
	}

	template <typename T>
	void vu1DataReadT(uint32_t addr, T* out)
	{
		if (MtvuThread::IsInUse())
			mtvuThread.WaitForVu();
		vuReadAt(VU1.dataMemory, vuOffset<T>(addr, Vu1MemorySize), out);
	}
	// Data memory holds no code, so unlike vuMicroStore this needs neither a comparison nor a
	// Clear.
	template <typename T>
	void vu1DataWriteT(uint32_t addr, const T* value)
	{
		const uint32_t offset = vuOffset<T>(addr, Vu1MemorySize);
		if (MtvuThread::IsInUse())
			mtvuThread.WriteDataMem(offset, value, sizeof(T));
		else if (VU1.dataMemory)
			std::memcpy(VU1.dataMemory + offset, value, sizeof(T));
	}

	// --------------------------------------------------------------------------------------
	//  The EE's window onto IOP RAM
	// --------------------------------------------------------------------------------------
	// Through handlers rather than a direct mapping, so that every EE store
	// reaches the IOP CPU: an IOP function the EE patches must not keep
	// running its old translation.
	template <typename T>
	void iopRamReadT(uint32_t addr, T* out)
	{
		// Passing null when there is no IOP memory makes vuReadAt return zeros. The offset wraps
		// at IopRamSize, which is what mirrors the RAM through the larger window.
		vuReadAt(iopMem ? iopMem->Main : nullptr, vuOffset<T>(addr, IopRamSize), out);
	}

	template <typename T>
	void iopRamWriteT(uint32_t addr, const T* value)
	{
		if (!iopMem)
			return;
		const uint32_t offset = vuOffset<T>(addr, IopRamSize);
		// The bytes are stored before the IOP side is told, so anything it translates again from
		// then on comes from the new contents. The range passed on is the wrapped offset, not the
		// EE address.
		std::memcpy(iopMem->Main + offset, value, sizeof(T));
		iopMemRamWritten(offset, sizeof(T));
	}

	// The ten vtlb functions over one pair of (read, write) bodies.
	template <void (*readT8)(uint32_t, uint8_t*), void (*readT16)(uint32_t, uint16_t*),
		void (*readT32)(uint32_t, uint32_t*), void (*readT64)(uint32_t, uint64_t*),
		void (*readT128)(uint32_t, EeReg128*), void (*writeT8)(uint32_t, const uint8_t*),
		void (*writeT16)(uint32_t, const uint16_t*), void (*writeT32)(uint32_t, const uint32_t*),
		void (*writeT64)(uint32_t, const uint64_t*), void (*writeT128)(uint32_t, const EeReg128*)>
	struct VuHandlerSet
	{
		// The bodies deliver their results through a pointer, while vtlb expects 8-, 16- and
		// 32-bit reads to return a value; the local bridges the two. It has no initial value, so
		// each read body must write it on every path.
		static uint8_t KV_FASTCALL r8(uint32_t a)
		{
			uint8_t v;
			readT8(a, &v);
			return v;
		}
		static uint16_t KV_FASTCALL r16(uint32_t a)
		{
			uint16_t v;
			readT16(a, &v);
			return v;
		}
		static uint32_t KV_FASTCALL r32(uint32_t a)
		{
			uint32_t v;
			readT32(a, &v);
			return v;
		}
		static void KV_FASTCALL r64(uint32_t a, uint64_t* out) { readT64(a, out); }
		static void KV_FASTCALL r128(uint32_t a, EeReg128* out) { readT128(a, out); }
		// The body gets the address of this function's own parameter, so it must be done with the
		// pointer by the time it returns.
		static void KV_FASTCALL w8(uint32_t a, uint8_t v) { writeT8(a, &v); }
		static void KV_FASTCALL w16(uint32_t a, uint16_t v) { writeT16(a, &v); }
		static void KV_FASTCALL w32(uint32_t a, uint32_t v) { writeT32(a, &v); }
		static void KV_FASTCALL w64(uint32_t a, const uint64_t* v) { writeT64(a, v); }
		static void KV_FASTCALL w128(uint32_t a, const EeReg128* v) { writeT128(a, v); }

		// The order must match the fields of EeMemHandlerSet, since the braces fill them by
		// position.
		static constexpr EeMemHandlerSet Set() { return {r8, r16, r32, r64, r128, w8, w16, w32, w64, w128}; }
	};

// Takes the names of two function templates and instantiates each for the five widths, in the
// order of VuHandlerSet's parameters. Both must accept all five types.
#define KV_VU_HANDLER_SET(read, write) \
	VuHandlerSet<read<uint8_t>, read<uint16_t>, read<uint32_t>, read<uint64_t>, read<EeReg128>, \
		write<uint8_t>, write<uint16_t>, write<uint32_t>, write<uint64_t>, write<EeReg128>>::Set()

	// Pages share readers as eeHwReadPage says; the 8-bit reader serves them all.
	template <unsigned page>
	constexpr EeMemHandlerSet eeHwSet()
	{
		// The page whose readers are used is looked up twice, because the answer may differ for
		// 64-bit reads. Writers are not shared this way: each page has its own.
		constexpr unsigned rd = eeHwReadPage(page, false);
		constexpr unsigned rd64 = eeHwReadPage(page, true);
		return {eeHwRead8, eeHwRead16<rd>, eeHwRead32<rd>, eeHwRead64<rd64>, eeHwRead128<rd>,
			eeHwWrite8<page>, eeHwWrite16<page>, eeHwWrite32<page>, eeHwWrite64<page>, eeHwWrite128<page>};
	}

	// The IOP registers take accesses of up to 32 bits; 64- and 128-bit ones end in a TLB
	// exception. Serves single pages as well as IopHwAnyPage, the set for the rest of the window.
	template <unsigned page>
	constexpr EeMemHandlerSet iopHwSet()
	{
		return {iopHwRead8<page>, iopHwRead16<page>, iopHwRead32<page>, missReadWide<uint64_t>,
			missReadWide<EeReg128>, iopHwWrite8<page>, iopHwWrite16<page>, iopHwWrite32<page>,
			missWriteWide<uint64_t>, missWriteWide<EeReg128>};
	}

	// The three GS families differ only in their 64- and 128-bit writers, so just those are
	// parameters.
	constexpr EeMemHandlerSet gsSet(vtlbMemW64FP w64, vtlbMemW128FP w128)
	{
		return {gsRead8, gsRead16, gsRead32, gsRead64, gsRead128, gsWrite8, gsWrite16, gsWrite32, w64, w128};
	}
} // namespace

// Every width reads zero and ignores writes, with no exception raised. Also stands in for VU0 data
// memory and IOP RAM when these are absent.
const EeMemHandlerSet eeMemNullHandlers = {nullRead<uint8_t>, nullRead<uint16_t>, nullRead<uint32_t>,
	nullReadWide<uint64_t>, nullReadWide<EeReg128>, nullWrite<uint8_t>, nullWrite<uint16_t>,
	nullWrite<uint32_t>, nullWriteWide<uint64_t>, nullWriteWide<EeReg128>};

const EeMemHandlerSet eeMemFallbackHandlers = {missRead<uint8_t>, missRead<uint16_t>, missRead<uint32_t>,
	missReadWide<uint64_t>, missReadWide<EeReg128>, missWrite<uint8_t>, missWrite<uint16_t>,
	missWrite<uint32_t>, missWriteWide<uint64_t>, missWriteWide<EeReg128>};

// Only byte accesses reach the drive; wider ones raise a TLB exception.
const EeMemHandlerSet eeMemCdvdHandlers = {cdvdRead8, missRead<uint16_t>, missRead<uint32_t>,
	missReadWide<uint64_t>, missReadWide<EeReg128>, cdvdWrite8, missWrite<uint16_t>, missWrite<uint32_t>,
	missWriteWide<uint64_t>, missWriteWide<EeReg128>};

// A 16-bit read gives zero; every other access, including a 16-bit write, raises a TLB exception.
const EeMemHandlerSet eeMemPage18Handlers = {missRead<uint8_t>, nullRead<uint16_t>, missRead<uint32_t>,
	missReadWide<uint64_t>, missReadWide<EeReg128>, missWrite<uint8_t>, missWrite<uint16_t>,
	missWrite<uint32_t>, missWriteWide<uint64_t>, missWriteWide<EeReg128>};

// Both 16-bit directions are accepted, but the write is ignored and does not affect the counter.
const EeMemHandlerSet eeMemPage1AHandlers = {missRead<uint8_t>, page1ARead16, missRead<uint32_t>,
	missReadWide<uint64_t>, missReadWide<EeReg128>, missWrite<uint8_t>, nullWrite<uint16_t>,
	missWrite<uint32_t>, missWriteWide<uint64_t>, missWriteWide<EeReg128>};

const EeMemHandlerSet eeMemDev9Handlers = {dev9Read8, dev9Read16, dev9Read32, missReadWide<uint64_t>,
	missReadWide<EeReg128>, dev9Write8, dev9Write16, dev9Write32, missWriteWide<uint64_t>,
	missWriteWide<EeReg128>};

// Only 16-bit accesses reach the plug-in.
const EeMemHandlerSet eeMemSpu2Handlers = {missRead<uint8_t>, spu2Read16, missRead<uint32_t>,
	missReadWide<uint64_t>, missReadWide<EeReg128>, missWrite<uint8_t>, spu2Write16, missWrite<uint32_t>,
	missWriteWide<uint64_t>, missWriteWide<EeReg128>};

const EeMemHandlerSet eeMemVu0MicroHandlers = KV_VU_HANDLER_SET(vu0MicroReadT, vu0MicroWriteT);
const EeMemHandlerSet eeMemVu1MicroHandlers = KV_VU_HANDLER_SET(vu1MicroReadT, vu1MicroWriteT);
const EeMemHandlerSet eeMemVu1DataHandlers = KV_VU_HANDLER_SET(vu1DataReadT, vu1DataWriteT);
// Built by the same macro as the VU sets, although it has nothing to do with the VUs: the bodies
// have the same shape.
const EeMemHandlerSet eeMemIopRamHandlers = KV_VU_HANDLER_SET(iopRamReadT, iopRamWriteT);
#undef KV_VU_HANDLER_SET

const EeMemHandlerSet eeMemIopHwHandlers = iopHwSet<IopHwAnyPage>();
// The order 1, 3, 8 must match the addresses eeMemMapPhysical gives to entries 0, 1 and 2:
// 0x1F801000, 0x1F803000 and 0x1F808000.
const EeMemHandlerSet eeMemIopHwPageHandlers[3] = {iopHwSet<1>(), iopHwSet<3>(), iopHwSet<8>()};

// Indexed by page number. Entry 0xF is not registered as it stands: eeMemRebindSpeedhackHandlers
// copies it and may replace two of its readers.
const EeMemHandlerSet eeMemHwPageHandlers[16] = {eeHwSet<0x0>(), eeHwSet<0x1>(), eeHwSet<0x2>(),
	eeHwSet<0x3>(), eeHwSet<0x4>(), eeHwSet<0x5>(), eeHwSet<0x6>(), eeHwSet<0x7>(), eeHwSet<0x8>(),
	eeHwSet<0x9>(), eeHwSet<0xA>(), eeHwSet<0xB>(), eeHwSet<0xC>(), eeHwSet<0xD>(), eeHwSet<0xE>(),
	eeHwSet<0xF>()};

// Covers the whole 64 KB GS window except its first two pages, which get the two sets below.
const EeMemHandlerSet eeMemGsHandlers = gsSet(gsWriteMirror64, gsWriteMirror128);
const EeMemHandlerSet eeMemGsPage0Handlers = gsSet(gsWriteDisplay64, gsWriteDisplay128);
const EeMemHandlerSet eeMemGsPage1Handlers = gsSet(gsWriteControl64, gsWriteControl128);
