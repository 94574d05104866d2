#include "debugger/Cop2MacroDisassembler.h"

#include "debugger/R5900Disassembler.h"
#include "Utilities/StdStringFormat.h"

namespace
{
	using namespace DisasmField;

	uint32_t Ft() { return Rt(); }
	uint32_t Fs() { return Rd(); }
	uint32_t Fd() { return Sa(); }
	// Integer operations name the same fields it, is and id.
	uint32_t It() { return Ft(); }
	uint32_t Is() { return Fs(); }
	uint32_t Id() { return Fd(); }
	uint32_t Imm5() { return Fd(); }
	char FieldLetter(uint32_t selector) { return "xyzw"[selector & 3]; }
	char FsfLetter() { return FieldLetter(r5900DisasmWord >> 21); }
	char FtfLetter() { return FieldLetter(r5900DisasmWord >> 23); }

	const char* Vf(uint32_t n) { return disasmVfNames[n]; }
	const char* Vi(uint32_t n) { return disasmViNames[n]; }
	const char* Gpr(uint32_t n) { return disasmGprNames[n]; }

	// Routines by operand order; the entry's format gives the text around them.
	void RtVf(std::string& out, const char* f) { AppendFormatToStdString(out, f, Gpr(Rt()), Vf(Fs())); }
	void RtVi(std::string& out, const char* f) { AppendFormatToStdString(out, f, Gpr(Rt()), Vi(Fs())); }
	void Branch(std::string& out, const char* f)
	{
		out += f;
		r5900AppendTarget(out, BranchTarget());
	}
	void DestFdFsFt(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Fd()), Vf(Fs()), Vf(Ft())); }
	void DestFdFs(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Fd()), Vf(Fs())); }
	void FdFsFt(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Fd()), Vf(Fs()), Vf(Ft())); }
	void IdIsIt(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(Id()), Vi(Is()), Vi(It())); }
	void ItIsImm5(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(It()), Vi(Is()), Imm5()); }
	void DestFsFt(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Fs()), Vf(Ft())); }
	void DestFtFs(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Ft()), Vf(Fs())); }
	void DestFs(std::string& out, const char* f) { AppendFormatToStdString(out, f, vuDestMaskText(), Vf(Fs())); }
	void FsFt(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Fs()), Vf(Ft())); }
	void FtDestIs(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Ft()), vuDestMaskText(), Vi(Is())); }
	void FsDestIt(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Fs()), vuDestMaskText(), Vi(It())); }
	void FsFsfFtFtf(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Fs()), FsfLetter(), Vf(Ft()), FtfLetter()); }
	void FtFtf(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vf(Ft()), FtfLetter()); }
	void ItFsFsf(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(It()), Vf(Fs()), FsfLetter()); }
	void ItIsDest(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(It()), Vi(Is()), vuDestMaskText()); }
	// The random-unit instructions name their VF operand from the VI table.
	void ViFtDest(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(Ft()), vuDestMaskText()); }
	void ViFsDest(std::string& out, const char* f) { AppendFormatToStdString(out, f, Vi(Fs()), vuDestMaskText()); }
	void Text(std::string& out, const char* f) { out += f; }

	void Print(std::string& out, const Cop2MacroEntry& entry) { entry.print(out, entry.format); }
	void Bc2(std::string& out, const char*) { Print(out, cop2MacroBc2Table[(r5900DisasmWord >> 16) & 3]); }
	void Special1(std::string& out, const char*) { Print(out, cop2MacroSpecial1Table[Funct()]); }
	void Special2(std::string& out, const char*) { Print(out, cop2MacroSpecial2Table[Fd() * 4 + (Funct() & 3)]); }

	thread_local char destMaskBuffer[5];
} // namespace

#define KV_COP2_UNKNOWN \
	{ \
		Text, "COP2 ??" \
	}

const Cop2MacroEntry cop2MacroRsTable[32] = {
	KV_COP2_UNKNOWN,
	{RtVf, "qmfc2\t%s, %s"},
	{RtVi, "cfc2\t%s, %s"},
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	{RtVf, "qmtc2\t%s, %s"},
	{RtVi, "ctc2\t%s, %s"},
	KV_COP2_UNKNOWN,
	{Bc2, nullptr},
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
	{Special1, nullptr},
};

