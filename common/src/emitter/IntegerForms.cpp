/*
 * Encodes x86 integer instructions as bytes at the current write pointer. The operand size comes
 * from a register operand, or from the memory operand where no register takes part, and picks both
 * the 0x66 prefix and the byte or full-width opcode. The parts go out in the order the processor
 * reads them: prefix, opcode, ModRM with its SIB and displacement, immediate. The constant objects
 * hold just the number or flag that tells one instruction of a group from another, and the methods
 * add it to an opcode or place it in the ModRM reg field.
 */
#include "x86emitter/IntegerForms.h"

#include "Utilities/Assertions.h"

const xMovExtendOp xMOVZX(false), xMOVSX(true);
// The number is the x86 condition code, added to 0x40 to form the opcode. Flipping its lowest bit
// negates the condition, as with 4 (equal) and 5 (not equal).
const xCmovOp xCMOVO(0), xCMOVNO(1), xCMOVB(2), xCMOVAE(3), xCMOVE(4), xCMOVNE(5), xCMOVBE(6), xCMOVA(7),
	xCMOVS(8), xCMOVNS(9), xCMOVP(10), xCMOVNP(11), xCMOVL(12), xCMOVGE(13), xCMOVLE(14), xCMOVG(15);
// The number is the ModRM digit of the immediate forms and, times 8, the start of the opcode row:
// 5 for xSUB gives 0x28.
const xAluOp xADD(0), xOR(1), xADC(2), xSBB(3), xAND(4), xSUB(5), xXOR(6), xCMP(7);
const xUnaryOp xNOT(2), xNEG(3), xMUL(4), xIMUL(5), xDIV(6), xIDIV(7);
const xShiftOp xROL(0), xROR(1), xRCL(2), xRCR(3), xSHL(4), xSHR(5), xSAR(7);
const xIncDecOp xINC(false), xDEC(true);

namespace
{
	void WritePrefix(int size)
	{
		kvAssertMsg(size == 1 || size == 2 || size == 4, L"integer operand of a size other than 1, 2 or 4");
		if (size == 2)
			xWrite8(0x66);
	}

	// The byte opcode, or its full-width neighbour.
	void WriteOpcodeW(int size, uint8_t byteOpcode)
	{
		xWrite8(static_cast<uint8_t>(byteOpcode + (size == 1 ? 0 : 1)));
	}

	// The prefix must come before the opcode, because it only affects the instruction bytes that
	// follow it.
	void WritePrefixAndOpcode(int size, uint8_t byteOpcode)
	{
		WritePrefix(size);
		WriteOpcodeW(size, byteOpcode);
	}

	void CheckSameSize(const xRegBase& a, const xRegBase& b)
	{
		kvAssertMsg(a.GetOperandSize() == b.GetOperandSize(), L"register operands of different sizes");
	}
} // namespace

// ---- moves ----

void xMovRegReg(const xReg32& dst, const xReg32& src)
{
	// Moving a register onto itself writes no bytes, so callers cannot count on a fixed code
	// length.
	if (dst == src)
		return;
	xWrite8(0x89);
	xWriteModRmRegReg(src, dst);
}

void xMovRegRegSized(const xRegBase& dst, const xRegBase& src)
{
	CheckSameSize(dst, src);
	// The numbers alone do not identify a register: AL, AX and EAX all have Id 0.
	if (dst.Id == src.Id && dst.GetOperandSize() == src.GetOperandSize())
		return;
	WritePrefixAndOpcode(dst.GetOperandSize(), 0x88);
	xWriteModRmRegReg(src, dst);
}

void xMovRegImm(const xRegBase& reg, int32_t imm)
{
	// Zero is made by XORing the register with itself, which is shorter but overwrites the flags.
	// Do not load a possible zero between a compare and the instruction that uses its result.
	if (imm == 0)
	{
		xAluRegReg(6, reg, reg);
		return;
	}
	const int size = reg.GetOperandSize();
	WritePrefix(size);
	// The register number sits in the opcode itself, so there is no ModRM byte: EDX gives 0xB8 + 2
	// = 0xBA.
	xWrite8(static_cast<uint8_t>((size == 1 ? 0xB0 : 0xB8) + reg.Id));
	xWriteImm(reg, imm);
}

void xMovRegInd(const xRegBase& reg, const xMem& mem)
{
	const int size = reg.GetOperandSize();
	WritePrefix(size);
	// The accumulator has a shorter form that takes a bare 32-bit address without ModRM.
	if (reg.IsAccumulator() && mem.IsAbsolute())
	{
		WriteOpcodeW(size, 0xA0);
		xWrite32(static_cast<uint32_t>(mem.Displacement));
		return;
	}
	WriteOpcodeW(size, 0x8A);
	xWriteModRmSibReg(reg, mem);
}

