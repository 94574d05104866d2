#pragma once

// The GS privileged registers as the EE sees them: the 8 KB image
// gsPrivRegs behind the 64 KB window at 0x12000000, the side effects of
// writes (event acknowledge, GS reset, interrupt masks, video mode, bus
// direction), the reset and the savestate block.

#include "ee/R5900.h"

#include "Utilities/FastCall.h"

#include <cstddef>
#include <cstdint>

class SaveStateBase;

constexpr size_t GsPrivRegsSize = 0x2000;
// Offset of address A in the image: A & 0x13FF (two 1 KB halves, mirrored).
alignas(16) extern uint8_t gsPrivRegs[GsPrivRegsSize];

// Offsets in the image.
enum GsRegisterOffset : uint32_t
{
	GsReg_SMODE1 = 0x0010,
	GsReg_SMODE2 = 0x0020,
	GsReg_CSR = 0x1000,
	GsReg_IMR = 0x1010,
	GsReg_BUSDIR = 0x1040,
	GsReg_SIGLBLID = 0x1080,
};

constexpr uint32_t GsAddr_SMODE1 = 0x12000010;
constexpr uint32_t GsAddr_SMODE2 = 0x12000020;
constexpr uint32_t GsAddr_CSR = 0x12001000;
constexpr uint32_t GsAddr_IMR = 0x12001010;
constexpr uint32_t GsAddr_BUSDIR = 0x12001040;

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

inline uint64_t& gsReg64(uint32_t offset) { return *reinterpret_cast<uint64_t*>(&gsPrivRegs[offset & 0x1FF8]); }
inline uint32_t& gsReg32(uint32_t offset) { return *reinterpret_cast<uint32_t*>(&gsPrivRegs[offset & 0x1FFC]); }

// 0 NTSC, 1 PAL, 2 progressive scan.
extern uint32_t gsDisplayMode;
// Bit 0 of the last SMODE2 write.
extern uint8_t gsInterlaceFlag;

// The register actions, shared by every width.
void gsWriteCsr(uint32_t value);
void gsWriteImr(uint32_t value);
// SMODE1 sets the display mode, SMODE2 the interlace flag; other addresses do nothing.
void gsUpdateVideoMode(uint32_t addr, uint32_t value);
// Recomputes the vsync rate when the mode changes.
void gsSetDisplayMode(uint32_t mode);
void gsRaiseInterrupt();

// The GS part of a machine reset: drops the GS thread's queue, queues a GS
// reset, clears the image to CSR and IMR's reset values; the display mode stays.
void gsResetRegisters();
// Zeroes the image.
void gsClearRegisters();
// The image and the display mode, inside the "EE-Subsystems" section.
void gsRegsFreeze(SaveStateBase& state);

// Handlers of the window (physical address). Reads of every width return the
// image at addr & 0x13FF.
uint8_t KV_FASTCALL gsRead8(uint32_t addr);
uint16_t KV_FASTCALL gsRead16(uint32_t addr);
uint32_t KV_FASTCALL gsRead32(uint32_t addr);
void KV_FASTCALL gsRead64(uint32_t addr, uint64_t* out);
void KV_FASTCALL gsRead128(uint32_t addr, EeReg128* out);

void KV_FASTCALL gsWrite8(uint32_t addr, uint8_t value);
void KV_FASTCALL gsWrite16(uint32_t addr, uint16_t value);
void KV_FASTCALL gsWrite32(uint32_t addr, uint32_t value);

// 64/128-bit writes: page 0x12000000, page 0x12001000, pages 0x12002000-0x1200F000.
void KV_FASTCALL gsWriteDisplay64(uint32_t addr, const uint64_t* value);
void KV_FASTCALL gsWriteDisplay128(uint32_t addr, const EeReg128* value);
void KV_FASTCALL gsWriteControl64(uint32_t addr, const uint64_t* value);
void KV_FASTCALL gsWriteControl128(uint32_t addr, const EeReg128* value);
void KV_FASTCALL gsWriteMirror64(uint32_t addr, const uint64_t* value);
void KV_FASTCALL gsWriteMirror128(uint32_t addr, const EeReg128* value);
