/*
 * Decodes EE instruction words into records that carry a cost, an interpreter routine, a
 * disassembler routine and a recompile slot. Nested tables hold the records, and a walk follows
 * selector functions from the primary opcode down to a final record. At static initialisation a
 * builder runs that walk over each combination of the bits the selectors read and stores the
 * results in flat arrays, one set per primary opcode, so that eeRunFetched needs a single index
 * per instruction. Until a primary's step is filled in, eeRunFetched falls back to the walk.
 * Recompile routines are written into the nested records later, and the flat record arrays see
 * them because they hold pointers to those records.
 */
#include "ee/R5900OpcodeTables.h"

#include "debugger/R5900Disassembler.h"
#include "ee/R5900.h"
#include "ee/R5900Interpreter.h"
#include "Utilities/Assertions.h"
#include "Utilities/Console.h"

#include <vector>

// The tables keep their hand layout, rows of entries by index.
// clang-format off

namespace EeInterp
{
	// An unknown primary, SPECIAL or REGIMM opcode runs as a no-operation.
	void Unknown()
	{
	}

	// Unlike Unknown this leaves a trace in the console, one warning for each execution, so a
	// guest loop over such an opcode repeats it. No guest state changes.
	void MMI_Unknown()
	{
		Console.Warning(L"Unknown MMI opcode called");
	}

	// Reached from empty slots of COP0 and of its nested BC0 and C0 tables, so the warning alone
	// does not tell which level failed to decode.
	void COP0_Unknown()
	{
		Console.Warning(L"Unknown COP0 opcode called");
	}

	// Serves the empty slots of COP1 and its BC1, S and W tables; the guest's FPU registers and
	// flags stay as they were.
	void COP1_Unknown()
	{
		Console.Warning(L"Unknown FPU/COP1 opcode called");
	}
} // namespace EeInterp

// Final records carry their interpret and disassemble routines; the
// recompile slot is filled when the recompiler starts.
#define KV_OP(name, cost) {#name, cost, EeOp::name, nullptr, EeInterp::name, nullptr, R5900Disasm::name}
// A link to a nested table, not an instruction. The selector in the subTable slot keeps
// r5900OpcodeWalk going, and the null interpret slot is what makes r5900SetRecompile refuse the
// record. The cost of 0 is never charged, because the walk ends on a final record.
#define KV_SUB(table) {#table, 0, EeOp::Unknown, EeOpcodeSelect::table, nullptr, nullptr, nullptr}
// Costs are in eighths of a cycle, so an unknown opcode still takes 9/8 of a cycle and guest time
// moves on.
#define KV_UNK KV_OP(Unknown, 9)
#define KV_MMI_UNK KV_OP(MMI_Unknown, 9)
#define KV_COP0_UNK KV_OP(COP0_Unknown, 9)
#define KV_COP1_UNK KV_OP(COP1_Unknown, 9)
// Runs, costs and disassembles like KV_UNK but has its own EeOp value, so code that goes by the id
// can tell primary 0x3D from the other empty slots.
#define KV_SDC1_UNK {"Unknown", 9, EeOp::UndefinedSdc1, nullptr, EeInterp::Unknown, nullptr, R5900Disasm::Unknown}

