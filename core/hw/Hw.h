#pragma once

// The EE hardware registers 0x10000000-0x1000FFFF: one 64 KB image that the
// core and generated code read directly (INTC, DMAC), cut into sixteen 4 KB
// pages whose handlers the EE memory map registers.

#include "ee/R5900.h"
#include "hw/Intc.h"

#include "Utilities/FastCall.h"

#include <cstdint>
#include <wx/string.h>

constexpr uint32_t EeHwBase = 0x10000000;
constexpr uint32_t EeHwSize = 0x10000;
constexpr unsigned EeHwPageCount = 16;

// Byte n backs physical address 0x10000000 + n; every register is the first
// word of a 16-byte slot.
alignas(16) extern uint8_t eeHwImage[EeHwSize];

// Register addresses (physical).
// clang-format off
enum EeHwRegister : uint32_t
{
	RCNT0_COUNT = 0x10000000, RCNT0_MODE = 0x10000010, RCNT0_TARGET = 0x10000020, RCNT0_HOLD = 0x10000030,
	RCNT1_COUNT = 0x10000800, RCNT1_MODE = 0x10000810, RCNT1_TARGET = 0x10000820, RCNT1_HOLD = 0x10000830,
	RCNT2_COUNT = 0x10001000, RCNT2_MODE = 0x10001010, RCNT2_TARGET = 0x10001020,
	RCNT3_COUNT = 0x10001800, RCNT3_MODE = 0x10001810, RCNT3_TARGET = 0x10001820,

	IPU_CMD = 0x10002000, IPU_CTRL = 0x10002010, IPU_BP = 0x10002020, IPU_TOP = 0x10002030,

	GIF_CTRL = 0x10003000, GIF_MODE = 0x10003010, GIF_STAT = 0x10003020,
	GIF_TAG0 = 0x10003040, GIF_TAG1 = 0x10003050, GIF_TAG2 = 0x10003060, GIF_TAG3 = 0x10003070,
	GIF_CNT = 0x10003080, GIF_P3CNT = 0x10003090, GIF_P3TAG = 0x100030A0,

	VIF0_STAT = 0x10003800, VIF0_FBRST = 0x10003810, VIF0_ERR = 0x10003820, VIF0_MARK = 0x10003830,
	VIF0_CYCLE = 0x10003840, VIF0_MODE = 0x10003850, VIF0_NUM = 0x10003860, VIF0_MASK = 0x10003870,
	VIF0_CODE = 0x10003880, VIF0_ITOPS = 0x10003890, VIF0_ITOP = 0x100038D0, VIF0_TOP = 0x100038E0,
	VIF0_ROW0 = 0x10003900, VIF0_ROW1 = 0x10003910, VIF0_ROW2 = 0x10003920, VIF0_ROW3 = 0x10003930,
	VIF0_COL0 = 0x10003940, VIF0_COL1 = 0x10003950, VIF0_COL2 = 0x10003960, VIF0_COL3 = 0x10003970,

	VIF1_STAT = 0x10003C00, VIF1_FBRST = 0x10003C10, VIF1_ERR = 0x10003C20, VIF1_MARK = 0x10003C30,
	VIF1_CYCLE = 0x10003C40, VIF1_MODE = 0x10003C50, VIF1_NUM = 0x10003C60, VIF1_MASK = 0x10003C70,
	VIF1_CODE = 0x10003C80, VIF1_ITOPS = 0x10003C90, VIF1_BASE = 0x10003CA0, VIF1_OFST = 0x10003CB0,
	VIF1_TOPS = 0x10003CC0, VIF1_ITOP = 0x10003CD0, VIF1_TOP = 0x10003CE0,
	VIF1_ROW0 = 0x10003D00, VIF1_ROW1 = 0x10003D10, VIF1_ROW2 = 0x10003D20, VIF1_ROW3 = 0x10003D30,
	VIF1_COL0 = 0x10003D40, VIF1_COL1 = 0x10003D50, VIF1_COL2 = 0x10003D60, VIF1_COL3 = 0x10003D70,

	VIF0_FIFO = 0x10004000, VIF1_FIFO = 0x10005000, GIF_FIFO = 0x10006000,
	IPUout_FIFO = 0x10007000, IPUin_FIFO = 0x10007010,

	VIF0_CHCR = 0x10008000, VIF0_MADR = 0x10008010, VIF0_QWC = 0x10008020, VIF0_TADR = 0x10008030,
	VIF0_ASR0 = 0x10008040, VIF0_ASR1 = 0x10008050,
	VIF1_CHCR = 0x10009000, VIF1_MADR = 0x10009010, VIF1_QWC = 0x10009020, VIF1_TADR = 0x10009030,
	VIF1_ASR0 = 0x10009040, VIF1_ASR1 = 0x10009050,
	GIF_CHCR = 0x1000A000, GIF_MADR = 0x1000A010, GIF_QWC = 0x1000A020, GIF_TADR = 0x1000A030,
	GIF_ASR0 = 0x1000A040, GIF_ASR1 = 0x1000A050,
	fromIPU_CHCR = 0x1000B000, fromIPU_MADR = 0x1000B010, fromIPU_QWC = 0x1000B020, fromIPU_TADR = 0x1000B030,
	toIPU_CHCR = 0x1000B400, toIPU_MADR = 0x1000B410, toIPU_QWC = 0x1000B420, toIPU_TADR = 0x1000B430,
	SIF0_CHCR = 0x1000C000, SIF0_MADR = 0x1000C010, SIF0_QWC = 0x1000C020,
	SIF1_CHCR = 0x1000C400, SIF1_MADR = 0x1000C410, SIF1_QWC = 0x1000C420, SIF1_TADR = 0x1000C430,
	SIF2_CHCR = 0x1000C800, SIF2_MADR = 0x1000C810, SIF2_QWC = 0x1000C820,
	fromSPR_CHCR = 0x1000D000, fromSPR_MADR = 0x1000D010, fromSPR_QWC = 0x1000D020, fromSPR_SADR = 0x1000D080,
	toSPR_CHCR = 0x1000D400, toSPR_MADR = 0x1000D410, toSPR_QWC = 0x1000D420, toSPR_TADR = 0x1000D430,
	toSPR_SADR = 0x1000D480,

