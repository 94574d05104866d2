#pragma once

// SuperVU's multiplying upper ops: MUL, MADD, MSUB and their accumulator
// forms (MULA, MADDA, MSUBA) by a broadcast lane of VF[ft], by I or Q, or
// by VF[ft] itself, and the outer product OPMULA / OPMSUB. Each family's
// "To" emitters compute into the destination register the entry point
// chooses (VF[fd], the temporary for fd = 0, or the accumulator); the entry
// point then ends with svuUpdateFlags on that register.
//
// Beside the FMAC conventions: the broadcast MUL and MADD forms clamp VF[fs]
// in place whatever "vuOverflow" says; with "vuExtraOverflow" the product is
// clamped before the accumulator is added or subtracted; VF00 = (0, 0, 0, 1)
// as ft of a broadcast or as fs of MADDi/MADDq gives its result without a
// multiply; MSUB into a register that held a factor computes -(P - ACC),
// which is -0.0 where ACC equals the product.

#include <cstdint>

struct VuRegisters;
struct SvuFmacOperands;

// dest := S * second (MUL, MULA).
void svuEmitMULbcTo(VuRegisters& regs, unsigned bc, int dest, uint32_t info);
void svuEmitMULiqTo(VuRegisters& regs, const uint32_t* cell, int dest, uint32_t info);
void svuEmitMULTo(VuRegisters& regs, int dest, uint32_t info);
// dest := S * second + ACC (MADD, MADDA).
void svuEmitMADDbcTo(VuRegisters& regs, unsigned bc, int dest, uint32_t info);
void svuEmitMADDiqTo(VuRegisters& regs, const uint32_t* cell, int dest, uint32_t info);
void svuEmitMADDTo(VuRegisters& regs, int dest, uint32_t info);
// dest := ACC - S * second (MSUB, MSUBA).
void svuEmitMSUBbcTo(VuRegisters& regs, unsigned bc, int dest, uint32_t info);
void svuEmitMSUBiqTo(VuRegisters& regs, const uint32_t* cell, int dest, uint32_t info);
void svuEmitMSUBTo(VuRegisters& regs, int dest, uint32_t info);
// o.dest := ACC - P over o.mask, with the product P in `product` (o.dest
// itself for the in-place form of mask 15, else the temporary).
void svuEmitMSUBFinish(const SvuFmacOperands& o, int product);

// ACC.xyz := (Sy*Tz, Sz*Tx, Sx*Ty); OPMSUB: VF[fd].xyz := ACC.xyz - that.
// T is shuffled and restored; the flags use the instruction's own mask.
// These two are their table entries as well.
void svuEmitOPMULA(VuRegisters& regs, uint32_t info);
void svuEmitOPMSUB(VuRegisters& regs, uint32_t info);

// The table entries. The broadcast entries serve all four lanes (bits 0-1
// of the word); I is read where the pair sees it, Q from VI[22].
void svuMULbc(VuRegisters& regs, uint32_t info);
void svuMULi(VuRegisters& regs, uint32_t info);
void svuMULq(VuRegisters& regs, uint32_t info);
void svuMUL(VuRegisters& regs, uint32_t info);
void svuMULAbc(VuRegisters& regs, uint32_t info);
void svuMULAi(VuRegisters& regs, uint32_t info);
void svuMULAq(VuRegisters& regs, uint32_t info);
void svuMULA(VuRegisters& regs, uint32_t info);
void svuMADDbc(VuRegisters& regs, uint32_t info);
void svuMADDi(VuRegisters& regs, uint32_t info);
void svuMADDq(VuRegisters& regs, uint32_t info);
void svuMADD(VuRegisters& regs, uint32_t info);
void svuMADDAbc(VuRegisters& regs, uint32_t info);
void svuMADDAi(VuRegisters& regs, uint32_t info);
void svuMADDAq(VuRegisters& regs, uint32_t info);
void svuMADDA(VuRegisters& regs, uint32_t info);
void svuMSUBbc(VuRegisters& regs, uint32_t info);
void svuMSUBi(VuRegisters& regs, uint32_t info);
void svuMSUBq(VuRegisters& regs, uint32_t info);
void svuMSUB(VuRegisters& regs, uint32_t info);
void svuMSUBAbc(VuRegisters& regs, uint32_t info);
void svuMSUBAi(VuRegisters& regs, uint32_t info);
void svuMSUBAq(VuRegisters& regs, uint32_t info);
void svuMSUBA(VuRegisters& regs, uint32_t info);