// Writable only through r5900SetRecompile: everything else reads the tables.
static R5900OpcodeTables r5900OpcodeTableStorage = {
	// Standard
	{
		KV_SUB(SPECIAL), KV_SUB(REGIMM), KV_OP(J, 9), KV_OP(JAL, 9),
		KV_OP(BEQ, 11), KV_OP(BNE, 11), KV_OP(BLEZ, 11), KV_OP(BGTZ, 11),
		KV_OP(ADDI, 9), KV_OP(ADDIU, 9), KV_OP(SLTI, 9), KV_OP(SLTIU, 9),
		KV_OP(ANDI, 9), KV_OP(ORI, 9), KV_OP(XORI, 9), KV_OP(LUI, 9),
		KV_SUB(COP0), KV_SUB(COP1), KV_OP(COP2, 9), KV_UNK,
		KV_OP(BEQL, 11), KV_OP(BNEL, 11), KV_OP(BLEZL, 11), KV_OP(BGTZL, 11),
		KV_OP(DADDI, 9), KV_OP(DADDIU, 9), KV_OP(LDL, 14), KV_OP(LDR, 14),
		KV_SUB(MMI), KV_UNK, KV_OP(LQ, 14), KV_OP(SQ, 14),
		KV_OP(LB, 14), KV_OP(LH, 14), KV_OP(LWL, 14), KV_OP(LW, 14),
		KV_OP(LBU, 14), KV_OP(LHU, 14), KV_OP(LWR, 14), KV_OP(LWU, 14),
		KV_OP(SB, 14), KV_OP(SH, 14), KV_OP(SWL, 14), KV_OP(SW, 14),
		KV_OP(SDL, 14), KV_OP(SDR, 14), KV_OP(SWR, 14), KV_OP(CACHE, 9),
		KV_UNK, KV_OP(LWC1, 14), KV_UNK, KV_OP(PREF, 9),
		KV_UNK, KV_UNK, KV_OP(LQC2, 14), KV_OP(LD, 14),
		KV_UNK, KV_OP(SWC1, 14), KV_UNK, KV_UNK,
		KV_UNK, KV_SDC1_UNK, KV_OP(SQC2, 14), KV_OP(SD, 14),
	},
	// SPECIAL
	{
		KV_OP(SLL, 9), KV_UNK, KV_OP(SRL, 9), KV_OP(SRA, 9),
		KV_OP(SLLV, 9), KV_UNK, KV_OP(SRLV, 9), KV_OP(SRAV, 9),
		KV_OP(JR, 9), KV_OP(JALR, 9), KV_OP(MOVZ, 9), KV_OP(MOVN, 9),
		KV_OP(SYSCALL, 9), KV_OP(BREAK, 9), KV_UNK, KV_OP(SYNC, 9),
		KV_OP(MFHI, 9), KV_OP(MTHI, 9), KV_OP(MFLO, 9), KV_OP(MTLO, 9),
		KV_OP(DSLLV, 9), KV_UNK, KV_OP(DSRLV, 9), KV_OP(DSRAV, 9),
		KV_OP(MULT, 16), KV_OP(MULTU, 16), KV_OP(DIV, 112), KV_OP(DIVU, 112),
		KV_UNK, KV_UNK, KV_UNK, KV_UNK,
		KV_OP(ADD, 9), KV_OP(ADDU, 9), KV_OP(SUB, 9), KV_OP(SUBU, 9),
		KV_OP(AND, 9), KV_OP(OR, 9), KV_OP(XOR, 9), KV_OP(NOR, 9),
		KV_OP(MFSA, 9), KV_OP(MTSA, 9), KV_OP(SLT, 9), KV_OP(SLTU, 9),
		KV_OP(DADD, 9), KV_OP(DADDU, 9), KV_OP(DSUB, 9), KV_OP(DSUBU, 9),
		KV_OP(TGE, 11), KV_OP(TGEU, 11), KV_OP(TLT, 11), KV_OP(TLTU, 11),
		KV_OP(TEQ, 11), KV_UNK, KV_OP(TNE, 11), KV_UNK,
		KV_OP(DSLL, 9), KV_UNK, KV_OP(DSRL, 9), KV_OP(DSRA, 9),
		KV_OP(DSLL32, 9), KV_UNK, KV_OP(DSRL32, 9), KV_OP(DSRA32, 9),
	},
	// REGIMM
	{
		KV_OP(BLTZ, 11), KV_OP(BGEZ, 11), KV_OP(BLTZL, 11), KV_OP(BGEZL, 11),
		KV_UNK, KV_UNK, KV_UNK, KV_UNK,
		KV_OP(TGEI, 11), KV_OP(TGEIU, 11), KV_OP(TLTI, 11), KV_OP(TLTIU, 11),
		KV_OP(TEQI, 11), KV_UNK, KV_OP(TNEI, 11), KV_UNK,
		KV_OP(BLTZAL, 11), KV_OP(BGEZAL, 11), KV_OP(BLTZALL, 11), KV_OP(BGEZALL, 11),
		KV_UNK, KV_UNK, KV_UNK, KV_UNK,
		KV_OP(MTSAB, 9), KV_OP(MTSAH, 9), KV_UNK, KV_UNK,
		KV_UNK, KV_UNK, KV_UNK, KV_UNK,
	},
	// MMI
	{
		KV_OP(MADD, 16), KV_OP(MADDU, 16), KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(PLZCW, 14), KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_SUB(MMI0), KV_SUB(MMI2), KV_MMI_UNK, KV_MMI_UNK,
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(MFHI1, 9), KV_OP(MTHI1, 9), KV_OP(MFLO1, 9), KV_OP(MTLO1, 9),
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(MULT1, 16), KV_OP(MULTU1, 16), KV_OP(DIV1, 112), KV_OP(DIVU1, 112),
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(MADD1, 16), KV_OP(MADDU1, 16), KV_MMI_UNK, KV_MMI_UNK,
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_SUB(MMI1), KV_SUB(MMI3), KV_MMI_UNK, KV_MMI_UNK,
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(PMFHL, 14), KV_OP(PMTHL, 14), KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(PSLLH, 14), KV_MMI_UNK, KV_OP(PSRLH, 14), KV_OP(PSRAH, 14),
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(PSLLW, 14), KV_MMI_UNK, KV_OP(PSRLW, 14), KV_OP(PSRAW, 14),
	},
	// MMI0
	{
		KV_OP(PADDW, 14), KV_OP(PSUBW, 14), KV_OP(PCGTW, 14), KV_OP(PMAXW, 14),
		KV_OP(PADDH, 14), KV_OP(PSUBH, 14), KV_OP(PCGTH, 14), KV_OP(PMAXH, 14),
		KV_OP(PADDB, 14), KV_OP(PSUBB, 14), KV_OP(PCGTB, 14), KV_MMI_UNK,
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(PADDSW, 14), KV_OP(PSUBSW, 14), KV_OP(PEXTLW, 14), KV_OP(PPACW, 14),
		KV_OP(PADDSH, 14), KV_OP(PSUBSH, 14), KV_OP(PEXTLH, 14), KV_OP(PPACH, 14),
		KV_OP(PADDSB, 14), KV_OP(PSUBSB, 14), KV_OP(PEXTLB, 14), KV_OP(PPACB, 14),
		KV_MMI_UNK, KV_MMI_UNK, KV_OP(PEXT5, 14), KV_OP(PPAC5, 14),
	},
	// MMI1
	{
		KV_MMI_UNK, KV_OP(PABSW, 14), KV_OP(PCEQW, 14), KV_OP(PMINW, 14),
		KV_OP(PADSBH, 14), KV_OP(PABSH, 14), KV_OP(PCEQH, 14), KV_OP(PMINH, 14),
		KV_MMI_UNK, KV_MMI_UNK, KV_OP(PCEQB, 14), KV_MMI_UNK,
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(PADDUW, 14), KV_OP(PSUBUW, 14), KV_OP(PEXTUW, 14), KV_MMI_UNK,
		KV_OP(PADDUH, 14), KV_OP(PSUBUH, 14), KV_OP(PEXTUH, 14), KV_MMI_UNK,
		KV_OP(PADDUB, 14), KV_OP(PSUBUB, 14), KV_OP(PEXTUB, 14), KV_OP(QFSRV, 14),
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
	},
	// MMI2
	{
		KV_OP(PMADDW, 24), KV_MMI_UNK, KV_OP(PSLLVW, 14), KV_OP(PSRLVW, 14),
		KV_OP(PMSUBW, 24), KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(PMFHI, 24), KV_OP(PMFLO, 24), KV_OP(PINTH, 14), KV_MMI_UNK,
		KV_OP(PMULTW, 24), KV_OP(PDIVW, 176), KV_OP(PCPYLD, 14), KV_MMI_UNK,
		KV_OP(PMADDH, 24), KV_OP(PHMADH, 24), KV_OP(PAND, 14), KV_OP(PXOR, 14),
		KV_OP(PMSUBH, 24), KV_OP(PHMSBH, 24), KV_MMI_UNK, KV_MMI_UNK,
		KV_MMI_UNK, KV_MMI_UNK, KV_OP(PEXEH, 14), KV_OP(PREVH, 14),
		KV_OP(PMULTH, 24), KV_OP(PDIVBW, 176), KV_OP(PEXEW, 14), KV_OP(PROT3W, 14),
	},
	// MMI3
	{
		KV_OP(PMADDUW, 24), KV_MMI_UNK, KV_MMI_UNK, KV_OP(PSRAVW, 14),
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_OP(PMTHI, 14), KV_OP(PMTLO, 14), KV_OP(PINTEH, 14), KV_MMI_UNK,
		KV_OP(PMULTUW, 24), KV_OP(PDIVUW, 176), KV_OP(PCPYUD, 14), KV_MMI_UNK,
		KV_MMI_UNK, KV_MMI_UNK, KV_OP(POR, 14), KV_OP(PNOR, 14),
		KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK, KV_MMI_UNK,
		KV_MMI_UNK, KV_MMI_UNK, KV_OP(PEXCH, 14), KV_OP(PCPYH, 14),
		KV_MMI_UNK, KV_MMI_UNK, KV_OP(PEXCW, 14), KV_MMI_UNK,
	},
	// COP0
	{
		KV_OP(MFC0, 7), KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_OP(MTC0, 7), KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_SUB(COP0_BC0), KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_SUB(COP0_C0), KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
	},
	// COP0_BC0
	{
		KV_OP(BC0F, 11), KV_OP(BC0T, 11), KV_OP(BC0FL, 11), KV_OP(BC0TL, 11),
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
	},
	// COP0_C0
	{
		KV_COP0_UNK, KV_OP(TLBR, 7), KV_OP(TLBWI, 7), KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_OP(TLBWR, 7), KV_COP0_UNK,
		KV_OP(TLBP, 7), KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_OP(ERET, 7), KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
		KV_OP(EI, 7), KV_OP(DI, 7), KV_COP0_UNK, KV_COP0_UNK,
		KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK, KV_COP0_UNK,
	},
	// COP1
	{
		KV_OP(MFC1, 7), KV_COP1_UNK, KV_OP(CFC1, 7), KV_COP1_UNK,
		KV_OP(MTC1, 7), KV_COP1_UNK, KV_OP(CTC1, 7), KV_COP1_UNK,
		KV_SUB(COP1_BC1), KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_SUB(COP1_S), KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_SUB(COP1_W), KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
	},
	// COP1_BC1
	{
		KV_OP(BC1F, 11), KV_OP(BC1T, 11), KV_OP(BC1FL, 11), KV_OP(BC1TL, 11),
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
	},
	// COP1_S
	{
		KV_OP(ADD_S, 7), KV_OP(SUB_S, 7), KV_OP(MUL_S, 32), KV_OP(DIV_S, 48),
		KV_OP(SQRT_S, 48), KV_OP(ABS_S, 7), KV_OP(MOV_S, 7), KV_OP(NEG_S, 7),
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_OP(RSQRT_S, 64), KV_COP1_UNK,
		KV_OP(ADDA_S, 7), KV_OP(SUBA_S, 7), KV_OP(MULA_S, 32), KV_COP1_UNK,
		KV_OP(MADD_S, 32), KV_OP(MSUB_S, 32), KV_OP(MADDA_S, 32), KV_OP(MSUBA_S, 32),
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_OP(CVT_W, 7), KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_OP(MAX_S, 7), KV_OP(MIN_S, 7), KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_OP(C_F, 7), KV_COP1_UNK, KV_OP(C_EQ, 7), KV_COP1_UNK,
		KV_OP(C_LT, 7), KV_COP1_UNK, KV_OP(C_LE, 7), KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
	},
	// COP1_W
	{
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_OP(CVT_S, 7), KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
		KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK, KV_COP1_UNK,
	},
};