	DMAC_CTRL = 0x1000E000, DMAC_STAT = 0x1000E010, DMAC_PCR = 0x1000E020, DMAC_SQWC = 0x1000E030,
	DMAC_RBSR = 0x1000E040, DMAC_RBOR = 0x1000E050, DMAC_STADR = 0x1000E060,

	INTC_STAT = 0x1000F000, INTC_MASK = 0x1000F010,
	SIO_LCR = 0x1000F100, SIO_LSR = 0x1000F110, SIO_IER = 0x1000F120, SIO_ISR = 0x1000F130,
	SIO_FCR = 0x1000F140, SIO_BGR = 0x1000F150, SIO_TXFIFO = 0x1000F180, SIO_RXFIFO = 0x1000F1C0,
	SBUS_F200 = 0x1000F200, SBUS_F210 = 0x1000F210, SBUS_F220 = 0x1000F220, SBUS_F230 = 0x1000F230,
	SBUS_F240 = 0x1000F240, SBUS_F250 = 0x1000F250, SBUS_F260 = 0x1000F260,
	MCH_RICM = 0x1000F430, MCH_DRD = 0x1000F440,
	DMAC_ENABLER = 0x1000F520, DMAC_ENABLEW = 0x1000F590,
};
// clang-format on

// Start values after a hardware reset.
constexpr uint32_t SbusF260_AfterReset = 0x1D000060;
constexpr uint32_t DmacEnable_AfterReset = 0x1201;

// The image word/halfword/byte of a register (only the low 16 bits of the address count).
inline uint32_t& eeHwReg32(uint32_t addr) { return *reinterpret_cast<uint32_t*>(&eeHwImage[addr & 0xFFFC]); }
inline uint16_t& eeHwReg16(uint32_t addr) { return *reinterpret_cast<uint16_t*>(&eeHwImage[addr & 0xFFFE]); }
inline uint8_t& eeHwReg8(uint32_t addr) { return eeHwImage[addr & 0xFFFF]; }

// The register's name, the name of the reserved range or FIFO the address
// lies in, or null outside the window. Only the exact register address gets
// the register's name.
const char* eeHwRegisterName(uint32_t addr);

// The RDRAM devices that MCH_DRD has answered for since the last MCH_RICM
// reset of the count (at most 2).
extern uint32_t eeHwRdramDevices;

// Puts the image and the units around it into their start state.
void eeHwReset();

// --------------------------------------------------------------------------------------
//  Page handlers
// --------------------------------------------------------------------------------------
// The address is physical. One 8-bit reader serves all sixteen pages; the
// other members are per page, and the EE memory map shares some of them
// between pages (pages 8-E one read set, page 6 page 4's 16/32/128-bit reads).
uint8_t KV_FASTCALL eeHwRead8(uint32_t addr);
template <unsigned page>
uint16_t KV_FASTCALL eeHwRead16(uint32_t addr);
template <unsigned page>
uint32_t KV_FASTCALL eeHwRead32(uint32_t addr);
template <unsigned page>
void KV_FASTCALL eeHwRead64(uint32_t addr, uint64_t* out);
template <unsigned page>
void KV_FASTCALL eeHwRead128(uint32_t addr, EeReg128* out);
template <unsigned page>
void KV_FASTCALL eeHwWrite8(uint32_t addr, uint8_t value);
template <unsigned page>
void KV_FASTCALL eeHwWrite16(uint32_t addr, uint16_t value);
template <unsigned page>
void KV_FASTCALL eeHwWrite32(uint32_t addr, uint32_t value);
template <unsigned page>
void KV_FASTCALL eeHwWrite64(uint32_t addr, const uint64_t* value);
template <unsigned page>
void KV_FASTCALL eeHwWrite128(uint32_t addr, const EeReg128* value);

// The page whose reader page `page` uses for 16-, 32- and 128-bit reads
// (`wide64` false) or 64-bit reads (`wide64` true).
constexpr unsigned eeHwReadPage(unsigned page, bool wide64)
{
	return (page >= 0x8 && page <= 0xE) ? 0x8 : (page == 0x6 && !wide64) ? 0x4
																		 : page;
}

// Page F's 16- and 32-bit readers while the IntcStat speed hack is on:
// reading INTC_STAT first moves the EE cycle up to the next scheduled event.
uint16_t KV_FASTCALL eeHwRead16IntcStat(uint32_t addr);
uint32_t KV_FASTCALL eeHwRead32IntcStat(uint32_t addr);

// --------------------------------------------------------------------------------------
//  Text output of emulated software
// --------------------------------------------------------------------------------------
// Writes the text unchanged to the console in colour 7, then restores the
// thread's colour. Null writes an empty text.
void eeConsoleWrite(const wxChar* text);
void eeConsoleWrite(const wxString& text);

// One byte stored to SIO_TXFIFO: collected until a line end (a carriage
// return counts as one, a line feed right after it is dropped) or 1023
// bytes, then decoded from Shift-JIS up to its first NUL and printed while
// "EEout" is on. A partly collected line survives a machine reset.
void eeSioTxByte(uint8_t byte);
