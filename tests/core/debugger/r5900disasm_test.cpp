/*
 * Checks the EE disassembler against exact expected text, and checks the tables it decodes with.
 * The constexpr builders pack field values into instruction words; the rows of Cases go through
 * Disassemble to r5900DisassembleWord, and the whole string is compared. Other tests look behind
 * the text: one walks the opcode tables over the selector fields, one holds the COP2 macro tables
 * against the interpreter's name tables, and one disassembles on several threads at once. The
 * decoder's current word is module state, r5900DisasmWord, which the mask test sets by hand before
 * it calls the helper that reads it.
 */
#include "debugger/R5900Disassembler.h"

#include "debugger/Cop2MacroDisassembler.h"
#include "vu/VuMacro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>
#include <thread>

namespace
{
	// General register numbers for the builders' fields. The enum is unscoped so that the names
	// convert to uint32_t without a cast.
	enum : uint32_t
	{
		zero = 0,
		v0 = 2,
		v1 = 3,
		a0 = 4,
		a1 = 5,
		sp = 29,
		ra = 31
	};

	// Packs the six register-format fields. Nothing is masked, so a value too wide for its field
	// would spill into the one above it. Special(32, a0, a1, v0) becomes 4 << 21 | 5 << 16 | 2 <<
	// 11 | 32 = 0x00851020, the "add v0, a0, a1" row.
	constexpr uint32_t Op(uint32_t op, uint32_t rs = 0, uint32_t rt = 0, uint32_t rd = 0, uint32_t sa = 0, uint32_t funct = 0)
	{
		return op << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
	}
	// The mask keeps a wide immediate out of rt; the other fields are taken as they are. Imm(35,
	// a0, v0, 0xFFFC) gives 0x8C82FFFC.
	constexpr uint32_t Imm(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF); }
	constexpr uint32_t Special(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) { return Op(0, rs, rt, rd, sa, funct); }
	// Under primary opcode 1 the rt field selects the instruction, so it comes first here, where
	// the other builders take funct: 17 is bgezal, 8 is tgei.
	constexpr uint32_t Regimm(uint32_t rt, uint32_t rs, uint32_t imm) { return Imm(1, rs, rt, imm); }
	constexpr uint32_t Mmi(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0) { return Op(28, rs, rt, rd, sa, funct); }
	// MMI0-MMI3 by sa under MMI funct 8, 40, 9, 41.
	constexpr uint32_t Mmi0(uint32_t sa) { return Mmi(8, a0, a1, v0, sa); }
	// The register fields are fixed, as in Mmi0, so that a row varies only sa and its text shows
	// which operands that layout prints and in what order.
	constexpr uint32_t Mmi1(uint32_t sa) { return Mmi(40, a0, a1, v0, sa); }
	constexpr uint32_t Mmi2(uint32_t sa) { return Mmi(9, a0, a1, v0, sa); }
	constexpr uint32_t Mmi3(uint32_t sa) { return Mmi(41, a0, a1, v0, sa); }
	// The parameters follow the bit order of the word, not the printed order: fmt sits in the rs
	// slot, ft in rt, fs in rd and fd in sa. Fpu(16, 0, 2, 3, 4) therefore reads "add.s f04, f03,
	// f02".
	constexpr uint32_t Fpu(uint32_t fmt, uint32_t funct, uint32_t ft, uint32_t fs, uint32_t fd) { return Op(17, fmt, ft, fs, fd, funct); }
	// A VU0 macro instruction with destination mask (x = 8, y = 4, z = 2, w = 1).
	constexpr uint32_t Special1(uint32_t funct, uint32_t ft, uint32_t fs, uint32_t fd, uint32_t dest = 0xF)
	{
		// The 16 sets the top bit of the rs field, which sets macro operations apart from the
		// transfers and branches; the low four bits of rs carry the mask. A dest of 0xA makes rs
		// 26 and prints "xz".
		return Op(18, 16 | dest, ft, fs, fd, funct);
	}
	constexpr uint32_t Special2(uint32_t index, uint32_t ft, uint32_t fs, uint32_t dest = 0xF)
	{
		// The seven-bit index is split: its upper five bits go into sa, and its low two into
		// funct, whose values 60 to 63 lead to this second table. Index 61 gives sa 15 and funct
		// 61; index 127, the largest that fits, gives sa 31 and funct 63.
		return Op(18, 16 | dest, ft, fs, index >> 2, 60 | (index & 3));
	}

	std::string Disassemble(uint32_t word, uint32_t address = 0)
	{
		// The routine appends, so each call needs its own empty string.
		std::string text;
		r5900DisassembleWord(text, word, address);
		return text;
	}

	// One expected result. The address matters to branches and jumps, whose text shows a target;
	// the other rows pass 0. The text must match to the character, tabs and padding included.
	struct Case
	{
		uint32_t word;
		uint32_t address;
		const char* text;
	};

	// A branch target is the address plus 4 plus the sign-extended offset times 4, in 32 bits. The
	// bne at 0x1000 with 0xFFFE (-2) gives 0x1004 - 8 = 0xFFC; the beq at 0xFFFFFFF8 with 4 gives
	// 0xFFFFFFFC + 0x10, which wraps to 0xC. For the VU divide rows the mask bits hold two
	// component numbers instead: 0xC is binary 11 00, so fsf is 0 (x) and ftf is 3 (w).
	const Case Cases[] = {
		// The word 0 alone is "nop"; any other SLL is a shift.
		{0x00000000, 0, "nop"},
		{0x00000040, 0, "sll\tzero, zero, 0x01"},
		{0x27BDFFF0, 0, "addiu\tsp, sp, 0xFFF0"},
		{0x1000FFFF, 0x00100000, "beq\tzero, zero, ->$0x00100000"},
		{0x08040000, 0x80001000, "j\t->$0x80100000"},
		{0x0040F809, 0, "jalr\t->v0"},
		{0x00401809, 0, "jalr\tv1, ->v0"},
		{0x0003113C, 0, "dsll32\tv0, v1, 0x04"},
		{0xD8960010, 0, "lqc2\tvf22, 0x0010(a0)"},
		{0x70001030, 0, "pmfhl.lw \tv0"},
		{0xFFFFFFFF, 0, "sd\tra, 0xFFFF(ra)"},
		// One word per layout.
		{Special(32, a0, a1, v0), 0, "add\tv0, a0, a1"},
		{Mmi2(4), 0, "msubw\tv0, a0, a1"},
		{Mmi2(0), 0, "pmaddw\tv0, a0, a1"},
		{Mmi(0, a0, a1, v0), 0, "madd\tv0, a0 a1"},
		{Mmi(33, a0, a1, v0), 0, "maddu1\tv0, a0 a1"},
		{Special(4, a0, a1, v0), 0, "sllv\tv0, a1, a0"},
		{Mmi3(0), 0, "pmadduw\tv0, a1, a0"},
		{Mmi3(3), 0, "psravw\tv0, a1, a0"},
		{Special(2, zero, a1, v0, 3), 0, "srl\tv0, a1, 0x03"},
		{Special(62, zero, a1, v0, 31), 0, "dsrl32\tv0, a1, 0x1F"},
		{Mmi(52, zero, a1, v0, 5), 0, "psllh   \tv0, a1, 0x05"},
		{Mmi(63, zero, a1, v0, 1), 0, "psraw   \tv0, a1, 0x01"},
		{Imm(12, a0, v0, 0xFFFF), 0, "andi\tv0, a0, 0xFFFF"},
		{Imm(15, zero, v0, 0x8000), 0, "lui\tv0, 0x8000"},
		{Imm(35, a0, v0, 0xFFFC), 0, "lw\tv0, 0xFFFC(a0)"},
		{Imm(44, sp, ra, 0x0008), 0, "sdl\tra, 0x0008(sp)"},
		{Imm(49, a0, v0, 0x0010), 0, "lwc1\tf02, 0x0010(a0)"},
		{Imm(57, sp, 31, 0x0004), 0, "swc1\tf31, 0x0004(sp)"},
		{Imm(62, sp, 31, 0x0000), 0, "sqc2\tvf31, 0x0000(sp)"},
		// Branch targets: negative offsets and wrapping past either end.
		{Imm(5, a0, a1, 0xFFFE), 0x1000, "bne\ta0, a1, ->$0x00000FFC"},
		{Imm(4, zero, zero, 0x0004), 0xFFFFFFF8, "beq\tzero, zero, ->$0x0000000C"},
		{Imm(20, zero, zero, 0xFFFE), 0, "beql\tzero, zero, ->$0xFFFFFFFC"},
		{Regimm(17, a0, 1), 0x100, "bgezal\ta0, ->$0x00000108"},
		{Imm(7, a0, 0, 0x8000), 0x00010000, "bgtz\ta0, ->$0xFFFF0004"},
		{Op(16, 8, 1) | 0x10, 0x2000, "bc0t\t->$0x00002044"},
		{Op(17, 8, 2) | 0xFFFF, 0x2000, "bc1fl\t->$0x00002000"},
		// J/JAL take the top four bits of their own address.
		{0x0C000100, 0x00400000, "jal\t->$0x00000400"},
		{0x0BFFFFFF, 0xBFC00000, "j\t->$0xBFFFFFFC"},
		{0x03E00008, 0, "jr\t->ra"},
		{Special(48, a0, a1, 0), 0, "tge\ta0, a1"},
		{Regimm(8, a0, 0x10), 0, "tgei\ta0, 0x0010"},
		{Regimm(9, a0, 0x10), 0, "tgeiu\ta0,0x0010"},
		{Regimm(11, a0, 0xFFFF), 0, "tltiu\ta0,0xFFFF"},
		{Regimm(24, a0, 5), 0, "mtsab\ta0, 0x0005"},
		{Special(16, 0, 0, v0), 0, "mfhi\tv0"},
		{Mmi2(8), 0, "pmfhi\tv0"},
		{Special(17, a0, 0, 0), 0, "mthi\ta0"},
		{Mmi3(9), 0, "pmtlo\ta0"},
		{Mmi(48, 0, 0, v0, 4), 0, "pmfhl.sh \tv0"},
		{Mmi(49, a0, 0, 0, 0), 0, "pmthl.lw \ta0"},
		// PMFHL/PMTHL with an sa that names no format.
		{Mmi(48, 0, 0, v0, 5), 0, "pmfhl.?? \tv0"},
		{Mmi(48, 0, 0, v0, 31), 0, "pmfhl.?? \tv0"},
		{Mmi(49, a0, 0, 0, 17), 0, "pmthl.?? \ta0"},
		{Special(26, a0, a1, 0), 0, "div\ta0, a1"},
		{Mmi3(13), 0, "pdivuw\ta0, a1"},
		{Mmi0(30), 0, "pext5\tv0, a1"},
		{Mmi3(27), 0, "pcpyh\tv0, a1"},
		{Mmi1(1), 0, "pabswv0, a1"},
		{Mmi1(5), 0, "pabshv0, a1"},
		{Mmi(4, a0, 0, v0), 0, "plzcw\tv0, a0"},
		{Op(16, 0, v0, 12), 0, "mfc0\tv0, Status"},
		{Op(16, 4, v0, 30), 0, "mtc0\tv0, ErrorPC"},
		{Op(17, 0, v0, 3), 0, "mfc1\tv0, f03"},
		{Op(17, 6, v0, 31), 0, "ctc1\tv0, fcr31"},
		{Fpu(16, 0, 2, 3, 4), 0, "add.s\tf04, f03, f02"},
		{Fpu(16, 22, 2, 3, 4), 0, "rsqrt.s\tf04, f03, f02"},
		{Fpu(16, 24, 2, 3, 4), 0, "adda.s\tf03, f02"},
		{Fpu(16, 52, 2, 3, 0), 0, "c.lt.s\tf03, f02"},
		{Fpu(16, 5, 0, 3, 4), 0, "abs.s\tf04, f03"},
		{Fpu(16, 36, 0, 3, 4), 0, "cvt.w.s\tf04, f03"},
		{Fpu(20, 32, 0, 3, 4), 0, "cvt.s.w\tf04, f03"},
		{Fpu(16, 4, 2, 3, 4), 0, "sqrt.s\tf04, f02"},
		// Fixed texts: operands the text does not show are not printed.
		{0x0012340C, 0, "syscall ---"},
		{0x0000000D, 0, "break   ---"},
		{Imm(47, a0, 7, 0x40), 0, "cache   ---"},
		{Imm(51, a0, 0, 0x40), 0, "pref ---"},
		{0x0000000F, 0, "SYNC"},
		{0x42000002, 0, "tlbwi"},
		{0x42000018, 0, "eret"},
		{0x42000038, 0, "ei"},
		{0x42000039, 0, "di"},
		// Unknown records, by table.
		{0x4C000000, 0, "?????"},
		{Special(1, a0, a1, v0), 0, "?????"},
		{Regimm(4, a0, 0), 0, "?????"},
		{Mmi(2, a0, a1, v0), 0, "MMI ??"},
		{Mmi0(11), 0, "MMI ??"},
		{Mmi1(0), 0, "MMI ??"},
		{Mmi2(1), 0, "MMI ??"},
		{Mmi3(31), 0, "MMI ??"},
		{Op(16, 1), 0, "COP0 ??"},
		{0x42000000, 0, "COP0 ??"},
		{Op(17, 1), 0, "FPU ??"},
		{Op(17, 8, 4), 0, "FPU ??"},
		{Fpu(16, 8, 1, 2, 3), 0, "FPU ??"},
		{Fpu(20, 0, 1, 2, 3), 0, "FPU ??"},
		// IOP words go through the same tables: RFE is an unknown C0 entry,
		// a GTE instruction (RTPS) a VU0 macro instruction.
		{0x42000010, 0, "COP0 ??"},
		{0x4A180001, 0, "vaddy. vf00, vf00, vf24y"},

		// COP2: transfers and branches.
		{Op(18, 1, v0, 5), 0, "qmfc2\tv0, vf05"},
		{Op(18, 5, v0, 5) | 1, 0, "qmtc2\tv0, vf05"},
		{Op(18, 2, v0, 26), 0, "cfc2\tv0, TPC"},
		{Op(18, 6, v0, 29), 0, "ctc2\tv0, VPU-STAT"},
		{0x49010002, 0x00200000, "bc2t\t->$0x0020000C"},
		{Op(18, 8, 0x1E) | 0xFFFF, 0x00200000, "bc2fl\t->$0x00200000"}, // bits 18-20 ignored
		{Op(18, 8, 3), 0x00200000, "bc2tl\t->$0x00200004"},
		// COP2 special 1.
		{Special1(0, 3, 2, 1), 0, "vaddx.xyzw vf01, vf02, vf03x"},
		{Special1(0, 3, 2, 1, 0), 0, "vaddx. vf01, vf02, vf03x"},
		{Special1(15, 3, 2, 1, 0xA), 0, "vmsubw.xz vf01, vf02, vf03w"},
		{Special1(23, 3, 2, 1, 0x1), 0, "vminiw.w vf01, vf02, vf03w"},
		{Special1(25, 3, 2, 1), 0, "vmuly.xyzw vf01,vf02,vf03y"},
		{Special1(28, 3, 2, 1), 0, "vmulq.xyzw vf01,vf02,Q"},
		{Special1(31, 3, 2, 1), 0, "vminii.xyzw vf01,vf02,I"},
		{Special1(42, 3, 2, 1), 0, "vmul.xyzw vf01, vf02, vf03"},
		{Special1(47, 3, 2, 1, 0x8), 0, "vmini.x vf01, vf02, vf03"},
		{Special1(46, 3, 2, 1), 0, "vopmsub.xyz vf01, vf02, vf03"},
		{Special1(48, 3, 2, 1), 0, "viadd vi01, vi02, vi03"},
		{Special1(53, 3, 2, 1), 0, "vior vi01, vi02, vi03"},
		{Special1(50, 1, 2, 31), 0, "viaddi vi01, vi02, 0x1f"},
		{Special1(50, 1, 2, 0), 0, "viaddi vi01, vi02, 0x0"},
		{Special1(56, 0, 0, 3), 0, "vcallms"},
		{Special1(57, 0, 0, 0), 0, "callmsr"},
		// COP2 special 2.
		{Special2(0, 3, 2), 0, "vaddax.xyzw ACC,vf02,vf03x"},
		{Special2(9, 3, 2), 0, "vmadday.xyzw ACC,vf02,vf03y"},
		{Special2(16, 3, 2, 0x4), 0, "vitof0.y vf03, vf02"},
		{Special2(23, 3, 2), 0, "vftoi15.xyzw vf03, vf02"},
		{Special2(28, 3, 2), 0, "vmulaq.xyzw ACC vf02, Q"},
		{Special2(29, 3, 2), 0, "vabs.xyzw vf03, vf02"},
		{Special2(30, 3, 2), 0, "vmulaq.xyzw ACC vf02, I"},
		{Special2(31, 3, 2, 0xE), 0, "vclip vf02xyz, vf03w"},
		{Special2(35, 3, 2), 0, "vmaddai.xyzw ACC vf02, Q"},
		{Special2(39, 3, 2), 0, "vmsubai.xyzw ACC vf02, I"},
		{Special2(40, 3, 2), 0, "vadda.xyzw ACC vf02, vf03"},
		{Special2(46, 3, 2, 0xE), 0, "vopmula.xyz vf02xyz, vf03xyz"},
		{Special2(47, 0, 0, 0), 0, "vnop"},
		{Special2(48, 3, 2, 0x3), 0, "vmove.zw, vf03, vf02"},
		{Special2(49, 3, 2), 0, "vmr32.xyzw, vf03, vf02"},
		{Special2(52, 3, 2), 0, "vlqi vf03xyzw, (vi02++)"},
		{Special2(53, 3, 2), 0, "vsqi vf02xyzw, (vi03++)"},
		{Special2(54, 3, 2, 0x8), 0, "vlqd vf03x, (--vi02)"},
		{Special2(55, 3, 2), 0, "vsqd vf02xyzw, (--vi03)"},
		// VDIV: fsf in bits 21-22 (x), ftf in bits 23-24 (w).
		{Special2(56, 2, 1, 0xC), 0, "vdiv Q, vf01x, vf02w"},
		{Special2(57, 3, 0, 0x8), 0, "vsqrt Q, vf03z"},
		{Special2(58, 2, 1, 0x3), 0, "vrsqrt Q, vf01w, vf02x"},
		{Special2(59, 0, 0, 0), 0, "vwaitq"},
		{Special2(60, 3, 2, 0x1), 0, "vmtir vi03, vf02y"},
		{Special2(61, 4, 3, 0xC), 0, "vmfir vf04xy, vi03"},
		{Special2(62, 3, 2), 0, "vilwr vi03, (vi02)xyzw"},
		{Special2(63, 3, 2, 0x8), 0, "viswr vi03, (vi02)x"},
		{Special2(64, 5, 0, 0x8), 0, "vrnext vi05x, R"},
		{Special2(65, 5, 0), 0, "vrget vi05xyzw, R"},
		{Special2(66, 0, 5, 0x1), 0, "vrinit R, vi05w"},
		{Special2(67, 0, 5), 0, "vrxor R, vi05xyzw"},
		// COP2 unassigned entries.
		{Op(18, 0), 0, "COP2 ??"},
		{Op(18, 3), 0, "COP2 ??"},
		{Op(18, 4), 0, "COP2 ??"},
		{Op(18, 7), 0, "COP2 ??"},
		{Op(18, 9), 0, "COP2 ??"},
		{Op(18, 15, v0, 3), 0, "COP2 ??"},
		{Special1(51, 1, 2, 3), 0, "COP2 ??"},
		{Special1(54, 1, 2, 3), 0, "COP2 ??"},
		{Special1(55, 1, 2, 3), 0, "COP2 ??"},
		{Special1(58, 1, 2, 3), 0, "COP2 ??"},
		{Special1(59, 1, 2, 3), 0, "COP2 ??"},
		{Special2(43, 1, 2), 0, "COP2 ??"},
		{Special2(50, 1, 2), 0, "COP2 ??"},
		{Special2(51, 1, 2), 0, "COP2 ??"},
		{Special2(68, 1, 2), 0, "COP2 ??"},
		{Special2(127, 1, 2), 0, "COP2 ??"},
	};
} // namespace

