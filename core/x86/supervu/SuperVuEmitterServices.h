#pragma once

// Services the SuperVU op emitters call while a pair is compiled: the address
// of a VI register as the pair must see it, a scratch XMM register apart from
// the pair's temporary, and the emitter of opcodes without an implementation.

#include <cstdint>

struct VuRegisters;

// svuGetVIAddress modes.
enum SvuViAccess : int
{
	SvuViWrite = 0,
	SvuViRead = 1,
	SvuViLast = 2, // where the last value was produced
};

// Information-word bit 6: VI addresses come from svuGetVIAddress.
constexpr uint32_t SvuInfoViThroughTable = 1u << 6;

// The host address of VI[reg] (0-31) of the unit being compiled.
uint32_t* svuGetVIAddress(unsigned reg, int mode);
// The same, when the information word asks for it; else the register file's slot.
uint32_t* svuGetVIAddressForInfo(VuRegisters& regs, unsigned reg, int mode, uint32_t info);
// A temporary XMM register that is not the word's first temporary (bits
// 24-27); -1 when none can be freed.
int svuAllocScratchXmm(uint32_t info);
// A scratch XMM register outside `excluded` (bit n: XMMn): svuAllocScratchXmm's
// when it has one, else the lowest-numbered register outside the set,
// borrowed: saved to the 16-byte `spill` cell until it is released.
struct SvuScratchXmm
{
	int reg;
	uint32_t* spill; // null: taken from the allocator
};
SvuScratchXmm svuTakeScratchXmm(uint32_t info, uint32_t excluded, uint32_t* spill);
// Gives the register back (reloading a borrowed one).
void svuReleaseScratchXmm(const SvuScratchXmm& scratch);
// The emitter of every unassigned opcode: emits nothing, warns.
void svuUnknownOp(VuRegisters& regs, uint32_t info);
