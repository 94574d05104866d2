#pragma once

// The information word every SuperVU op emitter receives: which host XMM
// registers hold the half's operands, as register assignment chose them.

#include "x86/supervu/SuperVuProgram.h"

#include <cstdint>

constexpr uint32_t SvuInfoComputesFlags = 1u << 4;
constexpr uint32_t SvuInfoAlwaysSet = 1u << 6;
constexpr uint32_t SvuInfoUpperIsFmac = 1u << 31; // lower ops only
constexpr uint32_t SvuInfoNoTemp = 15;

inline unsigned svuInfoS(uint32_t info) { return info >> 8 & 0xF; }
inline unsigned svuInfoT(uint32_t info) { return info >> 12 & 0xF; }
inline unsigned svuInfoDest(uint32_t info) { return info >> 16 & 0xF; }
inline unsigned svuInfoAcc(uint32_t info) { return info >> 20 & 0xF; }
inline unsigned svuInfoTemp(uint32_t info) { return info >> 24 & 0xF; }

// Packs the word of one half (SvuLowerHalf / SvuUpperHalf) of an assigned
// pair; `word` is that half's instruction word.
uint32_t svuPackOpInfo(const SuperVuInstr& pair, unsigned half, uint32_t word);
// Before a half's emitter runs: puts its operands into the XMM registers the
// assignment chose (sources read, the destination and accumulator written,
// read too when only some lanes are written), claims and releases its
// temporaries, marks them all needed, and returns the packed word.
uint32_t svuBuildOpInfo(const SuperVuInstr& pair, unsigned half, uint32_t word);
