// The IOP memory map: the reserve, the page tables and the access routines.

#include "iop/IopMem.h"

#include "cdvd/Cdvd.h"
#include "hw/Hw.h"
#include "iop/IopHw.h"
#include "iop/R3000A.h"
#include "memory/Memory.h"
#include "pluginhost/PluginTables.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Points into the reserve's memory and owns nothing; Commit and Reset set it, Release and Decommit
// clear it.
IopMemoryLayout* iopMem = nullptr;
uint8_t** iopMemReadTable = nullptr;
uint8_t** iopMemWriteTable = nullptr;

namespace
{
	// Page numbers are the physical address shifted right by 16, so 0x1F80 covers
	// 0x1F800000-0x1F80FFFF.
	constexpr uint32_t PageSif = 0x1D00;
	constexpr uint32_t PageRom1 = 0x1E00;
	constexpr uint32_t PageP = 0x1F00;
	constexpr uint32_t PageCdvd = 0x1F40;
	constexpr uint32_t PageHw = 0x1F80;
	constexpr uint32_t PageSpu2 = 0x1F90;
	constexpr uint32_t PageRom = 0x1FC0;
	constexpr uint32_t PageDev9 = 0x1000;

	// One allocation for both tables, the write table first.
	uint8_t** iopMemTables = nullptr;

	// The read table lies inside the same allocation, so one free covers both, and all three
	// pointers must go null together.
	void iopMemFreeTables()
	{
		std::free(iopMemTables);
		iopMemTables = nullptr;
		iopMemReadTable = iopMemWriteTable = nullptr;
	}

	// Allocates once and refills on each later call. Pages left null fall through to the device
	// branches of iopMemRead and iopMemWrite, or count as unmapped.
	void iopMemBuildTables()
	{
		if (!iopMemTables)
		{
			iopMemTables = static_cast<uint8_t**>(std::aligned_alloc(16, 2 * IopPageCount * sizeof(uint8_t*)));
			if (!iopMemTables)
				throw Exception::OutOfMemory(L"IOP memory page tables");
			iopMemWriteTable = iopMemTables;
			iopMemReadTable = iopMemTables + IopPageCount;
		}
		std::memset(iopMemTables, 0, 2 * IopPageCount * sizeof(uint8_t*));

		// The 2 MB of RAM shows four times in the first 8 MB: page 0x25 gives 0x25 & 0x1F = 5, so
		// it maps to Main + 0x50000.
		for (uint32_t i = 0; i < 0x80; ++i)
			iopMemReadTable[i] = iopMemWriteTable[i] = iopMem->Main + (i & 0x1F) * 0x10000;

		iopMemReadTable[PageP] = iopMemWriteTable[PageP] = iopMem->P;
		iopMemReadTable[PageHw] = iopMemWriteTable[PageHw] = iopHwImage;

		// The ROMs are those the EE memory block loaded; without it they stay unmapped.
		if (eeMemBase)
		{
			// The ROM pages go into the read table alone, so stores to them find no entry and are
			// dropped.
			for (uint32_t i = 0; i < 64; ++i)
				iopMemReadTable[PageRom + i] = eeMemBase->ROM + i * 0x10000;
			for (uint32_t i = 0; i < 4; ++i)
				iopMemReadTable[PageRom1 + i] = eeMemBase->ROM1 + i * 0x10000;
		}

		// With no write entry, SIF stores pass the table branch of iopMemWrite and reach sifWrite,
		// and iopMemWritePtr gives null for this page.
		iopMemReadTable[PageSif] = iopMem->Sif;
	}

	template <typename T>
	T loadHost(const uint8_t* p)
	{
		T v;
		std::memcpy(&v, p, sizeof(T));
		return v;
	}

	template <typename T>
	void storeHost(uint8_t* p, T v)
	{
		std::memcpy(p, &v, sizeof(T));
	}

	// Keeps the low 8 address bits and aligns down to the access size, so the result stays inside
	// the 256 bytes: 0x1D000057 with 4 bytes gives Sif + 0x54.
	uint8_t* sifArea(uint32_t addr, unsigned bytes)
	{
		return iopMem->Sif + (addr & 0xFF & ~(bytes - 1));
	}