const Cop2MacroEntry cop2MacroBc2Table[4] = {
	{Branch, "bc2f\t"},
	{Branch, "bc2t\t"},
	{Branch, "bc2fl\t"},
	{Branch, "bc2tl\t"},
};

const Cop2MacroEntry cop2MacroSpecial1Table[64] = {
	/*   0 */ {DestFdFsFt, "vaddx.%s %s, %s, %sx"},
	/*   1 */ {DestFdFsFt, "vaddy.%s %s, %s, %sy"},
	/*   2 */ {DestFdFsFt, "vaddz.%s %s, %s, %sz"},
	/*   3 */ {DestFdFsFt, "vaddw.%s %s, %s, %sw"},
	/*   4 */ {DestFdFsFt, "vsubx.%s %s, %s, %sx"},
	/*   5 */ {DestFdFsFt, "vsuby.%s %s, %s, %sy"},
	/*   6 */ {DestFdFsFt, "vsubz.%s %s, %s, %sz"},
	/*   7 */ {DestFdFsFt, "vsubw.%s %s, %s, %sw"},
	/*   8 */ {DestFdFsFt, "vmaddx.%s %s, %s, %sx"},
	/*   9 */ {DestFdFsFt, "vmaddy.%s %s, %s, %sy"},
	/*  10 */ {DestFdFsFt, "vmaddz.%s %s, %s, %sz"},
	/*  11 */ {DestFdFsFt, "vmaddw.%s %s, %s, %sw"},
	/*  12 */ {DestFdFsFt, "vmsubx.%s %s, %s, %sx"},
	/*  13 */ {DestFdFsFt, "vmsuby.%s %s, %s, %sy"},
	/*  14 */ {DestFdFsFt, "vmsubz.%s %s, %s, %sz"},
	/*  15 */ {DestFdFsFt, "vmsubw.%s %s, %s, %sw"},
	/*  16 */ {DestFdFsFt, "vmaxx.%s %s, %s, %sx"},
	/*  17 */ {DestFdFsFt, "vmaxy.%s %s, %s, %sy"},
	/*  18 */ {DestFdFsFt, "vmaxz.%s %s, %s, %sz"},
	/*  19 */ {DestFdFsFt, "vmaxw.%s %s, %s, %sw"},
	/*  20 */ {DestFdFsFt, "vminix.%s %s, %s, %sx"},
	/*  21 */ {DestFdFsFt, "vminiy.%s %s, %s, %sy"},
	/*  22 */ {DestFdFsFt, "vminiz.%s %s, %s, %sz"},
	/*  23 */ {DestFdFsFt, "vminiw.%s %s, %s, %sw"},
	/*  24 */ {DestFdFsFt, "vmulx.%s %s,%s,%sx"},
	/*  25 */ {DestFdFsFt, "vmuly.%s %s,%s,%sy"},
	/*  26 */ {DestFdFsFt, "vmulz.%s %s,%s,%sz"},
	/*  27 */ {DestFdFsFt, "vmulw.%s %s,%s,%sw"},
	/*  28 */ {DestFdFs, "vmulq.%s %s,%s,Q"},
	/*  29 */ {DestFdFs, "vmaxi.%s %s,%s,I"},
	/*  30 */ {DestFdFs, "vmuli.%s %s,%s,I"},
	/*  31 */ {DestFdFs, "vminii.%s %s,%s,I"},
	/*  32 */ {DestFdFs, "vaddq.%s %s,%s,Q"},
	/*  33 */ {DestFdFs, "vmaddq.%s %s,%s,Q"},
	/*  34 */ {DestFdFs, "vaddi.%s %s,%s,I"},
	/*  35 */ {DestFdFs, "vmaddi.%s %s,%s,I"},
	/*  36 */ {DestFdFs, "vsubq.%s %s,%s,Q"},
	/*  37 */ {DestFdFs, "vmsubq.%s %s,%s,Q"},
	/*  38 */ {DestFdFs, "vsubi.%s %s,%s,I"},
	/*  39 */ {DestFdFs, "vmsubi.%s %s,%s,I"},
	/*  40 */ {DestFdFsFt, "vadd.%s %s, %s, %s"},
	/*  41 */ {DestFdFsFt, "vmadd.%s %s, %s, %s"},
	/*  42 */ {DestFdFsFt, "vmul.%s %s, %s, %s"},
	/*  43 */ {DestFdFsFt, "vmax.%s %s, %s, %s"},
	/*  44 */ {DestFdFsFt, "vsub.%s %s, %s, %s"},
	/*  45 */ {DestFdFsFt, "vmsub.%s %s, %s, %s"},
	/*  46 */ {FdFsFt, "vopmsub.xyz %s, %s, %s"},
	/*  47 */ {DestFdFsFt, "vmini.%s %s, %s, %s"},
	/*  48 */ {IdIsIt, "viadd %s, %s, %s"},
	/*  49 */ {IdIsIt, "visub %s, %s, %s"},
	/*  50 */ {ItIsImm5, "viaddi %s, %s, 0x%x"},
	/*  51 */ KV_COP2_UNKNOWN,
	/*  52 */ {IdIsIt, "viand %s, %s, %s"},
	/*  53 */ {IdIsIt, "vior %s, %s, %s"},
	/*  54 */ KV_COP2_UNKNOWN,
	/*  55 */ KV_COP2_UNKNOWN,
	/*  56 */ {Text, "vcallms"},
	/*  57 */ {Text, "callmsr"},
	/*  58 */ KV_COP2_UNKNOWN,
	/*  59 */ KV_COP2_UNKNOWN,
	/*  60 */ {Special2, nullptr},
	/*  61 */ {Special2, nullptr},
	/*  62 */ {Special2, nullptr},
	/*  63 */ {Special2, nullptr},
};

