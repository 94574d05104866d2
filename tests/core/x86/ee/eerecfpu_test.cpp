// The EE FPU translations' frame, transfers, branches, compares and
// conversions: the clamps and the temporaries (borrowed when every XMM
// register is taken) run in place, the transfers checked against every copy
// the caches hold, the compares in every operand placement against the
// interpreter's routine or a hand-computed table where their clamps differ,
// and blocks of COP1 code against the interpreter.

#include "support/ConsoleCapture.h"
#include "support/EeDifferential.h"
#include "support/EeRecTranslateFixture.h"

#include "ee/FPU.h"
#include "settings/Config.h"
#include "x86/FloatClampBounds.h"
#include "x86/ee/EeRecFpu.h"
#include "x86/ee/EeRecTranslations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <xmmintrin.h>

namespace
{
	using namespace EeAsm;

	// These are single-precision bit patterns. Tests compare bits, not floats, because a NaN is
	// unequal to itself and +0 equals -0.
	constexpr uint32_t PosNan = 0x7FC00000, NegNan = 0xFFC00000, PosInf = 0x7F800000, NegInf = 0xFF800000;
	constexpr uint32_t PosMax = 0x7F7FFFFF, NegMax = 0xFF7FFFFF;

	// Copying the bytes gives the pattern without breaking the aliasing rules, and without an
	// arithmetic step that could alter it.
	uint32_t Bits(float f)
	{
		uint32_t b;
		std::memcpy(&b, &f, 4);
		return b;
	}

	// As GNU as encodes them (mfc1 $2,$f3 ...); cvt.w.s as a word, which GNU as refuses.
	uint32_t mfc1(uint32_t rt, uint32_t fs) { return 0x44000000 | (rt << 16) | (fs << 11); }
	uint32_t cfc1(uint32_t rt, uint32_t fs) { return 0x44400000 | (rt << 16) | (fs << 11); }
	uint32_t mtc1(uint32_t rt, uint32_t fs) { return 0x44800000 | (rt << 16) | (fs << 11); }
	uint32_t ctc1(uint32_t rt, uint32_t fs) { return 0x44C00000 | (rt << 16) | (fs << 11); }
	// Bit 0 of the form chooses branch on C set over branch on C clear, and bit 1 makes the branch
	// likely, so form 3 is BC1TL. The mask keeps a negative offset from spilling into the form
	// field.
	uint32_t bc1(uint32_t form, int32_t offset) { return 0x45000000 | (form << 16) | (uint32_t(offset) & 0xFFFF); }
	// The fields are ft at bit 16, fs at bit 11, fd at bit 6 and the function code in the low six
	// bits, which the compare tests below read back to choose an emitter.
	uint32_t cop1s(uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		return 0x46000000 | (ft << 16) | (fs << 11) | (fd << 6) | funct;
	}
	uint32_t c_f(uint32_t fs, uint32_t ft) { return cop1s(0x30, 0, fs, ft); }
	uint32_t c_eq(uint32_t fs, uint32_t ft) { return cop1s(0x32, 0, fs, ft); }
	uint32_t c_lt(uint32_t fs, uint32_t ft) { return cop1s(0x34, 0, fs, ft); }
	uint32_t c_le(uint32_t fs, uint32_t ft) { return cop1s(0x36, 0, fs, ft); }
	uint32_t cvt_w_s(uint32_t fd, uint32_t fs) { return cop1s(0x24, fd, fs, 0); }
	// The source format here is W (integer) instead of S, which is why cop1s cannot build this
	// word.
	uint32_t cvt_s_w(uint32_t fd, uint32_t fs) { return 0x46800020 | (fs << 11) | (fd << 6); }

	// The settings the FPU translations read, put back after each test.
	class FpuSettingsScope
	{
	public:
		// The copies are taken on construction. As a fixture member the object exists before SetUp
		// changes a setting, and its destructor puts the values back even when an ASSERT leaves
		// the test early.
		FpuSettingsScope()
			: m_recompiler(EmuConfig.Cpu.Recompiler)
			, m_fixes(EmuConfig.Gamefixes)
			, m_mxcsr(FpuMxcsrSetting)
		{}
		~FpuSettingsScope()
		{
			EmuConfig.Cpu.Recompiler = m_recompiler;
			EmuConfig.Gamefixes = m_fixes;
			FpuMxcsrSetting = m_mxcsr;
		}

		// This changes the global settings without saving them, so it relies on a living
		// FpuSettingsScope to undo it.
		static void Clamps(bool overflow, bool extra)
		{
			EmuConfig.Cpu.Recompiler.fpuOverflow = overflow;
			EmuConfig.Cpu.Recompiler.fpuExtraOverflow = extra;
		}

	private:
		RecompilerSettings m_recompiler;
		GamefixSettings m_fixes;
		uint32_t m_mxcsr;
	};

	class EeRecFpuCode : public KvTest::EeRecTranslateTest
	{
	protected:
		// The base fixture is set up first. Then every test starts from cleared FPU registers, the
		// plain overflow clamp on, and the extra clamp and the compare hack off.
		void SetUp() override
		{
			EeRecTranslateTest::SetUp();
			recInstallTranslations();
			std::memset(&fpuRegs, 0, sizeof(fpuRegs));
			FpuSettingsScope::Clamps(true, false);
			EmuConfig.Gamefixes.FpuCompareHack = false;
		}

		// An XMM register holding `value`, in use and needed, as a temporary.
		static int HoldValue(uint32_t value, uint32_t* cell)
		{
			*cell = value;
			const int x = allocTempXMMreg(true, -1);
			// This emits a load from the cell's address; nothing is read until Run. The cell must
			// therefore stay alive and hold the value until then.
			xMOVSS.RegInd(xRegXmm(x), xMem32::FromPointer(cell));
			return x;
		}

