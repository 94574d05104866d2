#pragma once

// General-purpose instruction forms. A 16-bit operand puts the 66 prefix
// before the opcode; a byte operand takes the byte opcode, every other size
// the byte opcode plus one.

#include "x86emitter/ModRm.h"

// Condition codes in the processor's own order.
enum xCondition : int
{
	Cond_Always = -1,
	Cond_O = 0,
	Cond_NO,
	Cond_B,
	Cond_AE,
	Cond_E,
	Cond_NE,
	Cond_BE,
	Cond_A,
	Cond_S,
	Cond_NS,
	Cond_P,
	Cond_NP,
	Cond_L,
	Cond_GE,
	Cond_LE,
	Cond_G,
};

// ---- moves ----
void xMovRegReg(const xReg32& dst, const xReg32& src);
void xMovRegRegSized(const xRegBase& dst, const xRegBase& src);
// imm 0 becomes XOR reg, reg, which changes the flags.
void xMovRegImm(const xRegBase& reg, int32_t imm);
void xMovRegInd(const xRegBase& reg, const xMem& mem);
void xMovIndReg(const xMem& mem, const xRegBase& reg);
void xMovIndImm(const xMem& mem, int32_t imm);

class xMovExtendOp
{
public:
	const bool SignExtend;
	explicit constexpr xMovExtendOp(bool signExtend)
		: SignExtend(signExtend)
	{}

	void RegReg8(const xRegBase& dst, const xReg8& src) const;
	void RegInd8(const xRegBase& dst, const xMem& mem) const;
	void RegReg16(const xReg32& dst, const xReg16& src) const;
	void RegInd16(const xReg32& dst, const xMem& mem) const;
};
extern const xMovExtendOp xMOVZX, xMOVSX;

class xCmovOp
{
public:
	const int Condition;
	explicit constexpr xCmovOp(int cc)
		: Condition(cc)
	{}

	void RegReg(const xReg32& dst, const xReg32& src) const;
	void RegInd(const xReg32& dst, const xMem& mem) const;
};
extern const xCmovOp xCMOVO, xCMOVNO, xCMOVB, xCMOVAE, xCMOVE, xCMOVNE, xCMOVBE, xCMOVA,
	xCMOVS, xCMOVNS, xCMOVP, xCMOVNP, xCMOVL, xCMOVGE, xCMOVLE, xCMOVG;

void xSetccReg(int cc, const xReg8& reg);

// ---- group-1 ALU: 0 ADD, 1 OR, 2 ADC, 3 SBB, 4 AND, 5 SUB, 6 XOR, 7 CMP ----
void xAluRegReg(int op, const xRegBase& dst, const xRegBase& src);
void xAluIndReg(int op, const xMem& mem, const xRegBase& reg);
void xAluRegInd(int op, const xRegBase& reg, const xMem& mem);
void xAluRegImm(int op, const xRegBase& reg, int32_t imm);
void xAluIndImm(int op, const xMem& mem, int32_t imm);

class xAluOp
{
public:
	const int Op;
	explicit constexpr xAluOp(int op)
		: Op(op)
	{}

	void RegReg(const xRegBase& dst, const xRegBase& src) const { xAluRegReg(Op, dst, src); }
	void IndReg(const xMem& mem, const xRegBase& reg) const { xAluIndReg(Op, mem, reg); }
	void RegInd(const xRegBase& reg, const xMem& mem) const { xAluRegInd(Op, reg, mem); }
	void RegImm(const xRegBase& reg, int32_t imm) const { xAluRegImm(Op, reg, imm); }
	void IndImm(const xMem& mem, int32_t imm) const { xAluIndImm(Op, mem, imm); }
};
extern const xAluOp xADD, xOR, xADC, xSBB, xAND, xSUB, xXOR, xCMP;

inline void xCmpRegImm(const xRegBase& reg, int32_t imm) { xAluRegImm(7, reg, imm); }
inline void xCmpIndImm(const xMem& mem, int32_t imm) { xAluIndImm(7, mem, imm); }
inline void xCmpRegInd(const xRegBase& reg, const xMem& mem) { xAluRegInd(7, reg, mem); }

// ---- TEST ----
void xTestRegReg(const xRegBase& a, const xRegBase& b);
void xTestRegImm(const xRegBase& reg, int32_t imm);
void xTestIndImm(const xMem& mem, int32_t imm);

// ---- group-3 unary: 2 NOT, 3 NEG, 4 MUL, 5 IMUL, 6 DIV, 7 IDIV ----
class xUnaryOp
{
public:
	const int Op;
	explicit constexpr xUnaryOp(int op)
		: Op(op)
	{}

	void Reg(const xRegBase& reg) const;
	void Ind(const xMem& mem) const;
};
extern const xUnaryOp xNOT, xNEG, xMUL, xIMUL, xDIV, xIDIV;

inline void xImulInd(const xMem& mem) { xIMUL.Ind(mem); }

// ---- shifts and rotates: 0 ROL, 1 ROR, 2 RCL, 3 RCR, 4 SHL, 5 SHR, 7 SAR ----
class xShiftOp
{
public:
	const int Op;
	explicit constexpr xShiftOp(int op)
		: Op(op)
	{}

	// A count of 0 emits nothing.
	void RegImm(const xRegBase& reg, uint8_t count) const;
	void IndImm(const xMem& mem, uint8_t count) const;
	void RegCl(const xRegBase& reg) const;
};
extern const xShiftOp xROL, xROR, xRCL, xRCR, xSHL, xSHR, xSAR;

void xShldIndRegBy1(const xMem& mem, const xRegBase& reg);

// ---- INC/DEC ----
class xIncDecOp
{
public:
	const bool Decrement;
	explicit constexpr xIncDecOp(bool decrement)
		: Decrement(decrement)
	{}

	void Reg(const xRegBase& reg) const;
};
extern const xIncDecOp xINC, xDEC;

void xBsrRegReg(const xReg32& dst, const xReg32& src);

// ---- LEA as the cheapest sequence (a MOV, ADD or SHL where one does) ----
void xLea(const xReg32& dst, const xMem& mem);