	uint32_t iopHwImageRead(uint32_t addr, unsigned bytes)
	{
		const uint32_t off = addr & 0xFFFF & ~(bytes - 1);
		return bytes == 4 ? loadHost<uint32_t>(&iopHwImage[off]) : loadHost<uint16_t>(&iopHwImage[off]);
	}

	// c: SBUS_F240 (or its low half); v: the value written.
	uint32_t sifControlWrite(uint32_t c, uint32_t v)
	{
		// Bits 4-7 of the written value toggle as a group: if one of them is already set in c, all
		// the written ones are cleared, otherwise all are set. From c = 0, writing 0x20 gives
		// 0x2020, and writing 0x20 again gives 0x2000.
		if (v & 0xA0)
			c = (c & ~0xD000u) | 0x2000;
		const uint32_t t = v & 0xF0;
		return (c & t) ? (c & ~t) : (c | t);
	}

	uint32_t sifRead(uint32_t addr, unsigned bytes)
	{
		// A word read also decodes bit 11, so offset 0x800 goes to the default case, while a
		// halfword read there decodes as 0x00.
		const uint32_t r = addr & (bytes == 4 ? 0x8F0 : 0xF0);
		const uint32_t mask = bytes == 4 ? 0xFFFFFFFF : 0xFFFF;
		switch (r)
		{
			case 0x00: return eeHwReg32(SBUS_F200) & mask;
			case 0x10: return eeHwReg32(SBUS_F210) & mask;
			case 0x20:
				return bytes == 4 ? eeHwReg32(SBUS_F220) : iopHwImageRead(addr, 2);
			case 0x30:
				return bytes == 4 ? eeHwReg32(SBUS_F230) : iopHwImageRead(addr, 2);
			case 0x40:
				// Bit 1 reads as set at both widths; the top four bits are forced on in the word
				// form alone.
				return bytes == 4 ? (eeHwReg32(SBUS_F240) | 0xF0000002) : ((eeHwReg32(SBUS_F240) | 2) & 0xFFFF);
			case 0x60: return 0;
			default: return iopHwImageRead(addr, bytes);
		}
	}

	void sifWrite(uint32_t addr, uint32_t v, unsigned bytes)
	{
		const uint32_t r = addr & 0x8F0;
		auto toArea = [&] {
			if (bytes == 4)
				storeHost<uint32_t>(sifArea(addr, 4), v);
			else
				storeHost<uint16_t>(sifArea(addr, 2), uint16_t(v));
		};
		switch (r)
		{
			// A word written here is dropped, leaving SBUS_F200 unchanged from this side.
			case 0x00:
				if (bytes == 2)
					toArea();
				break;
			case 0x10:
				if (bytes == 4)
					eeHwReg32(SBUS_F210) = v;
				else
					eeHwReg16(SBUS_F210) = uint16_t(v);
				break;
			// Ones written clear bits of SBUS_F220, whereas the next case sets bits of SBUS_F230;
			// neither stores the value as given.
			case 0x20:
				if (bytes == 4)
					eeHwReg32(SBUS_F220) &= ~v;
				else
					toArea();
				break;
			case 0x30:
				if (bytes == 4)
					eeHwReg32(SBUS_F230) |= v;
				else
					toArea();
				break;
			case 0x40:
				if (bytes == 4)
					eeHwReg32(SBUS_F240) = sifControlWrite(eeHwReg32(SBUS_F240), v);
				else
					eeHwReg16(SBUS_F240) = uint16_t(sifControlWrite(eeHwReg16(SBUS_F240), v & 0xFFFF));
				break;
			// The value is ignored: a write of either width zeroes the register.
			case 0x60: eeHwReg32(SBUS_F260) = 0; break;
			default: toArea(); break;
		}
	}