// EXPECT lets the remaining rows run after a mismatch. Rows have no names, so the message
// identifies one by its word and address in hex.
TEST(R5900Disassembler, EveryCaseGivesItsText)
{
	for (const Case& c : Cases)
		EXPECT_EQ(Disassemble(c.word, c.address), c.text) << std::hex << "word 0x" << c.word << " at 0x" << c.address;
}

TEST(R5900Disassembler, AppendsToTheCallersText)
{
	// Stands for a line the caller has already begun; a routine that assigned instead of appending
	// would lose it.
	std::string text = "0x00100000: ";
	r5900DisassembleWord(text, 0x27BDFFF0, 0x00100000);
	EXPECT_EQ(text, "0x00100000: addiu\tsp, sp, 0xFFF0");
}

TEST(R5900Disassembler, DestMaskLetters)
{
	const struct
	{
		uint32_t dest;
		const char* text;
	} masks[] = {{0x0, ""}, {0x8, "x"}, {0x4, "y"}, {0x2, "z"}, {0x1, "w"}, {0xA, "xz"}, {0xF, "xyzw"}};
	for (const auto& m : masks)
	{
		// vuDestMaskText takes no argument and reads the module's current word, so the word must
		// be set before each call. The zero operands play no part: only the mask bits count, and
		// 0xA = 8 + 2 gives "xz".
		r5900DisasmWord = Special1(0, 0, 0, 0, m.dest);
		EXPECT_STREQ(vuDestMaskText(), m.text) << "mask " << m.dest;
	}
}

