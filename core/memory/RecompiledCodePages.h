#pragma once

// Write protection of EE RAM pages that recompiled code came from: the first
// write into such a page faults, the page loses its protection, becomes
// manual (its blocks check themselves from then on) and its code is cleared.

#include "Utilities/PageFaultSource.h"

#include <cstdint>

enum EeCodePageMode : uint32_t
{
	CodePage_Untracked = 0,
	CodePage_Protected = 1, // host page read-only
	CodePage_Manual = 2,    // unprotected after a write fault
};

struct EeCodePageRecord
{
	uint32_t address; // page-aligned EE address it was last protected under
	uint32_t mode;    // EeCodePageMode
};

constexpr uint32_t EeCodePageCount = 0x2000000 >> 12;
extern EeCodePageRecord eeCodePageTable[EeCodePageCount];

// Clears the table and makes all of EE RAM writable again.
void eeResetCodePageProtection();
// -1 when the page is not EE RAM, 1 when it is manual, else 0.
int eeGetRamPageInfo(uint32_t addr);
// Write-protects the EE RAM page of the address.
void eeProtectCodePage(uint32_t addr);
// Unprotects the page at this RAM offset, makes it manual and clears its code.
void eeClearCodePage(uint32_t offset);

class RecompiledCodePageListener : public EventListener_PageFault
{
protected:
	void OnPageFaultEvent(const PageFaultEvent& info, bool& handled) override;
};