	template <typename T>
	T hwRead(uint32_t phys)
	{
		// Address bits 12-15 pick the handler set, so 0x1F801070 goes to page 1. The access width
		// is settled at compile time, leaving one call per case.
		switch ((phys >> 12) & 0xF)
		{
			case 1:
				if constexpr (sizeof(T) == 1)
					return iopHwRead8<1>(phys);
				else if constexpr (sizeof(T) == 2)
					return iopHwRead16<1>(phys);
				else
					return iopHwRead32<1>(phys);
			case 3:
				if constexpr (sizeof(T) == 1)
					return iopHwRead8<3>(phys);
				else if constexpr (sizeof(T) == 2)
					return iopHwRead16<3>(phys);
				else
					return iopHwRead32<3>(phys);
			case 8:
				if constexpr (sizeof(T) == 1)
					return iopHwRead8<8>(phys);
				else if constexpr (sizeof(T) == 2)
					return iopHwRead16<8>(phys);
				else
					return iopHwRead32<8>(phys);
			default:
				if constexpr (sizeof(T) == 1)
					return iopHwRead8<IopHwAnyPage>(phys);
				else if constexpr (sizeof(T) == 2)
					return iopHwRead16<IopHwAnyPage>(phys);
				else
					return iopHwRead32<IopHwAnyPage>(phys);
		}
	}

	template <typename T>
	void hwWrite(uint32_t phys, T v)
	{
		switch ((phys >> 12) & 0xF)
		{
			case 1:
				if constexpr (sizeof(T) == 1)
					iopHwWrite8<1>(phys, v);
				else if constexpr (sizeof(T) == 2)
					iopHwWrite16<1>(phys, v);
				else
					iopHwWrite32<1>(phys, v);
				break;
			case 3:
				if constexpr (sizeof(T) == 1)
					iopHwWrite8<3>(phys, v);
				else if constexpr (sizeof(T) == 2)
					iopHwWrite16<3>(phys, v);
				else
					iopHwWrite32<3>(phys, v);
				break;
			case 8:
				if constexpr (sizeof(T) == 1)
					iopHwWrite8<8>(phys, v);
				else if constexpr (sizeof(T) == 2)
					iopHwWrite16<8>(phys, v);
				else
					iopHwWrite32<8>(phys, v);
				break;
			default:
				if constexpr (sizeof(T) == 1)
					iopHwWrite8<IopHwAnyPage>(phys, v);
				else if constexpr (sizeof(T) == 2)
					iopHwWrite16<IopHwAnyPage>(phys, v);
				else
					iopHwWrite32<IopHwAnyPage>(phys, v);
				break;
		}
	}

	// Declared ahead because the page-crossing helpers call the byte forms while the wider forms
	// call the helpers.
	template <typename T>
	T iopMemRead(uint32_t addr);
	template <typename T>
	void iopMemWrite(uint32_t addr, T value);

	// An access whose bytes run past the end of its 64 KB page: byte by
	// byte, each byte through its own page.
	template <typename T>
	T readAcrossPages(uint32_t addr)
	{
		// The lowest address supplies the lowest byte. A word at 0x001FFFFE takes two bytes from
		// the end of RAM and two from page 0x20, which mirrors the start of RAM.
		T v = 0;
		for (unsigned i = 0; i < sizeof(T); ++i)
			v |= T(iopMemRead<uint8_t>(addr + i)) << (8 * i);
		return v;
	}

	template <typename T>
	void writeAcrossPages(uint32_t addr, T v)
	{
		// Each byte store does its own lookup and RAM report, so a part that lands on an unmapped
		// page is dropped while the rest is kept.
		for (unsigned i = 0; i < sizeof(T); ++i)
			iopMemWrite<uint8_t>(addr + i, uint8_t(v >> (8 * i)));
	}

