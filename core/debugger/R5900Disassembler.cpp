/*
 * Turns an EE instruction word into a line of text. r5900DisassembleWord stores the word and its
 * address in thread-local variables, walks the opcode tables to a final record and calls that
 * record's routine. Those routines are generated at the end from a table that pairs an opcode with
 * a layout and a mnemonic, and the layout appends the operands to the output string. Layouts get
 * only the string and the mnemonic as arguments, so the thread-local word and address must be set
 * before one runs.
 */
#include "debugger/R5900Disassembler.h"

#include "Utilities/StdStringFormat.h"

// One copy per thread, so two threads can disassemble at the same time without mixing their words.
// A routine called without going through r5900DisassembleWord works on whatever the thread stored
// last.
thread_local uint32_t r5900DisasmWord = 0;
thread_local uint32_t r5900DisasmPc = 0;

// Indexed by a 5-bit register field, so the order is the hardware numbering: 29 is "sp" and 31 is
// "ra".
const char* const disasmGprNames[32] = {
	"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
	"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// Numbers without a register name of their own keep a placeholder such as "C0r7", so an index from
// 0 to 31 finds a string.
const char* const disasmCop0Names[32] = {
	"Index", "Random", "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired", "C0r7",
	"BadVaddr", "Count", "EntryHi", "Compare", "Status", "Cause", "EPC", "PRId",
	"Config", "C0r17", "C0r18", "C0r19", "C0r20", "C0r21", "C0r22", "C0r23",
	"Debug", "Perf", "C0r26", "C0r27", "TagLo", "TagHi", "ErrorPC", "C0r31"};

// Relies on the joining of adjacent string literals, so p has to be a literal: "f" gives "f00" to
// "f31". The two digits keep the names of one table equally long.
#define KV_DISASM_NUMBERED(p) \
	{ \
		p "00", p "01", p "02", p "03", p "04", p "05", p "06", p "07", p "08", p "09", p "10", \
			p "11", p "12", p "13", p "14", p "15", p "16", p "17", p "18", p "19", p "20", p "21", \
			p "22", p "23", p "24", p "25", p "26", p "27", p "28", p "29", p "30", p "31" \
	}
const char* const disasmFprNames[32] = KV_DISASM_NUMBERED("f");
const char* const disasmFcrNames[32] = KV_DISASM_NUMBERED("fcr");
const char* const disasmVfNames[32] = KV_DISASM_NUMBERED("vf");
#undef KV_DISASM_NUMBERED

// Entries 0 to 15 are the numbered registers and 16 to 31 the control registers, so 26 gives
// "TPC". Control numbers without a name print as "c2c" and their number.
const char* const disasmViNames[32] = {
	"vi00", "vi01", "vi02", "vi03", "vi04", "vi05", "vi06", "vi07",
	"vi08", "vi09", "vi10", "vi11", "vi12", "vi13", "vi14", "vi15",
	"Status", "MACflag", "ClipFlag", "c2c19", "R", "I", "Q", "c2c23",
	"c2c24", "c2c25", "TPC", "CMSAR0", "FBRST", "VPU-STAT", "c2c30", "CMSAR1"};

// Indexed by the sa field, which can reach 31 while the table ends at 4; check the range first, as
// PmfhlSuffix does.
const char* const disasmPmfhlFormats[5] = {"lw", "uw", "slw", "lh", "sh"};

// Formats into a separate string and then appends it, which keeps the mnemonic and operands
// already in output. A target of 0x00100010 adds "->$0x00100010".
void r5900AppendTarget(std::string& output, uint32_t target)
{
	std::string text;
	FormatToStdString(text, "->$0x%08X", target);
	output += text;
}

// Appends to output without clearing it, so the caller can put a prefix there first. The address
// matters for jumps, whose printed target takes its top four bits from it.
void r5900DisassembleWord(std::string& output, uint32_t word, uint32_t address)
{
	// Both variables are set before the record's routine runs, because the routine receives
	// nothing but the output string.
	r5900DisasmWord = word;
	r5900DisasmPc = address;
	// The top six bits pick one of 64 primary entries. An entry with a subTable only leads on to a
	// further choice made from the same word, so the loop goes on until a record has none. The
	// word 0 passes through the SPECIAL group to SLL and comes out as "nop".
	const R5900OpcodeRecord* record = &r5900OpcodeTables.Standard[word >> 26];
	while (record->subTable)
		record = &record->subTable(word);
	// A record without a subTable must have a disassemble routine, since it is called here without
	// a check.
	record->disassemble(output);
}

namespace
{
	using namespace DisasmField;

	// FPU fields: fs 11-15, ft 16-20, fd 6-10.
	uint32_t Fs() { return Rd(); }
	uint32_t Ft() { return Rt(); }
	uint32_t Fd() { return Sa(); }

	// No range check: n has to be below 32, which a 5-bit register field guarantees. The same
	// holds for Fpr.
	const char* Gpr(uint32_t n) { return disasmGprNames[n]; }
	const char* Fpr(uint32_t n) { return disasmFprNames[n]; }

	// PMFHL and PMTHL have five formats; sa 5-31 select none.
	const char* PmfhlSuffix() { return Sa() < 5 ? disasmPmfhlFormats[Sa()] : "??"; }

	// One routine per layout; the mnemonic takes the place of the example's.
	void RdRsRt(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s, %s", m, Gpr(Rd()), Gpr(Rs()), Gpr(Rt())); }
	// Differs from RdRsRt only in the blank that stands between the last two operands: "madd\tv0,
	// a0 a1".
	void RdRsRtNoComma(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s %s", m, Gpr(Rd()), Gpr(Rs()), Gpr(Rt())); }
	// For the variable shifts rt is the value shifted and rs holds the count, so rt is printed
	// first, as MIPS assembly writes it.
	void RdRtRs(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s, %s", m, Gpr(Rd()), Gpr(Rt()), Gpr(Rs())); }
	// Prints the raw sa field. For the "32" shifts the mnemonic carries the extra 32, so dsll32
	// with sa 4 shows 0x04 although it shifts by 36.
	void Shift(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s, 0x%02X", m, Gpr(Rd()), Gpr(Rt()), Sa()); }
	// The all-zero word encodes a shift of register zero into itself, the usual MIPS no-operation.
	// Only that exact word becomes "nop"; 0x00000040 still prints as "sll\tzero, zero, 0x01".
	void ShiftOrNop(std::string& out, const char* m)
	{
		if (r5900DisasmWord == 0)
			out += "nop";
		else
			Shift(out, m);
	}
	// Like Shift, but with three blanks between the mnemonic and the tab.
	void MmiShift(std::string& out, const char* m) { AppendFormatToStdString(out, "%s   \t%s, %s, 0x%02X", m, Gpr(Rd()), Gpr(Rt()), Sa()); }
	// The immediate is printed as unsigned hexadecimal, padded to four digits, so a negative one
	// shows no minus sign.
	void RtRsImm(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s, 0x%04X", m, Gpr(Rt()), Gpr(Rs()), Imm()); }
	void RtImm(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, 0x%04X", m, Gpr(Rt()), Imm()); }
	// The rt field names a general, FPU or VU register depending on the instruction, so the caller
	// passes the name table; the base is a general register in each case. With rt 2, offset 0x10
	// and base 29, lwc1 gives "lwc1\tf02, 0x0010(sp)".
	void MemoryOf(std::string& out, const char* m, const char* const* rtNames) { AppendFormatToStdString(out, "%s\t%s, 0x%04X(%s)", m, rtNames[Rt()], Imm(), Gpr(Rs())); }
	void Memory(std::string& out, const char* m) { MemoryOf(out, m, disasmGprNames); }
	void MemoryFpr(std::string& out, const char* m) { MemoryOf(out, m, disasmFprNames); }
	void MemoryVf(std::string& out, const char* m) { MemoryOf(out, m, disasmVfNames); }
	// Ends the format with a comma and a blank because r5900AppendTarget adds the last operand
	// straight after it.
	void BranchRsRt(std::string& out, const char* m)
	{
		AppendFormatToStdString(out, "%s\t%s, %s, ", m, Gpr(Rs()), Gpr(Rt()));
		r5900AppendTarget(out, BranchTarget());
	}
	// Leaves out the rt field, which is no operand here: in bltz, bgez and their variants it
	// selects the instruction.
	void BranchRs(std::string& out, const char* m)
	{
		AppendFormatToStdString(out, "%s\t%s, ", m, Gpr(Rs()));
		r5900AppendTarget(out, BranchTarget());
	}
	// The condition is a coprocessor's flag, not a register, so the target is the only operand.
	void BranchCop(std::string& out, const char* m)
	{
		AppendFormatToStdString(out, "%s\t", m);
		r5900AppendTarget(out, BranchTarget());
	}
	void Jump(std::string& out, const char* m)
	{
		AppendFormatToStdString(out, "%s\t", m);
		// The 26-bit field counts words, and the top four bits come from the address. The word
		// 0x0C040000 at 0x80001000 gives 0x00100000 from the field and 0x80100000 in all.
		// MipsOpcodeInfo::AnalyzeBranch builds its jump target the same way, so change both
		// together.
		r5900AppendTarget(out, ((r5900DisasmWord & 0x03FFFFFF) << 2) | (r5900DisasmPc & 0xF0000000));
	}
	// The target is shown as a register name, because the text depends on the word alone and not
	// on register contents.
	void JumpRegister(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t->%s", m, Gpr(Rs())); }
	void JumpLinkRegister(std::string& out, const char* m)
	{
		// Register 31 (ra) is the usual link register and is left out, giving "jalr\t->t9".
		// Another one is named first, as in "jalr\tv0, ->t9".
		if (Rd() == 31)
			AppendFormatToStdString(out, "%s\t->%s", m, Gpr(Rs()));
		else
			AppendFormatToStdString(out, "%s\t%s, ->%s", m, Gpr(Rd()), Gpr(Rs()));
	}
	// For instructions with no general destination register: the traps only compare, and the
	// divisions leave their results in LO and HI.
	void RsRt(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Gpr(Rs()), Gpr(Rt())); }
	void RsImm(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, 0x%04X", m, Gpr(Rs()), Imm()); }
	// Differs from RsImm only in having no blank after the comma.
	void RsImmNoBlank(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s,0x%04X", m, Gpr(Rs()), Imm()); }
	void RdOnly(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s", m, Gpr(Rd())); }
	void RsOnly(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s", m, Gpr(Rs())); }
	// The format chosen by sa becomes part of the mnemonic: sa 2 with rd 2 prints "pmfhl.slw
	// \tv0".
	void PmfhlRd(std::string& out, const char* m) { AppendFormatToStdString(out, "%s.%s \t%s", m, PmfhlSuffix(), Gpr(Rd())); }
	// The move to HI/LO has a source instead of a destination, so it prints rs where PmfhlRd
	// prints rd.
	void PmfhlRs(std::string& out, const char* m) { AppendFormatToStdString(out, "%s.%s \t%s", m, PmfhlSuffix(), Gpr(Rs())); }
	void RdRt(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Gpr(Rd()), Gpr(Rt())); }
	void RdRtNoTab(std::string& out, const char* m) { AppendFormatToStdString(out, "%s%s, %s", m, Gpr(Rd()), Gpr(Rt())); }
	void RdRs(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Gpr(Rd()), Gpr(Rs())); }
	// Serves both directions and prints the general register first in each, so for mtc0 the source
	// comes first. The rd field numbers the COP0 register: 12 prints "Status".
	void Cop0Move(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Gpr(Rt()), disasmCop0Names[Rd()]); }
	void FprMove(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Gpr(Rt()), Fpr(Fs())); }
	// The same field as in FprMove, but it numbers a control register here, hence the other name
	// table.
	void FcrMove(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Gpr(Rt()), disasmFcrNames[Fs()]); }
	void FpuFdFsFt(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s, %s", m, Fpr(Fd()), Fpr(Fs()), Fpr(Ft())); }
	// No fd is printed: the compares set the FPU condition flag, and the "a" forms such as adda.s
	// write the accumulator.
	void FpuFsFt(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Fpr(Fs()), Fpr(Ft())); }
	void FpuFdFs(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Fpr(Fd()), Fpr(Fs())); }
	// The square root takes its operand from ft, so fs is not printed.
	void FpuFdFt(std::string& out, const char* m) { AppendFormatToStdString(out, "%s\t%s, %s", m, Fpr(Fd()), Fpr(Ft())); }
	// No operands: the whole text is the "mnemonic".
	void Text(std::string& out, const char* m) { out += m; }
} // namespace

// Which layout each record prints in, and its mnemonic.
// clang-format off
#define KV_R5900_DISASM_TABLE(X) \
	X(RdRsRt, ADD, "add") X(RdRsRt, ADDU, "addu") X(RdRsRt, SUB, "sub") X(RdRsRt, SUBU, "subu") \
	X(RdRsRt, AND, "and") X(RdRsRt, OR, "or") X(RdRsRt, XOR, "xor") X(RdRsRt, NOR, "nor") \
	X(RdRsRt, SLT, "slt") X(RdRsRt, SLTU, "sltu") X(RdRsRt, DADD, "dadd") X(RdRsRt, DADDU, "daddu") \
	X(RdRsRt, DSUB, "dsub") X(RdRsRt, DSUBU, "dsubu") X(RdRsRt, MOVZ, "movz") X(RdRsRt, MOVN, "movn") \
	X(RdRsRt, MULT, "mult") X(RdRsRt, MULTU, "multu") X(RdRsRt, MULT1, "mult1") \
	X(RdRsRt, MULTU1, "multu1") X(RdRsRt, PADDW, "paddw") X(RdRsRt, PSUBW, "psubw") \
	X(RdRsRt, PCGTW, "pcgtw") X(RdRsRt, PMAXW, "pmaxw") X(RdRsRt, PADDH, "paddh") \
	X(RdRsRt, PSUBH, "psubh") X(RdRsRt, PCGTH, "pcgth") X(RdRsRt, PMAXH, "pmaxh") \
	X(RdRsRt, PADDB, "paddb") X(RdRsRt, PSUBB, "psubb") X(RdRsRt, PCGTB, "pcgtb") \
	X(RdRsRt, PADDSW, "paddsw") X(RdRsRt, PSUBSW, "psubsw") X(RdRsRt, PEXTLW, "pextlw") \
	X(RdRsRt, PPACW, "ppacw") X(RdRsRt, PADDSH, "paddsh") X(RdRsRt, PSUBSH, "psubsh") \
	X(RdRsRt, PEXTLH, "pextlh") X(RdRsRt, PPACH, "ppach") X(RdRsRt, PADDSB, "paddsb") \
	X(RdRsRt, PSUBSB, "psubsb") X(RdRsRt, PEXTLB, "pextlb") X(RdRsRt, PPACB, "ppacb") \
	X(RdRsRt, PCEQW, "pceqw") X(RdRsRt, PMINW, "pminw") X(RdRsRt, PADSBH, "padsbh") \
	X(RdRsRt, PCEQH, "pceqh") X(RdRsRt, PMINH, "pminh") X(RdRsRt, PCEQB, "pceqb") \
	X(RdRsRt, PADDUW, "padduw") X(RdRsRt, PSUBUW, "psubuw") X(RdRsRt, PEXTUW, "pextuw") \
	X(RdRsRt, PADDUH, "padduh") X(RdRsRt, PSUBUH, "psubuh") X(RdRsRt, PEXTUH, "pextuh") \
	X(RdRsRt, PADDUB, "paddub") X(RdRsRt, PSUBUB, "psubub") X(RdRsRt, PEXTUB, "pextub") \
	X(RdRsRt, QFSRV, "qfsrv") X(RdRsRt, PMADDW, "pmaddw") X(RdRsRt, PSLLVW, "psllvw") \
	X(RdRsRt, PSRLVW, "psrlvw") X(RdRsRt, PINTH, "pinth") X(RdRsRt, PMULTW, "pmultw") \
	X(RdRsRt, PCPYLD, "pcpyld") X(RdRsRt, PMADDH, "pmaddh") X(RdRsRt, PHMADH, "phmadh") \
	X(RdRsRt, PAND, "pand") X(RdRsRt, PXOR, "pxor") X(RdRsRt, PMSUBH, "pmsubh") \
	X(RdRsRt, PHMSBH, "phmsbh") X(RdRsRt, PMULTH, "pmulth") X(RdRsRt, PINTEH, "pinteh") \
	X(RdRsRt, PMULTUW, "pmultuw") X(RdRsRt, PCPYUD, "pcpyud") X(RdRsRt, POR, "por") \
	X(RdRsRt, PNOR, "pnor") X(RdRsRt, PMSUBW, "msubw") \
	X(RdRsRtNoComma, MADD, "madd") X(RdRsRtNoComma, MADDU, "maddu") X(RdRsRtNoComma, MADD1, "madd1") \
	X(RdRsRtNoComma, MADDU1, "maddu1") \
	X(RdRtRs, SLLV, "sllv") X(RdRtRs, SRLV, "srlv") X(RdRtRs, SRAV, "srav") X(RdRtRs, DSLLV, "dsllv") \
	X(RdRtRs, DSRLV, "dsrlv") X(RdRtRs, DSRAV, "dsrav") X(RdRtRs, PSRAVW, "psravw") \
	X(RdRtRs, PMADDUW, "pmadduw") \
	X(ShiftOrNop, SLL, "sll") \
	X(Shift, SRL, "srl") X(Shift, SRA, "sra") X(Shift, DSLL, "dsll") X(Shift, DSRL, "dsrl") \
	X(Shift, DSRA, "dsra") X(Shift, DSLL32, "dsll32") X(Shift, DSRL32, "dsrl32") \
	X(Shift, DSRA32, "dsra32") \
	X(MmiShift, PSLLH, "psllh") X(MmiShift, PSRLH, "psrlh") X(MmiShift, PSRAH, "psrah") \
	X(MmiShift, PSLLW, "psllw") X(MmiShift, PSRLW, "psrlw") X(MmiShift, PSRAW, "psraw") \
	X(RtRsImm, ADDI, "addi") X(RtRsImm, ADDIU, "addiu") X(RtRsImm, DADDI, "daddi") \
	X(RtRsImm, DADDIU, "daddiu") X(RtRsImm, ANDI, "andi") X(RtRsImm, ORI, "ori") \
	X(RtRsImm, XORI, "xori") X(RtRsImm, SLTI, "slti") X(RtRsImm, SLTIU, "sltiu") \
	X(RtImm, LUI, "lui") \
	X(Memory, LB, "lb") X(Memory, LH, "lh") X(Memory, LWL, "lwl") X(Memory, LW, "lw") \
	X(Memory, LBU, "lbu") X(Memory, LHU, "lhu") X(Memory, LWR, "lwr") X(Memory, LWU, "lwu") \
	X(Memory, LD, "ld") X(Memory, LDL, "ldl") X(Memory, LDR, "ldr") X(Memory, LQ, "lq") \
	X(Memory, SB, "sb") X(Memory, SH, "sh") X(Memory, SWL, "swl") X(Memory, SW, "sw") \
	X(Memory, SWR, "swr") X(Memory, SD, "sd") X(Memory, SDL, "sdl") X(Memory, SDR, "sdr") \
	X(Memory, SQ, "sq") \
	X(MemoryFpr, LWC1, "lwc1") X(MemoryFpr, SWC1, "swc1") \
	X(MemoryVf, LQC2, "lqc2") X(MemoryVf, SQC2, "sqc2") \
	X(BranchRsRt, BEQ, "beq") X(BranchRsRt, BNE, "bne") X(BranchRsRt, BEQL, "beql") \
	X(BranchRsRt, BNEL, "bnel") \
	X(BranchRs, BLEZ, "blez") X(BranchRs, BGTZ, "bgtz") X(BranchRs, BLEZL, "blezl") \
	X(BranchRs, BGTZL, "bgtzl") X(BranchRs, BLTZ, "bltz") X(BranchRs, BGEZ, "bgez") \
	X(BranchRs, BLTZL, "bltzl") X(BranchRs, BGEZL, "bgezl") X(BranchRs, BLTZAL, "bltzal") \
	X(BranchRs, BGEZAL, "bgezal") X(BranchRs, BLTZALL, "bltzall") X(BranchRs, BGEZALL, "bgezall") \
	X(BranchCop, BC0F, "bc0f") X(BranchCop, BC0T, "bc0t") X(BranchCop, BC0FL, "bc0fl") \
	X(BranchCop, BC0TL, "bc0tl") X(BranchCop, BC1F, "bc1f") X(BranchCop, BC1T, "bc1t") \
	X(BranchCop, BC1FL, "bc1fl") X(BranchCop, BC1TL, "bc1tl") \
	X(Jump, J, "j") X(Jump, JAL, "jal") \
	X(JumpRegister, JR, "jr") \
	X(JumpLinkRegister, JALR, "jalr") \
	X(RsRt, TGE, "tge") X(RsRt, TGEU, "tgeu") X(RsRt, TLT, "tlt") X(RsRt, TLTU, "tltu") \
	X(RsRt, TEQ, "teq") X(RsRt, TNE, "tne") X(RsRt, DIV, "div") X(RsRt, DIVU, "divu") \
	X(RsRt, DIV1, "div1") X(RsRt, DIVU1, "divu1") X(RsRt, PDIVW, "pdivw") X(RsRt, PDIVUW, "pdivuw") \
	X(RsRt, PDIVBW, "pdivbw") \
	X(RsImm, TGEI, "tgei") X(RsImm, TLTI, "tlti") X(RsImm, TEQI, "teqi") X(RsImm, TNEI, "tnei") \
	X(RsImm, MTSAB, "mtsab") X(RsImm, MTSAH, "mtsah") \
	X(RsImmNoBlank, TGEIU, "tgeiu") X(RsImmNoBlank, TLTIU, "tltiu") \
	X(RdOnly, MFHI, "mfhi") X(RdOnly, MFLO, "mflo") X(RdOnly, MFSA, "mfsa") X(RdOnly, MFHI1, "mfhi1") \
	X(RdOnly, MFLO1, "mflo1") X(RdOnly, PMFHI, "pmfhi") X(RdOnly, PMFLO, "pmflo") \
	X(RsOnly, MTHI, "mthi") X(RsOnly, MTLO, "mtlo") X(RsOnly, MTSA, "mtsa") X(RsOnly, MTHI1, "mthi1") \
	X(RsOnly, MTLO1, "mtlo1") X(RsOnly, PMTHI, "pmthi") X(RsOnly, PMTLO, "pmtlo") \
	X(PmfhlRd, PMFHL, "pmfhl") \
	X(PmfhlRs, PMTHL, "pmthl") \
	X(RdRt, PEXT5, "pext5") X(RdRt, PPAC5, "ppac5") X(RdRt, PEXEH, "pexeh") X(RdRt, PREVH, "prevh") \
	X(RdRt, PEXEW, "pexew") X(RdRt, PROT3W, "prot3w") X(RdRt, PEXCH, "pexch") X(RdRt, PCPYH, "pcpyh") \
	X(RdRt, PEXCW, "pexcw") \
	X(RdRtNoTab, PABSW, "pabsw") X(RdRtNoTab, PABSH, "pabsh") \
	X(RdRs, PLZCW, "plzcw") \
	X(Cop0Move, MFC0, "mfc0") X(Cop0Move, MTC0, "mtc0") \
	X(FprMove, MFC1, "mfc1") X(FprMove, MTC1, "mtc1") \
	X(FcrMove, CFC1, "cfc1") X(FcrMove, CTC1, "ctc1") \
	X(FpuFdFsFt, ADD_S, "add.s") X(FpuFdFsFt, SUB_S, "sub.s") X(FpuFdFsFt, MUL_S, "mul.s") \
	X(FpuFdFsFt, DIV_S, "div.s") X(FpuFdFsFt, MAX_S, "max.s") X(FpuFdFsFt, MIN_S, "min.s") \
	X(FpuFdFsFt, MADD_S, "madd.s") X(FpuFdFsFt, MSUB_S, "msub.s") X(FpuFdFsFt, RSQRT_S, "rsqrt.s") \
	X(FpuFsFt, ADDA_S, "adda.s") X(FpuFsFt, SUBA_S, "suba.s") X(FpuFsFt, MULA_S, "mula.s") \
	X(FpuFsFt, MADDA_S, "madda.s") X(FpuFsFt, MSUBA_S, "msuba.s") X(FpuFsFt, C_F, "c.f.s") \
	X(FpuFsFt, C_EQ, "c.eq.s") X(FpuFsFt, C_LT, "c.lt.s") X(FpuFsFt, C_LE, "c.le.s") \
	X(FpuFdFs, ABS_S, "abs.s") X(FpuFdFs, MOV_S, "mov.s") X(FpuFdFs, NEG_S, "neg.s") \
	X(FpuFdFs, CVT_W, "cvt.w.s") X(FpuFdFs, CVT_S, "cvt.s.w") \
	X(FpuFdFt, SQRT_S, "sqrt.s") \
	X(Text, SYSCALL, "syscall ---") X(Text, BREAK, "break   ---") X(Text, CACHE, "cache   ---") \
	X(Text, PREF, "pref ---") X(Text, SYNC, "SYNC") X(Text, TLBR, "tlbr") X(Text, TLBWI, "tlbwi") \
	X(Text, TLBWR, "tlbwr") X(Text, TLBP, "tlbp") X(Text, ERET, "eret") X(Text, EI, "ei") \
	X(Text, DI, "di") X(Text, Unknown, "?????") X(Text, MMI_Unknown, "MMI ??") \
	X(Text, COP0_Unknown, "COP0 ??") X(Text, COP1_Unknown, "FPU ??")
// clang-format on

namespace R5900Disasm
{
// Turns each table row into a function with the one signature that takes just the output string.
// X(Shift, SRL, "srl") becomes void SRL(std::string& output), which calls Shift(output, "srl").
#define KV_DISASM_DEFINE_OP(layout, name, mnemonic) \
	void name(std::string& output) { layout(output, mnemonic); }
	// Adding a row is enough to define a routine; two rows with the same name would define one
	// function twice and not compile.
	KV_R5900_DISASM_TABLE(KV_DISASM_DEFINE_OP)
#undef KV_DISASM_DEFINE_OP
} // namespace R5900Disasm
