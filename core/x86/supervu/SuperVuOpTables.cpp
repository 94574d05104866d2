// SuperVU's op emitter tables.

#include "x86/supervu/SuperVuOpTables.h"

#include "x86/supervu/SuperVuBranchOps.h"
#include "x86/supervu/SuperVuEfuOps.h"
#include "x86/supervu/SuperVuEfuX87Ops.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuFdivOps.h"
#include "x86/supervu/SuperVuFlagOps.h"
#include "x86/supervu/SuperVuLoadStoreOps.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuXgkickOps.h"

#include "vu/VUmicro.h"

namespace
{
	constexpr SvuOpEmitter Unknown = svuUnknownOp;
	constexpr SvuOpEmitter NotYet = nullptr; // an op run through the interpreter for now

	template <size_t N>
	constexpr std::array<SvuOpEmitter, N> svuAllUnknown()
	{
		std::array<SvuOpEmitter, N> table{};
		for (auto& entry : table)
			entry = Unknown;
		return table;
	}

	constexpr std::array<SvuOpEmitter, 128> svuMakeLowerTable()
	{
		auto t = svuAllUnknown<128>();
		t[16] = svuFCEQ;
		t[17] = svuFCSET;
		t[18] = svuFCAND;
		t[19] = svuFCOR;
		t[20] = svuFSEQ;
		t[21] = svuFSSET;
		t[22] = svuFSAND;
		t[23] = svuFSOR;
		t[24] = svuFMEQ;
		t[26] = svuFMAND;
		t[27] = svuFMOR;
		t[28] = svuFCGET;
		t[0] = svuLQ;
		t[1] = svuSQ;
		t[4] = svuILW;
		t[5] = svuISW;
		t[8] = svuIADDIU;
		t[9] = svuISUBIU;
		t[32] = svuB;
		t[33] = svuBAL;
		t[36] = svuJR;
		t[37] = svuJALR;
		t[40] = svuIBEQ;
		t[41] = svuIBNE;
		t[44] = svuIBLTZ;
		t[45] = svuIBGTZ;
		t[46] = svuIBLEZ;
		t[47] = svuIBGEZ;
		t[64] = svuLowerFunctDispatch;
		return t;
	}

	constexpr std::array<SvuOpEmitter, 64> svuMakeFunctTable()
	{
		auto t = svuAllUnknown<64>();
		t[48] = svuIADD;
		t[49] = svuISUB;
		t[50] = svuIADDI;
		t[52] = svuIAND;
		t[53] = svuIOR;
		for (unsigned slot = 60; slot < 64; ++slot)
			t[slot] = svuLowerExtDispatch;
		return t;
	}

	constexpr std::array<std::array<SvuOpEmitter, 32>, 4> svuMakeExtTables()
	{
		std::array<std::array<SvuOpEmitter, 32>, 4> t{svuAllUnknown<32>(), svuAllUnknown<32>(), svuAllUnknown<32>(),
			svuAllUnknown<32>()};
		// Moves, loads and stores, FDIV, EFU, random numbers, XGKICK/XTOP.
		for (unsigned slot : {12u, 13u, 14u, 15u, 16u, 25u, 26u, 27u, 28u, 29u, 30u, 31u})
			t[0][slot] = NotYet;
		for (unsigned slot : {12u, 13u, 14u, 15u, 16u, 26u, 28u, 29u, 30u, 31u})
			t[1][slot] = NotYet;
		for (unsigned slot : {13u, 14u, 15u, 16u, 28u, 29u, 30u, 31u})
			t[2][slot] = NotYet;
		for (unsigned slot : {13u, 14u, 15u, 16u, 28u, 30u})
			t[3][slot] = NotYet;
		t[0][14] = svuDIV;
		t[1][14] = svuSQRT;
		t[2][14] = svuRSQRT;
		t[3][14] = svuWAITQ;
		t[0][25] = svuMFP;
		t[0][28] = svuESADD;
		t[0][30] = svuESQRT;
		t[1][28] = svuERSADD;
		t[1][30] = svuERSQRT;
		t[2][28] = svuELENG;
		t[2][29] = svuESUM;
		t[2][30] = svuERCPR;
		t[3][28] = svuERLENG;
		t[3][30] = svuWAITP;
		t[0][29] = svuEATANxy;
		t[0][31] = svuESIN;
		t[1][29] = svuEATANxz;
		t[1][31] = svuEATAN;
		t[2][31] = svuEEXP;
		t[0][26] = svuXTOP;
		t[0][27] = svuXGKICK;
		t[1][26] = svuXITOP;
		t[0][12] = svuMOVE;
		t[0][13] = svuLQI;
		t[0][15] = svuMTIR;
		t[1][12] = svuMR32;
		t[1][13] = svuSQI;
		t[1][15] = svuMFIR;
		t[2][13] = svuLQD;
		t[2][15] = svuILWR;
		t[3][13] = svuSQD;
		t[3][15] = svuISWR;
		return t;
	}

