#pragma once

// The per-unit dispatch tables of the VU instructions. VuUpperTable is
// indexed by bits 0-5 of the upper word, VuLowerTable by bits 25-31 of the
// lower word; their second-level entries dispatch on the same `code`. Each
// unit's tables reach only that unit's handlers: index [0] is VU0's, [1] VU1's.

#include <array>
#include <cstdint>

using VuOp = void (*)();

extern const std::array<VuOp, 64> VuUpperTable[2];
extern const std::array<std::array<VuOp, 32>, 4> VuUpperExtTable[2]; // tables 60-63
extern const std::array<VuOp, 128> VuLowerTable[2];
extern const std::array<VuOp, 64> VuLowerSpecialTable[2];
extern const std::array<std::array<VuOp, 32>, 4> VuLowerExtTable[2]; // tables 60-63

// The mnemonic of every entry, the same for both units; null for an empty
// entry; a second-level entry carries the name of the table it leads to.
extern const std::array<const char*, 64> VuUpperNames;
extern const std::array<std::array<const char*, 32>, 4> VuUpperExtNames;
extern const std::array<const char*, 128> VuLowerNames;
extern const std::array<const char*, 64> VuLowerSpecialNames;
extern const std::array<std::array<const char*, 32>, 4> VuLowerExtNames;

// The mnemonic of an upper or lower word after all dispatch levels; null
// when it reaches an empty entry.
const char* vuUpperMnemonic(uint32_t code);
const char* vuLowerMnemonic(uint32_t code);
