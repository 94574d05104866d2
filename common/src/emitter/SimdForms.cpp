/*
 * Holds the opcode tables for SSE and MMX instructions and writes the encoded bytes. A table entry
 * pairs a prefix, 0 for none, with an opcode whose low byte follows 0x0F; if that byte is 0x38 or
 * 0x3A, the high byte follows as a third opcode byte. The forms here send their opcode through
 * WriteOpcode, then add the ModRM part and, last of all, the immediate if there is one. Many
 * instructions share an opcode and differ by prefix alone, so a wrong prefix can yield a different
 * valid instruction.
 */
#include "x86emitter/SimdForms.h"

#include "Utilities/Assertions.h"

// clang-format off
const xSimdOpcode xADDPS(0x00, 0x58), xADDPD(0x66, 0x58), xADDSS(0xF3, 0x58), xADDSD(0xF2, 0x58);
// In the arithmetic rows the prefix picks the element type: none for packed float, 0x66 for packed
// double, 0xF3 for scalar float, 0xF2 for scalar double.
const xSimdOpcode xSUBPS(0x00, 0x5C), xSUBPD(0x66, 0x5C), xSUBSS(0xF3, 0x5C), xSUBSD(0xF2, 0x5C);
const xSimdOpcode xMULPS(0x00, 0x59), xMULPD(0x66, 0x59), xMULSS(0xF3, 0x59), xMULSD(0xF2, 0x59);
const xSimdOpcode xDIVPS(0x00, 0x5E), xDIVPD(0x66, 0x5E), xDIVSS(0xF3, 0x5E), xDIVSD(0xF2, 0x5E);
const xSimdOpcode xMINPS(0x00, 0x5D), xMINPD(0x66, 0x5D), xMINSS(0xF3, 0x5D), xMINSD(0xF2, 0x5D);
const xSimdOpcode xMAXPS(0x00, 0x5F), xMAXPD(0x66, 0x5F), xMAXSS(0xF3, 0x5F), xMAXSD(0xF2, 0x5F);
const xSimdOpcode xSQRTPS(0x00, 0x51), xSQRTSS(0xF3, 0x51), xSQRTSD(0xF2, 0x51);
// These give approximations good to about 12 bits, so they cannot stand in for an exact division
// or square root.
const xSimdOpcode xRSQRTPS(0x00, 0x52), xRSQRTSS(0xF3, 0x52), xRCPPS(0x00, 0x53), xRCPSS(0xF3, 0x53);
// The instruction ends in a predicate byte, so only the methods that take an immediate encode it
// completely.
const xSimdOpcode xCMPPS(0x00, 0xC2), xCMPPD(0x66, 0xC2), xCMPSS(0xF3, 0xC2), xCMPSD(0xF2, 0xC2);

// ANDN inverts the destination, not the source: the result is ~dst & src, so the operands cannot
// be swapped.
const xSimdOpcode xANDPS(0x00, 0x54), xANDPD(0x66, 0x54), xANDNPS(0x00, 0x55), xANDNPD(0x66, 0x55);
const xSimdOpcode xORPS(0x00, 0x56), xORPD(0x66, 0x56), xXORPS(0x00, 0x57), xXORPD(0x66, 0x57);
const xSimdOpcode xUNPCKLPS(0x00, 0x14), xUNPCKLPD(0x66, 0x14), xUNPCKHPS(0x00, 0x15), xUNPCKHPD(0x66, 0x15);

// These set the integer flags. A NaN operand sets zero, parity and carry together, so it looks
// like "equal" unless parity is tested as well.
const xSimdOpcode xCOMISS(0x00, 0x2F), xCOMISD(0x66, 0x2F), xUCOMISS(0x00, 0x2E), xUCOMISD(0x66, 0x2E);

const xSimdOpcode xHADDPS(0xF2, 0x7C), xHADDPD(0x66, 0x7C), xMOVSLDUP(0xF3, 0x12), xMOVSHDUP(0xF3, 0x16);
// The map byte is the low half: 0x403A goes out as 66 0F 3A 40.
const xSimdOpcode xDPPS(0x66, 0x403A), xDPPD(0x66, 0x413A);
// The BLENDV forms take their mask from XMM0 implicitly, so it must be loaded beforehand.
const xSimdOpcode xBLENDPS(0x66, 0x0C3A), xBLENDPD(0x66, 0x0D3A), xBLENDVPS(0x66, 0x1438), xBLENDVPD(0x66, 0x1538);