		// Every XMM register in use and needed (the values of `cells`, which
		// StoreAll puts back), so that no temporary can be had.
		void FillAllocator()
		{
			for (int i = 0; i < RegTableSize; ++i)
			{
				// The entries are written straight into the table instead of being allocated.
				// Callers drop them with initXMMregs before Run, since no guest register stands
				// behind them.
				xmmRegTable[i] = XMMRegInfo{1, uint8_t(i), XMMTYPE_TEMP, 0, 1, 0, uint16_t(i)};
				// Each register gets a different value, so a register that was lost or restored
				// from the wrong place shows up by number.
				m_cells[i] = 0x1000 + uint32_t(i);
				xMOVSS.RegInd(xRegXmm(i), xMem32::FromPointer(&m_cells[i]));
			}
		}

		// The stores are emitted after the code under test, so after Run m_cells shows what that
		// code left in each register.
		void StoreAll()
		{
			for (int i = 0; i < RegTableSize; ++i)
				xMOVSSStore.RegInd(xRegXmm(i), xMem32::FromPointer(&m_cells[i]));
		}

		// Indexed by XMM register number: the source of FillAllocator's loads and the target of
		// StoreAll's stores.
		uint32_t m_cells[RegTableSize] = {};
		FpuSettingsScope m_settings;
	};
} // namespace

TEST_F(EeRecFpuCode, ConstantsAreAlignedAndHoldTheirLanes)
{
	// Packed SSE instructions fault on a memory operand that is not on a 16-byte boundary, so
	// constants used that way need the alignment.
	for (const void* p : {static_cast<const void*>(fpuAbsMask), static_cast<const void*>(fpuSignMask),
			 static_cast<const void*>(maxFloatVec), static_cast<const void*>(minFloatVec),
			 static_cast<const void*>(fpuSpillSlot)})
		EXPECT_EQ(reinterpret_cast<uintptr_t>(p) & 15, 0u);
	EXPECT_EQ(fpuAbsMask[0], 0x7FFFFFFFu);
	EXPECT_EQ(fpuSignMask[0], 0x80000000u);
	EXPECT_EQ(maxFloatVec[3], PosMax);
	EXPECT_EQ(minFloatVec[3], NegMax);
}

TEST_F(EeRecFpuCode, ClampsSaturateNanAndInfinity)
{
	struct Case
	{
		// The input is followed by three expected results: fpuClamp, fpuClamp with fpuOverflow
		// off, and fpuFloat2. The finite rows, among them -0, must come through all three
		// unchanged.
		uint32_t in, clamp, clampOff, float2;
	};
	const Case cases[] = {
		{PosNan, PosMax, PosNan, PosMax},
		{NegNan, PosMax, NegNan, NegMax}, // the plain clamp loses a NaN's sign
		{PosInf, PosMax, PosInf, PosMax},
		{NegInf, NegMax, NegInf, NegMax},
		{PosMax, PosMax, PosMax, PosMax},
		{NegMax, NegMax, NegMax, NegMax},
		{0x80000000, 0x80000000, 0x80000000, 0x80000000},
		{0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::hex << c.in);
		uint32_t clamped = c.in, floated = c.in, unclamped = c.in;
		const int x = allocTempXMMreg(true, -1);
		// Emits load, clamp and store on one cell. The three uses share register x, which works
		// because each begins by loading its own cell.
		auto applied = [x](uint32_t* cell, void (*clamp)(int)) {
			xMOVSS.RegInd(xRegXmm(x), xMem32::FromPointer(cell));
			clamp(x);
			xMOVSSStore.RegInd(xRegXmm(x), xMem32::FromPointer(cell));
		};
		applied(&clamped, fpuClamp);
		applied(&floated, fpuFloat2);
		// The setting is read while code is emitted, not while it runs. It can therefore be
		// switched off for this one clamp and back on before Run.
		FpuSettingsScope::Clamps(false, false);
		applied(&unclamped, fpuClamp);
		FpuSettingsScope::Clamps(true, false);
		// Freeing the register only changes the allocator's bookkeeping for code emitted later;
		// the code above already names x.
		freeXMMreg(x);
		Run();
		EXPECT_EQ(clamped, c.clamp) << "fpuClamp";
		EXPECT_EQ(floated, c.float2) << "fpuFloat2";
		EXPECT_EQ(unclamped, c.clampOff) << "fpuClamp with fpuOverflow off";
	}
}

TEST_F(EeRecFpuCode, Float2WithEveryRegisterTakenBorrowsOneAndGivesItBack)
{
	for (int reg : {0, 3})
	{
		SCOPED_TRACE(::testing::Message() << "clamped register xmm" << reg);
		KvTest::ConsoleCapture console;
		FillAllocator();
		// NegNan makes the result telling: fpuFloat2 keeps the sign and gives NegMax, while the
		// plain clamp would give PosMax.
		m_cells[reg] = NegNan;
		xMOVSS.RegInd(xRegXmm(reg), xMem32::FromPointer(&m_cells[reg]));
		fpuFloat2(reg);
		StoreAll();
		// The made-up table entries have to go, or later allocations would find every register
		// taken.
		initXMMregs();
		Run();
		EXPECT_EQ(m_cells[reg], NegMax);
		// Whichever register was borrowed, its old value must be back, so all the others are
		// checked instead of one expected candidate.
		for (int i = 0; i < RegTableSize; ++i)
			if (i != reg)
				EXPECT_EQ(m_cells[i], 0x1000u + uint32_t(i)) << "xmm" << i << " kept its value";
		EXPECT_EQ(console.count(L"fpuFloat2() allocation error", ConsoleColor::Unchanged), 1);
	}
}

