// SuperVU program linking.

#include "x86/supervu/SuperVuLink.h"

#include "x86/supervu/SuperVuAnalysis.h"

#include <cstring>

// Stores each successor's code address in the block's site of the same index, skipping empty sites
// and successors without code.
void svuLinkProgram()
{
	for (auto& block : svuBlocks)
	{
		const size_t sites = sizeof(block->jumpPatchSites) / sizeof(block->jumpPatchSites[0]);
		for (size_t i = 0; i < block->successors.size() && i < sites; ++i)
		{
			const uint32_t site = block->jumpPatchSites[i];
			const SuperVuBlock* successor = block->successors[i];
			if (site == 0 || site == SvuNoSite || !successor->codeStart)
				continue;
			const uint32_t target = (uint32_t)(uintptr_t)successor->codeStart;
			uint8_t* at = reinterpret_cast<uint8_t*>((uintptr_t)(site & ~SvuRelativeSite));
			// A rel32 counts from the end of its four bytes: field 0x1000 and target 0x1100 give
			// 0xFC.
			const uint32_t value = (site & SvuRelativeSite) ? target - ((uint32_t)(uintptr_t)at + 4) : target;
			std::memcpy(at, &value, 4);
		}
	}
}