// The read-only view of the tables. Take records from here by reference: r5900SetRecompile
// identifies a record by its address, so a copy would not be recognised.
const R5900OpcodeTables& r5900OpcodeTables = r5900OpcodeTableStorage;

// Turns the const record back into a writable one by its position: the tables are treated as one
// run of records starting at Standard[0], and the distance from there is the index. The routine
// goes into that one slot only; an unknown opcode that fills many slots has a separate record in
// each.
void r5900SetRecompile(const R5900OpcodeRecord& record, void (*recompile)())
{
	R5900OpcodeRecord* const first = &r5900OpcodeTableStorage.Standard[0];
	const ptrdiff_t index = &record - first;
	const ptrdiff_t count = sizeof(R5900OpcodeTables) / sizeof(R5900OpcodeRecord);
	kvAssertMsg(index >= 0 && index < count && record.interpret, L"recompile slot of a final record only");
	// Tests the same condition again after the assertion, so that a foreign record or a sub-table
	// link writes nothing even where execution goes on past the assertion.
	if (index >= 0 && index < count && record.interpret)
		first[index].recompile = recompile;
}

#undef KV_OP
#undef KV_SUB
#undef KV_UNK
#undef KV_MMI_UNK
#undef KV_COP0_UNK
#undef KV_COP1_UNK
#undef KV_SDC1_UNK

