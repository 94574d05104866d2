// Stand-ins for the neighbours the vtlb calls before they exist: the data
// cache model (every access served from memory), the dispatcher stubs of
// generated code and the CPU provider pack's recompiler record. Each goes
// when its real definition is written.

#include "vtlb.h"
#include "System/VmHostMemory.h"

#include <cstring>

namespace
{
	// The host location of a direct page, as the vtlb resolves it.
	void* HostAddress(uint32_t addr)
	{
		return (void*)(uintptr_t)(addr + (uint32_t)vtlbRecord.vtlbVirtualMap[addr >> VtlbPageBits]);
	}

	template <typename T>
	T Load(uint32_t addr)
	{
		T v;
		std::memcpy(&v, HostAddress(addr), sizeof(T));
		return v;
	}

	template <typename T>
	void Store(uint32_t addr, const T& v)
	{
		std::memcpy(HostAddress(addr), &v, sizeof(T));
	}
} // namespace

uint8_t dcacheRead8(uint32_t addr) { return Load<uint8_t>(addr); }
uint16_t dcacheRead16(uint32_t addr) { return Load<uint16_t>(addr); }
uint32_t dcacheRead32(uint32_t addr) { return Load<uint32_t>(addr); }
uint64_t dcacheRead64(uint32_t addr) { return Load<uint64_t>(addr); }
void dcacheWrite8(uint32_t addr, uint8_t data) { Store(addr, data); }
void dcacheWrite16(uint32_t addr, uint16_t data) { Store(addr, data); }
void dcacheWrite32(uint32_t addr, uint32_t data) { Store(addr, data); }
void dcacheWrite64(uint32_t addr, uint64_t data) { Store(addr, data); }
void dcacheWrite128(uint32_t addr, const EeReg128& data) { Store(addr & ~15u, data); }

void vtlbGenerateDispatchers()
{
}

bool IsEeRecompilerAvailable()
{
	return false;
}