const xSimdMoveOp xMOVAPS(0x00, true), xMOVUPS(0x00, false);
// Between two registers the same opcodes mean MOVHLPS and MOVLHPS, which move a half across rather
// than keep its position.
const xPlainSimdOp xMOVLPS(0x12), xMOVHPS(0x16);
// A load from memory clears the upper lanes, while the register form keeps them.
const xSimdOpcode xMOVSS(0xF3, 0x10), xMOVSD(0xF2, 0x10), xMOVSSStore(0xF3, 0x11);
const xSimdOpcode xINSERTPS(0x66, 0x213A), xEXTRACTPS(0x66, 0x173A);

const xSimdOpcode xSHUFPS(0x00, 0xC6), xPSHUFD(0x66, 0x70), xPSHUFLW(0xF2, 0x70), xPSHUFHW(0xF3, 0x70);
const xSimdOpcode xPSHUFW(0x00, 0x70), xPSHUFB(0x66, 0x0038);

const xSimdOpcode xPADDB(0x66, 0xFC), xPADDW(0x66, 0xFD), xPADDD(0x66, 0xFE), xPADDQ(0x66, 0xD4);
const xSimdOpcode xPADDSB(0x66, 0xEC), xPADDSW(0x66, 0xED), xPADDUSB(0x66, 0xDC), xPADDUSW(0x66, 0xDD);
const xSimdOpcode xPSUBB(0x66, 0xF8), xPSUBW(0x66, 0xF9), xPSUBD(0x66, 0xFA), xPSUBQ(0x66, 0xFB);
const xSimdOpcode xPSUBSB(0x66, 0xE8), xPSUBSW(0x66, 0xE9), xPSUBUSB(0x66, 0xD8), xPSUBUSW(0x66, 0xD9);
const xSimdOpcode xPAND(0x66, 0xDB), xPANDN(0x66, 0xDF), xPOR(0x66, 0xEB), xPXOR(0x66, 0xEF);
const xSimdOpcode xPCMPEQB(0x66, 0x74), xPCMPEQW(0x66, 0x75), xPCMPEQD(0x66, 0x76);
const xSimdOpcode xPCMPGTB(0x66, 0x64), xPCMPGTW(0x66, 0x65), xPCMPGTD(0x66, 0x66);
const xSimdOpcode xPMINUB(0x66, 0xDA), xPMINSW(0x66, 0xEA), xPMINSB(0x66, 0x3838), xPMINSD(0x66, 0x3938);
const xSimdOpcode xPMINUW(0x66, 0x3A38), xPMINUD(0x66, 0x3B38);
const xSimdOpcode xPMAXUB(0x66, 0xDE), xPMAXSW(0x66, 0xEE), xPMAXSB(0x66, 0x3C38), xPMAXSD(0x66, 0x3D38);
const xSimdOpcode xPMAXUW(0x66, 0x3E38), xPMAXUD(0x66, 0x3F38);
const xSimdOpcode xPUNPCKLBW(0x66, 0x60), xPUNPCKLWD(0x66, 0x61), xPUNPCKLDQ(0x66, 0x62), xPUNPCKLQDQ(0x66, 0x6C);
const xSimdOpcode xPUNPCKHBW(0x66, 0x68), xPUNPCKHWD(0x66, 0x69), xPUNPCKHDQ(0x66, 0x6A), xPUNPCKHQDQ(0x66, 0x6D);
const xSimdOpcode xPACKSSWB(0x66, 0x63), xPACKSSDW(0x66, 0x6B), xPACKUSWB(0x66, 0x67), xPACKUSDW(0x66, 0x2B38);
const xSimdOpcode xPMULLW(0x66, 0xD5), xPMULHW(0x66, 0xE5), xPMULHUW(0x66, 0xE4), xPMULUDQ(0x66, 0xF4);
const xSimdOpcode xPMADDWD(0x66, 0xF5), xPMULHRSW(0x66, 0x0B38), xPMULLD(0x66, 0x4038), xPMULDQ(0x66, 0x2838);
const xSimdOpcode xPABSB(0x66, 0x1C38), xPABSW(0x66, 0x1D38), xPABSD(0x66, 0x1E38);
const xSimdOpcode xPSIGNB(0x66, 0x0838), xPSIGNW(0x66, 0x0938), xPSIGND(0x66, 0x0A38), xPTEST(0x66, 0x1738);

// Each entry holds the opcode for a count in a register, then the opcode and ModRM digit for an
// immediate count.
const xSimdShiftFamily xPSRL = {
	{xSimdOpcode(0x66, 0xD1), 0x71, 2}, {xSimdOpcode(0x66, 0xD2), 0x72, 2}, {xSimdOpcode(0x66, 0xD3), 0x73, 2}};
// SSE has no 64-bit arithmetic right shift, so the last entry is zeros and the immediate forms
// assert on it.
const xSimdShiftFamily xPSRA = {
	{xSimdOpcode(0x66, 0xE1), 0x71, 4}, {xSimdOpcode(0x66, 0xE2), 0x72, 4}, {xSimdOpcode(0, 0), 0, 0}};
