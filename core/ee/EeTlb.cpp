// The EE TLB: its entries, how they are mapped into the virtual TLB, and the
// TLB instructions.

#include "ee/EeTlb.h"

#include "memory/Memory.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

namespace
{
	// The fixed scratch-pad window: a scratch-pad entry here maps nothing else.
	constexpr uint32_t ScratchPadWindow = 0x70000000;
	constexpr uint32_t ScratchPadBit = 0x80000000;
	constexpr uint32_t EntryLoValid = 2;
	constexpr uint32_t PageWords = VtlbPageSize / 4;

	// Index and Random name 64 entries but the table has 48: the others are
	// refused with a developer warning rather than read or written past its end.
	bool eeTlbIndexValid(uint32_t n, const wchar_t* op)
	{
		if (n < EeTlbEntryCount)
			return true;
		if (DevConsoleEnabled)
			DevConsole.Warning(L"%s: TLB index %u names no entry; ignored", op, n);
		return false;
	}

	// Visits the 4 KB pages one half (even or odd) of an entry maps: calls
	// fn(virtual page address, physical page address) for each.
	template <typename PageFn>
	void forEachHalfPage(const EeTlbEntry& e, bool odd, PageFn fn)
	{
		const uint32_t entryLo = odd ? e.EntryLo1 : e.EntryLo0;
		if ((entryLo & EntryLoValid) == 0)
			return;

		const uint32_t pfn = odd ? e.pfn1 : e.pfn0;
		const uint32_t first = (e.vpn2 >> VtlbPageBits) + (odd ? e.maskPages + 1 : 0);
		const uint32_t end = first + e.maskPages + 1;
		const uint32_t match = (~e.maskPages & 0x7ffff) << 1;
		for (uint32_t p = first; p < end; ++p)
		{
			if ((p & match) == (first & match))
				fn(p << VtlbPageBits, pfn + (p - first) * VtlbPageSize);
		}
	}

	template <typename PageFn>
	void forEachValidPage(const EeTlbEntry& e, PageFn fn)
	{
		forEachHalfPage(e, false, fn);
		forEachHalfPage(e, true, fn);
	}

	void eeTlbWriteIndexed(uint32_t n)
	{
		eeTlbUnmap(n);
		EeTlbEntry& e = eeTlb[n];
		e.PageMask = cpuRegs.CP0.PageMask;
		e.EntryHi = cpuRegs.CP0.EntryHi;
		e.EntryLo0 = cpuRegs.CP0.EntryLo0;
		e.EntryLo1 = cpuRegs.CP0.EntryLo1;
		eeTlbWriteEntry(n);
	}

	// Fields 5-12 from the four COP0 words.
	void eeTlbDeriveFields(EeTlbEntry& e)
	{
		e.maskPages = (e.PageMask >> 13) & 0xfff;
		e.maskPagesInv = ~e.maskPages & 0xfff;
		e.isGlobal = e.EntryLo0 & e.EntryLo1 & 1;
		e.asid = e.EntryHi & 0xfff;
		e.vpn2 = e.EntryHi & (~e.maskPages << 13);
		e.pfn0 = (e.EntryLo0 & (~e.maskPages << 6)) << 6;
		e.pfn1 = (e.EntryLo1 & (~e.maskPages << 6)) << 6;
		e.scratchPad = e.EntryLo0 & ScratchPadBit;
	}
} // namespace

void eeTlbWriteEntry(unsigned n)
{
	if (n >= EeTlbEntryCount)
		return;

	EeTlbEntry& e = eeTlb[n];
	e.PageMask = cpuRegs.CP0.PageMask;
	e.EntryHi = cpuRegs.CP0.EntryHi;
	e.EntryLo0 = cpuRegs.CP0.EntryLo0;
	e.EntryLo1 = cpuRegs.CP0.EntryLo1;
	eeTlbDeriveFields(e);
	eeTlbMap(n);
}