// Every final record reachable from the primary table has a routine, and
// only final records do. The selectors read funct, sa, rt and rs, so every
// combination of those fields reaches every record there is.
TEST(R5900Disassembler, EveryReachableRecordHasARoutine)
{
	// Treats the whole tables struct as one flat array of records. This holds only while Standard
	// is its first member and it contains nothing but records, since both the count and the
	// indices below depend on it.
	const R5900OpcodeRecord* first = &r5900OpcodeTables.Standard[0];
	const size_t count = sizeof(R5900OpcodeTables) / sizeof(R5900OpcodeRecord);
	std::vector<bool> reached(count, false);
	for (uint32_t op = 0; op < 64; ++op)
	{
		// A primary entry without a sub-table is final whatever the other fields hold, so one word
		// is enough for it; the others need all 2^21 combinations.
		const bool walks = r5900OpcodeTables.Standard[op].subTable != nullptr;
		for (uint32_t fields = 0; fields < (walks ? (1u << 21) : 1u); ++fields)
		{
			// fields: funct 0-5, sa 6-10, rt 11-15, rs 16-20.
			const uint32_t word = op << 26 | (fields & 0x7FF) | ((fields >> 11) & 0x1F) << 16 | ((fields >> 16) & 0x1F) << 21;
			// Must stay a reference into r5900OpcodeTables, because the record's address gives its
			// index; a copy would have an unrelated address. The rd field of the word stays 0, as
			// no selector reads it. With op 17, fields 0x80000 puts 8 in rs and makes 0x45000000,
			// a bc1 word.
			const R5900OpcodeRecord& record = r5900OpcodeWalk(word);
			reached[&record - first] = true;
		}
	}
	size_t finals = 0;
	for (size_t i = 0; i < count; ++i)
	{
		const R5900OpcodeRecord& record = first[i];
		// A record that leads on must have no routine, whether reached or not. A final record is
		// checked only if some word reached it; unreached ones are passed over.
		if (record.subTable)
			EXPECT_EQ(record.disassemble, nullptr) << record.name;
		else if (reached[i])
		{
			++finals;
			EXPECT_NE(record.disassemble, nullptr) << record.name << " (record " << i << ")";
		}
	}
	// Guards against an empty success: if the walk reached few records, the loop above would have
	// little to check and still pass.
	EXPECT_GT(finals, 500u);
	// COP2 is a single final record here, so the walk above does not enter its macro tables; the
	// slot-for-slot test below covers those.
	EXPECT_EQ(r5900OpcodeTables.Standard[18].disassemble, &cop2MacroDisassemble);
}