	template <typename T>
	T iopMemRead(uint32_t addr)
	{
		// Dropping the top three bits folds the segments together: 0x80012345 and 0xA0012345 both
		// become 0x00012345, page 1.
		const uint32_t phys = addr & 0x1FFFFFFF;
		const uint32_t page = phys >> 16;
		const uint32_t off = addr & 0xFFFF;

		// This must come before the table lookup: the page has an entry for the raw image, and
		// reading through that would bypass the register handlers.
		if (page == PageHw)
			return hwRead<T>(phys);
		if constexpr (sizeof(T) == 1)
		{
			// The drive's registers are bytes selected by the low 8 address bits; wider reads go
			// on to the table, find no entry and give 0.
			if (page == PageCdvd)
				return cdvdRead(uint8_t(addr));
		}

		uint8_t* const entry = iopMemReadTable ? iopMemReadTable[page] : nullptr;
		if (entry)
		{
			// Handled before the plain load because the entry has 256 bytes behind it, not 64 KB.
			if (page == PageSif)
			{
				if constexpr (sizeof(T) == 1)
					return *sifArea(addr, 1);
				else
					return T(sifRead(addr, sizeof(T)));
			}
			// For a word the last offset that fits is 0xFFFC. A byte cannot satisfy this test,
			// which ends the recursion through readAcrossPages.
			if (off > 0x10000 - sizeof(T))
				return readAcrossPages<T>(addr);
			return loadHost<T>(entry + off);
		}

		// SPU2 answers halfword reads; other widths, or a null plug-in function, give 0.
		if (page == PageSpu2)
		{
			if constexpr (sizeof(T) == 2)
				return SPU2read ? SPU2read(phys) : 0;
			return 0;
		}
		if (page == PageDev9)
		{
			if constexpr (sizeof(T) == 1)
				return DEV9read8 ? DEV9read8(phys) : 0;
			else if constexpr (sizeof(T) == 2)
				return DEV9read16 ? DEV9read16(phys) : 0;
			else
				return DEV9read32 ? DEV9read32(phys) : 0;
		}
		return 0;
	}

	template <typename T>
	void iopMemWrite(uint32_t addr, T value)
	{
		const uint32_t phys = addr & 0x1FFFFFFF;
		const uint32_t page = phys >> 16;
		const uint32_t off = addr & 0xFFFF;

		// Register and drive writes are routed before the cache-isolation test below, so that
		// state does not stop them.
		if (page == PageHw)
		{
			hwWrite<T>(phys, value);
			return;
		}
		if (page == PageCdvd)
		{
			if constexpr (sizeof(T) == 1)
				cdvdWrite(uint8_t(addr), value);
			return; // wider writes find no table entry
		}

		uint8_t* const entry = iopMemWriteTable ? iopMemWriteTable[page] : nullptr;
		if (entry)
		{
			// With the cache isolated, an R3000A sends stores to its cache rather than to memory,
			// so they must not change RAM or drop translated code.
			if (iopRegs.cp0[IopCop0_Status] & IopStatus_IsolateCache)
				return;
			if (off > 0x10000 - sizeof(T))
			{
				writeAcrossPages<T>(addr, value);
				return;
			}
			storeHost<T>(entry + off, value);
			// Pages below 0x80 are RAM and its mirrors. The report follows the store, so that code
			// translated from the old contents is dropped.
			if (page < 0x80)
				iopMemRamWritten(phys, sizeof(T));
			return;
		}

		if (page == PageSif)
		{
			if constexpr (sizeof(T) == 1)
			{
				Console.WriteLn(L"sw8 [0x%08X]=0x%08X", phys, uint32_t(value));
				*sifArea(addr, 1) = value;
			}
			else
			{
				sifWrite(addr, value, sizeof(T));
			}
			return;
		}
		if (page == PageSpu2)
		{
			if constexpr (sizeof(T) == 2)
			{
				if (SPU2write)
					SPU2write(phys, value);
			}
			return;
		}
		if (page == PageDev9)
		{
			if constexpr (sizeof(T) == 1)
			{
				if (DEV9write8) DEV9write8(phys, value);
			}
			else if constexpr (sizeof(T) == 2)
			{
				if (DEV9write16) DEV9write16(phys, value);
			}
			else
			{
				if (DEV9write32) DEV9write32(phys, value);
			}
		}
	}

	// Gives raw host memory, so accesses through it skip the register handlers, and a writer to
	// RAM has to call iopMemRamWritten itself.
	void* iopMemPtr(uint8_t** table, uint32_t addr)
	{
		if (!table)
			return nullptr;
		const uint32_t page = (addr & 0x1FFFFFFF) >> 16;
		uint8_t* const entry = table[page];
		if (!entry)
			return nullptr;
		// The SIF page is backed by 256 bytes only.
		return entry + (addr & (page == PageSif ? 0xFF : 0xFFFF));
	}

