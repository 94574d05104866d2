#pragma once

// The EE opcode records and the tables that decode an instruction word.
//
// One record per table entry: mnemonic, cost in eighths of a cycle and the
// routines that interpret, recompile and disassemble the instruction, or,
// for an entry that leads to a further table, the selector of that table.
// The interpreter, the recompiler and the disassembler all decode through
// the same tables; the walk's depth is decided by the records alone.

#include <cstdint>
#include <string>

struct R5900OpcodeRecord
{
	char name[16];  // NUL-padded mnemonic, e.g. "ADDIU"
	uint8_t cycles; // eighths of an EE cycle; 0 in sub-table records
	// Non-null only in sub-table records: picks the next table's entry.
	const R5900OpcodeRecord& (*subTable)(uint32_t code);
	void (*interpret)();                   // runs the instruction in cpuRegs.code
	void (*recompile)();                   // emits code for it (null: the recompiler calls the interpreter)
	void (*disassemble)(std::string& out); // appends its text
};
static_assert(sizeof(void*) != 4 || sizeof(R5900OpcodeRecord) == 36, "records are 36 bytes on the 32-bit build");

// All fifteen tables, stored contiguously in this order.
struct R5900OpcodeTables
{
	R5900OpcodeRecord Standard[64]; // bits 26-31
	R5900OpcodeRecord SPECIAL[64];  // bits 0-5
	R5900OpcodeRecord REGIMM[32];   // bits 16-20
	R5900OpcodeRecord MMI[64];      // bits 0-5
	R5900OpcodeRecord MMI0[32];     // bits 6-10
	R5900OpcodeRecord MMI1[32];
	R5900OpcodeRecord MMI2[32];
	R5900OpcodeRecord MMI3[32];
	R5900OpcodeRecord COP0[32];     // bits 21-25
	R5900OpcodeRecord COP0_BC0[32]; // bits 16-17: only 0-3 reachable
	R5900OpcodeRecord COP0_C0[64];  // bits 0-5
	R5900OpcodeRecord COP1[32];     // bits 21-25
	R5900OpcodeRecord COP1_BC1[32]; // bits 16-20
	R5900OpcodeRecord COP1_S[64];   // bits 0-5
	R5900OpcodeRecord COP1_W[64];   // bits 0-5
};
static_assert(sizeof(R5900OpcodeTables) == 672 * sizeof(R5900OpcodeRecord), "672 records, no gaps");

extern const R5900OpcodeTables& r5900OpcodeTables;

// Fills a final record's recompile slot; the recompiler installs its
// translations this way when it starts. Null empties the slot again.
void r5900SetRecompile(const R5900OpcodeRecord& record, void (*recompile)());

// The final record of the instruction in cpuRegs.code.
const R5900OpcodeRecord& r5900OpcodeLookup();
// The final record of any instruction word.
const R5900OpcodeRecord& r5900OpcodeLookup(uint32_t code);
// The same by walking the selector records, table by table.
const R5900OpcodeRecord& r5900OpcodeWalk(uint32_t code);

// The flat decode, built at start-up from the tables above: per primary
// opcode, every final record by the instruction bits its selectors read
// (bits 0-15 in place, bits 16-25 moved down to 6-15). A primary whose
// bits do not fit that form keeps the walk (records null, one run entry
// that walks).
// Beside each record pointer, the two fields the interpreter needs of it,
// so that running an instruction takes one table entry less to reach.
struct R5900ExecEntry
{
	void (*interpret)();
	uint32_t cycles;
};

struct alignas(16) R5900DecodeStep
{
	const R5900OpcodeRecord* const* records;
	const R5900ExecEntry* exec;
	uint32_t lowMask;
	uint32_t highMask;
};
extern R5900DecodeStep r5900DecodeSteps[64];

inline uint32_t r5900DecodeKey(const R5900DecodeStep& step, uint32_t code)
{
	return (code & step.lowMask) | ((code >> 10) & step.highMask);
}

inline const R5900OpcodeRecord& r5900OpcodeDecode(uint32_t code)
{
	const R5900DecodeStep& step = r5900DecodeSteps[code >> 26];
	if (!step.records)
		return r5900OpcodeWalk(code);
	return *step.records[r5900DecodeKey(step, code)];
}