TEST_F(EeRecFpuCode, TemporaryRoundingOnlyWhenTheFpuModeDiffers)
{
	// Bits 13 and 14 of MXCSR hold the rounding mode: 00 is nearest, 01 toward minus infinity, 11
	// chop. The return value says whether the mode was switched, and it is what fpuRestoreRounding
	// is given later.
	FpuMxcsrSetting = 0x1F80; // nearest
	EXPECT_FALSE(fpuSetTemporaryRounding(false));
	fpuRestoreRounding(false);
	EXPECT_EQ(Emitted(), 0u) << "no LDMXCSR when the mode already rounds to nearest";

	FpuMxcsrSetting = 0xFFC0; // chop, DAZ, FTZ
	EXPECT_TRUE(fpuSetTemporaryRounding(false));
	// Only the rounding bits change, and the flush bits stay: 0xFFC0 without 0x6000 is 0x9FC0, and
	// adding 0x2000 gives 0xBFC0 for the division case.
	EXPECT_EQ(fpuMxcsrNearest, 0x9FC0u);
	EXPECT_TRUE(fpuSetTemporaryRounding(true));
	EXPECT_EQ(fpuMxcsrNegDiv, 0xBFC0u) << "toward minus infinity";
	fpuRestoreRounding(true);
	// Two switches and one restore emit three LDMXCSR instructions of 7 bytes each: three for the
	// opcode and ModRM, four for the address.
	EXPECT_EQ(Emitted(), 3u * 7);
}

// The placement of the non-commutative operations: fs - ft whatever is cached,
// also when the destination is ft's register.
TEST_F(EeRecFpuCode, OperandPlacementKeepsTheOrderOfFsAndFt)
{
	struct Case
	{
		const char* name;
		// dIsT makes the destination ft's own register, so it needs tIn. Moving fs into the
		// destination would then destroy ft unless ft is saved first.
		bool sIn, tIn, dIsT;
	};
	const Case cases[] = {
		{"fs in XMM", true, false, false},
		{"ft in XMM", false, true, false},
		{"ft in XMM, d is T", false, true, true},
		{"both in XMM", true, true, false},
		{"both, d is T", true, true, true},
		{"neither", false, false, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ResetAllocatorState();
		cpuRegs.code = cop1s(0x01, 3, 1, 2); // SUB.S f3, f1, f2
		// Both values exist in memory as well, because an operand that is not cached has to be
		// read from fpuRegs.
		fpuRegs.fpr[1].UL = Bits(10.0f);
		fpuRegs.fpr[2].UL = Bits(4.0f);
		uint32_t cellS = Bits(10.0f), cellT = Bits(4.0f), result = 0;
		FpuOpInfo info{RecXmmOpInfo::InXmm};
		int t = -1;
		// The info word carries fs's register number from bit 8 and ft's from bit 12, beside the
		// flags that say whether these numbers count.
		if (c.sIn)
			info.Word |= FpuOpInfo::FsInXmm | uint32_t(HoldValue(cellS, &cellS)) << 8;
		if (c.tIn)
			info.Word |= FpuOpInfo::FtInXmm | uint32_t(t = HoldValue(cellT, &cellT)) << 12;
		const int d = c.dIsT ? t : allocTempXMMreg(true, -1);
		FpuTempXmm temp(nullptr);
		// After this call d holds fs and the returned register holds ft, whatever the placement
		// was. The subtraction makes a mix-up visible: 10 - 4 is 6, the reverse is -6.
		const int second = fpuPlaceOperands(info, d, temp);
		xSUBSS.RegReg(xRegXmm(d), xRegXmm(second));
		xMOVSSStore.RegInd(xRegXmm(d), xMem32::FromPointer(&result));
		// The temporary may be the register that SUBSS reads, so it is released only after the
		// subtraction has been emitted.
		temp.Release();
		freeXMMregs();
		Run();
		EXPECT_EQ(result, Bits(6.0f));
	}
}

TEST_F(EeRecFpuCode, AShortJumpOutOfReachIsReported)
{
	KvTest::ConsoleCapture console;
	uint8_t* const near = fpuJump8(Cond_E);
	// A short jump has a signed 8-bit displacement, so 127 one-byte NOPs are the longest distance
	// it can skip forward.
	for (int i = 0; i < 127; ++i)
		xWrite8(0x90);
	xPatchJ8(near);
	EXPECT_EQ(near[0], 127);
	EXPECT_EQ(console.count(L"j8 greater than 0x7f!!"), 0);
	// fpuJump8 returns the address of the displacement byte, so the opcode lies one byte before
	// it. The processor would read the stored 128 as -128, a jump backwards, and this code is not
	// run.
	uint8_t* const far = fpuJump8(Cond_Always);
	EXPECT_EQ(far[-1], 0xEB);
	for (int i = 0; i < 128; ++i)
		xWrite8(0x90);
	xPatchJ8(far);
	EXPECT_EQ(console.count(L"j8 greater than 0x7f!!", ConsoleColor::Unchanged), 1);
	EXPECT_EQ(far[0], 128) << "stored truncated";
}

TEST_F(EeRecFpuCode, TransfersOfControlAndDataRegisters)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		uint32_t fcr31, fpr3;
		uint64_t rtAfter; // GPR 2 low
		uint32_t fcr31After, fpr3After;
	};
	// A pattern that no transfer here produces by itself shows whether rt was written. Its low
	// word, 0x55555555, is also the data that MTC1 and CTC1 move.
	const uint64_t untouched = 0x5555555555555555ull;
	// The first two rows bound what CFC1 shows of FCR31: bits 0 and 24 read as set even from zero,
	// and all ones come back as 0x0183C079, so the remaining bits are masked.
	const Case cases[] = {
		{"CFC1 of FCR31 all ones", cfc1(2, 31), 0xFFFFFFFF, 0, 0x000000000183C079ull, 0xFFFFFFFF, 0},
		{"CFC1 of FCR31 zero", cfc1(2, 31), 0, 0, 0x0000000001000001ull, 0, 0},
		{"CFC1 of FCR0", cfc1(2, 0), 0, 0, 0x2E00, 0, 0},
		{"CFC1 of fs 5 leaves rt", cfc1(2, 5), 0, 0, untouched, 0, 0},
		{"CTC1 stores every bit", ctc1(2, 31), 0, 0, untouched, 0x55555555, 0},
		{"CTC1 of fs 30 changes nothing", ctc1(2, 30), 0, 0, untouched, 0, 0},
		{"MFC1 of 0x80000000 sign-extends", mfc1(2, 3), 0, 0x80000000, 0xFFFFFFFF80000000ull, 0, 0x80000000},
		{"MFC1 of +inf", mfc1(2, 3), 0, PosInf, PosInf, 0, PosInf},
		{"MTC1 takes the low word", mtc1(2, 3), 0, 0, untouched, 0, 0x55555555},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ResetAllocatorState();
		// Translation comes before the registers are filled, so the emitted code has to fetch the
		// values when it runs.
		Translate(c.word);
		cpuRegs.GPR[2].UD[0] = untouched;
		// The transfers write at most the low 64 bits of rt, so the upper half must come through
		// every case.
		cpuRegs.GPR[2].UD[1] = 0x6666666666666666ull;
		fpuRegs.fprc[0] = 0x2E00;
		fpuRegs.fprc[31] = c.fcr31;
		fpuRegs.fprc[30] = 0;
		fpuRegs.fpr[3].UL = c.fpr3;
		Run();
		EXPECT_EQ(cpuRegs.GPR[2].UD[0], c.rtAfter);
		EXPECT_EQ(cpuRegs.GPR[2].UD[1], 0x6666666666666666ull);
		EXPECT_EQ(fpuRegs.fprc[31], c.fcr31After);
		EXPECT_EQ(fpuRegs.fprc[30], 0u);
		EXPECT_EQ(fpuRegs.fpr[3].UL, c.fpr3After);
	}
}