namespace EeOpcodeSelect
{
	// The field helpers mask to six or five bits, which matches the 64 or 32 entries of the tables
	// they index, so no instruction word can index past a table's end.
	static inline uint32_t Funct(uint32_t code) { return code & 0x3F; }
	static inline uint32_t Sa(uint32_t code) { return (code >> 6) & 0x1F; }
	static inline uint32_t Rt(uint32_t code) { return (code >> 16) & 0x1F; }
	static inline uint32_t Rs(uint32_t code) { return (code >> 21) & 0x1F; }

	// For example 0x00000021 has function 33 and selects ADDU. Each selector's field must agree
	// with its mask in selectorBits, or the flat decode will differ from the walk.
	const R5900OpcodeRecord& SPECIAL(uint32_t code) { return r5900OpcodeTables.SPECIAL[Funct(code)]; }
	const R5900OpcodeRecord& REGIMM(uint32_t code) { return r5900OpcodeTables.REGIMM[Rt(code)]; }
	// Functions 8, 9, 40 and 41 lead on to MMI0, MMI2, MMI1 and MMI3 in that order; there the sa
	// field picks the operation.
	const R5900OpcodeRecord& MMI(uint32_t code) { return r5900OpcodeTables.MMI[Funct(code)]; }
	const R5900OpcodeRecord& MMI0(uint32_t code) { return r5900OpcodeTables.MMI0[Sa(code)]; }
	const R5900OpcodeRecord& MMI1(uint32_t code) { return r5900OpcodeTables.MMI1[Sa(code)]; }
	const R5900OpcodeRecord& MMI2(uint32_t code) { return r5900OpcodeTables.MMI2[Sa(code)]; }
	const R5900OpcodeRecord& MMI3(uint32_t code) { return r5900OpcodeTables.MMI3[Sa(code)]; }
	// rs 8 leads on to the BC0 branches and rs 16 to the C0 operations, which are told apart by rt
	// and by the function field.
	const R5900OpcodeRecord& COP0(uint32_t code) { return r5900OpcodeTables.COP0[Rs(code)]; }
	// The BC0 condition is two bits wide: rt 4-31 alias 0-3.
	const R5900OpcodeRecord& COP0_BC0(uint32_t code) { return r5900OpcodeTables.COP0_BC0[(code >> 16) & 0x03]; }
	const R5900OpcodeRecord& COP0_C0(uint32_t code) { return r5900OpcodeTables.COP0_C0[Funct(code)]; }
	const R5900OpcodeRecord& COP1(uint32_t code) { return r5900OpcodeTables.COP1[Rs(code)]; }
	// The whole five-bit rt counts here, unlike in COP0_BC0: rt 4-31 reach the unknown entries
	// instead of aliasing the four branches.
	const R5900OpcodeRecord& COP1_BC1(uint32_t code) { return r5900OpcodeTables.COP1_BC1[Rt(code)]; }
	const R5900OpcodeRecord& COP1_S(uint32_t code) { return r5900OpcodeTables.COP1_S[Funct(code)]; }
	const R5900OpcodeRecord& COP1_W(uint32_t code) { return r5900OpcodeTables.COP1_W[Funct(code)]; }
} // namespace EeOpcodeSelect