// Sub-table selectors: the entry of their table for an instruction word.
namespace EeOpcodeSelect
{
	const R5900OpcodeRecord& SPECIAL(uint32_t code);
	const R5900OpcodeRecord& REGIMM(uint32_t code);
	const R5900OpcodeRecord& MMI(uint32_t code);
	const R5900OpcodeRecord& MMI0(uint32_t code);
	const R5900OpcodeRecord& MMI1(uint32_t code);
	const R5900OpcodeRecord& MMI2(uint32_t code);
	const R5900OpcodeRecord& MMI3(uint32_t code);
	const R5900OpcodeRecord& COP0(uint32_t code);
	const R5900OpcodeRecord& COP0_BC0(uint32_t code);
	const R5900OpcodeRecord& COP0_C0(uint32_t code);
	const R5900OpcodeRecord& COP1(uint32_t code);
	const R5900OpcodeRecord& COP1_BC1(uint32_t code);
	const R5900OpcodeRecord& COP1_S(uint32_t code);
	const R5900OpcodeRecord& COP1_W(uint32_t code);
} // namespace EeOpcodeSelect

// --------------------------------------------------------------------------------------
//  Interpret routines, by family
// --------------------------------------------------------------------------------------
// Each family is one list so that its routines can be declared, stubbed and
// later implemented together.

// Branches and jumps.
// clang-format off
#define KV_EE_BRANCH_OPS(X) \
	X(J) X(JAL) X(JR) X(JALR) X(BEQ) X(BNE) X(BLEZ) X(BGTZ) X(BEQL) X(BNEL) X(BLEZL) \
	X(BGTZL) X(BLTZ) X(BGEZ) X(BLTZL) X(BGEZL) X(BLTZAL) X(BGEZAL) X(BLTZALL) X(BGEZALL)
// clang-format on

// Integer, shift, multiply/divide, HI/LO, SA, trap and system instructions.
// clang-format off
#define KV_EE_INTEGER_OPS(X) \
	X(ADDI) X(ADDIU) X(SLTI) X(SLTIU) X(ANDI) X(ORI) X(XORI) X(LUI) X(DADDI) X(DADDIU) \
	X(PREF) X(SLL) X(SRL) X(SRA) X(SLLV) X(SRLV) X(SRAV) X(MOVZ) X(MOVN) X(SYSCALL) X(BREAK) \
	X(SYNC) X(MFHI) X(MTHI) X(MFLO) X(MTLO) X(DSLLV) X(DSRLV) X(DSRAV) X(MULT) X(MULTU) \
	X(DIV) X(DIVU) X(ADD) X(ADDU) X(SUB) X(SUBU) X(AND) X(OR) X(XOR) X(NOR) X(MFSA) X(MTSA) \
	X(SLT) X(SLTU) X(DADD) X(DADDU) X(DSUB) X(DSUBU) X(TGE) X(TGEU) X(TLT) X(TLTU) X(TEQ) \
	X(TNE) X(DSLL) X(DSRL) X(DSRA) X(DSLL32) X(DSRL32) X(DSRA32) X(TGEI) X(TGEIU) X(TLTI) \
	X(TLTIU) X(TEQI) X(TNEI) X(MTSAB) X(MTSAH) X(MADD) X(MADDU) X(MFHI1) X(MTHI1) X(MFLO1) \
	X(MTLO1) X(MULT1) X(MULTU1) X(DIV1) X(DIVU1) X(MADD1) X(MADDU1)
// clang-format on

// Loads and stores.
// clang-format off
#define KV_EE_LOADSTORE_OPS(X) \
	X(LDL) X(LDR) X(LQ) X(SQ) X(LB) X(LH) X(LWL) X(LW) X(LBU) X(LHU) X(LWR) X(LWU) X(SB) \
	X(SH) X(SWL) X(SW) X(SDL) X(SDR) X(SWR) X(LD) X(SD)
// clang-format on

