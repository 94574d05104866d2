#pragma once

// Linking a compiled SuperVU program: every block's final jumps, and the code
// addresses loaded for conditional branches, are patched to their successors'
// code once every block has some.

#include <cstdint>

// A jumpPatchSites entry with this bit holds the address of a rel32 field;
// without it, the address of a 32-bit code-address slot. 0 and ~0 are no site.
constexpr uint32_t SvuRelativeSite = 0x80000000u;
constexpr uint32_t SvuNoSite = 0xFFFFFFFFu;

// Patches the sites of every block of svuBlocks, one per successor in order.
void svuLinkProgram();
