#pragma once

// SSE to SSE4.1 and MMX forms, each instruction one constant descriptor.
// A descriptor's opcode is written as: its prefix (when not 0), 0F, then the
// opcode byte; an opcode whose low byte is 38 or 3A is a three-byte opcode
// whose second byte sits in the high byte (0F 38 xx, 0F 3A xx).

#include "x86emitter/ModRm.h"

class xSimdOpcode
{
public:
	uint8_t Prefix;   // 00, 66, F2 or F3
	uint8_t Reserved; // 0
	uint16_t Opcode;

	constexpr xSimdOpcode(uint8_t prefix, uint16_t opcode)
		: Prefix(prefix)
		, Reserved(0)
		, Opcode(opcode)
	{}

	void RegReg(const xRegBase& r1, const xRegBase& r2) const;
	void RegRegImm(const xRegBase& r1, const xRegBase& r2, uint8_t imm) const;
	void RegInd(const xRegBase& reg, const xMem& mem) const;
	void RegIndImm(const xRegBase& reg, const xMem& mem, uint8_t imm) const;
	// The same opcode without the prefix, on MMX registers.
	void MmxRegReg(const xRegMmx& mm1, const xRegMmx& mm2) const;

	// Prefix (unless 0), 0F and the opcode bytes.
	static void WriteOpcode(uint8_t prefix, uint16_t opcode);
};

class xPlainSimdOp
{
public:
	uint16_t Opcode;

	explicit constexpr xPlainSimdOp(uint16_t opcode)
		: Opcode(opcode)
	{}

	void RegReg(const xRegBase& r1, const xRegBase& r2) const;
	void RegInd(const xRegBase& reg, const xMem& mem) const;
	// The store form: the opcode plus one (12 -> 13, 16 -> 17).
	void IndReg(const xMem& mem, const xRegBase& reg) const;
};

// A packed move: the aligned opcode (28/29) when the data is always aligned
// or the address is a constant with its low four bits clear, else 10/11.
class xSimdMoveOp
{
public:
	uint8_t Prefix;
	uint8_t AlwaysAligned;

	constexpr xSimdMoveOp(uint8_t prefix, bool alwaysAligned)
		: Prefix(prefix)
		, AlwaysAligned(alwaysAligned)
	{}

	// Nothing when both are the same register.
	void RegReg(const xRegXmm& r1, const xRegXmm& r2) const;
	void RegInd(const xRegXmm& reg, const xMem& mem) const;
	void IndReg(const xMem& mem, const xRegXmm& reg) const;

	bool UsesAlignedForm(const xMem& mem) const
	{
		return AlwaysAligned || (mem.IsAbsolute() && (mem.Displacement & 15) == 0);
	}
};

// One element width of a packed shift: the form with the count in a
// register, and the immediate form with its opcode extension.
class xSimdShiftOp
{
public:
	xSimdOpcode RegForm;
	uint16_t ImmOpcode;
	uint8_t Extension;

	constexpr xSimdShiftOp(xSimdOpcode regForm, uint16_t immOpcode, uint8_t extension)
		: RegForm(regForm)
		, ImmOpcode(immOpcode)
		, Extension(extension)
	{
	}

	bool Exists() const { return ImmOpcode != 0; }

	void RegReg(const xRegXmm& reg, const xRegXmm& count) const { RegForm.RegReg(reg, count); }
	void XmmImm(const xRegXmm& reg, uint8_t count) const;
	void MmxImm(const xRegMmx& mm, uint8_t count) const;
};

// W, D and Q members; PSRA has no Q member.
class xSimdShiftFamily
{
public:
	xSimdShiftOp W, D, Q;

	// The byte shift of the whole register, derived from the Q member
	// (PSRLDQ /3, PSLLDQ /7).
	void DqImm(const xRegXmm& reg, uint8_t count) const;
};

// A CMPPS predicate: 0 EQ, 1 LT, 2 LE, 3 UNORD, 4 NEQ, 5 NLT, 6 NLE, 7 ORD.
class xSimdCompareOp
{
public:
	uint8_t Predicate;

	explicit constexpr xSimdCompareOp(uint8_t predicate)
		: Predicate(predicate)
	{}

	void PsRegReg(const xRegXmm& r1, const xRegXmm& r2) const;
	void PsRegInd(const xRegXmm& reg, const xMem& mem) const;
};

// An SSE4.1 lane insert or extract (66 0F 3A xx).
class xLaneInsertExtractOp
{
public:
	uint16_t Opcode;

	explicit constexpr xLaneInsertExtractOp(uint16_t opcode)
		: Opcode(opcode)
	{}

	void RegRegLane0(const xRegXmm& xmm, const xReg32& reg) const;
};

// PMOVSX (38 20) or PMOVZX (38 30): BD = base + 1, WD = base + 3.
class xPackedExtendOp
{
public:
	uint16_t BaseOpcode;

	explicit constexpr xPackedExtendOp(uint16_t baseOpcode)
		: BaseOpcode(baseOpcode)
	{}

	void ByteToDwordInd(const xRegXmm& xmm, const xMem& mem) const;
	void WordToDwordInd(const xRegXmm& xmm, const xMem& mem) const;
};

// ---- the descriptors ----

