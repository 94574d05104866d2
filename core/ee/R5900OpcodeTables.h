#pragma once

// The EE opcode records and the tables that decode an instruction word.
//
// One record per table entry: mnemonic, cost in eighths of a cycle, its op
// (whose row in the op list below holds its attributes) and the routines that
// interpret, recompile and disassemble it, or, for an entry that leads to a
// further table, the selector of that table. The interpreter, the recompiler
// and the disassembler decode through the same tables, as deep as the records lead.

#include <cstdint>
#include <string>

enum class EeOp : uint16_t;

struct R5900OpcodeRecord
{
	char name[16];  // NUL-padded mnemonic, e.g. "ADDIU"
	uint8_t cycles; // eighths of an EE cycle; 0 in sub-table records
	EeOp op;        // the op's name and attributes (see the op list below)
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
//  The op list: one row per instruction, by family
// --------------------------------------------------------------------------------------
// Each row names an instruction and the facts the classifiers read of it
// (the recompiler's block scan, the debugger's breakpoint stops and branch
// and access analysis, the disassembly's macro forms). The tables decode
// an instruction word to its record; the record names its op, and the op's
// row holds the rest. A family is one list so that its routines can be
// declared, stubbed and later implemented together.

// How an instruction changes the flow of control.
enum class EeFlow : uint8_t
{
	None,
	Jump,            // J, JAL: the target is in the instruction
	JumpRegister,    // JR, JALR
	Branch,          // the CPU's own conditional branches, likely and linking ones included
	CopBranch,       // BC0x, BC1x: the delay-slot classifiers do not count their slot
	ExceptionReturn, // ERET
};

// The condition of a Branch, on rs (and rt).
enum class EeCondition : uint8_t
{
	None,
	Eq,  // rs == rt
	Ne,  // rs != rt
	Lez, // rs <= 0
	Gtz, // rs > 0
	Ltz, // rs < 0
	Gez, // rs >= 0
};

// Where an unaligned access's address lies within the data it moves.
enum class EeAlign : uint8_t
{
	Aligned,
	Left,  // LWL, SWL, LDL, SDL: the address is the data's last byte
	Right, // LWR, SWR, LDR, SDR
};

// How the idle-loop scan follows the instruction's registers.
enum class EeIdleUse : uint8_t
{
	Other,      // keeps a loop from being idle
	Neutral,    // touches no register the loop could wait on
	RtFromRs,   // writes rt from rs (immediate forms and GPR loads)
	RdFromRsRt, // writes rd from rs and rt (three-register arithmetic)
};

struct EeOpAttributes
{
	EeFlow flow = EeFlow::None;
	EeCondition condition = EeCondition::None;
	bool link = false;      // writes the return address
	uint8_t accessBits = 0; // memory access width; 0: no access
	bool store = false;
	EeAlign align = EeAlign::Aligned;
	EeIdleUse idle = EeIdleUse::Other;

