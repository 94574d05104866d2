/*
 * Turns the COP2 instruction in r5900DisasmWord into text by following tables of print routines.
 * The rs field picks the first entry, which either prints the instruction or hands on to the BC2
 * table or the first operation table, and that one can hand on to the extended table. An entry
 * pairs a routine, which fetches the operands in a fixed order, with a format string that supplies
 * the mnemonic and punctuation. The word must be set before the call, because routines and field
 * helpers read it directly instead of receiving it.
 */
#include "debugger/Cop2MacroDisassembler.h"

#include "debugger/R5900Disassembler.h"
#include "vu/VuOpList.h"
#include "Utilities/StdStringFormat.h"

namespace
{
	using namespace DisasmField;

	// The VU operand names map onto the ordinary MIPS fields: ft is rt, fs is rd and fd is sa.
	uint32_t Ft() { return Rt(); }
	uint32_t Fs() { return Rd(); }
	uint32_t Fd() { return Sa(); }
	// Integer operations name the same fields it, is and id.
	uint32_t It() { return Ft(); }
	uint32_t Is() { return Fs(); }
	uint32_t Id() { return Fd(); }
	// For the immediate form the fd field holds the number itself, not a register.
	uint32_t Imm5() { return Fd(); }
	// Maps 0 to x, 1 to y, 2 to z and 3 to w; the mask keeps the index inside the string.
	char FieldLetter(uint32_t selector) { return "xyzw"[selector & 3]; }
	// The fsf and ftf selectors occupy bits 21-22 and 23-24, the same four bits that other
	// operations use as destination mask. An operation therefore prints either selectors or a
	// mask, never both.
	char FsfLetter() { return FieldLetter(r5900DisasmWord >> 21); }
	char FtfLetter() { return FieldLetter(r5900DisasmWord >> 23); }

	// Register numbers come from five-bit fields, so they run from 0 to 31.
	const char* Vf(uint32_t n) { return disasmVfNames[n]; }
	const char* Vi(uint32_t n) { return disasmViNames[n]; }
	const char* Gpr(uint32_t n) { return disasmGprNames[n]; }

