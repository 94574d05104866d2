#pragma once

// The GS privileged registers as the EE sees them (the 8 KB register image
// gsRegisterImage is declared with the GS thread): the video-mode registers and the handlers of the 64 KB window at 0x12000000.

#include "gs/MTGS.h"
#include "ee/R5900.h"

#include "Utilities/FastCall.h"

#include <cstdint>

// Offsets in the image.
enum GsRegisterOffset : uint32_t
{
	GsReg_SMODE1 = 0x0010,
	GsReg_SMODE2 = 0x0020,
	GsReg_CSR = 0x1000,
	GsReg_IMR = 0x1010,
	GsReg_SIGLBLID = 0x1080,
};

constexpr uint32_t GsAddr_SMODE1 = 0x12000010;
constexpr uint32_t GsAddr_SMODE2 = 0x12000020;
constexpr uint32_t GsAddr_CSR = 0x12001000;
constexpr uint32_t GsAddr_IMR = 0x12001010;

enum GsCsrBits : uint32_t
{
	GsCsr_SIGNAL = 1u << 0,
	GsCsr_FINISH = 1u << 1,
	GsCsr_HSINT = 1u << 2,
	GsCsr_VSINT = 1u << 3,
	GsCsr_EDWINT = 1u << 4,
	GsCsr_RESET = 1u << 9,
	GsCsr_FIELD = 1u << 13,
};

constexpr uint32_t GsCsr_AfterReset = 0x551B4000;
constexpr uint32_t GsImr_AfterReset = 0x7F00;

inline uint64_t& gsReg64(uint32_t offset) { return *reinterpret_cast<uint64_t*>(&gsRegisterImage[offset & 0x1FF8]); }
inline uint32_t& gsReg32(uint32_t offset) { return *reinterpret_cast<uint32_t*>(&gsRegisterImage[offset & 0x1FFC]); }

// Video mode from SMODE1: 1 when bits 13 and 14 are set, 2 when bit 21 or 22 is, else 0.
extern uint32_t gsVideoMode;
// Bit 0 of the last SMODE2 write.
extern uint32_t gsInterlaceBit;

// SMODE1: sets the video mode (and the vsync rate when it changed); SMODE2:
// keeps bit 0; any other address does nothing.
void gsUpdateVideoMode(uint32_t addr, uint32_t value);

// Clears the image and sets CSR and IMR to their reset values.
void gsResetRegisters();

// Handlers of the window (physical address). Reads of every width return the
// image at addr & 0x13FF.
uint8_t KV_FASTCALL gsRead8(uint32_t addr);
uint16_t KV_FASTCALL gsRead16(uint32_t addr);
uint32_t KV_FASTCALL gsRead32(uint32_t addr);
void KV_FASTCALL gsRead64(uint32_t addr, uint64_t* out);
void KV_FASTCALL gsRead128(uint32_t addr, EeReg128* out);

// 8/16/32-bit writes: CSR and IMR have their own rules, other registers are stored.
void KV_FASTCALL gsWrite8(uint32_t addr, uint8_t value);
void KV_FASTCALL gsWrite16(uint32_t addr, uint16_t value);
void KV_FASTCALL gsWrite32(uint32_t addr, uint32_t value);

// 64/128-bit writers: the generic range, page 0x12000000 and page 0x12001000.
void KV_FASTCALL gsWrite64_generic(uint32_t addr, const uint64_t* value);
void KV_FASTCALL gsWrite128_generic(uint32_t addr, const EeReg128* value);
void KV_FASTCALL gsWrite64_page0(uint32_t addr, const uint64_t* value);
void KV_FASTCALL gsWrite128_page0(uint32_t addr, const EeReg128* value);
void KV_FASTCALL gsWrite64_page1(uint32_t addr, const uint64_t* value);
void KV_FASTCALL gsWrite128_page1(uint32_t addr, const EeReg128* value);