void xMovIndReg(const xMem& mem, const xRegBase& reg)
{
	const int size = reg.GetOperandSize();
	WritePrefix(size);
	if (reg.IsAccumulator() && mem.IsAbsolute())
	{
		WriteOpcodeW(size, 0xA2);
		xWrite32(static_cast<uint32_t>(mem.Displacement));
		return;
	}
	WriteOpcodeW(size, 0x88);
	xWriteModRmSibReg(reg, mem);
}

void xMovIndImm(const xMem& mem, int32_t imm)
{
	const int size = mem.GetOperandSize();
	WritePrefixAndOpcode(size, 0xC6);
	xWriteModRmSib(0, mem);
	// The immediate is as wide as the memory operand and has to follow the displacement bytes.
	xWriteImm(mem, imm);
}

void xMovExtendOp::RegReg8(const xRegBase& dst, const xReg8& src) const
{
	kvAssertMsg(dst.GetOperandSize() == 2 || dst.GetOperandSize() == 4, L"byte extension into a byte register");
	if (dst.GetOperandSize() == 2)
		xWrite8(0x66);
	xWrite8(0x0F);
	xWrite8(SignExtend ? 0xBE : 0xB6);
	xWriteModRmRegReg(dst, src);
}

void xMovExtendOp::RegInd8(const xRegBase& dst, const xMem& mem) const
{
	kvAssertMsg(dst.GetOperandSize() == 2 || dst.GetOperandSize() == 4, L"byte extension into a byte register");
	if (dst.GetOperandSize() == 2)
		xWrite8(0x66);
	xWrite8(0x0F);
	xWrite8(SignExtend ? 0xBE : 0xB6);
	xWriteModRmSibReg(dst, mem);
}

// No prefix is needed: the opcode itself fixes the source at 16 bits, and the destination is 32
// bits wide.
void xMovExtendOp::RegReg16(const xReg32& dst, const xReg16& src) const
{
	xWrite8(0x0F);
	xWrite8(SignExtend ? 0xBF : 0xB7);
	xWriteModRmRegReg(dst, src);
}

void xMovExtendOp::RegInd16(const xReg32& dst, const xMem& mem) const
{
	xWrite8(0x0F);
	xWrite8(SignExtend ? 0xBF : 0xB7);
	xWriteModRmSibReg(dst, mem);
}

void xCmovOp::RegReg(const xReg32& dst, const xReg32& src) const
{
	xWrite8(0x0F);
	xWrite8(static_cast<uint8_t>(0x40 + Condition));
	xWriteModRmRegReg(dst, src);
}

// The processor reads the memory operand even when the condition is false, so the address must be
// readable either way.
void xCmovOp::RegInd(const xReg32& dst, const xMem& mem) const
{
	xWrite8(0x0F);
	xWrite8(static_cast<uint8_t>(0x40 + Condition));
	xWriteModRmSibReg(dst, mem);
}

// Only the byte register is written. The upper bits of the full register keep their old value
// until the caller clears or extends them.
void xSetccReg(int cc, const xReg8& reg)
{
	kvAssertMsg(cc >= 0 && cc < 16, L"condition code out of range");
	xWrite8(0x0F);
	xWrite8(static_cast<uint8_t>(0x90 + (cc & 15)));
	xWriteModRmExtReg(0, reg);
}

// ---- group-1 ALU ----

void xAluRegReg(int op, const xRegBase& dst, const xRegBase& src)
{
	CheckSameSize(dst, src);
	WritePrefixAndOpcode(dst.GetOperandSize(), static_cast<uint8_t>(op * 8));
	xWriteModRmRegReg(src, dst);
}

void xAluIndReg(int op, const xMem& mem, const xRegBase& reg)
{
	WritePrefixAndOpcode(reg.GetOperandSize(), static_cast<uint8_t>(op * 8));
	xWriteModRmSibReg(reg, mem);
}

// Adding 2 reverses the direction, making the register the destination: a 32-bit xADD is 0x03 here
// and 0x01 in xAluIndReg.
void xAluRegInd(int op, const xRegBase& reg, const xMem& mem)
{
	WritePrefixAndOpcode(reg.GetOperandSize(), static_cast<uint8_t>(op * 8 + 2));
	xWriteModRmSibReg(reg, mem);
}

void xAluRegImm(int op, const xRegBase& reg, int32_t imm)
{
	const int size = reg.GetOperandSize();
	WritePrefix(size);
	// Opcode 0x83 sign-extends a single byte to the operand size, so adding -1 to EBX takes 3
	// bytes instead of 6. Byte operands are left out because their immediate is one byte already.
	if (size != 1 && xIsByteDisplacement(imm))
	{
		xWrite8(0x83);
		xWriteModRmExtReg(op, reg);
		xWrite8(static_cast<uint8_t>(imm));
		return;
	}
	// The accumulator form has no ModRM byte: xCMP on EAX gives 7 * 8 + 4 = 0x3C, plus 1 for full
	// width.
	if (reg.IsAccumulator())
		WriteOpcodeW(size, static_cast<uint8_t>(op * 8 + 4));
	else
	{
		WriteOpcodeW(size, 0x80);
		xWriteModRmExtReg(op, reg);
	}
	xWriteImm(reg, imm);
}