void eeTlbFreeze(SaveStateBase& state)
{
	if (state.IsSaving())
	{
		state.Freeze(eeTlb);
		return;
	}
	EeTlbEntry loaded[EeTlbEntryCount];
	state.Freeze(loaded);
	// The pages the replaced entries map stay no longer mapped.
	for (unsigned i = 0; i < EeTlbEntryCount; ++i)
		eeTlbUnmap(i);
	// The derived fields drive the page walks: a stored one is not trusted.
	for (unsigned i = 0; i < EeTlbEntryCount; ++i)
	{
		eeTlb[i] = loaded[i];
		eeTlbDeriveFields(eeTlb[i]);
	}
}

void eeTlbMap(unsigned n)
{
	if (n >= EeTlbEntryCount)
		return;

	const EeTlbEntry& e = eeTlb[n];
	if (e.scratchPad != 0 && eeMemBase != nullptr)
		vtlbMapBuffer(e.vpn2, eeMemBase->Scratch);
	if (e.vpn2 == ScratchPadWindow)
		return;

	forEachValidPage(e, [](uint32_t vaddr, uint32_t paddr) {
		vtlbMapVirtual(vaddr, paddr, VtlbPageSize);
		eeCpu->Clear(vaddr, PageWords);
	});
}

void eeTlbUnmap(unsigned n)
{
	if (n >= EeTlbEntryCount)
		return;

	const EeTlbEntry& e = eeTlb[n];
	if (e.scratchPad != 0)
	{
		vtlbUnmapVirtual(e.vpn2, 4 * VtlbPageSize);
		return;
	}

	forEachValidPage(e, [](uint32_t vaddr, uint32_t) {
		vtlbUnmapVirtual(vaddr, VtlbPageSize);
		eeCpu->Clear(vaddr, PageWords);
	});
}

namespace EeInterp
{
	void TLBR()
	{
		EeCop0Registers& cp0 = cpuRegs.CP0;
		if (DevConsoleEnabled)
			DevConsole.Warning(L"COP0_TLBR %d:%x,%x,%x,%x\n", cp0.Index, cp0.PageMask, cp0.EntryHi,
				cp0.EntryLo0, cp0.EntryLo1);

		const uint32_t n = cp0.Index & 0x3f;
		static const EeTlbEntry noEntry = {};
		const EeTlbEntry& e = eeTlbIndexValid(n, L"COP0_TLBR") ? eeTlb[n] : noEntry;

		// The G bit given back is the stored EntryHi's bit 12.
		const uint32_t global = (e.EntryHi >> 12) & 1;
		cp0.PageMask = e.PageMask;
		cp0.EntryHi = e.EntryHi & ~(e.PageMask | 0x1f00);
		cp0.EntryLo0 = (e.EntryLo0 & ~1u) | global;
		cp0.EntryLo1 = (e.EntryLo1 & ~1u) | global;
	}

	void TLBWI()
	{
		const uint32_t n = cpuRegs.CP0.Index & 0x3f;
		if (eeTlbIndexValid(n, L"COP0_TLBWI"))
			eeTlbWriteIndexed(n);
	}

	void TLBWR()
	{
		const EeCop0Registers& cp0 = cpuRegs.CP0;
		if (DevConsoleEnabled)
			DevConsole.Warning(L"COP0_TLBWR %d:%x,%x,%x,%x\n", cp0.Random, cp0.PageMask, cp0.EntryHi,
				cp0.EntryLo0, cp0.EntryLo1);

		const uint32_t n = cp0.Random & 0x3f;
		if (eeTlbIndexValid(n, L"COP0_TLBWR"))
			eeTlbWriteIndexed(n);
	}

	void TLBP()
	{
		const uint32_t entryHi = cpuRegs.CP0.EntryHi;
		for (uint32_t n = 0; n < EeTlbEntryCount; ++n)
		{
			const EeTlbEntry& e = eeTlb[n];
			const bool vpnMatches = (entryHi & (~e.maskPages << 13)) == e.vpn2;
			const bool asidMatches = e.isGlobal != 0 || (e.asid & 0xff) == (entryHi & 0xff);
			if (vpnMatches && asidMatches)
			{
				cpuRegs.CP0.Index = n;
				return;
			}
		}
		cpuRegs.CP0.Index = 0x80000000;
	}
} // namespace EeInterp