	constexpr EeOpAttributes Flow(EeFlow f, EeCondition c = EeCondition::None) const
	{
		EeOpAttributes a = *this;
		a.flow = f;
		a.condition = c;
		return a;
	}
	constexpr EeOpAttributes Linking() const
	{
		EeOpAttributes a = *this;
		a.link = true;
		return a;
	}
	constexpr EeOpAttributes Load(uint8_t bits, EeAlign how = EeAlign::Aligned) const
	{
		EeOpAttributes a = *this;
		a.accessBits = bits;
		a.align = how;
		return a;
	}
	constexpr EeOpAttributes Store(uint8_t bits, EeAlign how = EeAlign::Aligned) const
	{
		EeOpAttributes a = Load(bits, how);
		a.store = true;
		return a;
	}
	constexpr EeOpAttributes Idle(EeIdleUse use) const
	{
		EeOpAttributes a = *this;
		a.idle = use;
		return a;
	}
};

// Short names for the rows below.
namespace EeRow
{
	constexpr EeOpAttributes Plain{};
	constexpr EeOpAttributes Branch(EeCondition c) { return Plain.Flow(EeFlow::Branch, c); }
	constexpr EeOpAttributes Imm = Plain.Idle(EeIdleUse::RtFromRs);
	constexpr EeOpAttributes Reg = Plain.Idle(EeIdleUse::RdFromRsRt);
	constexpr EeOpAttributes Load(uint8_t bits, EeAlign how = EeAlign::Aligned) { return Plain.Load(bits, how); }
	constexpr EeOpAttributes GprLoad(uint8_t bits, EeAlign how = EeAlign::Aligned)
	{
		return Plain.Load(bits, how).Idle(EeIdleUse::RtFromRs);
	}
	constexpr EeOpAttributes Store(uint8_t bits, EeAlign how = EeAlign::Aligned) { return Plain.Store(bits, how); }
	constexpr EeOpAttributes CopBranch = Plain.Flow(EeFlow::CopBranch);
	constexpr EeCondition Eq = EeCondition::Eq, Ne = EeCondition::Ne, Lez = EeCondition::Lez, Gtz = EeCondition::Gtz,
						  Ltz = EeCondition::Ltz, Gez = EeCondition::Gez;
	constexpr EeAlign Left = EeAlign::Left, Right = EeAlign::Right;
} // namespace EeRow

// Branches and jumps.
// clang-format off
#define KV_EE_BRANCH_OPS(X) \
	X(J, EeRow::Plain.Flow(EeFlow::Jump)) \
	X(JAL, EeRow::Plain.Flow(EeFlow::Jump).Linking()) \
	X(JR, EeRow::Plain.Flow(EeFlow::JumpRegister)) \
	X(JALR, EeRow::Plain.Flow(EeFlow::JumpRegister).Linking()) \
	X(BEQ, EeRow::Branch(EeRow::Eq)) X(BNE, EeRow::Branch(EeRow::Ne)) \
	X(BLEZ, EeRow::Branch(EeRow::Lez)) X(BGTZ, EeRow::Branch(EeRow::Gtz)) \
	X(BEQL, EeRow::Branch(EeRow::Eq)) X(BNEL, EeRow::Branch(EeRow::Ne)) \
	X(BLEZL, EeRow::Branch(EeRow::Lez)) X(BGTZL, EeRow::Branch(EeRow::Gtz)) \
	X(BLTZ, EeRow::Branch(EeRow::Ltz)) X(BGEZ, EeRow::Branch(EeRow::Gez)) \
	X(BLTZL, EeRow::Branch(EeRow::Ltz)) X(BGEZL, EeRow::Branch(EeRow::Gez)) \
	X(BLTZAL, EeRow::Branch(EeRow::Ltz).Linking()) X(BGEZAL, EeRow::Branch(EeRow::Gez).Linking()) \
	X(BLTZALL, EeRow::Branch(EeRow::Ltz).Linking()) X(BGEZALL, EeRow::Branch(EeRow::Gez).Linking())
// clang-format on

// Integer, shift, multiply/divide, HI/LO, SA, trap and system instructions.
// clang-format off
#define KV_EE_INTEGER_OPS(X) \
	X(ADDI, EeRow::Imm) X(ADDIU, EeRow::Imm) X(SLTI, EeRow::Imm) X(SLTIU, EeRow::Imm) \
	X(ANDI, EeRow::Imm) X(ORI, EeRow::Imm) X(XORI, EeRow::Imm) X(LUI, EeRow::Imm) \
	X(DADDI, EeRow::Imm) X(DADDIU, EeRow::Imm) \
	X(PREF, EeRow::Plain) X(SLL, EeRow::Plain) X(SRL, EeRow::Plain) X(SRA, EeRow::Plain) \
	X(SLLV, EeRow::Plain) X(SRLV, EeRow::Plain) X(SRAV, EeRow::Plain) X(MOVZ, EeRow::Plain) \
	X(MOVN, EeRow::Plain) X(SYSCALL, EeRow::Plain) X(BREAK, EeRow::Plain) \
	X(SYNC, EeRow::Plain.Idle(EeIdleUse::Neutral)) \
	X(MFHI, EeRow::Plain) X(MTHI, EeRow::Plain) X(MFLO, EeRow::Plain) X(MTLO, EeRow::Plain) \
	X(DSLLV, EeRow::Plain) X(DSRLV, EeRow::Plain) X(DSRAV, EeRow::Plain) X(MULT, EeRow::Plain) \
	X(MULTU, EeRow::Plain) X(DIV, EeRow::Plain) X(DIVU, EeRow::Plain) \
	X(ADD, EeRow::Reg) X(ADDU, EeRow::Reg) X(SUB, EeRow::Reg) X(SUBU, EeRow::Reg) \
	X(AND, EeRow::Reg) X(OR, EeRow::Reg) X(XOR, EeRow::Reg) X(NOR, EeRow::Reg) \
	X(MFSA, EeRow::Plain) X(MTSA, EeRow::Plain) \
	X(SLT, EeRow::Reg) X(SLTU, EeRow::Reg) X(DADD, EeRow::Reg) X(DADDU, EeRow::Reg) \
	X(DSUB, EeRow::Reg) X(DSUBU, EeRow::Reg) \
	X(TGE, EeRow::Plain) X(TGEU, EeRow::Plain) X(TLT, EeRow::Plain) X(TLTU, EeRow::Plain) \
	X(TEQ, EeRow::Plain) X(TNE, EeRow::Plain) X(DSLL, EeRow::Plain) X(DSRL, EeRow::Plain) \
	X(DSRA, EeRow::Plain) X(DSLL32, EeRow::Plain) X(DSRL32, EeRow::Plain) X(DSRA32, EeRow::Plain) \
	X(TGEI, EeRow::Plain) X(TGEIU, EeRow::Plain) X(TLTI, EeRow::Plain) X(TLTIU, EeRow::Plain) \
	X(TEQI, EeRow::Plain) X(TNEI, EeRow::Plain) X(MTSAB, EeRow::Plain) X(MTSAH, EeRow::Plain) \
	X(MADD, EeRow::Plain) X(MADDU, EeRow::Plain) X(MFHI1, EeRow::Plain) X(MTHI1, EeRow::Plain) \
	X(MFLO1, EeRow::Plain) X(MTLO1, EeRow::Plain) X(MULT1, EeRow::Plain) X(MULTU1, EeRow::Plain) \
	X(DIV1, EeRow::Plain) X(DIVU1, EeRow::Plain) X(MADD1, EeRow::Plain) X(MADDU1, EeRow::Plain)
// clang-format on

// Loads and stores.
// clang-format off
#define KV_EE_LOADSTORE_OPS(X) \
	X(LDL, EeRow::GprLoad(64, EeRow::Left)) X(LDR, EeRow::GprLoad(64, EeRow::Right)) \
	X(LQ, EeRow::Load(128)) X(SQ, EeRow::Store(128)) \
	X(LB, EeRow::GprLoad(8)) X(LH, EeRow::GprLoad(16)) X(LWL, EeRow::GprLoad(32, EeRow::Left)) \
	X(LW, EeRow::GprLoad(32)) X(LBU, EeRow::GprLoad(8)) X(LHU, EeRow::GprLoad(16)) \
	X(LWR, EeRow::GprLoad(32, EeRow::Right)) X(LWU, EeRow::GprLoad(32)) \
	X(SB, EeRow::Store(8)) X(SH, EeRow::Store(16)) X(SWL, EeRow::Store(32, EeRow::Left)) \
	X(SW, EeRow::Store(32)) X(SDL, EeRow::Store(64, EeRow::Left)) X(SDR, EeRow::Store(64, EeRow::Right)) \
	X(SWR, EeRow::Store(32, EeRow::Right)) X(LD, EeRow::GprLoad(64)) X(SD, EeRow::Store(64))
// clang-format on

// Parallel (MMI) instructions.
// clang-format off
#define KV_EE_MMI_OPS(X) \
	X(PLZCW, EeRow::Plain) X(PMFHL, EeRow::Plain) X(PMTHL, EeRow::Plain) X(PSLLH, EeRow::Plain) \
	X(PSRLH, EeRow::Plain) X(PSRAH, EeRow::Plain) X(PSLLW, EeRow::Plain) X(PSRLW, EeRow::Plain) \
	X(PSRAW, EeRow::Plain) X(PADDW, EeRow::Plain) X(PSUBW, EeRow::Plain) X(PCGTW, EeRow::Plain) \
	X(PMAXW, EeRow::Plain) X(PADDH, EeRow::Plain) X(PSUBH, EeRow::Plain) X(PCGTH, EeRow::Plain) \
	X(PMAXH, EeRow::Plain) X(PADDB, EeRow::Plain) X(PSUBB, EeRow::Plain) X(PCGTB, EeRow::Plain) \
	X(PADDSW, EeRow::Plain) X(PSUBSW, EeRow::Plain) X(PEXTLW, EeRow::Plain) X(PPACW, EeRow::Plain) \
	X(PADDSH, EeRow::Plain) X(PSUBSH, EeRow::Plain) X(PEXTLH, EeRow::Plain) X(PPACH, EeRow::Plain) \
	X(PADDSB, EeRow::Plain) X(PSUBSB, EeRow::Plain) X(PEXTLB, EeRow::Plain) X(PPACB, EeRow::Plain) \
	X(PEXT5, EeRow::Plain) X(PPAC5, EeRow::Plain) X(PABSW, EeRow::Plain) X(PCEQW, EeRow::Plain) \
	X(PMINW, EeRow::Plain) X(PADSBH, EeRow::Plain) X(PABSH, EeRow::Plain) X(PCEQH, EeRow::Plain) \
	X(PMINH, EeRow::Plain) X(PCEQB, EeRow::Plain) X(PADDUW, EeRow::Plain) X(PSUBUW, EeRow::Plain) \
	X(PEXTUW, EeRow::Plain) X(PADDUH, EeRow::Plain) X(PSUBUH, EeRow::Plain) X(PEXTUH, EeRow::Plain) \
	X(PADDUB, EeRow::Plain) X(PSUBUB, EeRow::Plain) X(PEXTUB, EeRow::Plain) X(QFSRV, EeRow::Plain) \
	X(PMADDW, EeRow::Plain) X(PSLLVW, EeRow::Plain) X(PSRLVW, EeRow::Plain) X(PMSUBW, EeRow::Plain) \
	X(PMFHI, EeRow::Plain) X(PMFLO, EeRow::Plain) X(PINTH, EeRow::Plain) X(PMULTW, EeRow::Plain) \
	X(PDIVW, EeRow::Plain) X(PCPYLD, EeRow::Plain) X(PMADDH, EeRow::Plain) X(PHMADH, EeRow::Plain) \
	X(PAND, EeRow::Plain) X(PXOR, EeRow::Plain) X(PMSUBH, EeRow::Plain) X(PHMSBH, EeRow::Plain) \
	X(PEXEH, EeRow::Plain) X(PREVH, EeRow::Plain) X(PMULTH, EeRow::Plain) X(PDIVBW, EeRow::Plain) \
	X(PEXEW, EeRow::Plain) X(PROT3W, EeRow::Plain) X(PMADDUW, EeRow::Plain) X(PSRAVW, EeRow::Plain) \
	X(PMTHI, EeRow::Plain) X(PMTLO, EeRow::Plain) X(PINTEH, EeRow::Plain) X(PMULTUW, EeRow::Plain) \
	X(PDIVUW, EeRow::Plain) X(PCPYUD, EeRow::Plain) X(POR, EeRow::Plain) X(PNOR, EeRow::Plain) \
	X(PEXCH, EeRow::Plain) X(PCPYH, EeRow::Plain) X(PEXCW, EeRow::Plain)
// clang-format on

// COP0 instructions.
// clang-format off
#define KV_EE_COP0_OPS(X) \
	X(MFC0, EeRow::Plain) X(MTC0, EeRow::Plain) \
	X(BC0F, EeRow::CopBranch) X(BC0T, EeRow::CopBranch) X(BC0FL, EeRow::CopBranch) X(BC0TL, EeRow::CopBranch) \
	X(TLBR, EeRow::Plain) X(TLBWI, EeRow::Plain) X(TLBWR, EeRow::Plain) X(TLBP, EeRow::Plain) \
	X(ERET, EeRow::Plain.Flow(EeFlow::ExceptionReturn)) X(EI, EeRow::Plain) X(DI, EeRow::Plain)
// clang-format on

// FPU (COP1) instructions.
// clang-format off
#define KV_EE_FPU_OPS(X) \
	X(LWC1, EeRow::Load(32)) X(SWC1, EeRow::Store(32)) \
	X(MFC1, EeRow::Plain) X(CFC1, EeRow::Plain) X(MTC1, EeRow::Plain) X(CTC1, EeRow::Plain) \
	X(BC1F, EeRow::CopBranch) X(BC1T, EeRow::CopBranch) X(BC1FL, EeRow::CopBranch) X(BC1TL, EeRow::CopBranch) \
	X(ADD_S, EeRow::Plain) X(SUB_S, EeRow::Plain) X(MUL_S, EeRow::Plain) X(DIV_S, EeRow::Plain) \
	X(SQRT_S, EeRow::Plain) X(ABS_S, EeRow::Plain) X(MOV_S, EeRow::Plain) X(NEG_S, EeRow::Plain) \
	X(RSQRT_S, EeRow::Plain) X(ADDA_S, EeRow::Plain) X(SUBA_S, EeRow::Plain) X(MULA_S, EeRow::Plain) \
	X(MADD_S, EeRow::Plain) X(MSUB_S, EeRow::Plain) X(MADDA_S, EeRow::Plain) X(MSUBA_S, EeRow::Plain) \
	X(CVT_W, EeRow::Plain) X(MAX_S, EeRow::Plain) X(MIN_S, EeRow::Plain) X(C_F, EeRow::Plain) \
	X(C_EQ, EeRow::Plain) X(C_LT, EeRow::Plain) X(C_LE, EeRow::Plain) X(CVT_S, EeRow::Plain)
// clang-format on

// Data-cache instruction.
// clang-format off
#define KV_EE_CACHE_OPS(X) \
	X(CACHE, EeRow::Plain.Idle(EeIdleUse::Neutral))
// clang-format on

// COP2 and VU0 load/store entry.
// clang-format off
#define KV_EE_COP2_OPS(X) \
	X(COP2, EeRow::Plain) X(LQC2, EeRow::Load(128)) X(SQC2, EeRow::Store(128))
// clang-format on

// clang-format off
#define KV_EE_ALL_OPS(X) \
	KV_EE_BRANCH_OPS(X) KV_EE_INTEGER_OPS(X) KV_EE_LOADSTORE_OPS(X) KV_EE_MMI_OPS(X) \
	KV_EE_COP0_OPS(X) KV_EE_FPU_OPS(X) KV_EE_CACHE_OPS(X) KV_EE_COP2_OPS(X)
// The entries the tables leave unknown, one kind per table family.
#define KV_EE_UNKNOWN_OPS(X) \
	X(Unknown, EeRow::Plain) X(MMI_Unknown, EeRow::Plain) X(COP0_Unknown, EeRow::Plain) \
	X(COP1_Unknown, EeRow::Plain)
// Primary 0x3D, the FPU doubleword store of other MIPS CPUs: undefined here
// and run as Unknown, yet the memory checks count it as a doubleword store,
// so its slot has an op of its own.
#define KV_EE_UNDEFINED_OPS(X) \
	X(UndefinedSdc1, EeRow::Store(64))
// clang-format on

namespace EeInterp
{
#define KV_EE_DECLARE_OP(name, attributes) void name();
	KV_EE_ALL_OPS(KV_EE_DECLARE_OP)
	// Unknown instructions: "Unknown" does nothing; the others warn.
	KV_EE_UNKNOWN_OPS(KV_EE_DECLARE_OP)
#undef KV_EE_DECLARE_OP
} // namespace EeInterp

// --------------------------------------------------------------------------------------
//  Named ops and their attributes
// --------------------------------------------------------------------------------------
// The op of a record, by name: EeOp::ADDIU. Selector records carry Unknown.
enum class EeOp : uint16_t
{
#define KV_EE_OP_NAME(name, attributes) name,
	KV_EE_ALL_OPS(KV_EE_OP_NAME) KV_EE_UNKNOWN_OPS(KV_EE_OP_NAME) KV_EE_UNDEFINED_OPS(KV_EE_OP_NAME)
#undef KV_EE_OP_NAME
		Count
};

constexpr EeOpAttributes eeOpAttributeRows[] = {
#define KV_EE_OP_ROW(name, attributes) attributes,
	KV_EE_ALL_OPS(KV_EE_OP_ROW) KV_EE_UNKNOWN_OPS(KV_EE_OP_ROW) KV_EE_UNDEFINED_OPS(KV_EE_OP_ROW)
#undef KV_EE_OP_ROW
};
static_assert(sizeof(eeOpAttributeRows) / sizeof(eeOpAttributeRows[0]) == size_t(EeOp::Count), "one row per op");

constexpr const EeOpAttributes& eeAttributesOf(EeOp op)
{
	return eeOpAttributeRows[size_t(op)];
}

// The op and the attributes of an instruction word, by the flat decode.
inline EeOp eeOpOf(uint32_t code)
{
	return r5900OpcodeDecode(code).op;
}
inline const EeOpAttributes& eeAttributesOf(uint32_t code)
{
	return eeAttributesOf(eeOpOf(code));
}

// Jumps, JR/JALR and the CPU's own branches (REGIMM's included): the
// instructions whose delay slot the block scan and the breakpoints count.
constexpr bool eeHasDelaySlot(EeFlow flow)
{
	return flow == EeFlow::Jump || flow == EeFlow::JumpRegister || flow == EeFlow::Branch;
}
inline bool eeHasDelaySlot(uint32_t code)
{
	return eeHasDelaySlot(eeAttributesOf(code).flow);
}

// The MMI word of a sub-table instruction (MMI0-MMI3: function 08, 28, 09,
// 29 with the operation in bits 6-10) or of the MMI table itself; the
// tests and benchmarks assemble their MMI programs with it.
constexpr uint32_t mmiWord(uint32_t function, uint32_t subOp = 0)
{
	return 0x70000000u | subOp << 6 | function;
}
const uint32_t MMI_FN_MMI0 = 0x08, MMI_FN_MMI1 = 0x28, MMI_FN_MMI2 = 0x09, MMI_FN_MMI3 = 0x29;

// Coprocessor words the scans class by the coprocessor's rs field alone, the
// words the tables leave unknown and COP2's (one record here) included.
namespace EeCoprocessorWord
{
	constexpr uint32_t Primary(uint32_t code) { return code >> 26; }
	constexpr uint32_t Rs(uint32_t code) { return (code >> 21) & 0x1F; }
	constexpr uint32_t COP0 = 0x10, COP3 = 0x13, BC = 0x08, MoveToGprEnd = 0x04;

	// BCzF, BCzT and their likely forms of COP0-COP2, any condition field.
	constexpr bool IsBranch(uint32_t code)
	{
		return Primary(code) >= COP0 && Primary(code) < COP3 && Rs(code) == BC;
	}
	// rs 0-3 of COP0-COP3 (MFCz, CFCz and their neighbours): rt takes a
	// value from outside the GPRs.
	constexpr bool IsMoveToGpr(uint32_t code)
	{
		return Primary(code) >= COP0 && Primary(code) <= COP3 && Rs(code) < MoveToGprEnd;
	}
} // namespace EeCoprocessorWord
