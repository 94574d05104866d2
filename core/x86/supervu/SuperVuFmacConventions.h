#pragma once

// What every SuperVU FMAC upper emitter (add/subtract, multiply and their
// accumulator forms) shares: its operands read from the instruction and
// information words, the source clamps "vuExtraOverflow" asks for, the I and
// Q operand cells, and the shapes of a two-operand operation
// `dest := S op second` (second: VF[ft], the broadcast lane VF[ft].bc, or an
// I/Q cell) over the instruction's lane mask.
//
// Conventions: a mask of 0 writes no field; fd = 0 (VF00 keeps its constant)
// computes into the op's temporary, from which the flags are then taken;
// every emitter ends with svuUpdateFlags on the register holding the result.

#include "x86/supervu/SuperVuClamp.h"

#include <cstdint>

struct VuRegisters;
class xSimdOpcode;

// (0, 0, 0, 2.0): VF00 + VF00.
alignas(16) extern const uint32_t svuTwoW[4];
// 16 rows by mask: 0xFFFFFFFF in the selected lanes, else 0.
alignas(16) extern const SvuMaskRows svuLaneMaskByMask;

// Where the second operand comes from.
enum class SvuFmacForm
{
	Vector,    // VF[ft], lane for lane
	Broadcast, // lane bc of VF[ft]
	Cell,      // the I or Q cell
};

struct SvuFmacOperands
{
	const VuRegisters* regs;
	uint32_t info;
	SvuFmacForm form;
	unsigned mask;        // x 8, y 4, z 2, w 1
	unsigned fs, ft, fd;  // fd: bits 6-10 (the sub-op of opcodes 0x3C-0x3F)
	unsigned bc;          // the broadcast lane, 0 (x) .. 3 (w)
	const uint32_t* cell; // the I or Q cell of the Cell form
	int s, t, acc, temp;  // XMM registers of the information word
	int dest;             // where the result goes: ACC, VF[fd], or the temporary for fd = 0

	bool DestIsTemp() const { return dest == temp; }
};

// The operands of the upper op in regs.code. `toAcc`: the result goes to
// the accumulator; otherwise to VF[fd] (the temporary when fd = 0). The
// broadcast lane is taken from bits 0-1 of the word.
SvuFmacOperands svuFmacOperands(const VuRegisters& regs, uint32_t info, SvuFmacForm form, bool toAcc,
	const uint32_t* cell = nullptr);

// The I cell as the pair must read it (VI[21], or the last I-bit immediate),
// and the Q cell (VI[22]).
const uint32_t* svuICell();
const uint32_t* svuQCell(const VuRegisters& regs);

// With "vuExtraOverflow" on, the sources clamped in place (scratch: the
// temporary): S on the mask when fs is not 0; for Vector T on the mask when
// ft is not 0, for Broadcast T's lane bc only; for Cell the cell itself
// (svuClampMemory) before S. VF00 is never clamped. Nothing when it is off.
void svuClampFmacSources(const SvuFmacOperands& o);
// The accumulator on the mask, under the same setting (MADD, MSUB).
void svuClampFmacAccumulator(const SvuFmacOperands& o);

// A two-operand operation: its packed and scalar forms, and whether the
// operands may change places.
struct SvuFmacArith
{
	const xSimdOpcode& packed;
	const xSimdOpcode& scalar;
	bool commutative;
};
extern const SvuFmacArith svuFmacAdd, svuFmacSub, svuFmacMul;

// Whether the mask names exactly one field.
bool svuIsSingleField(unsigned mask);
// Whether the scalar shape applies: mask x only, into a register that is not the temporary.
bool svuFmacUsesScalarShape(unsigned mask, int dest, int temp);
// The cell's value in every lane of reg: MOVSS reg, [cell]; SHUFPS reg, reg, 0x00.
void svuBroadcastCell(int reg, const uint32_t* cell);

// Emits dest := S op second in the lanes of o.mask, other lanes of dest
// kept (dest the temporary: its other lanes are undefined). Scalar shape for
// mask x; the packed form for mask 15, in place when dest holds S (or, for a
// commutative op, T); a single non-x field of a Cell form swapped into x
// when dest is S or the temporary (and, for a non-commutative op, any
// dest); every other case through the temporary (or a scratch register)
// and svuMergeLanes. Operand order stays S op second; S and T keep their
// values.
void svuEmitFmacArith(const SvuFmacArith& op, const SvuFmacOperands& o, int dest);
