#pragma once

// The IOP hardware registers 0x1F800000-0x1F80FFFF as the EE reaches them:
// a generic handler set and one set each for pages 1, 3 and 8.

#include "Utilities/FastCall.h"

#include <cstdint>

constexpr uint32_t IopHwBase = 0x1F800000;
constexpr uint32_t IopHwSize = 0x10000;

// Register image (64 KB). The register semantics are not written yet: every
// register reads back what was stored.
alignas(16) extern uint8_t iopHwImage[IopHwSize];

void iopHwReset();

// Generic set (page = IopHwAnyPage) and the page-specific ones (1, 3, 8).
constexpr unsigned IopHwAnyPage = 0xFF;
template <unsigned page> uint8_t KV_FASTCALL iopHwRead8(uint32_t addr);
template <unsigned page> uint16_t KV_FASTCALL iopHwRead16(uint32_t addr);
template <unsigned page> uint32_t KV_FASTCALL iopHwRead32(uint32_t addr);
template <unsigned page> void KV_FASTCALL iopHwWrite8(uint32_t addr, uint8_t value);
template <unsigned page> void KV_FASTCALL iopHwWrite16(uint32_t addr, uint16_t value);
template <unsigned page> void KV_FASTCALL iopHwWrite32(uint32_t addr, uint32_t value);
