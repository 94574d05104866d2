#pragma once

// SuperVU's load, store and VF/VI move lower-op emitters. Every address a
// guest forms is masked to the unit's memory before it is used: VU1's 16 KB
// data memory, or VU0's 4 KB and its window onto VU1's register file, so no
// access leaves VU memory. The VF registers the ops touch are worked on in
// the register file (every cached XMM register goes home first).

#include <cstdint>

struct VuRegisters;

// Turns the VU address (in quadwords; only its low 16 bits count) held in host
// register `reg` into the host address of that quadword of `unit`'s memory:
// VU1 wraps at 16 KB; VU0 wraps at 4 KB, with bit 10 set it reaches VU1's VF
// and VI registers (64 quadwords, wrapping). Changes the host flags.
void svuVuMemAddress(int reg, unsigned unit);
// Emits the store of the `dest`-selected lanes of `lanes` (x = bit 3) to the
// quadword whose host address is in `addressReg`; EAX is clobbered.
void svuStoreLanes(int addressReg, const uint32_t* lanes, unsigned dest);
// The same, loading the quadword at `addressReg` into the selected lanes.
void svuLoadLanes(uint32_t* lanes, int addressReg, unsigned dest);

void svuLQ(VuRegisters& regs, uint32_t info);
void svuSQ(VuRegisters& regs, uint32_t info);
void svuLQI(VuRegisters& regs, uint32_t info);
void svuLQD(VuRegisters& regs, uint32_t info);
void svuSQI(VuRegisters& regs, uint32_t info);
void svuSQD(VuRegisters& regs, uint32_t info);
void svuILW(VuRegisters& regs, uint32_t info);
void svuISW(VuRegisters& regs, uint32_t info);
void svuILWR(VuRegisters& regs, uint32_t info);
void svuISWR(VuRegisters& regs, uint32_t info);
void svuMOVE(VuRegisters& regs, uint32_t info);
void svuMR32(VuRegisters& regs, uint32_t info);
void svuMFIR(VuRegisters& regs, uint32_t info);
void svuMTIR(VuRegisters& regs, uint32_t info);
