#pragma once

// The UNPACK element functions (one quadword of VU data memory per call),
// the write-mask arrays and the interpreter loops that write a whole UNPACK.

#include "vif/Vif.h"

#include <array>
#include <cstdint>

// Bytes per element, by format (command & 0x0F): S-32 ... V4-5.
extern const uint8_t vifUnpackElementSize[16];

// Decodes one element at source and writes the quadword at destination by
// the VIF's MODE, mask and row/column values; difference mode and MODE 3
// update row.
typedef void (*VifUnpackElementFn)(uint32_t* destination, const uint8_t* source);

// 256 entries per VIF (VIF0 first): index (MODE*2 + usn)*32 + m*16 + format.
// Formats 3, 7 and 11 are null.
constexpr unsigned VifUnpackElementsPerVif = 256;
extern const std::array<VifUnpackElementFn, 2 * VifUnpackElementsPerVif> vifUnpackElementTable;

inline uint32_t vifUnpackElementIndex(unsigned vif, unsigned mode, bool usn, unsigned commandLow5)
{
	return vif * VifUnpackElementsPerVif + ((mode & 3) * 2 + (usn ? 1 : 0)) * 32 + (commandLow5 & 0x1F);
}

// The masked write as three arrays, indexed 4 * cycle row + field, one set
// per VIF so that the two units never share them.
alignas(16) extern uint32_t vifMaskKeepData[2][16];
alignas(16) extern uint32_t vifMaskKeepOld[2][16];
alignas(16) extern uint32_t vifMaskFill[2][16];

// Fills the VIF's mask arrays from MASK, row and column.
void vifUnpackSetupMasks(unsigned vif, const VifState& state, const VifRegisters& regs);

// Writes all NUM quadwords of the UNPACK whose data start at source;
// sourceBytes bytes from source are readable (bytes past them read as 0).
typedef void (*VifUnpackLoopFn)(const uint8_t* source, uint32_t sourceBytes);

// 4 per VIF (VIF0 first), indexed filling + 2 * (MODE != 0), where filling
// means CYCLE.CL < CYCLE.WL.
extern const VifUnpackLoopFn vifUnpackLoopTable[8];

inline VifUnpackLoopFn vifUnpackLoopFor(unsigned vif, const VifRegisters& regs)
{
	const bool filling = regs.cycle.cl < regs.cycle.wl;
	return vifUnpackLoopTable[vif * 4 + (filling ? 1 : 0) + ((regs.mode & 3) ? 2 : 0)];
}

// The state and registers the unpacks of a VIF work on.
VifState& vifUnpackState(unsigned vif);
VifRegisters& vifUnpackRegs(unsigned vif);