void xAluIndImm(int op, const xMem& mem, int32_t imm)
{
	const int size = mem.GetOperandSize();
	if (size == 1)
	{
		xWrite8(0x80);
		xWriteModRmSib(op, mem);
		xWrite8(static_cast<uint8_t>(imm));
		return;
	}
	WritePrefix(size);
	if (xIsByteDisplacement(imm))
	{
		xWrite8(0x83);
		xWriteModRmSib(op, mem);
		xWrite8(static_cast<uint8_t>(imm));
		return;
	}
	xWrite8(0x81);
	xWriteModRmSib(op, mem);
	xWriteImm(mem, imm);
}

// ---- TEST ----

void xTestRegReg(const xRegBase& a, const xRegBase& b)
{
	CheckSameSize(a, b);
	WritePrefixAndOpcode(a.GetOperandSize(), 0x84);
	xWriteModRmRegReg(b, a);
}

void xTestRegImm(const xRegBase& reg, int32_t imm)
{
	const int size = reg.GetOperandSize();
	WritePrefix(size);
	// TEST has no sign-extended byte form, so a 32-bit operand carries four immediate bytes even
	// for a value of 1.
	if (reg.IsAccumulator())
		WriteOpcodeW(size, 0xA8);
	else
	{
		WriteOpcodeW(size, 0xF6);
		xWriteModRmExtReg(0, reg);
	}
	xWriteImm(reg, imm);
}

void xTestIndImm(const xMem& mem, int32_t imm)
{
	const int size = mem.GetOperandSize();
	WritePrefixAndOpcode(size, 0xF6);
	xWriteModRmSib(0, mem);
	xWriteImm(mem, imm);
}

// ---- unary ----

void xUnaryOp::Reg(const xRegBase& reg) const
{
	WritePrefixAndOpcode(reg.GetOperandSize(), 0xF6);
	xWriteModRmExtReg(Op, reg);
}

void xUnaryOp::Ind(const xMem& mem) const
{
	WritePrefixAndOpcode(mem.GetOperandSize(), 0xF6);
	xWriteModRmSib(Op, mem);
}

// ---- shifts ----

void xShiftOp::RegImm(const xRegBase& reg, uint8_t count) const
{
	// A zero count changes neither operand nor flags on the processor, so leaving the instruction
	// out is equivalent.
	if (count == 0)
		return;
	const int size = reg.GetOperandSize();
	WritePrefix(size);
	// A count of 1 has its own opcode without a count byte: xSHL on ECX is D1 E1 for 1 but C1 E1
	// 04 for 4.
	WriteOpcodeW(size, count == 1 ? 0xD0 : 0xC0);
	xWriteModRmExtReg(Op, reg);
	if (count != 1)
		xWrite8(count);
}

void xShiftOp::IndImm(const xMem& mem, uint8_t count) const
{
	if (count == 0)
		return;
	const int size = mem.GetOperandSize();
	WritePrefix(size);
	WriteOpcodeW(size, count == 1 ? 0xD0 : 0xC0);
	xWriteModRmSib(Op, mem);
	if (count != 1)
		xWrite8(count);
}

void xShiftOp::RegCl(const xRegBase& reg) const
{
	WritePrefixAndOpcode(reg.GetOperandSize(), 0xD2);
	xWriteModRmExtReg(Op, reg);
}

// Shifts the memory operand left by one and fills its low bit from the top bit of reg, which stays
// unchanged.
void xShldIndRegBy1(const xMem& mem, const xRegBase& reg)
{
	WritePrefix(reg.GetOperandSize());
	xWrite8(0x0F);
	xWrite8(0xA4);
	xWriteModRmSibReg(reg, mem);
	xWrite8(1);
}

// ---- INC/DEC, BSR ----

void xIncDecOp::Reg(const xRegBase& reg) const
{
	const int size = reg.GetOperandSize();
	if (size == 1)
	{
		xWrite8(0xFE);
		xWriteModRmExtReg(Decrement ? 1 : 0, reg);
		return;
	}
	WritePrefix(size);
	// These one-byte opcodes exist in 32-bit mode only; 64-bit mode reads 0x40 to 0x4F as REX
	// prefixes.
	xWrite8(static_cast<uint8_t>((Decrement ? 0x48 : 0x40) + reg.Id));
}

// Yields the index of the highest set bit. A zero source sets the zero flag and gives no
// dependable result in dst, so callers must handle it.
void xBsrRegReg(const xReg32& dst, const xReg32& src)
{
	xWrite8(0x0F);
	xWrite8(0xBD);
	xWriteModRmRegReg(dst, src);
}
