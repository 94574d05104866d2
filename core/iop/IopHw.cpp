// IOP hardware registers seen from the EE: a plain register image for now.

#include "iop/IopHw.h"

#include "cdvd/Cdvd.h"

#include <cstring>

alignas(16) uint8_t iopHwImage[IopHwSize];

void iopHwReset()
{
	std::memset(iopHwImage, 0, sizeof(iopHwImage));
	cdvdRegistersReset();
}

namespace
{
	template <typename T>
	T& iopHwReg(uint32_t addr)
	{
		return *reinterpret_cast<T*>(&iopHwImage[(addr & (IopHwSize - 1)) & ~(uint32_t)(sizeof(T) - 1)]);
	}
} // namespace

template <unsigned page>
uint8_t KV_FASTCALL iopHwRead8(uint32_t addr)
{
	return iopHwReg<uint8_t>(addr);
}

template <unsigned page>
uint16_t KV_FASTCALL iopHwRead16(uint32_t addr)
{
	return iopHwReg<uint16_t>(addr);
}

template <unsigned page>
uint32_t KV_FASTCALL iopHwRead32(uint32_t addr)
{
	return iopHwReg<uint32_t>(addr);
}

template <unsigned page>
void KV_FASTCALL iopHwWrite8(uint32_t addr, uint8_t value)
{
	iopHwReg<uint8_t>(addr) = value;
}

template <unsigned page>
void KV_FASTCALL iopHwWrite16(uint32_t addr, uint16_t value)
{
	iopHwReg<uint16_t>(addr) = value;
}

template <unsigned page>
void KV_FASTCALL iopHwWrite32(uint32_t addr, uint32_t value)
{
	iopHwReg<uint32_t>(addr) = value;
}

#define KV_IOPHW_INSTANTIATE(page)                                      \
	template uint8_t KV_FASTCALL iopHwRead8<page>(uint32_t);            \
	template uint16_t KV_FASTCALL iopHwRead16<page>(uint32_t);          \
	template uint32_t KV_FASTCALL iopHwRead32<page>(uint32_t);          \
	template void KV_FASTCALL iopHwWrite8<page>(uint32_t, uint8_t);     \
	template void KV_FASTCALL iopHwWrite16<page>(uint32_t, uint16_t);   \
	template void KV_FASTCALL iopHwWrite32<page>(uint32_t, uint32_t);

KV_IOPHW_INSTANTIATE(IopHwAnyPage)
KV_IOPHW_INSTANTIATE(1)
KV_IOPHW_INSTANTIATE(3)
KV_IOPHW_INSTANTIATE(8)
#undef KV_IOPHW_INSTANTIATE