	// Routines by operand order; the entry's format gives the text around them.
	void RtVf(std::string& out, const char* f) { AppendFormatToStdString(out, f, Gpr(Rt()), Vf(Fs())); }
	void RtVi(std::string& out, const char* f) { AppendFormatToStdString(out, f, Gpr(Rt()), Vi(Fs())); }
	// Here the entry's text is a plain prefix, not a format; the target is appended behind it.
	void Branch(std::string& out, const char* f)
	{
		out += f;
		r5900AppendTarget(out, BranchTarget());
	}
	// The format must take exactly the arguments passed here, in this order and type. For
	// "vaddx.%s %s, %s, %sx" they are mask, fd, fs and ft, and the final x is literal text naming
	// the broadcast field of ft.
	void DestFdFsFt(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Fd()), Vf(Fs()), Vf(Ft())); }
	void DestFdFs(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Fd()), Vf(Fs())); }
	// Passes no mask: the format has a fixed ".xyz" instead.
	void FdFsFt(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Fd()), Vf(Fs()), Vf(Ft())); }
	void IdIsIt(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(Id()), Vi(Is()), Vi(It())); }
	void ItIsImm5(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(It()), Vi(Is()), Imm5()); }
	void DestFsFt(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Fs()), Vf(Ft())); }
	// Conversions and moves write ft, so it is printed before the source fs.
	void DestFtFs(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Ft()), Vf(Fs())); }
	void DestFs(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Fs())); }
	void FsFt(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Fs()), Vf(Ft())); }
	// The mask follows the register name directly, as the format "%s%s" has no separator. Loads
	// name ft as target and the integer register in fs as address.
	void FtDestIs(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Ft()), vuDestMaskText(), Vi(Is())); }
	// Stores swap the roles: fs is the data and the integer register in ft is the address.
	void FsDestIt(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Fs()), vuDestMaskText(), Vi(It())); }
	// The selector letters are passed as characters, so the formats need %c after each register's
	// %s.
	void FsFsfFtFtf(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Fs()), FsfLetter(), Vf(Ft()), FtfLetter()); }
	void FtFtf(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Ft()), FtfLetter()); }
	void ItFsFsf(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(It()), Vf(Fs()), FsfLetter()); }
	// The mask comes last because the formats put it behind the parenthesised address.
	void ItIsDest(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(It()), Vi(Is()), vuDestMaskText()); }
	// The random-unit instructions name their VF operand from the VI table.
	void ViFtDest(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(Ft()), vuDestMaskText()); }
	void ViFsDest(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(Fs()), vuDestMaskText()); }
	void Text(std::string& out, const char* f) { out += f; }

	// The format may be null for entries that only lead to another table; their routines ignore
	// it.
	void Print(std::string& out, const Cop2MacroEntry& entry) { entry.print(out, entry.format); }
	// Two bits of the word select among the four branch forms, so the index cannot leave the
	// table.
	void Bc2(std::string& out, const char*) { Print(out, cop2MacroBc2Table[(r5900DisasmWord >> 16) & 3]); }
	void Special1(std::string& out, const char*) { Print(out, cop2MacroSpecial1Table[Funct()]); }
	// The slot is built from the five-bit fd field and the low two bits of funct, seven bits in
	// all, which matches the table's 128 entries.
	void Special2(std::string& out, const char*) { Print(out, cop2MacroSpecial2Table[vuCop2ExtSlot(Fd(), Funct() & 3)]); }

	// Room for four letters and the terminator.
	thread_local char destMaskBuffer[5];

	// Fills slots without an instruction, so an unassigned encoding prints this text instead of
	// calling a null routine.
	constexpr Cop2MacroEntry Unknown = {Text, "COP2 ??"};

	// An entry and the slot the op list gives its instruction.
	struct Cop2MacroRow
	{
		uint32_t slot;
		Cop2MacroEntry entry;
	};

	// A table of `Unknown` but for the rows, and for `lead` from entry `leadFrom` on.
	template <size_t N, size_t M>
	constexpr std::array<Cop2MacroEntry, N> placeRows(const Cop2MacroRow (&rows)[M], size_t leadFrom = N, Cop2MacroEntry lead = Unknown)
	{
		// Value initialisation leaves null routines, so the loop below must give each slot an
		// entry before the table is used.
		std::array<Cop2MacroEntry, N> table{};
		for (size_t i = 0; i < N; ++i)
			table[i] = i < leadFrom ? Unknown : lead;
		// Rows are placed last and so win over both fillers. If two rows named the same slot, the
		// later one would stay.
		for (const Cop2MacroRow& row : rows)
			table[row.slot] = row.entry;
		return table;
	}

	// clang-format off
	constexpr Cop2MacroRow rsRows[] = {
		{VuCop2Rs::QMFC2, {RtVf, "qmfc2\t%s, %s"}},
		{VuCop2Rs::CFC2, {RtVi, "cfc2\t%s, %s"}},
		{VuCop2Rs::QMTC2, {RtVf, "qmtc2\t%s, %s"}},
		{VuCop2Rs::CTC2, {RtVi, "ctc2\t%s, %s"}},
		{VuCop2Rs::BC2, {Bc2, nullptr}},
	};

	// These texts go to Branch, which appends them unformatted.
	constexpr Cop2MacroRow bc2Rows[] = {
		{VuCop2Bc2::BC2F, {Branch, "bc2f\t"}},
		{VuCop2Bc2::BC2T, {Branch, "bc2t\t"}},
		{VuCop2Bc2::BC2FL, {Branch, "bc2fl\t"}},
		{VuCop2Bc2::BC2TL, {Branch, "bc2tl\t"}},
	};

	// Row order does not matter, since each row carries its slot. When adding one, choose the
	// routine whose argument list fits the format: DestFdFsFt needs four %s, DestFdFs three, and
	// Text none.
	constexpr Cop2MacroRow special1Rows[] = {
		{VuCop2Op::ADDx, {DestFdFsFt, "vaddx.%s %s, %s, %sx"}},
		{VuCop2Op::ADDy, {DestFdFsFt, "vaddy.%s %s, %s, %sy"}},
		{VuCop2Op::ADDz, {DestFdFsFt, "vaddz.%s %s, %s, %sz"}},
		{VuCop2Op::ADDw, {DestFdFsFt, "vaddw.%s %s, %s, %sw"}},
		{VuCop2Op::SUBx, {DestFdFsFt, "vsubx.%s %s, %s, %sx"}},
		{VuCop2Op::SUBy, {DestFdFsFt, "vsuby.%s %s, %s, %sy"}},
		{VuCop2Op::SUBz, {DestFdFsFt, "vsubz.%s %s, %s, %sz"}},
		{VuCop2Op::SUBw, {DestFdFsFt, "vsubw.%s %s, %s, %sw"}},
		{VuCop2Op::MADDx, {DestFdFsFt, "vmaddx.%s %s, %s, %sx"}},
		{VuCop2Op::MADDy, {DestFdFsFt, "vmaddy.%s %s, %s, %sy"}},
		{VuCop2Op::MADDz, {DestFdFsFt, "vmaddz.%s %s, %s, %sz"}},
		{VuCop2Op::MADDw, {DestFdFsFt, "vmaddw.%s %s, %s, %sw"}},
		{VuCop2Op::MSUBx, {DestFdFsFt, "vmsubx.%s %s, %s, %sx"}},
		{VuCop2Op::MSUBy, {DestFdFsFt, "vmsuby.%s %s, %s, %sy"}},
		{VuCop2Op::MSUBz, {DestFdFsFt, "vmsubz.%s %s, %s, %sz"}},
		{VuCop2Op::MSUBw, {DestFdFsFt, "vmsubw.%s %s, %s, %sw"}},
		{VuCop2Op::MAXx, {DestFdFsFt, "vmaxx.%s %s, %s, %sx"}},
		{VuCop2Op::MAXy, {DestFdFsFt, "vmaxy.%s %s, %s, %sy"}},
		{VuCop2Op::MAXz, {DestFdFsFt, "vmaxz.%s %s, %s, %sz"}},
		{VuCop2Op::MAXw, {DestFdFsFt, "vmaxw.%s %s, %s, %sw"}},
		{VuCop2Op::MINIx, {DestFdFsFt, "vminix.%s %s, %s, %sx"}},
		{VuCop2Op::MINIy, {DestFdFsFt, "vminiy.%s %s, %s, %sy"}},
		{VuCop2Op::MINIz, {DestFdFsFt, "vminiz.%s %s, %s, %sz"}},
		{VuCop2Op::MINIw, {DestFdFsFt, "vminiw.%s %s, %s, %sw"}},
		{VuCop2Op::MULx, {DestFdFsFt, "vmulx.%s %s,%s,%sx"}},
		{VuCop2Op::MULy, {DestFdFsFt, "vmuly.%s %s,%s,%sy"}},
		{VuCop2Op::MULz, {DestFdFsFt, "vmulz.%s %s,%s,%sz"}},
		{VuCop2Op::MULw, {DestFdFsFt, "vmulw.%s %s,%s,%sw"}},
		{VuCop2Op::MULq, {DestFdFs, "vmulq.%s %s,%s,Q"}},
		{VuCop2Op::MAXi, {DestFdFs, "vmaxi.%s %s,%s,I"}},
		{VuCop2Op::MULi, {DestFdFs, "vmuli.%s %s,%s,I"}},
		{VuCop2Op::MINIi, {DestFdFs, "vminii.%s %s,%s,I"}},
		{VuCop2Op::ADDq, {DestFdFs, "vaddq.%s %s,%s,Q"}},
		{VuCop2Op::MADDq, {DestFdFs, "vmaddq.%s %s,%s,Q"}},
		{VuCop2Op::ADDi, {DestFdFs, "vaddi.%s %s,%s,I"}},
		{VuCop2Op::MADDi, {DestFdFs, "vmaddi.%s %s,%s,I"}},
		{VuCop2Op::SUBq, {DestFdFs, "vsubq.%s %s,%s,Q"}},
		{VuCop2Op::MSUBq, {DestFdFs, "vmsubq.%s %s,%s,Q"}},
		{VuCop2Op::SUBi, {DestFdFs, "vsubi.%s %s,%s,I"}},
		{VuCop2Op::MSUBi, {DestFdFs, "vmsubi.%s %s,%s,I"}},
		{VuCop2Op::ADD, {DestFdFsFt, "vadd.%s %s, %s, %s"}},
		{VuCop2Op::MADD, {DestFdFsFt, "vmadd.%s %s, %s, %s"}},
		{VuCop2Op::MUL, {DestFdFsFt, "vmul.%s %s, %s, %s"}},
		{VuCop2Op::MAX, {DestFdFsFt, "vmax.%s %s, %s, %s"}},
		{VuCop2Op::SUB, {DestFdFsFt, "vsub.%s %s, %s, %s"}},
		{VuCop2Op::MSUB, {DestFdFsFt, "vmsub.%s %s, %s, %s"}},
		{VuCop2Op::OPMSUB, {FdFsFt, "vopmsub.xyz %s, %s, %s"}},
		{VuCop2Op::MINI, {DestFdFsFt, "vmini.%s %s, %s, %s"}},
		{VuCop2Op::IADD, {IdIsIt, "viadd %s, %s, %s"}},
		{VuCop2Op::ISUB, {IdIsIt, "visub %s, %s, %s"}},
		{VuCop2Op::IADDI, {ItIsImm5, "viaddi %s, %s, 0x%x"}},
		{VuCop2Op::IAND, {IdIsIt, "viand %s, %s, %s"}},
		{VuCop2Op::IOR, {IdIsIt, "vior %s, %s, %s"}},
		{VuCop2Op::CALLMS, {Text, "vcallms"}},
		{VuCop2Op::CALLMSR, {Text, "callmsr"}},
	};

	// Operations that write the accumulator have no fd operand to print: "ACC" is literal text in
	// the format, and DestFsFt supplies only the mask and the two sources.
	constexpr Cop2MacroRow special2Rows[] = {
		{VuCop2ExtOp::ADDAx, {DestFsFt, "vaddax.%s ACC,%s,%sx"}},
		{VuCop2ExtOp::ADDAy, {DestFsFt, "vadday.%s ACC,%s,%sy"}},
		{VuCop2ExtOp::ADDAz, {DestFsFt, "vaddaz.%s ACC,%s,%sz"}},
		{VuCop2ExtOp::ADDAw, {DestFsFt, "vaddaw.%s ACC,%s,%sw"}},
		{VuCop2ExtOp::SUBAx, {DestFsFt, "vsubax.%s ACC,%s,%sx"}},
		{VuCop2ExtOp::SUBAy, {DestFsFt, "vsubay.%s ACC,%s,%sy"}},
		{VuCop2ExtOp::SUBAz, {DestFsFt, "vsubaz.%s ACC,%s,%sz"}},
		{VuCop2ExtOp::SUBAw, {DestFsFt, "vsubaw.%s ACC,%s,%sw"}},
		{VuCop2ExtOp::MADDAx, {DestFsFt, "vmaddax.%s ACC,%s,%sx"}},
		{VuCop2ExtOp::MADDAy, {DestFsFt, "vmadday.%s ACC,%s,%sy"}},
		{VuCop2ExtOp::MADDAz, {DestFsFt, "vmaddaz.%s ACC,%s,%sz"}},
		{VuCop2ExtOp::MADDAw, {DestFsFt, "vmaddaw.%s ACC,%s,%sw"}},
		{VuCop2ExtOp::MSUBAx, {DestFsFt, "vmsubax.%s ACC,%s,%sx"}},
		{VuCop2ExtOp::MSUBAy, {DestFsFt, "vmsubay.%s ACC,%s,%sy"}},
		{VuCop2ExtOp::MSUBAz, {DestFsFt, "vmsubaz.%s ACC,%s,%sz"}},
		{VuCop2ExtOp::MSUBAw, {DestFsFt, "vmsubaw.%s ACC,%s,%sw"}},
		{VuCop2ExtOp::ITOF0, {DestFtFs, "vitof0.%s %s, %s"}},
		{VuCop2ExtOp::ITOF4, {DestFtFs, "vitof4.%s %s, %s"}},
		{VuCop2ExtOp::ITOF12, {DestFtFs, "vitof12.%s %s, %s"}},
		{VuCop2ExtOp::ITOF15, {DestFtFs, "vitof15.%s %s, %s"}},
		{VuCop2ExtOp::FTOI0, {DestFtFs, "vftoi0.%s %s, %s"}},
		{VuCop2ExtOp::FTOI4, {DestFtFs, "vftoi4.%s %s, %s"}},
		{VuCop2ExtOp::FTOI12, {DestFtFs, "vftoi12.%s %s, %s"}},
		{VuCop2ExtOp::FTOI15, {DestFtFs, "vftoi15.%s %s, %s"}},
		{VuCop2ExtOp::MULAx, {DestFsFt, "vmulax.%s ACC,%s,%sx"}},
		{VuCop2ExtOp::MULAy, {DestFsFt, "vmulay.%s ACC,%s,%sy"}},
		{VuCop2ExtOp::MULAz, {DestFsFt, "vmulaz.%s ACC,%s,%sz"}},
		{VuCop2ExtOp::MULAw, {DestFsFt, "vmulaw.%s ACC,%s,%sw"}},
		{VuCop2ExtOp::MULAq, {DestFs, "vmulaq.%s ACC %s, Q"}},
		{VuCop2ExtOp::ABS, {DestFtFs, "vabs.%s %s, %s"}},
		{VuCop2ExtOp::MULAi, {DestFs, "vmulaq.%s ACC %s, I"}},
		{VuCop2ExtOp::CLIP, {FsFt, "vclip %sxyz, %sw"}},
		{VuCop2ExtOp::ADDAq, {DestFs, "vaddaq.%s ACC %s, Q"}},
		{VuCop2ExtOp::MADDAq, {DestFs, "vmaddaq.%s ACC %s, Q"}},
		{VuCop2ExtOp::ADDAi, {DestFs, "vaddai.%s ACC %s, I"}},
		{VuCop2ExtOp::MADDAi, {DestFs, "vmaddai.%s ACC %s, Q"}},
		{VuCop2ExtOp::SUBAq, {DestFs, "vsubaq.%s ACC %s, Q"}},
		{VuCop2ExtOp::MSUBAq, {DestFs, "vmsubaq.%s ACC %s, Q"}},
		{VuCop2ExtOp::SUBAi, {DestFs, "vsubai.%s ACC %s, I"}},
		{VuCop2ExtOp::MSUBAi, {DestFs, "vmsubai.%s ACC %s, I"}},
		{VuCop2ExtOp::ADDA, {DestFsFt, "vadda.%s ACC %s, %s"}},
		{VuCop2ExtOp::MADDA, {DestFsFt, "vmadda.%s ACC %s, %s"}},
		{VuCop2ExtOp::MULA, {DestFsFt, "vmula.%s ACC %s, %s"}},
		{VuCop2ExtOp::SUBA, {DestFsFt, "vsuba.%s ACC %s, %s"}},
		{VuCop2ExtOp::MSUBA, {DestFsFt, "vmsuba.%s ACC %s, %s"}},
		{VuCop2ExtOp::OPMULA, {FsFt, "vopmula.xyz %sxyz, %sxyz"}},
		{VuCop2ExtOp::NOP, {Text, "vnop"}},
		{VuCop2ExtOp::MOVE, {DestFtFs, "vmove.%s, %s, %s"}},
		{VuCop2ExtOp::MR32, {DestFtFs, "vmr32.%s, %s, %s"}},
		{VuCop2ExtOp::LQI, {FtDestIs, "vlqi %s%s, (%s++)"}},
		{VuCop2ExtOp::SQI, {FsDestIt, "vsqi %s%s, (%s++)"}},
		{VuCop2ExtOp::LQD, {FtDestIs, "vlqd %s%s, (--%s)"}},
		{VuCop2ExtOp::SQD, {FsDestIt, "vsqd %s%s, (--%s)"}},
		{VuCop2ExtOp::DIV, {FsFsfFtFtf, "vdiv Q, %s%c, %s%c"}},
		{VuCop2ExtOp::SQRT, {FtFtf, "vsqrt Q, %s%c"}},
		{VuCop2ExtOp::RSQRT, {FsFsfFtFtf, "vrsqrt Q, %s%c, %s%c"}},
		{VuCop2ExtOp::WAITQ, {Text, "vwaitq"}},
		{VuCop2ExtOp::MTIR, {ItFsFsf, "vmtir %s, %s%c"}},
		{VuCop2ExtOp::MFIR, {FtDestIs, "vmfir %s%s, %s"}},
		{VuCop2ExtOp::ILWR, {ItIsDest, "vilwr %s, (%s)%s"}},
		{VuCop2ExtOp::ISWR, {ItIsDest, "viswr %s, (%s)%s"}},
		{VuCop2ExtOp::RNEXT, {ViFtDest, "vrnext %s%s, R"}},
		{VuCop2ExtOp::RGET, {ViFtDest, "vrget %s%s, R"}},
		{VuCop2ExtOp::RINIT, {ViFsDest, "vrinit R, %s%s"}},
		{VuCop2ExtOp::RXOR, {ViFsDest, "vrxor R, %s%s"}},
	};
	// clang-format on
} // namespace