	// Starts with the rest of the page and adds following pages while their host addresses run on.
	// From 0x001FFF00 the result is 0x100, because page 0x20 maps back to the start of RAM.
	uint32_t iopMemSpan(uint8_t** table, uint32_t addr)
	{
		if (!table)
			return 0;
		uint32_t page = (addr & 0x1FFFFFFF) >> 16;
		if (!table[page])
			return 0;
		if (page == PageSif)
			return 0x100 - (addr & 0xFF);
		uint32_t span = 0x10000 - (addr & 0xFFFF);
		// The page bound keeps the last ROM page from reading past the table, and the SIF page is
		// excluded because it cannot supply a full 64 KB.
		for (++page; page < IopPageCount && page != PageSif && table[page] && table[page] == table[page - 1] + 0x10000; ++page)
			span += 0x10000;
		return span;
	}
} // namespace

IopMemoryReserve::IopMemoryReserve()
	: _parent(L"IOP Main Memory (2mb)", sizeof(IopMemoryLayout))
{
}

IopMemoryReserve::~IopMemoryReserve()
{
	Release();
}

void IopMemoryReserve::Release()
{
	_parent::Release();
	iopMem = nullptr;
}

// Publishes the memory without building the page tables; that waits for Reset.
void IopMemoryReserve::Commit()
{
	_parent::Commit();
	iopMem = static_cast<IopMemoryLayout*>(m_reserve.GetPtr());
}

void IopMemoryReserve::Reset()
{
	_parent::Reset(); // commit, then zero RAM, the page-0x1F00 memory and the SIF area
	// The pointer has to be current before the tables are built, since their RAM, P and SIF
	// entries are computed from it.
	iopMem = static_cast<IopMemoryLayout*>(m_reserve.GetPtr());
	iopMemBuildTables();
}

void IopMemoryReserve::Decommit()
{
	_parent::Decommit();
	// The entries point into the memory just given up. With null tables, the access routines treat
	// these pages as unmapped.
	iopMemFreeTables();
	iopMem = nullptr;
}

uint8_t iopMemRead8(uint32_t addr) { return iopMemRead<uint8_t>(addr); }
uint16_t iopMemRead16(uint32_t addr) { return iopMemRead<uint16_t>(addr); }
uint32_t iopMemRead32(uint32_t addr) { return iopMemRead<uint32_t>(addr); }
void iopMemWrite8(uint32_t addr, uint8_t value) { iopMemWrite<uint8_t>(addr, value); }
void iopMemWrite16(uint32_t addr, uint16_t value) { iopMemWrite<uint16_t>(addr, value); }
void iopMemWrite32(uint32_t addr, uint32_t value) { iopMemWrite<uint32_t>(addr, value); }

// Widens the range to whole words. For 6 bytes at 0x801FFFFE, start is 0x1FFFFC and words is (2 +
// 6 + 3) / 4 = 2; one word fits before the end of RAM, and the other is cleared from address 0.
void iopMemRamWritten(uint32_t addr, uint32_t bytes)
{
	if (bytes == 0)
		return;
	const uint32_t start = addr & IopRamMask & ~3u;
	// The sum is 64-bit so that a length near 4 GB does not wrap to a small count.
	const uint64_t words = ((addr & 3) + uint64_t(bytes) + 3) / 4;
	// Capped at the size of RAM, so the wrapped part cannot run past the starting word.
	const uint32_t all = uint32_t(std::min<uint64_t>(words, IopRamSize / 4));
	const uint32_t first = std::min(all, (IopRamSize - start) / 4);
	iopCpu->Clear(start, first);
	if (all > first)
		iopCpu->Clear(0, all - first);
}

void* iopMemReadPtr(uint32_t addr) { return iopMemPtr(iopMemReadTable, addr); }
void* iopMemWritePtr(uint32_t addr) { return iopMemPtr(iopMemWriteTable, addr); }
uint32_t iopMemReadSpan(uint32_t addr) { return iopMemSpan(iopMemReadTable, addr); }
uint32_t iopMemWriteSpan(uint32_t addr) { return iopMemSpan(iopMemWriteTable, addr); }