TEST_F(EeRecFpuCode, Mfc1IntoR0ChangesNothing)
{
	// A write to r0 must neither emit code nor change what the recompiler believes about constant
	// registers.
	const uint32_t known = eeConstKnownMask;
	EXPECT_TRUE(Translate(mfc1(0, 3)).empty());
	EXPECT_EQ(eeConstKnownMask, known);
}

TEST_F(EeRecFpuCode, TransfersKeepTheCachesCoherent)
{
	// MTC1 of a known constant over a dirty cached fs: the constant wins, the copy goes.
	{
		SCOPED_TRACE("MTC1 of a constant over a dirty fs");
		SetConst(2, 0x40490FDB);
		// MODE_WRITE without MODE_READ marks the copy dirty. If MTC1 left it in the cache, the
		// write-back in freeXMMregs would put 0x11111111 over the constant.
		const int x = allocFPtoXMMreg(-1, 3, MODE_WRITE);
		xMOVSS.RegInd(xRegXmm(x), xMem32::FromPointer(&m_cells[0]));
		m_cells[0] = 0x11111111;
		// The register would otherwise still count as needed by the current instruction, and the
		// translation could not treat it as an ordinary cached copy.
		clearNeededXMMregs();
		Translate(mtc1(2, 3));
		EXPECT_EQ(checkXMMreg(XMMTYPE_FPREG, 3, 0), -1) << "no copy of fs is left";
		freeXMMregs();
		Run();
		EXPECT_EQ(fpuRegs.fpr[3].UL, 0x40490FDBu);
	}
	// MFC1 over an rt cached dirty in XMM: the upper half of rt survives.
	{
		SCOPED_TRACE("MFC1 over a dirty XMM rt");
		ResetAllocatorState();
		cpuRegs.GPR[2].UD[1] = 0;
		CacheDirtyInXmm(2, 0xDDDD);
		fpuRegs.fpr[4].UL = 0xC0000000;
		Translate(mfc1(2, 4));
		freeXMMregs();
		Run();
		// MFC1 sign-extends the word, so 0xC0000000 fills the high word with ones, and the older
		// dirty value 0xDDDD must not be written over it.
		EXPECT_EQ(cpuRegs.GPR[2].UD[0], 0xFFFFFFFFC0000000ull);
	}
	// MTC1 from an rt cached in MMX, and from one cached in XMM at its last use.
	for (const char* where : {"MMX", "XMM, last use"})
	{
		SCOPED_TRACE(::testing::Message() << "MTC1 from " << where);
		ResetAllocatorState();
		if (where[0] == 'M')
			CacheDirtyInMmx(2, 0x3F800000);
		else
		{
			CacheDirtyInXmm(2, 0x3F800000);
			// At rt's last use the translation may reuse its register for fs. The value is still
			// dirty as a GPR, so it has to reach cpuRegs as well.
			m_usage[1].regs[2] |= EEINST_LASTUSE;
		}
		Translate(mtc1(2, 5));
		freeXMMregs();
		freeMMXregs();
		Run();
		EXPECT_EQ(fpuRegs.fpr[5].UL, 0x3F800000u);
		EXPECT_EQ(cpuRegs.GPR[2].UL[0], 0x3F800000u) << "rt itself is written back";
	}
}

namespace
{
	// The interpreter's C bit for a compare of two values.
	bool InterpretedC(uint32_t word, uint32_t a, uint32_t b)
	{
		// This overwrites f1, f2, FCR31 and cpuRegs.code, so a caller has to prepare the state for
		// the recompiled code after calling it.
		fpuRegs.fpr[1].UL = a;
		fpuRegs.fpr[2].UL = b;
		cpuRegs.code = word;
		r5900OpcodeWalk(word).interpret();
		return fpuRegs.fprc[31] & FPU_C;
	}

	enum Placement
	{
		// The tests loop from Both to Neither and index PlacementNames with the value, so the
		// order here must match that table.
		Both,
		OnlyFs,
		OnlyFt,
		Neither
	};
	const char* const PlacementNames[] = {"both in XMM", "fs in XMM", "ft in XMM", "neither in XMM"};
} // namespace

