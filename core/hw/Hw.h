#pragma once

// The EE hardware registers 0x10000000-0x1000FFFF: one 64 KB image that the
// core reads directly (INTC, DMAC), the page handlers the EE memory map
// registers for its sixteen pages, and the interrupt raisers.

#include "ee/R5900.h"

#include "Utilities/FastCall.h"

#include <cstdint>
#include <wx/string.h>

constexpr uint32_t EeHwBase = 0x10000000;
constexpr uint32_t EeHwSize = 0x10000;
constexpr unsigned EeHwPageCount = 16;

alignas(16) extern uint8_t eeHwImage[EeHwSize];

// Register addresses (physical).
enum EeHwRegister : uint32_t
{
	// EE counters: COUNT, MODE, COMP, HOLD at +0x00, +0x10, +0x20, +0x30.
	RCNT0_COUNT = 0x10000000,
	RCNT1_COUNT = 0x10000800,
	RCNT2_COUNT = 0x10001000,
	RCNT3_COUNT = 0x10001800,

	IPU_CMD = 0x10002000,
	IPU_TOP = 0x10002020,

	// DMA channel control registers (CHCR at the channel base, MADR +0x10, QWC +0x20).
	D0_CHCR = 0x10008000, // VIF0
	D1_CHCR = 0x10009000, // VIF1
	D2_CHCR = 0x1000A000, // GIF
	D3_CHCR = 0x1000B000, // fromIPU
	D4_CHCR = 0x1000B400, // toIPU
	D5_CHCR = 0x1000C000, // SIF0
	D6_CHCR = 0x1000C400, // SIF1
	D7_CHCR = 0x1000C800, // SIF2
	D8_CHCR = 0x1000D000, // fromSPR
	D9_CHCR = 0x1000D400, // toSPR

	DMAC_CTRL = 0x1000E000,
	DMAC_STAT = 0x1000E010,
	DMAC_PCR = 0x1000E020,

	INTC_STAT = 0x1000F000,
	INTC_MASK = 0x1000F010,
	SIO_TXFIFO = 0x1000F180,
	DMAC_ENABLER = 0x1000F520,
	DMAC_ENABLEW = 0x1000F590,
};

constexpr uint32_t DmaChcr_STR = 1u << 8;
constexpr uint32_t DmacStat_BusError = 1u << 15;

// The image word/halfword/byte of a register (only the low 16 bits of the address count).
inline uint32_t& eeHwReg32(uint32_t addr) { return *reinterpret_cast<uint32_t*>(&eeHwImage[addr & 0xFFFC]); }
inline uint16_t& eeHwReg16(uint32_t addr) { return *reinterpret_cast<uint16_t*>(&eeHwImage[addr & 0xFFFE]); }
inline uint8_t& eeHwReg8(uint32_t addr) { return eeHwImage[addr & 0xFFFF]; }

// INTC lines.
enum EeIntcLine : unsigned
{
	INTC_GS = 0,
	INTC_SBUS = 1,
	INTC_VBLANK_S = 2,
	INTC_VBLANK_E = 3,
	INTC_VIF0 = 4,
	INTC_VIF1 = 5,
	INTC_VU0 = 6,
	INTC_VU1 = 7,
	INTC_IPU = 8,
	INTC_TIM0 = 9,
	INTC_TIM1 = 10,
	INTC_TIM2 = 11,
	INTC_TIM3 = 12,
};

// Sets INTC_STAT bit `line` (0-31) and brings the next event test near when
// the interrupt can be taken.
void intcRaiseInterrupt(unsigned line);
// Sets DMAC_STAT bit `channel` (0-15) and brings the next event test near
// when the channel's mask bit is set and the DMAC line is enabled.
void dmacRaiseInterrupt(unsigned channel);

// Resets the register image, the debug-output line and the counters' view of
// it, then resets the SPU2 (ignoring its result).
void eeHwReset();

// --------------------------------------------------------------------------------------
//  Page handlers
// --------------------------------------------------------------------------------------
// One reader and one writer per width for each page 0x0-0xF; the address is
// physical.
template <unsigned page> uint8_t KV_FASTCALL eeHwPageRead8(uint32_t addr);
template <unsigned page> uint16_t KV_FASTCALL eeHwPageRead16(uint32_t addr);
template <unsigned page> uint32_t KV_FASTCALL eeHwPageRead32(uint32_t addr);
template <unsigned page> void KV_FASTCALL eeHwPageRead64(uint32_t addr, uint64_t* out);
template <unsigned page> void KV_FASTCALL eeHwPageRead128(uint32_t addr, EeReg128* out);
template <unsigned page> void KV_FASTCALL eeHwPageWrite8(uint32_t addr, uint8_t value);
template <unsigned page> void KV_FASTCALL eeHwPageWrite16(uint32_t addr, uint16_t value);
template <unsigned page> void KV_FASTCALL eeHwPageWrite32(uint32_t addr, uint32_t value);
template <unsigned page> void KV_FASTCALL eeHwPageWrite64(uint32_t addr, const uint64_t* value);
template <unsigned page> void KV_FASTCALL eeHwPageWrite128(uint32_t addr, const EeReg128* value);

// Readers of page 0xF while the IntcStat speed hack is on: reading INTC_STAT
// first moves the EE cycle up to the next scheduled event.
uint16_t KV_FASTCALL eeHwIntcStatRead16(uint32_t addr);
uint32_t KV_FASTCALL eeHwIntcStatRead32(uint32_t addr);

// --------------------------------------------------------------------------------------
//  Text output of emulated software
// --------------------------------------------------------------------------------------
// Writes the text unchanged to the console in colour 7, then restores the
// thread's colour. Null writes an empty text.
void eeConsoleWrite(const wxChar* text);
void eeConsoleWrite(const wxString& text);

// One byte stored to SIO_TXFIFO: collected until a line feed (or a full
// line buffer), then decoded from Shift-JIS and printed while "EEout" is on.
void eeSioTxByte(uint8_t byte);
// Drops a partly collected line.
void eeSioResetLine();
