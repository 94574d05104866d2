// SuperVU's op emitter tables.

#include "x86/supervu/SuperVuOpTables.h"

#include "x86/supervu/SuperVuAddSubOps.h"
#include "x86/supervu/SuperVuBranchOps.h"
#include "x86/supervu/SuperVuClipOp.h"
#include "x86/supervu/SuperVuConvertOps.h"
#include "x86/supervu/SuperVuEfuOps.h"
#include "x86/supervu/SuperVuEfuX87Ops.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuFdivOps.h"
#include "x86/supervu/SuperVuFlagOps.h"
#include "x86/supervu/SuperVuLoadStoreOps.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuMinMaxOps.h"
#include "x86/supervu/SuperVuMulOps.h"
#include "x86/supervu/SuperVuRandomOps.h"
#include "x86/supervu/SuperVuXgkickOps.h"

#include "vu/VUmicro.h"

namespace
{
	constexpr SvuOpEmitter Unknown = svuUnknownOp;

	template <size_t N>
	constexpr std::array<SvuOpEmitter, N> svuAllUnknown()
	{
		std::array<SvuOpEmitter, N> table{};
		for (auto& entry : table)
			entry = Unknown;
		return table;
	}

	// Four 32-entry tables of a sub-op level (by bits 6-10), all unassigned.
	constexpr std::array<std::array<SvuOpEmitter, 32>, 4> svuAllUnknownSubTables()
	{
		return {svuAllUnknown<32>(), svuAllUnknown<32>(), svuAllUnknown<32>(), svuAllUnknown<32>()};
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
		auto t = svuAllUnknownSubTables();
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
		t[0][16] = svuRNEXT;
		t[1][16] = svuRGET;
		t[2][16] = svuRINIT;
		t[3][16] = svuRXOR;
		return t;
	}

	// Upper slots 0-47 are the FMAC and MAX/MINI forms; 48-59 are unassigned;
	// 60-63 lead to the four sub-op tables.
	constexpr std::array<SvuOpEmitter, 64> svuMakeUpperTable()
	{
		auto t = svuAllUnknown<64>();
		// Add and subtract.
		t[0] = svuADDx;
		t[1] = svuADDy;
		t[2] = svuADDz;
		t[3] = svuADDw;
		t[4] = svuSUBx;
		t[5] = svuSUBy;
		t[6] = svuSUBz;
		t[7] = svuSUBw;
		t[32] = svuADDq;
		t[34] = svuADDi;
		t[36] = svuSUBq;
		t[38] = svuSUBi;
		t[40] = svuADD;
		t[44] = svuSUB;
		t[16] = svuMAXx;
		t[17] = svuMAXy;
		t[18] = svuMAXz;
		t[19] = svuMAXw;
		t[20] = svuMINIx;
		t[21] = svuMINIy;
		t[22] = svuMINIz;
		t[23] = svuMINIw;
		t[29] = svuMAXi;
		t[31] = svuMINIi;
		t[43] = svuMAX;
		t[47] = svuMINI;
		// Multiply, multiply-add and outer product.
		for (unsigned bc = 0; bc < 4; ++bc)
		{
			t[8 + bc] = svuMADDbc;
			t[12 + bc] = svuMSUBbc;
			t[24 + bc] = svuMULbc;
		}
		t[28] = svuMULq;
		t[30] = svuMULi;
		t[33] = svuMADDq;
		t[35] = svuMADDi;
		t[37] = svuMSUBq;
		t[39] = svuMSUBi;
		t[41] = svuMADD;
		t[42] = svuMUL;
		t[45] = svuMSUB;
		t[46] = svuEmitOPMSUB;
		t[60] = svuUpperFD3C;
		t[61] = svuUpperFD3D;
		t[62] = svuUpperFD3E;
		t[63] = svuUpperFD3F;
		return t;
	}

	// Sub-ops 0-11 of upper opcodes 0x3C-0x3F, by bits 6-10.
	constexpr std::array<std::array<SvuOpEmitter, 32>, 4> svuMakeUpperSubTables()
	{
		auto t = svuAllUnknownSubTables();
		// Add and subtract into the accumulator.
		t[0][0] = svuADDAx;
		t[1][0] = svuADDAy;
		t[2][0] = svuADDAz;
		t[3][0] = svuADDAw;
		t[0][1] = svuSUBAx;
		t[1][1] = svuSUBAy;
		t[2][1] = svuSUBAz;
		t[3][1] = svuSUBAw;
		t[0][8] = svuADDAq;
		t[2][8] = svuADDAi;
		t[0][9] = svuSUBAq;
		t[2][9] = svuSUBAi;
		t[0][10] = svuADDA;
		t[0][11] = svuSUBA;
		t[0][4] = svuITOF0;
		t[1][4] = svuITOF4;
		t[2][4] = svuITOF12;
		t[3][4] = svuITOF15;
		t[0][5] = svuFTOI0;
		t[1][5] = svuFTOI4;
		t[2][5] = svuFTOI12;
		t[3][5] = svuFTOI15;
		t[1][7] = svuABS;
		t[3][7] = svuCLIP;
		// Multiply and multiply-add into the accumulator, and OPMULA.
		for (auto& table : t)
		{
			table[2] = svuMADDAbc;
			table[3] = svuMSUBAbc;
			table[6] = svuMULAbc;
		}
		t[0][7] = svuMULAq;
		t[2][7] = svuMULAi;
		t[1][8] = svuMADDAq;
		t[3][8] = svuMADDAi;
		t[1][9] = svuMSUBAq;
		t[3][9] = svuMSUBAi;
		t[1][10] = svuMADDA;
		t[2][10] = svuMULA;
		t[1][11] = svuMSUBA;
		t[2][11] = svuEmitOPMULA;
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
