/*
 * Keeps a record for each EE RAM page and uses host write protection to notice when translated
 * code goes stale. A write to a protected page faults, the listener turns the host address into a
 * RAM offset, and eeClearCodePage unprotects the page and clears its code.
 */
#include "memory/RecompiledCodePages.h"

#include "memory/Memory.h"
#include "settings/TraceLog.h"

#include <cstring>

EeCodePageRecord eeCodePageTable[EeCodePageCount];

namespace
{
	// RAM offset of an EE address through the physical map; EeRamSize or more
	// when the page is not EE RAM.
	uint32_t eeRamOffset(uint32_t addr)
	{
		if (!eeMemBase)
			return EeRamSize;
		// The mask folds the 0x80000000 and 0xA0000000 views together: 0x80100000 becomes
		// 0x00100000.
		const uint8_t* p = static_cast<const uint8_t*>(vtlbGetPhysicalPointer(addr & 0x1FFFFFFF));
		if (!p)
			return EeRamSize;
		// The boot ROM lies behind Main in the same layout, so 0x1FC00000 gives 0x2004000, which
		// callers reject.
		return (uint32_t)(p - eeMemBase->Main);
	}

	uint8_t* eeRamPage(uint32_t offset)
	{
		return eeMemBase->Main + (offset & ~VtlbPageMask);
	}
} // namespace

void eeResetCodePageProtection()
{
	std::memset(eeCodePageTable, 0, sizeof(eeCodePageTable));
	if (eeMemBase)
		HostMemProtect(eeMemBase->Main, EeRamSize, PageAccess_ReadWrite());
}

int eeGetRamPageInfo(uint32_t addr)
{
	const uint32_t offset = eeRamOffset(addr);
	if (offset >= EeRamSize)
		return -1;
	return eeCodePageTable[offset >> VtlbPageBits].mode == CodePage_Manual ? 1 : 0;
}

void eeProtectCodePage(uint32_t addr)
{
	addr &= ~VtlbPageMask;
	const uint32_t offset = eeRamOffset(addr);
	if (offset >= EeRamSize)
		return;
	EeCodePageRecord& record = eeCodePageTable[offset >> VtlbPageBits];
	// Updated even if the page is already protected, because eeClearCodePage clears the code under
	// this address.
	record.address = addr;
	if (record.mode == CodePage_Protected)
		return;
	if (ConsoleLogs.EErecPerf.IsActive())
		ConsoleLogs.EErecPerf.WriteLn(record.mode == CodePage_Manual ? "Re-protecting page @ 0x%05x" : "Protected page @ 0x%05x", addr >> 12);
	record.mode = CodePage_Protected;
	HostMemProtect(eeRamPage(offset), VtlbPageSize, PageAccess_ReadOnly());
}

void eeClearCodePage(uint32_t offset)
{
	if (!eeMemBase || offset >= EeRamSize)
		return;
	HostMemProtect(eeRamPage(offset), VtlbPageSize, PageAccess_ReadWrite());
	EeCodePageRecord& record = eeCodePageTable[offset >> VtlbPageBits];
	record.mode = CodePage_Manual;
	// The length counts 32-bit instructions, not bytes.
	eeCpu->Clear(record.address, VtlbPageSize / 4);
}

void RecompiledCodePageListener::OnPageFaultEvent(const PageFaultEvent& info, bool& handled)
{
	if (!eeMemBase)
		return;
	// An address below Main wraps to a huge unsigned value, so one comparison rejects both sides.
	const uintptr_t offset = info.addr - (uintptr_t)eeMemBase->Main;
	if (offset >= EeRamSize)
		return;
	eeClearCodePage((uint32_t)offset);
	handled = true;
}
