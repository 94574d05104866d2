#pragma once

// The IOP hardware registers 0x1F800000-0x1F80FFFF: the register image, the
// interrupt controller, the DMA interrupt registers, and the handler sets of
// pages 1, 3 and 8 and of the rest of the range. The IOP memory map and the
// EE memory map reach the registers through the same handlers.

#include "Utilities/FastCall.h"

#include <cstdint>
#include <cstring>

constexpr uint32_t IopHwBase = 0x1F800000;
constexpr uint32_t IopHwSize = 0x10000;

alignas(16) extern uint8_t iopHwImage[IopHwSize];

// Offsets into the image of the registers the IOP code itself looks at.
enum IopHwRegister : uint32_t
{
	IopHw_IStat = 0x1070,
	IopHw_IMask = 0x1074,
	IopHw_ICtrl = 0x1078,
	IopHw_Dpcr = 0x10F0,
	IopHw_Dicr = 0x10F4,
	IopHw_Dpcr2 = 0x1570,
	IopHw_Dicr2 = 0x1574,
	IopHw_Stdout = 0x380C,
	IopHw_Dma2Chcr = 0x10A8,
};

// Bit 24 of a channel's CHCR: busy, and the start request when written.
constexpr uint32_t IopChcr_Busy = 1u << 24;

// Image access by offset (masked to the image; unaligned offsets are fine).
inline uint32_t& iopHwReg32(uint32_t offset)
{
	return *reinterpret_cast<uint32_t*>(&iopHwImage[offset & (IopHwSize - 4)]);
}
inline uint16_t& iopHwReg16(uint32_t offset)
{
	return *reinterpret_cast<uint16_t*>(&iopHwImage[offset & (IopHwSize - 2)]);
}

// Interrupt lines (I_STAT bits).
enum IopInterruptLine : unsigned
{
	IopInt_Vblank = 0,
	IopInt_Cdrom = 2,
	IopInt_Dma = 3,
	IopInt_Sio0 = 7,
	IopInt_Spu = 9,
	IopInt_Evblank = 11,
	IopInt_Pcmcia = 13,
	IopInt_Sio2 = 17,
	IopInt_Usb = 22,
	IopInt_Fwre = 24,
};

// Clears the image and resets the units behind it.
void iopHwReset();
// Clears the image alone.
void iopHwClearImage();

// Sets I_STAT bit `line` and runs the interrupt test.
void iopRaiseInterrupt(unsigned line);
// Channel interrupts through DICR (channels 0-6) and DICR2 (7-13): only when
// the channel's enable bit is set.
void iopDmaInterrupt(unsigned channel);
void iopDmaInterrupt2(unsigned channel);

// The register's name for hardware traces ("unknown" when it has none).
const char* iopHwRegisterName(uint32_t addr, unsigned bits);

// The IOP's character output: one byte written to STDOUT.
void iopStdoutByte(uint8_t byte);
void iopStdoutReset();

// Handler sets: the generic one (page = IopHwAnyPage) and pages 1, 3 and 8.
// Each takes the physical address; reads return the value zero-extended.
constexpr unsigned IopHwAnyPage = 0xFF;
template <unsigned page>
uint8_t KV_FASTCALL iopHwRead8(uint32_t addr);
template <unsigned page>
uint16_t KV_FASTCALL iopHwRead16(uint32_t addr);
template <unsigned page>
uint32_t KV_FASTCALL iopHwRead32(uint32_t addr);
template <unsigned page>
void KV_FASTCALL iopHwWrite8(uint32_t addr, uint8_t value);
template <unsigned page>
void KV_FASTCALL iopHwWrite16(uint32_t addr, uint16_t value);
template <unsigned page>
void KV_FASTCALL iopHwWrite32(uint32_t addr, uint32_t value);