// Takes any instruction word and ends on a final record, unknown ones included, so the result
// always has an interpret routine. For 0x70000108 the path is Standard[28], MMI[8], MMI0[4], which
// is PADDH.
const R5900OpcodeRecord& r5900OpcodeWalk(uint32_t code)
{
	const R5900OpcodeRecord* rec = &r5900OpcodeTables.Standard[code >> 26];
	// Ends because final records have no selector and the tables nest at most three deep, with no
	// link back to an outer table.
	while (rec->subTable)
		rec = &rec->subTable(code);
	return *rec;
}

// --------------------------------------------------------------------------------------
//  Flat decode
// --------------------------------------------------------------------------------------
R5900DecodeStep r5900DecodeSteps[64];

namespace
{
	// The instruction bits each selector reads.
	struct SelectorBits
	{
		// Compared by address with a record's subTable to find the mask that belongs to it.
		const R5900OpcodeRecord& (*select)(uint32_t code);
		uint32_t bits;
	};
	// A new sub-table needs a line here. Without one its primary still decodes correctly, but
	// through the walk. A mask that lacks a bit its selector reads is worse: different
	// instructions would then share one flat entry.
	const SelectorBits selectorBits[] = {
		{EeOpcodeSelect::SPECIAL, 0x3F}, {EeOpcodeSelect::REGIMM, 0x1Fu << 16}, {EeOpcodeSelect::MMI, 0x3F},
		{EeOpcodeSelect::MMI0, 0x1Fu << 6}, {EeOpcodeSelect::MMI1, 0x1Fu << 6}, {EeOpcodeSelect::MMI2, 0x1Fu << 6},
		{EeOpcodeSelect::MMI3, 0x1Fu << 6}, {EeOpcodeSelect::COP0, 0x1Fu << 21}, {EeOpcodeSelect::COP0_BC0, 0x3u << 16},
		{EeOpcodeSelect::COP0_C0, 0x3F}, {EeOpcodeSelect::COP1, 0x1Fu << 21}, {EeOpcodeSelect::COP1_BC1, 0x1Fu << 16},
		{EeOpcodeSelect::COP1_S, 0x3F}, {EeOpcodeSelect::COP1_W, 0x3F},
	};