// Floating-point arithmetic.
extern const xSimdOpcode xADDPS, xADDPD, xADDSS, xADDSD, xSUBPS, xSUBPD, xSUBSS, xSUBSD;
extern const xSimdOpcode xMULPS, xMULPD, xMULSS, xMULSD, xDIVPS, xDIVPD, xDIVSS, xDIVSD;
extern const xSimdOpcode xMINPS, xMINPD, xMINSS, xMINSD, xMAXPS, xMAXPD, xMAXSS, xMAXSD;
extern const xSimdOpcode xSQRTPS, xSQRTSS, xSQRTSD, xRSQRTPS, xRSQRTSS, xRCPPS, xRCPSS;
// Compares with the predicate as the immediate (RegRegImm, RegIndImm).
extern const xSimdOpcode xCMPPS, xCMPPD, xCMPSS, xCMPSD;
// Logic and unpacks.
extern const xSimdOpcode xANDPS, xANDPD, xANDNPS, xANDNPD, xORPS, xORPD, xXORPS, xXORPD;
extern const xSimdOpcode xUNPCKLPS, xUNPCKLPD, xUNPCKHPS, xUNPCKHPD;
// Compares into the flags.
extern const xSimdOpcode xCOMISS, xCOMISD, xUCOMISS, xUCOMISD;
// SSE3 and SSE4.1 floating point.
extern const xSimdOpcode xHADDPS, xHADDPD, xMOVSLDUP, xMOVSHDUP, xDPPS, xDPPD;
extern const xSimdOpcode xBLENDPS, xBLENDPD, xBLENDVPS, xBLENDVPD;
// Moves.
extern const xSimdMoveOp xMOVAPS, xMOVUPS;
extern const xPlainSimdOp xMOVLPS, xMOVHPS;
// Scalar moves: MOVSS/MOVSD load or copy the low lane(s) (a load clears the
// rest, a register copy keeps it); the store forms take the register as the
// first operand and the memory as the destination.
extern const xSimdOpcode xMOVSS, xMOVSD, xMOVSSStore;
// INSERTPS (register source) and EXTRACTPS (memory destination), SSE4.1.
extern const xSimdOpcode xINSERTPS, xEXTRACTPS;
// Shuffles.
extern const xSimdOpcode xSHUFPS, xPSHUFD, xPSHUFLW, xPSHUFHW, xPSHUFW, xPSHUFB;
// Packed integer.
extern const xSimdOpcode xPADDB, xPADDW, xPADDD, xPADDQ, xPADDSB, xPADDSW, xPADDUSB, xPADDUSW;
extern const xSimdOpcode xPSUBB, xPSUBW, xPSUBD, xPSUBQ, xPSUBSB, xPSUBSW, xPSUBUSB, xPSUBUSW;
extern const xSimdOpcode xPAND, xPANDN, xPOR, xPXOR;
extern const xSimdOpcode xPCMPEQB, xPCMPEQW, xPCMPEQD, xPCMPGTB, xPCMPGTW, xPCMPGTD;
extern const xSimdOpcode xPMINUB, xPMINSW, xPMINSB, xPMINSD, xPMINUW, xPMINUD;
extern const xSimdOpcode xPMAXUB, xPMAXSW, xPMAXSB, xPMAXSD, xPMAXUW, xPMAXUD;
extern const xSimdOpcode xPUNPCKLBW, xPUNPCKLWD, xPUNPCKLDQ, xPUNPCKLQDQ;
extern const xSimdOpcode xPUNPCKHBW, xPUNPCKHWD, xPUNPCKHDQ, xPUNPCKHQDQ;
extern const xSimdOpcode xPACKSSWB, xPACKSSDW, xPACKUSWB, xPACKUSDW;
extern const xSimdOpcode xPMULLW, xPMULHW, xPMULHUW, xPMULUDQ, xPMADDWD, xPMULHRSW, xPMULLD, xPMULDQ;
extern const xSimdOpcode xPABSB, xPABSW, xPABSD, xPSIGNB, xPSIGNW, xPSIGND, xPTEST;
// Shift families.
extern const xSimdShiftFamily xPSRL, xPSRA, xPSLL;
// Compare predicates.
extern const xSimdCompareOp xCMPEQ, xCMPLT, xCMPLE, xCMPUNORD, xCMPNEQ, xCMPNLT, xCMPNLE, xCMPORD;
// Lane insert and extract.
extern const xLaneInsertExtractOp xPINSRB, xPINSRD, xPEXTRB, xPEXTRD;
// Packed extension.
extern const xPackedExtendOp xPMOVSX, xPMOVZX;

// ---- forms of their own ----
void xCmpeqssRegReg(const xRegXmm& r1, const xRegXmm& r2);
void xShufpsRegRegImm(const xRegXmm& r1, const xRegXmm& r2, uint8_t imm);
void xShufpsRegIndImm(const xRegXmm& reg, const xMem& mem, uint8_t imm);
void xPextrwRegRegImm(const xReg32& reg, const xRegXmm& xmm, uint8_t imm);
void xPinsrwRegRegImm(const xRegXmm& xmm, const xReg32& reg, uint8_t imm);
void xPmovsxdqRegReg(const xRegXmm& r1, const xRegXmm& r2);
// PSHUFW with 4E: swaps the two 32-bit halves.
void xPshufwSwapHalves(const xRegMmx& mm1, const xRegMmx& mm2);

// Two-register routines that fill slots of operation tables.
void xSubsdRegReg(const xRegXmm& r1, const xRegXmm& r2);
void xAddsdRegReg(const xRegXmm& r1, const xRegXmm& r2);
void xMinssRegReg(const xRegXmm& r1, const xRegXmm& r2);
void xMaxssRegReg(const xRegXmm& r1, const xRegXmm& r2);