TEST_F(EeRecFpuCode, ComparesMatchTheInterpreterOnFiniteValuesInEveryPlacement)
{
	// The values are finite because the clamps leave those alone, so both sides must agree. They
	// include both zeros, denormals and the largest magnitudes.
	const uint32_t values[] = {0, 0x80000000, PosMax, NegMax, 0x3F800000, 0xBF800000, Bits(-2.0f), Bits(-1.0f),
		0x00000001, 0x807FFFFF, Bits(1e-30f), Bits(123.5f)};
	const struct
	{
		uint32_t word;
		void (*emitter)(FpuOpInfo);
	} compares[] = {{c_eq(1, 2), recC_EQ_xmm}, {c_lt(1, 2), recC_LT_xmm}, {c_le(1, 2), recC_LE_xmm}};
	// The emitters are called directly, not through Translate, so that the test decides which
	// operands are in XMM.
	KvTest::ConsoleCapture quiet; // the notices of the placement with neither in XMM
	for (bool hack : {false, true})
		for (int p = Both; p <= Neither; ++p)
			for (const auto& cmp : compares)
				for (uint32_t a : values)
					for (uint32_t b : values)
					{
						SCOPED_TRACE(::testing::Message() << PlacementNames[p] << (hack ? ", compare hack" : "")
														  << std::hex << ", word " << cmp.word << ", " << a << " vs " << b);
						EmuConfig.Gamefixes.FpuCompareHack = hack;
						ResetAllocatorState();
						uint32_t cellS = a, cellT = b;
						FpuOpInfo info{RecXmmOpInfo::InXmm};
						if (p == Both || p == OnlyFs)
							info.Word |= FpuOpInfo::FsInXmm | uint32_t(HoldValue(a, &cellS)) << 8;
						if (p == Both || p == OnlyFt)
							info.Word |= FpuOpInfo::FtInXmm | uint32_t(HoldValue(b, &cellT)) << 12;
						cpuRegs.code = cmp.word;
						cmp.emitter(info);
						freeXMMregs();
						const bool expected = InterpretedC(cmp.word, a, b);
						// C starts as the opposite of the expected result, so a compare that
						// writes nothing fails. Bits 0 and 24 are set to show that the other bits
						// are kept.
						fpuRegs.fprc[31] = expected ? 0x01000001 : 0x01800001;
						fpuRegs.fpr[1].UL = a;
						fpuRegs.fpr[2].UL = b;
						Run();
						EXPECT_EQ((fpuRegs.fprc[31] & FPU_C) != 0, expected);
						EXPECT_EQ(fpuRegs.fprc[31] & ~FPU_C, 0x01000001u) << "only C changes";
						if (HasFailure())
							return;
					}
}

// The recompiler's compares clamp NaN and infinity; the interpreter's compare
// them as IEEE values (NaN unordered).
TEST_F(EeRecFpuCode, ComparesOfNanAndInfinityFollowTheClamps)
{
	struct Case
	{
		const char* name;
		uint32_t word;
		uint32_t a, b;
		bool hack;
		bool c;
	};
	// Without the hack, infinities and NaNs become the largest finite value of their sign, so -inf
	// and -max end up equal: LT is false and LE is true. With the hack a NaN becomes -max and
	// infinity is kept, so neither +NaN nor +inf equals +max.
	const Case cases[] = {
		{"+0 = -0", c_eq(1, 2), 0, 0x80000000, false, true},
		{"+inf = +max", c_eq(1, 2), PosInf, PosMax, false, true},
		{"+NaN = +max", c_eq(1, 2), PosNan, PosMax, false, true},
		{"-NaN = -max", c_eq(1, 2), NegNan, NegMax, false, true},
		{"+NaN = +max with the compare hack: NaN becomes -max", c_eq(1, 2), PosNan, PosMax, true, false},
		{"+inf = +max with the compare hack: +inf stays", c_eq(1, 2), PosInf, PosMax, true, false},
		{"-inf < -max is false once clamped", c_lt(1, 2), NegInf, NegMax, false, false},
		{"-inf <= -max", c_le(1, 2), NegInf, NegMax, false, true},
		{"+max < +inf is false once clamped", c_lt(1, 2), PosMax, PosInf, false, false},
		{"equal values are not less", c_lt(1, 2), 0x3F800000, 0x3F800000, false, false},
		{"equal values are less or equal", c_le(1, 2), 0x3F800000, 0x3F800000, false, true},
	};
	for (const Case& c : cases)
		for (int p = Both; p <= Neither; ++p)
		{
			SCOPED_TRACE(::testing::Message() << c.name << ", " << PlacementNames[p]);
			EmuConfig.Gamefixes.FpuCompareHack = c.hack;
			ResetAllocatorState();
			uint32_t cellS, cellT;
			FpuOpInfo info{RecXmmOpInfo::InXmm};
			if (p == Both || p == OnlyFs)
				info.Word |= FpuOpInfo::FsInXmm | uint32_t(HoldValue(c.a, &cellS)) << 8;
			if (p == Both || p == OnlyFt)
				info.Word |= FpuOpInfo::FtInXmm | uint32_t(HoldValue(c.b, &cellT)) << 12;
			cpuRegs.code = c.word;
			KvTest::ConsoleCapture console;
			const uint32_t op = c.word & 0x3F;
			(op == 0x32 ? recC_EQ_xmm : op == 0x34 ? recC_LT_xmm
												   : recC_LE_xmm)(info);
			// The operand registers are stored back after the compare. A clamp has to work on a
			// copy: done in place, it would turn a cached +inf into 0x7F7FFFFF for every later
			// instruction that reads the register.
			if (info.Has(FpuOpInfo::FsInXmm))
				xMOVSSStore.RegInd(xRegXmm(info.fsReg()), xMem32::FromPointer(&cellS));
			if (info.Has(FpuOpInfo::FtInXmm))
				xMOVSSStore.RegInd(xRegXmm(info.ftReg()), xMem32::FromPointer(&cellT));
			freeXMMregs();
			fpuRegs.fpr[1].UL = c.a;
			fpuRegs.fpr[2].UL = c.b;
			fpuRegs.fprc[31] = c.c ? 0 : FPU_C;
			Run();
			EXPECT_EQ((fpuRegs.fprc[31] & FPU_C) != 0, c.c);
			if (info.Has(FpuOpInfo::FsInXmm))
				EXPECT_EQ(cellS, c.a) << "the cached fs is left as it was";
			if (info.Has(FpuOpInfo::FtInXmm))
				EXPECT_EQ(cellT, c.b) << "the cached ft is left as it was";
			const wxString notice = op == 0x32 ? L"recC_EQ_xmm: Default" : op == 0x34 ? L"recC_LT_xmm: Default"
																					  : L"recC_LE_xmm: Default";
			// The notice belongs to the path where neither operand is in XMM, so its count also
			// tells which path the emitter took.
			EXPECT_EQ(console.count(notice, ConsoleColor::Magenta), p == Neither ? 1 : 0);
		}
}