// The low four bits of rs are the destination mask for operations, so one operation appears under
// many rs values. That is why a whole range of slots leads to Special1 instead of single rows.
const std::array<Cop2MacroEntry, 32> cop2MacroRsTable = placeRows<32>(rsRows, VuCop2FirstOpRs, {Special1, nullptr});
const std::array<Cop2MacroEntry, 4> cop2MacroBc2Table = placeRows<4>(bc2Rows);
// The slots from VuFirstExtEntry on hand over to the extended table, whatever the low funct bits
// are; Special2 uses those bits for its own slot.
const std::array<Cop2MacroEntry, 64> cop2MacroSpecial1Table = placeRows<64>(special1Rows, VuFirstExtEntry, {Special2, nullptr});
const std::array<Cop2MacroEntry, 128> cop2MacroSpecial2Table = placeRows<128>(special2Rows);

// Returns a buffer owned by the calling thread that the next call overwrites, so use or copy the
// text before asking again. Each print routine calls it at most once.
const char* vuDestMaskText()
{
	char* p = destMaskBuffer;
	// Bit 24 stands for x and bit 21 for w. With bits 24 and 22 set the text is "xz"; with none
	// set it is empty.
	for (uint32_t bit = 0; bit < 4; ++bit)
		if (r5900DisasmWord & (1u << (24 - bit)))
			*p++ = "xyzw"[bit];
	*p = '\0';
	return destMaskBuffer;
}

// Appends to the output and keeps what is already there, so the caller can put an address or other
// text in front.
void cop2MacroDisassemble(std::string& output)
{
	// The five-bit rs field covers the table's 32 entries exactly, so no range check is needed.
	Print(output, cop2MacroRsTable[Rs()]);
}