const xSimdShiftFamily xPSLL = {
	{xSimdOpcode(0x66, 0xF1), 0x71, 6}, {xSimdOpcode(0x66, 0xF2), 0x72, 6}, {xSimdOpcode(0x66, 0xF3), 0x73, 6}};

// Predicates 4 to 7 negate 0 to 3. With a NaN operand xCMPNLT is therefore true, unlike a real
// greater-or-equal test.
const xSimdCompareOp xCMPEQ(0), xCMPLT(1), xCMPLE(2), xCMPUNORD(3), xCMPNEQ(4), xCMPNLT(5), xCMPNLE(6), xCMPORD(7);

const xLaneInsertExtractOp xPINSRB(0x203A), xPINSRD(0x223A), xPEXTRB(0x143A), xPEXTRD(0x163A);

const xPackedExtendOp xPMOVSX(0x2038), xPMOVZX(0x3038);
// clang-format on

namespace
{
	// The test looks at the low byte because the high one may be zero in a valid three-byte
	// opcode: xPSHUFB is 0x0038.
	bool IsThreeByte(uint16_t opcode)
	{
		const uint8_t low = static_cast<uint8_t>(opcode);
		return low == 0x38 || low == 0x3A;
	}
} // namespace

void xSimdOpcode::WriteOpcode(uint8_t prefix, uint16_t opcode)
{
	if (prefix)
		xWrite8(prefix);
	xWrite8(0x0F);
	xWrite8(static_cast<uint8_t>(opcode));
	if (IsThreeByte(opcode))
		xWrite8(static_cast<uint8_t>(opcode >> 8));
}

void xSimdOpcode::RegReg(const xRegBase& r1, const xRegBase& r2) const
{
	WriteOpcode(Prefix, Opcode);
	xWriteModRmRegReg(r1, r2);
}

void xSimdOpcode::RegRegImm(const xRegBase& r1, const xRegBase& r2, uint8_t imm) const
{
	RegReg(r1, r2);
	xWrite8(imm);
}

void xSimdOpcode::RegInd(const xRegBase& reg, const xMem& mem) const
{
	WriteOpcode(Prefix, Opcode);
	xWriteModRmSibReg(reg, mem);
}

void xSimdOpcode::RegIndImm(const xRegBase& reg, const xMem& mem, uint8_t imm) const
{
	RegInd(reg, mem);
	xWrite8(imm);
}

// The MMX version of an integer instruction is the same opcode without its prefix: xPADDW changes
// from 66 0F FD to 0F FD.
void xSimdOpcode::MmxRegReg(const xRegMmx& mm1, const xRegMmx& mm2) const
{
	WriteOpcode(0, Opcode);
	xWriteModRmRegReg(mm1, mm2);
}

void xPlainSimdOp::RegReg(const xRegBase& r1, const xRegBase& r2) const
{
	xSimdOpcode::WriteOpcode(0, Opcode);
	xWriteModRmRegReg(r1, r2);
}

void xPlainSimdOp::RegInd(const xRegBase& reg, const xMem& mem) const
{
	xSimdOpcode::WriteOpcode(0, Opcode);
	xWriteModRmSibReg(reg, mem);
}

// The store opcode is one above the load: 0x12 becomes 0x13.
void xPlainSimdOp::IndReg(const xMem& mem, const xRegBase& reg) const
{
	xSimdOpcode::WriteOpcode(0, static_cast<uint16_t>(Opcode + 1));
	xWriteModRmSibReg(reg, mem);
}

void xSimdMoveOp::RegReg(const xRegXmm& r1, const xRegXmm& r2) const
{
	if (r1 == r2)
		return;
	xSimdOpcode::WriteOpcode(Prefix, 0x28);
	xWriteModRmRegReg(r1, r2);
}

void xSimdMoveOp::RegInd(const xRegXmm& reg, const xMem& mem) const
{
	// The aligned opcodes fault on an address that is not a multiple of 16, so they are used only
	// when UsesAlignedForm accepts the operand.
	xSimdOpcode::WriteOpcode(Prefix, UsesAlignedForm(mem) ? 0x28 : 0x10);
	xWriteModRmSibReg(reg, mem);
}

void xSimdMoveOp::IndReg(const xMem& mem, const xRegXmm& reg) const
{
	xSimdOpcode::WriteOpcode(Prefix, UsesAlignedForm(mem) ? 0x29 : 0x11);
	xWriteModRmSibReg(reg, mem);
}

void xSimdShiftOp::XmmImm(const xRegXmm& reg, uint8_t count) const
{
	kvAssertMsg(Exists(), L"no such packed shift");
	xSimdOpcode::WriteOpcode(0x66, ImmOpcode);
	// The digit takes the ModRM reg field, leaving the shifted register in rm as both source and
	// destination.
	xWriteModRmExtReg(Extension, reg);
	xWrite8(count);
}