TEST_F(EeRecFpuCode, ComparesWithEveryRegisterTakenStillCompare)
{
	struct Case
	{
		Placement placement;
		uint32_t word;
		uint32_t a, b;
		bool c;
	};
	// The clamped copies are borrowed registers, given back afterwards.
	const Case cases[] = {
		{Both, c_lt(1, 2), Bits(-2.0f), Bits(-1.0f), true},
		{OnlyFs, c_lt(1, 2), Bits(-2.0f), Bits(-1.0f), true},
		{OnlyFt, c_lt(1, 2), Bits(-2.0f), Bits(-1.0f), true},
		{OnlyFt, c_le(1, 2), Bits(3.0f), Bits(3.0f), true},
		{OnlyFt, c_lt(1, 2), PosNan, Bits(1.0f), false},
		{OnlyFs, c_eq(1, 2), Bits(1.0f), PosNan, false}, // NaN clamped to +max
		{Neither, c_lt(1, 2), Bits(-2.0f), Bits(-1.0f), true},
		{Neither, c_eq(1, 2), PosNan, PosMax, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << PlacementNames[c.placement] << std::hex << ", " << c.word << ", " << c.a
										  << " vs " << c.b);
		ResetAllocatorState();
		FillAllocator();
		FpuOpInfo info{RecXmmOpInfo::InXmm};
		if (c.placement == Both || c.placement == OnlyFs)
		{
			// The operands sit in fixed registers, 5 and 6, because the full allocator has none to
			// hand out. Their cells replace the filler values, which is why the loop below leaves
			// these two numbers out.
			m_cells[5] = c.a;
			xMOVSS.RegInd(XMM5, xMem32::FromPointer(&m_cells[5]));
			info.Word |= FpuOpInfo::FsInXmm | 5u << 8;
		}
		if (c.placement == Both || c.placement == OnlyFt)
		{
			m_cells[6] = c.b;
			xMOVSS.RegInd(XMM6, xMem32::FromPointer(&m_cells[6]));
			info.Word |= FpuOpInfo::FtInXmm | 6u << 12;
		}
		cpuRegs.code = c.word;
		const uint32_t op = c.word & 0x3F;
		(op == 0x32 ? recC_EQ_xmm : op == 0x34 ? recC_LT_xmm
											   : recC_LE_xmm)(info);
		// The stores come after the compare, so they also catch a borrowed register that was not
		// given back its value.
		StoreAll();
		initXMMregs();
		fpuRegs.fpr[1].UL = c.a;
		fpuRegs.fpr[2].UL = c.b;
		fpuRegs.fprc[31] = c.c ? 0 : FPU_C;
		Run();
		EXPECT_EQ((fpuRegs.fprc[31] & FPU_C) != 0, c.c);
		for (int i = 0; i < RegTableSize; ++i)
			if (i != 5 && i != 6)
				EXPECT_EQ(m_cells[i], 0x1000u + uint32_t(i)) << "xmm" << i << " kept its value";
		if (c.placement == Both || c.placement == OnlyFs)
			EXPECT_EQ(m_cells[5], c.a) << "the cached fs is left as it was";
		if (c.placement == Both || c.placement == OnlyFt)
			EXPECT_EQ(m_cells[6], c.b) << "the cached ft is left as it was";
	}
}

TEST_F(EeRecFpuCode, CompareFalseClearsCAndNothingElse)
{
	Translate(c_f(1, 2));
	fpuRegs.fprc[31] = 0xFFFFFFFF;
	Run();
	// C is bit 23, so all ones become 0xFF7FFFFF.
	EXPECT_EQ(fpuRegs.fprc[31], 0xFF7FFFFFu);
}