	// All bits a sub-table record's selection can read, its nested tables
	// included; ~0 for a selector not listed (its primary keeps the walk).
	uint32_t readBits(const R5900OpcodeRecord& rec)
	{
		// All ones stands for "not listed"; no real selector mask has that value, as each covers a
		// single field.
		uint32_t bits = ~0u;
		for (const SelectorBits& s : selectorBits)
			if (s.select == rec.subTable)
				bits = s.bits;
		if (bits == ~0u)
			return bits;
		// Every record the selector can pick lies in its table, right after
		// the sub-table record's own table; reach them through the selector.
		uint32_t nested = 0;
		// 64 values cover the widest selector field, six bits. Narrower fields just see their
		// entries again: a five-bit one twice, the two-bit one sixteen times.
		for (uint32_t v = 0; v < 64; ++v)
		{
			// Spread v over the selector's bits to visit each of its entries.
			uint32_t code = 0;
			// b walks the instruction bits below the primary opcode and i counts the bits of v
			// used so far. With the REGIMM mask 0x1F0000, v = 5 sets bits 16 and 18, giving
			// 0x50000, which is rt 5.
			for (uint32_t b = 0, i = 0; b < 26 && i < 6; ++b)
				if (bits & (1u << b))
					code |= ((v >> i++) & 1u) << b;
			const R5900OpcodeRecord& next = rec.subTable(code);
			if (next.subTable)
				nested |= readBits(next);
		}
		// One unlisted selector at any depth makes the whole primary keep the walk. Otherwise the
		// masks add up: MMI gives 0x3F | 0x7C0 = 0x7FF, and COP0 gives 0x03E3003F from rs, the two
		// condition bits and the function field.
		return nested == ~0u ? ~0u : bits | nested;
	}

	// These vectors own the arrays that r5900DecodeSteps points into, so they must not be resized
	// once the builder has run. They are defined before flatDecodeBuilder because objects in one
	// source file are constructed in order of definition.
	std::vector<const R5900OpcodeRecord*> decodeStorage[64];
	std::vector<R5900ExecEntry> execStorage[64];