void xSimdShiftOp::MmxImm(const xRegMmx& mm, uint8_t count) const
{
	kvAssertMsg(Exists(), L"no such packed shift");
	xSimdOpcode::WriteOpcode(0, ImmOpcode);
	xWriteModRmExtReg(Extension, mm);
	xWrite8(count);
}

void xSimdShiftFamily::DqImm(const xRegXmm& reg, uint8_t count) const
{
	kvAssertMsg(Q.Exists(), L"no whole-register byte shift in this family");
	xSimdOpcode::WriteOpcode(0x66, 0x73);
	// The byte shift's digit is one above the 64-bit shift's: 2 + 1 = 3 shifts right, 6 + 1 = 7
	// shifts left. The count is in bytes, not bits.
	xWriteModRmExtReg(Q.Extension + 1, reg);
	xWrite8(count);
}

void xSimdCompareOp::PsRegReg(const xRegXmm& r1, const xRegXmm& r2) const
{
	xCMPPS.RegRegImm(r1, r2, Predicate);
}

void xSimdCompareOp::PsRegInd(const xRegXmm& reg, const xMem& mem) const
{
	xCMPPS.RegIndImm(reg, mem, Predicate);
}

void xLaneInsertExtractOp::RegRegLane0(const xRegXmm& xmm, const xReg32& reg) const
{
	xSimdOpcode::WriteOpcode(0x66, Opcode);
	// Inserts and extracts both keep the XMM register in the reg field, so one operand order
	// serves either direction of transfer.
	xWriteModRmRegReg(xmm, reg);
	xWrite8(0);
}

void xPackedExtendOp::ByteToDwordInd(const xRegXmm& xmm, const xMem& mem) const
{
	// The step lands in the third opcode byte: 0x2038 becomes 0x2138, written as 66 0F 38 21. The
	// instruction reads four bytes of memory.
	xSimdOpcode::WriteOpcode(0x66, static_cast<uint16_t>(BaseOpcode + 0x100));
	xWriteModRmSibReg(xmm, mem);
}

void xPackedExtendOp::WordToDwordInd(const xRegXmm& xmm, const xMem& mem) const
{
	// Here 0x2038 becomes 0x2338, and eight bytes are read.
	xSimdOpcode::WriteOpcode(0x66, static_cast<uint16_t>(BaseOpcode + 0x300));
	xWriteModRmSibReg(xmm, mem);
}

void xCmpeqssRegReg(const xRegXmm& r1, const xRegXmm& r2)
{
	xCMPSS.RegRegImm(r1, r2, 0);
}

void xShufpsRegRegImm(const xRegXmm& r1, const xRegXmm& r2, uint8_t imm)
{
	xSHUFPS.RegRegImm(r1, r2, imm);
}

void xShufpsRegIndImm(const xRegXmm& reg, const xMem& mem, uint8_t imm)
{
	xSHUFPS.RegIndImm(reg, mem, imm);
}

void xPextrwRegRegImm(const xReg32& reg, const xRegXmm& xmm, uint8_t imm)
{
	// Unlike xPEXTRD, this opcode has the general register in the reg field, so it comes first.
	xSimdOpcode(0x66, 0xC5).RegRegImm(reg, xmm, imm);
}

void xPinsrwRegRegImm(const xRegXmm& xmm, const xReg32& reg, uint8_t imm)
{
	xSimdOpcode(0x66, 0xC4).RegRegImm(xmm, reg, imm);
}

void xPmovsxdqRegReg(const xRegXmm& r1, const xRegXmm& r2)
{
	xSimdOpcode(0x66, 0x2538).RegReg(r1, r2);
}

void xPshufwSwapHalves(const xRegMmx& mm1, const xRegMmx& mm2)
{
	// 0x4E is 01 00 11 10 in binary: words 0 and 1 take words 2 and 3, and the other way round.
	xPSHUFW.RegRegImm(mm1, mm2, 0x4E);
}

void xSubsdRegReg(const xRegXmm& r1, const xRegXmm& r2) { xSUBSD.RegReg(r1, r2); }
void xAddsdRegReg(const xRegXmm& r1, const xRegXmm& r2) { xADDSD.RegReg(r1, r2); }
// Operand order matters here and in the maximum: if either value is NaN, or both are zero, the
// result is r2.
void xMinssRegReg(const xRegXmm& r1, const xRegXmm& r2) { xMINSS.RegReg(r1, r2); }
void xMaxssRegReg(const xRegXmm& r1, const xRegXmm& r2) { xMAXSS.RegReg(r1, r2); }