TEST_F(EeRecFpuCode, ConversionsTruncateAndSaturate)
{
	struct Case
	{
		uint32_t in, out;
	};
	// The x86 truncating conversion answers 0x80000000 for anything out of range, which already
	// suits negative values; positive overflow, +inf and +NaN have to end as 0x7FFFFFFF instead.
	// -2147483648 is exactly representable, so its 0x80000000 is a true result and not a saturated
	// one.
	const Case toWord[] = {
		{Bits(2.9f), 2},
		{Bits(-2.9f), uint32_t(-2)},
		{Bits(3.0e9f), 0x7FFFFFFF},
		{Bits(-3.0e9f), 0x80000000},
		{PosNan, 0x7FFFFFFF},
		{NegNan, 0x80000000},
		{NegInf, 0x80000000},
		{PosInf, 0x7FFFFFFF},
		{Bits(-2147483648.0f), 0x80000000},
		{0x00000001, 0},
		{0x80000000, 0},
	};
	for (bool cached : {false, true})
		for (bool extra : {false, true})
			for (const Case& c : toWord)
			{
				SCOPED_TRACE(::testing::Message() << std::hex << c.in << (cached ? ", fs in XMM" : "")
												  << (extra ? ", extra clamp" : ""));
				ResetAllocatorState();
				FpuSettingsScope::Clamps(true, extra);
				fpuRegs.fpr[1].UL = c.in;
				if (cached)
					allocFPtoXMMreg(-1, 1, MODE_READ);
				clearNeededXMMregs();
				// CVT.W.S writes fd in memory, so a dirty copy left in the cache would be written
				// back over the result by freeXMMregs.
				const int staleFd = allocFPtoXMMreg(-1, 2, MODE_READ | MODE_WRITE); // a dirty copy of fd
				clearNeededXMMregs();
				Translate(cvt_w_s(2, 1));
				EXPECT_EQ(checkXMMreg(XMMTYPE_FPREG, 2, 0), -1) << "fd's copy was dropped";
				(void)staleFd;
				uint32_t cachedFs = 0;
				// With fs cached, the translation must also leave it in XMM: if it is gone,
				// cachedFs stays 0, and no input in the table is 0.
				const int s = checkXMMreg(XMMTYPE_FPREG, 1, 0);
				if (s >= 0)
					xMOVSSStore.RegInd(xRegXmm(s), xMem32::FromPointer(&cachedFs));
				freeXMMregs();
				fpuRegs.fpr[2].UL = 0x12345678;
				Run();
				EXPECT_EQ(fpuRegs.fpr[2].UL, c.out);
				if (cached)
					EXPECT_EQ(cachedFs, c.in) << "the cached fs is left as it was";
			}

	// CVT.S.W rounds by the mode the code runs under.
	for (const auto& m : {std::pair<uint32_t, uint32_t>{0x7F80, 0x4EFFFFFF}, {0x1F80, 0x4F000000}})
	{
		SCOPED_TRACE(::testing::Message() << "MXCSR " << std::hex << m.first);
		ResetAllocatorState();
		// 0x7FFFFFFF needs 31 significant bits and a float has 24. Chopping gives 0x4EFFFFFF
		// (2147483520), rounding to nearest gives 0x4F000000 (2147483648).
		fpuRegs.fpr[1].UL = 0x7FFFFFFF;
		Translate(cvt_s_w(2, 1));
		freeXMMregs();
		// The mode is changed for the emitted code alone; the test's own floating-point work must
		// go on under the old MXCSR.
		const unsigned saved = _mm_getcsr();
		_mm_setcsr(m.first);
		Run();
		_mm_setcsr(saved);
		EXPECT_EQ(fpuRegs.fpr[2].UL, m.second);
	}
}

namespace
{
	// Blocks of COP1 code against the interpreter.
	class EeRecFpuBlocks : public EeDifferential
	{
	protected:
		// Finite values the compares read alike on both (the interpreter
		// compares NaN and infinity unclamped), kept in f0-f7.
		static constexpr uint32_t Finite[] = {0, 0x80000000, PosMax, NegMax, 0x3F800000, 0xBF800000, 0x00000001,
			0x807FFFFF, 0x40400000, 0xC0400000};
		// Any value: NaNs, infinities, denormals, integers for CVT.S.W.
		static constexpr uint32_t Edges[] = {0, 0x80000000, PosMax, NegMax, PosInf, NegInf, PosNan, NegNan,
			0x00000001, 0x807FFFFF, 0x7FFFFFFF, 5, 0xFFFFFFF9, 0x4F000000, 0xCF000000, 0x40400000};

		static State FpuStart(std::mt19937& rng)
		{
			State s = RandomStart(rng);
			// Registers below 8 get finite values and the others may get any edge value, which
			// matches the split in FpuProgram between what the compares read and what the other
			// instructions write.
			for (int i = 0; i < 32; ++i)
				s.fpu.fpr[i].UL = i < 8 ? Finite[rng() % std::size(Finite)] : Edges[rng() % std::size(Edges)];
			// FCR31 in the form CFC1 shows (bits 0 and 24 set, the others only flags and C).
			s.fpu.fprc[31] = (rng() & FPU_FCR31_READ_MASK) | FPU_FCR31_READ_SET;
			s.fpu.fprc[0] = 0x2E00;
			// MTC1 takes its sources from these eight registers, so they hold edge values as well,
			// sign-extended as 32-bit results are.
			for (int r = 8; r < 16; ++r)
				s.regs.GPR[r].UD[0] = int64_t(int32_t(Edges[rng() % std::size(Edges)]));
			// Register 15 is what the generated CTC1 writes to FCR31, so its edge value is
			// replaced by one in the form CFC1 shows.
			s.regs.GPR[15].UD[0] = (rng() & FPU_FCR31_READ_MASK) | FPU_FCR31_READ_SET;
			return s;
		}

		// Transfers, conversions and compares in any order (the writes go to
		// f8-f31, the compares read f0-f7), then a branch on C with its delay slot.
		static std::vector<uint32_t> FpuProgram(std::mt19937& rng)
		{
			// The ranges keep the roles apart: results go to f8-f31, compares read f0-f7, and GPR
			// results go to registers 16-23. The start values in registers 8-15 thus last through
			// the block. Letting a conversion write below f8 could feed a compare a NaN, on which
			// the two sides differ.
			auto high = [&rng] { return 8 + rng() % 24; };
			auto low = [&rng] { return rng() % 8; };
			auto gpr = [&rng] { return 16 + rng() % 8; };
			std::vector<uint32_t> words;
			const unsigned count = 3 + rng() % 12;
			for (unsigned i = 0; i < count; ++i)
				switch (rng() % 10)
				{
					case 0: words.push_back(mtc1(8 + rng() % 8, high())); break;
					case 1: words.push_back(mfc1(gpr(), rng() % 32)); break;
					case 2: words.push_back(cvt_s_w(high(), rng() % 32)); break;
					case 3: words.push_back(cfc1(gpr(), rng() % 2 ? 31 : 0)); break;
					case 4: words.push_back(ctc1(15, 31)); break;
					case 5: words.push_back(c_f(0, 0)); break;
					case 6: words.push_back(cvt_w_s(high(), rng() % 32)); break;
					case 7: words.push_back(c_eq(low(), low())); break;
					case 8: words.push_back(c_lt(low(), low())); break;
					case 9: words.push_back(c_le(low(), low())); break;
				}
			// All four branch forms occur. The offset 2 skips the increment of t2 and lands on the
			// NOP, so t1 tells whether the delay slot ran and t2 whether the branch fell through.
			words.push_back(bc1(rng() % 4, 2));
			words.push_back(addiu(t1, t1, 1));
			words.push_back(addiu(t2, t2, 1));
			words.push_back(nop());
			return words;
		}

