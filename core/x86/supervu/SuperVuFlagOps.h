#pragma once

// SuperVU's flag-register lower-op emitters. They read status, MAC and clip
// where the pair sees them and write FSSET's and FCSET's flag into the
// pair's own cell. An op whose result register is VI0 emits nothing; FCEQ,
// FCAND and FCOR always write VI1.

#include <cstdint>

struct VuRegisters;

void svuFCEQ(VuRegisters& regs, uint32_t info);
void svuFCSET(VuRegisters& regs, uint32_t info);
void svuFCAND(VuRegisters& regs, uint32_t info);
void svuFCOR(VuRegisters& regs, uint32_t info);
void svuFCGET(VuRegisters& regs, uint32_t info);
void svuFSEQ(VuRegisters& regs, uint32_t info);
void svuFSSET(VuRegisters& regs, uint32_t info);
void svuFSAND(VuRegisters& regs, uint32_t info);
void svuFSOR(VuRegisters& regs, uint32_t info);
void svuFMEQ(VuRegisters& regs, uint32_t info);
void svuFMAND(VuRegisters& regs, uint32_t info);
void svuFMOR(VuRegisters& regs, uint32_t info);