// The module state is per thread: two threads disassembling different words
// at once never see each other's text.
TEST(R5900Disassembler, ThreadsDoNotShareState)
{
	std::atomic<int> wrong{0};
	// Counts mismatches instead of reporting each one, so a failure gives one message and not
	// thousands. The counter is atomic because all the threads add to it.
	auto run = [&](uint32_t word, uint32_t address, const char* expected) {
		for (int i = 0; i < 20000; ++i)
			if (Disassemble(word, address) != expected)
				++wrong;
	};
	std::thread a(run, Special2(61, 4, 3, 0xC), 0, "vmfir vf04xy, vi03");
	std::thread b(run, 0x1000FFFF, 0x00100000, "beq\tzero, zero, ->$0x00100000");
	// The calling thread joins in with a third word. The two macro words have different masks and
	// the branch has none, so state leaking between threads would show in the text.
	run(Special1(0, 3, 2, 1, 0x1), 0, "vaddx.w vf01, vf02, vf03x");
	// Both joins must come before the count is read, and before run and wrong, which the threads
	// use by reference, go out of scope.
	a.join();
	b.join();
	EXPECT_EQ(wrong.load(), 0);
}

// Each COP2 macro table of the disassembler names the instructions of the
// interpreter's table in the same slots, and leads on where it does.
TEST(Cop2MacroDisassemblerTest, TablesHoldTheInterpretersInstructionsSlotForSlot)
{
	auto check = [](const char* table, const Cop2MacroEntry* entries, const char* const* names, size_t n) {
		for (size_t i = 0; i < n; ++i)
		{
			SCOPED_TRACE(std::string(table) + " " + std::to_string(i));
			const Cop2MacroEntry& e = entries[i];
			// The null test comes first because a std::string must not be built from a null
			// pointer.
			const bool unknown = e.format && std::string(e.format) == "COP2 ??";
			EXPECT_EQ(unknown, names[i] == nullptr);
			if (unknown || !names[i] || !e.format)
				continue; // an unknown entry, or one that leads to the next table
			std::string name = names[i];
			// Taking unsigned char keeps the argument in the range tolower is defined for.
			std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
			// Two texts of the table name another instruction than their slot holds.
			if (name == "vmulai")
				name = "vmulaq";
			else if (name == "vcallmsr")
				name = "callmsr";
			// Only the start is compared, since operands follow the mnemonic in the format.
			EXPECT_EQ(std::string(e.format).substr(0, name.size()), name);
			// The prefix test alone would accept "vadd" for a slot holding "vaddx"; the x after it
			// fails here. A format that is just the name has its terminating null at this place,
			// which passes.
			EXPECT_FALSE(std::isalnum((unsigned char)e.format[name.size()])) << e.format;
		}
	};
	// The counts follow the selector widths: five bits of rs, the low two bits of rt, six bits of
	// funct and the seven-bit split index. Both arrays must be at least that long, as check sees
	// only pointers.
	check("rs", cop2MacroRsTable.data(), cop2MainNames.data(), 32);
	check("bc2", cop2MacroBc2Table.data(), cop2BranchNames.data(), 4);
	check("special1", cop2MacroSpecial1Table.data(), cop2OpNames.data(), 64);
	check("special2", cop2MacroSpecial2Table.data(), cop2OpExtNames.data(), 128);
}
