#pragma once

// SuperVU's integer lower-op emitters and JALR; the branches are in
// SuperVuBranchOps.h. A VI register cached in a host register always holds
// its 16-bit value zero-extended; EAX is the emitters' scratch and never
// holds one. VI0 is never written.

#include <cstdint>

struct VuRegisters;

// The allocator's content type of a VI register of the unit being compiled.
int svuViType();
// Host register `dest` = the VI register `source` (not VI0), from its host register or memory.
void svuCopyVi(int dest, unsigned source);
// The shared body of IADDI, IADDIU and ISUBIU: It = Is + immediate (16 bits).
void svuAddImmediateVI(VuRegisters& regs, uint16_t immediate, uint32_t info);

void svuIADD(VuRegisters& regs, uint32_t info);
void svuISUB(VuRegisters& regs, uint32_t info);
void svuIAND(VuRegisters& regs, uint32_t info);
void svuIOR(VuRegisters& regs, uint32_t info);
void svuIADDI(VuRegisters& regs, uint32_t info);
void svuIADDIU(VuRegisters& regs, uint32_t info);
void svuISUBIU(VuRegisters& regs, uint32_t info);
void svuJALR(VuRegisters& regs, uint32_t info);