	// The run entry of a primary that keeps the walk: the record's own cost
	// and routine, found by walking.
	void walkAndInterpret()
	{
		const R5900OpcodeRecord& record = r5900OpcodeWalk(cpuRegs.code);
		// Charged before the routine runs, as in eeRunFetched, because a branch folds the
		// accumulator into cpuRegs.cycle before it returns.
		interpCycleEighths += record.cycles;
		record.interpret();
	}
	// The cost is 0 because eeRunFetched adds the entry's cycles first and walkAndInterpret then
	// adds the real cost; any other value would be counted on top of it.
	const R5900ExecEntry walkEntry = {walkAndInterpret, 0};

	// Exists only for its constructor, which the single object below runs during static
	// initialisation to fill r5900DecodeSteps.
	struct FlatDecodeBuilder
	{
		FlatDecodeBuilder()
		{
			for (uint32_t op = 0; op < 64; ++op)
			{
				const R5900OpcodeRecord& rec = r5900OpcodeTables.Standard[op];
				R5900DecodeStep& step = r5900DecodeSteps[op];
				// A primary that is itself a final record reads no further bits, so its table has
				// one entry, at key 0.
				uint32_t bits = rec.subTable ? readBits(rec) : 0;
				const uint32_t low = bits & 0xFFFF;
				// The key squeezes the instruction into 16 bits: bits 0-15 keep their place and
				// bits 16-25 move down to 6-15. Clearing the lowest six bits drops instruction
				// bits 10-15, which the shift brings down there and which low already covers.
				const uint32_t high = (bits >> 10) & ~0x3Fu;
				// Three cases cannot be keyed: an unlisted selector, a mask that reaches into the
				// primary opcode, and two fields that land on the same key bits. The last would
				// happen if one primary read both sa (bits 6-10) and rt (bits 16-20), since rt
				// moves down onto sa's place.
				if (bits == ~0u || (bits & 0xFC000000u) || (low & high))
				{
					step = {nullptr, &walkEntry, 0, 0}; // keeps the walk
					continue;
				}
				std::vector<const R5900OpcodeRecord*>& table = decodeStorage[op];
				std::vector<R5900ExecEntry>& exec = execStorage[op];
				// Sized by the largest key, not by the number of valid ones. REGIMM has low 0 and
				// high 0x7C0, so it gets 1985 entries, of which 32 are filled.
				table.assign((low | high) + 1, nullptr);
				exec.assign(table.size(), R5900ExecEntry{nullptr, 0});
				for (uint32_t key = 0; key < table.size(); ++key)
				{
					// A key with a bit outside both masks cannot come from an instruction, so its
					// entries stay null.
					if (key & ~(low | high))
						continue;
					// Undoes the key packing to get a sample instruction, with the bits no
					// selector reads left at 0. For COP1, key 0x8000 becomes 0x44000000 |
					// 0x02000000 = 0x46000000, which walks to ADD_S.
					const uint32_t code = (op << 26) | (key & low) | ((key & high) << 10);
					table[key] = &r5900OpcodeWalk(code);
					// A copy, so that running an instruction need not go through the record. It
					// stays correct because r5900SetRecompile changes only the recompile slot;
					// code that changed a record's interpret or cycles would have to rebuild these
					// entries as well.
					exec[key] = {table[key]->interpret, table[key]->cycles};
				}
				// Set only after both arrays are full, since a non-null exec is what moves
				// eeRunFetched from the walk to the flat table.
				step = {table.data(), exec.data(), low, high};
			}
		}
	} flatDecodeBuilder;
} // namespace

const R5900OpcodeRecord& r5900OpcodeLookup(uint32_t code)
{
	return r5900OpcodeDecode(code);
}

// Looks up the instruction last fetched into cpuRegs.code, not the one at pc: eeExecOne has
// already moved pc on by 4 when that instruction runs.
const R5900OpcodeRecord& r5900OpcodeLookup()
{
	return r5900OpcodeLookup(cpuRegs.code);
}
// clang-format on