// Parallel (MMI) instructions.
// clang-format off
#define KV_EE_MMI_OPS(X) \
	X(PLZCW) X(PMFHL) X(PMTHL) X(PSLLH) X(PSRLH) X(PSRAH) X(PSLLW) X(PSRLW) X(PSRAW) \
	X(PADDW) X(PSUBW) X(PCGTW) X(PMAXW) X(PADDH) X(PSUBH) X(PCGTH) X(PMAXH) X(PADDB) \
	X(PSUBB) X(PCGTB) X(PADDSW) X(PSUBSW) X(PEXTLW) X(PPACW) X(PADDSH) X(PSUBSH) X(PEXTLH) \
	X(PPACH) X(PADDSB) X(PSUBSB) X(PEXTLB) X(PPACB) X(PEXT5) X(PPAC5) X(PABSW) X(PCEQW) \
	X(PMINW) X(PADSBH) X(PABSH) X(PCEQH) X(PMINH) X(PCEQB) X(PADDUW) X(PSUBUW) X(PEXTUW) \
	X(PADDUH) X(PSUBUH) X(PEXTUH) X(PADDUB) X(PSUBUB) X(PEXTUB) X(QFSRV) X(PMADDW) X(PSLLVW) \
	X(PSRLVW) X(PMSUBW) X(PMFHI) X(PMFLO) X(PINTH) X(PMULTW) X(PDIVW) X(PCPYLD) X(PMADDH) \
	X(PHMADH) X(PAND) X(PXOR) X(PMSUBH) X(PHMSBH) X(PEXEH) X(PREVH) X(PMULTH) X(PDIVBW) \
	X(PEXEW) X(PROT3W) X(PMADDUW) X(PSRAVW) X(PMTHI) X(PMTLO) X(PINTEH) X(PMULTUW) X(PDIVUW) \
	X(PCPYUD) X(POR) X(PNOR) X(PEXCH) X(PCPYH) X(PEXCW)
// clang-format on

// COP0 instructions.
// clang-format off
#define KV_EE_COP0_OPS(X) \
	X(MFC0) X(MTC0) X(BC0F) X(BC0T) X(BC0FL) X(BC0TL) X(TLBR) X(TLBWI) X(TLBWR) X(TLBP) \
	X(ERET) X(EI) X(DI)
// clang-format on

// FPU (COP1) instructions.
// clang-format off
#define KV_EE_FPU_OPS(X) \
	X(LWC1) X(SWC1) X(MFC1) X(CFC1) X(MTC1) X(CTC1) X(BC1F) X(BC1T) X(BC1FL) X(BC1TL) \
	X(ADD_S) X(SUB_S) X(MUL_S) X(DIV_S) X(SQRT_S) X(ABS_S) X(MOV_S) X(NEG_S) X(RSQRT_S) \
	X(ADDA_S) X(SUBA_S) X(MULA_S) X(MADD_S) X(MSUB_S) X(MADDA_S) X(MSUBA_S) X(CVT_W) \
	X(MAX_S) X(MIN_S) X(C_F) X(C_EQ) X(C_LT) X(C_LE) X(CVT_S)
// clang-format on

// Data-cache instruction.
// clang-format off
#define KV_EE_CACHE_OPS(X) \
	X(CACHE)
// clang-format on

// COP2 and VU0 load/store entry.
// clang-format off
#define KV_EE_COP2_OPS(X) \
	X(COP2) X(LQC2) X(SQC2)
// clang-format on

// clang-format off
#define KV_EE_ALL_OPS(X) \
	KV_EE_BRANCH_OPS(X) KV_EE_INTEGER_OPS(X) KV_EE_LOADSTORE_OPS(X) KV_EE_MMI_OPS(X) \
	KV_EE_COP0_OPS(X) KV_EE_FPU_OPS(X) KV_EE_CACHE_OPS(X) KV_EE_COP2_OPS(X)
// clang-format on

namespace EeInterp
{
#define KV_EE_DECLARE_OP(name) void name();
	KV_EE_ALL_OPS(KV_EE_DECLARE_OP)
#undef KV_EE_DECLARE_OP

	// Unknown instructions: "Unknown" does nothing; the others warn.
	void Unknown();
	void MMI_Unknown();
	void COP0_Unknown();
	void COP1_Unknown();
} // namespace EeInterp