const Cop2MacroEntry cop2MacroSpecial2Table[128] = {
	/*   0 */ {DestFsFt, "vaddax.%s ACC,%s,%sx"},
	/*   1 */ {DestFsFt, "vadday.%s ACC,%s,%sy"},
	/*   2 */ {DestFsFt, "vaddaz.%s ACC,%s,%sz"},
	/*   3 */ {DestFsFt, "vaddaw.%s ACC,%s,%sw"},
	/*   4 */ {DestFsFt, "vsubax.%s ACC,%s,%sx"},
	/*   5 */ {DestFsFt, "vsubay.%s ACC,%s,%sy"},
	/*   6 */ {DestFsFt, "vsubaz.%s ACC,%s,%sz"},
	/*   7 */ {DestFsFt, "vsubaw.%s ACC,%s,%sw"},
	/*   8 */ {DestFsFt, "vmaddax.%s ACC,%s,%sx"},
	/*   9 */ {DestFsFt, "vmadday.%s ACC,%s,%sy"},
	/*  10 */ {DestFsFt, "vmaddaz.%s ACC,%s,%sz"},
	/*  11 */ {DestFsFt, "vmaddaw.%s ACC,%s,%sw"},
	/*  12 */ {DestFsFt, "vmsubax.%s ACC,%s,%sx"},
	/*  13 */ {DestFsFt, "vmsubay.%s ACC,%s,%sy"},
	/*  14 */ {DestFsFt, "vmsubaz.%s ACC,%s,%sz"},
	/*  15 */ {DestFsFt, "vmsubaw.%s ACC,%s,%sw"},
	/*  16 */ {DestFtFs, "vitof0.%s %s, %s"},
	/*  17 */ {DestFtFs, "vitof4.%s %s, %s"},
	/*  18 */ {DestFtFs, "vitof12.%s %s, %s"},
	/*  19 */ {DestFtFs, "vitof15.%s %s, %s"},
	/*  20 */ {DestFtFs, "vftoi0.%s %s, %s"},
	/*  21 */ {DestFtFs, "vftoi4.%s %s, %s"},
	/*  22 */ {DestFtFs, "vftoi12.%s %s, %s"},
	/*  23 */ {DestFtFs, "vftoi15.%s %s, %s"},
	/*  24 */ {DestFsFt, "vmulax.%s ACC,%s,%sx"},
	/*  25 */ {DestFsFt, "vmulay.%s ACC,%s,%sy"},
	/*  26 */ {DestFsFt, "vmulaz.%s ACC,%s,%sz"},
	/*  27 */ {DestFsFt, "vmulaw.%s ACC,%s,%sw"},
	/*  28 */ {DestFs, "vmulaq.%s ACC %s, Q"},
	/*  29 */ {DestFtFs, "vabs.%s %s, %s"},
	/*  30 */ {DestFs, "vmulaq.%s ACC %s, I"},
	/*  31 */ {FsFt, "vclip %sxyz, %sw"},
	/*  32 */ {DestFs, "vaddaq.%s ACC %s, Q"},
	/*  33 */ {DestFs, "vmaddaq.%s ACC %s, Q"},
	/*  34 */ {DestFs, "vaddai.%s ACC %s, I"},
	/*  35 */ {DestFs, "vmaddai.%s ACC %s, Q"},
	/*  36 */ {DestFs, "vsubaq.%s ACC %s, Q"},
	/*  37 */ {DestFs, "vmsubaq.%s ACC %s, Q"},
	/*  38 */ {DestFs, "vsubai.%s ACC %s, I"},
	/*  39 */ {DestFs, "vmsubai.%s ACC %s, I"},
	/*  40 */ {DestFsFt, "vadda.%s ACC %s, %s"},
	/*  41 */ {DestFsFt, "vmadda.%s ACC %s, %s"},
	/*  42 */ {DestFsFt, "vmula.%s ACC %s, %s"},
	/*  43 */ KV_COP2_UNKNOWN,
	/*  44 */ {DestFsFt, "vsuba.%s ACC %s, %s"},
	/*  45 */ {DestFsFt, "vmsuba.%s ACC %s, %s"},
	/*  46 */ {FsFt, "vopmula.xyz %sxyz, %sxyz"},
	/*  47 */ {Text, "vnop"},
	/*  48 */ {DestFtFs, "vmove.%s, %s, %s"},
	/*  49 */ {DestFtFs, "vmr32.%s, %s, %s"},
	/*  50 */ KV_COP2_UNKNOWN,
	/*  51 */ KV_COP2_UNKNOWN,
	/*  52 */ {FtDestIs, "vlqi %s%s, (%s++)"},
	/*  53 */ {FsDestIt, "vsqi %s%s, (%s++)"},
	/*  54 */ {FtDestIs, "vlqd %s%s, (--%s)"},
	/*  55 */ {FsDestIt, "vsqd %s%s, (--%s)"},
	/*  56 */ {FsFsfFtFtf, "vdiv Q, %s%c, %s%c"},
	/*  57 */ {FtFtf, "vsqrt Q, %s%c"},
	/*  58 */ {FsFsfFtFtf, "vrsqrt Q, %s%c, %s%c"},
	/*  59 */ {Text, "vwaitq"},
	/*  60 */ {ItFsFsf, "vmtir %s, %s%c"},
	/*  61 */ {FtDestIs, "vmfir %s%s, %s"},
	/*  62 */ {ItIsDest, "vilwr %s, (%s)%s"},
	/*  63 */ {ItIsDest, "viswr %s, (%s)%s"},
	/*  64 */ {ViFtDest, "vrnext %s%s, R"},
	/*  65 */ {ViFtDest, "vrget %s%s, R"},
	/*  66 */ {ViFsDest, "vrinit R, %s%s"},
	/*  67 */ {ViFsDest, "vrxor R, %s%s"},
	/*  68 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/*  72 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/*  76 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/*  80 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/*  84 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/*  88 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/*  92 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/*  96 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/* 100 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/* 104 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/* 108 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/* 112 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/* 116 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/* 120 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	/* 124 */ KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
	KV_COP2_UNKNOWN,
};

#undef KV_COP2_UNKNOWN

const char* vuDestMaskText()
{
	char* p = destMaskBuffer;
	for (uint32_t bit = 0; bit < 4; ++bit)
		if (r5900DisasmWord & (1u << (24 - bit)))
			*p++ = "xyzw"[bit];
	*p = '\0';
	return destMaskBuffer;
}

void cop2MacroDisassemble(std::string& output)
{
	Print(output, cop2MacroRsTable[Rs()]);
}