		FpuSettingsScope m_settings;
	};

	enum : uint32_t
	{
		t3 = 11,
	};
} // namespace

TEST_F(EeRecFpuBlocks, RandomCop1BlocksEndAlikeUnderEveryClampSetting)
{
	struct Setting
	{
		bool overflow, extra, compareHack;
	};
	// The rows add one option at a time. The generator is seeded anew for every row, so a given
	// seed runs the same program and start state under all four settings.
	const Setting settings[] = {{false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}};
	for (const Setting& setting : settings)
	{
		FpuSettingsScope::Clamps(setting.overflow, setting.extra);
		EmuConfig.Gamefixes.FpuCompareHack = setting.compareHack;
		for (uint32_t seed = 1; seed <= 50; ++seed)
		{
			SCOPED_TRACE(::testing::Message() << "seed " << seed << ", overflow " << setting.overflow << ", extra "
											  << setting.extra << ", compare hack " << setting.compareHack);
			std::mt19937 rng(seed);
			const State start = FpuStart(rng);
			State interpreted, recompiled;
			ASSERT_TRUE(RunBoth(FpuProgram(rng), start, interpreted, recompiled));
			ExpectSame(interpreted, recompiled);
			if (HasFailure())
				return;
		}
	}
}

TEST_F(EeRecFpuBlocks, Bc1BranchesAndTheirDelaySlots)
{
	for (bool c : {false, true})
		for (uint32_t form = 0; form < 4; ++form)
		{
			SCOPED_TRACE(::testing::Message() << "C " << c << ", form " << form);
			std::mt19937 rng(form);
			State start = FpuStart(rng);
			start.fpu.fprc[31] = FPU_FCR31_READ_SET | (c ? FPU_C : 0);
			// t1 counts the delay slot, t2 the fall-through path.
			State interpreted, recompiled;
			// The branch is word 2 and its target word 5, so a taken branch skips the increment of
			// t2. Both counters are cleared by the program itself, which makes the exact values
			// below independent of the start state.
			ASSERT_TRUE(RunBoth({addiu(t1, zero, 0), addiu(t2, zero, 0), bc1(form, 2), addiu(t1, t1, 1),
									addiu(t2, t2, 1), nop()},
				start, interpreted, recompiled));
			ExpectSame(interpreted, recompiled);
			// Form 2 with C set, for example: bit 0 is 0 and C is 1, so the branch is not taken,
			// and being likely it drops its slot. t1 stays 0 and t2 becomes 1.
			const bool taken = (form & 1) == c;
			const bool likely = form >= 2;
			EXPECT_EQ(recompiled.regs.GPR[t2].UD[0], taken ? 0u : 1u);
			EXPECT_EQ(recompiled.regs.GPR[t1].UD[0], (taken || !likely) ? 1u : 0u) << "BC1FL with C set skips its slot";
		}
}

TEST_F(EeRecFpuBlocks, ACompareDecidesTheBranchAfterIt)
{
	std::mt19937 rng(3);
	State start = FpuStart(rng);
	start.fpu.fpr[1].UL = Bits(-2.0f);
	start.fpu.fpr[2].UL = Bits(-1.0f);
	State interpreted, recompiled;
	// The branch reads the C bit that the instruction just before it computed. Its target is the
	// MFC1, so t2 must keep its start value.
	ASSERT_TRUE(RunBoth({c_lt(1, 2), bc1(1, 2), addiu(t1, zero, 1), addiu(t2, zero, 1), mfc1(t3, 1)}, start,
		interpreted, recompiled));
	ExpectSame(interpreted, recompiled);
	EXPECT_EQ(recompiled.regs.GPR[t2].UD[0], start.regs.GPR[t2].UD[0]) << "-2 < -1: BC1T taken";
}

// A taken branch in a branch's delay slot takes over, as in the interpreter.
TEST_F(EeRecFpuBlocks, CoprocessorBranchesInTheDelaySlotsOfCoprocessorBranches)
{
	const uint32_t bc0 = 0x41000000, bc1x = 0x45000000;
	for (bool bc0First : {true, false})
		for (uint32_t outer = 0; outer < 4; ++outer)
			for (uint32_t inner = 0; inner < 4; ++inner)
				for (bool c : {false, true})
					for (uint32_t pcr : {0u, 1u})
					{
						SCOPED_TRACE(::testing::Message() << (bc0First ? "BC0 then BC1" : "BC1 then BC0") << ", forms "
														  << outer << " and " << inner << ", C " << c << ", DMAC_PCR " << pcr);
						eeHwReg32(0x1000E020) = pcr; // CPCOND0 holds without enabled channels
						// The seed depends on the two forms alone, so the runs that differ in C,
						// DMAC_PCR or branch order share their random start values.
						std::mt19937 rng(outer * 8 + inner);
						State start = FpuStart(rng);
						start.fpu.fprc[31] = FPU_FCR31_READ_SET | (c ? FPU_C : 0);
						const uint32_t first = bc0First ? bc0 : bc1x, second = bc0First ? bc1x : bc0;
						// The first branch aims at word 5, which raises register 16, and the
						// branch in its delay slot at word 6, which raises register 17. If the
						// second takes over, register 16 keeps its value; if only the first is
						// taken, both go up.
						const std::vector<uint32_t> program = {first | (outer << 16) | 4, second | (inner << 16) | 4,
							addiu(t1, t1, 1), addiu(t2, t2, 1), addiu(t3, t3, 1), addiu(16, 16, 1), addiu(17, 17, 1), nop()};
						State interpreted, recompiled;
						ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
						ExpectSame(interpreted, recompiled);
					}
}