	// Upper slots 0-47 are the FMAC, MAX/MINI forms (null: interpreted for now);
	// 48-59 are unassigned; 60-63 lead to the four sub-op tables.
	constexpr std::array<SvuOpEmitter, 64> svuMakeUpperTable()
	{
		auto t = svuAllUnknown<64>();
		for (unsigned slot = 0; slot < 48; ++slot)
			t[slot] = NotYet;
		t[60] = svuUpperFD3C;
		t[61] = svuUpperFD3D;
		t[62] = svuUpperFD3E;
		t[63] = svuUpperFD3F;
		return t;
	}

	// Sub-ops 0-11 of upper opcodes 0x3C-0x3F, by bits 6-10.
	constexpr std::array<std::array<SvuOpEmitter, 32>, 4> svuMakeUpperSubTables()
	{
		std::array<std::array<SvuOpEmitter, 32>, 4> t{svuAllUnknown<32>(), svuAllUnknown<32>(), svuAllUnknown<32>(),
			svuAllUnknown<32>()};
		for (auto& table : t)
			for (unsigned slot = 0; slot < 12; ++slot)
				table[slot] = NotYet;
		t[3][10] = Unknown;
		t[3][11] = svuUpperNop;
		return t;
	}

	SvuOpEmitter svuUpperSubEntry(uint32_t word)
	{
		return svuUpperSubTables[(word & 0x3F) - 60][(word >> 6) & 0x1F];
	}

	bool svuIsUpperSubDispatch(SvuOpEmitter e)
	{
		return e == svuUpperFD3C || e == svuUpperFD3D || e == svuUpperFD3E || e == svuUpperFD3F;
	}

	SvuOpEmitter svuFunctEntry(uint32_t word)
	{
		return svuLowerFunctTable[word & 0x3F];
	}

	SvuOpEmitter svuExtEntry(uint32_t word)
	{
		return svuLowerExtTables[(word & 0x3F) - 60][(word >> 6) & 0x1F];
	}
} // namespace

const std::array<SvuOpEmitter, 64> svuUpperTable = svuMakeUpperTable();
const std::array<std::array<SvuOpEmitter, 32>, 4> svuUpperSubTables = svuMakeUpperSubTables();
const std::array<SvuOpEmitter, 128> svuLowerTable = svuMakeLowerTable();
const std::array<SvuOpEmitter, 64> svuLowerFunctTable = svuMakeFunctTable();
const std::array<std::array<SvuOpEmitter, 32>, 4> svuLowerExtTables = svuMakeExtTables();

// The four sub-dispatchers differ only in the table their opcode selects,
// which svuUpperSubEntry reads from the word itself.
static void svuUpperSubDispatch(VuRegisters& regs, uint32_t info)
{
	if (SvuOpEmitter e = svuUpperSubEntry(regs.code))
		e(regs, info);
}

void svuUpperFD3C(VuRegisters& regs, uint32_t info) { svuUpperSubDispatch(regs, info); }
void svuUpperFD3D(VuRegisters& regs, uint32_t info) { svuUpperSubDispatch(regs, info); }
void svuUpperFD3E(VuRegisters& regs, uint32_t info) { svuUpperSubDispatch(regs, info); }
void svuUpperFD3F(VuRegisters& regs, uint32_t info) { svuUpperSubDispatch(regs, info); }

void svuUpperNop(VuRegisters&, uint32_t) {}

SvuOpEmitter svuUpperEmitter(uint32_t upperWord)
{
	SvuOpEmitter e = svuUpperTable[upperWord & 0x3F];
	return svuIsUpperSubDispatch(e) ? svuUpperSubEntry(upperWord) : e;
}

void svuLowerFunctDispatch(VuRegisters& regs, uint32_t info)
{
	if (SvuOpEmitter e = svuFunctEntry(regs.code))
		e(regs, info);
}

void svuLowerExtDispatch(VuRegisters& regs, uint32_t info)
{
	if (SvuOpEmitter e = svuExtEntry(regs.code))
		e(regs, info);
}

SvuOpEmitter svuLowerEmitter(uint32_t lowerWord)
{
	SvuOpEmitter e = svuLowerTable[lowerWord >> 25];
	if (e != svuLowerFunctDispatch)
		return e;
	e = svuFunctEntry(lowerWord);
	return e == svuLowerExtDispatch ? svuExtEntry(lowerWord) : e;
}
