// SuperVU's ITOF and FTOI: every scale and mask against the interpreter
// under each clamp setting and host path (destination apart from, equal to
// the source, and VF0 as source); the named conversions, among them the
// saturation SuperVU alone gives; the scratch registers borrowed when none
// is free; and a conversion beside a lower op on its destination register.

#include "x86/supervu/SuperVuConvertOps.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuOpInfo.h"

#include "support/EmittedCode.h"
#include "support/SuperVuDifferentialFixture.h"

#include <random>

using namespace SvuTest;

namespace
{
	constexpr uint32_t ItofEntry = 4, FtoiEntry = 5;
	constexpr uint32_t Table[4] = {60, 61, 62, 63}; // the 0, 4, 12 and 15 forms

	class SuperVuConvertTest : public SuperVuDifferentialFixture
	{
	protected:
		// Integers the ITOF forms convert exactly, and floats whose FTOI results
		// stay inside the integer range (fractions truncated), both signs.
		void FillOperands(uint32_t seed)
		{
			std::mt19937 random(seed);
			for (int r = 1; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
				{
					const int32_t k = (int32_t)(random() % 0x20000) - 0x10000;
					const int shift = (int)(random() % 15);
					if (r < 16)
						Regs().VF[r].SL[lane] = k * (1 << shift); // ITOF operands
					else
						Regs().VF[r].F[lane] = (float)k / 64.0f * (float)(1 << (random() % 6)); // FTOI operands
				}
			SetVf(16, {0, 0x80000000, Bits(-2147483648.0f), Bits(1.0e-40f)});
		}
	};
} // namespace

TEST_P(SuperVuConvertTest, EveryScaleAndMaskMatchesTheInterpreter)
{
	uint32_t seed = 1;
	for (const VuClampMode& mode : VuClampModes())
		for (const VuHostPath& path : VuHostPaths())
		{
			Use(mode, path);
			for (uint32_t entry : {ItofEntry, FtoiEntry})
				for (uint32_t table : Table)
					for (uint32_t mask = 0; mask < 16; ++mask)
					{
						SCOPED_TRACE(std::string(entry == ItofEntry ? "ITOF" : "FTOI") + std::to_string(table) + " mask " +
							std::to_string(mask) + ", " + mode.name + ", " + path.name);
						const auto op = [&](uint32_t ft, uint32_t fs) { return UpperExt(table, entry, mask, ft, fs); };
						const uint32_t from = entry == ItofEntry ? 1 : 16; // the operands that convert in range
						WriteThenEnd({{op(28, from), LowerNop}, {op(from + 1, from + 1), LowerNop}, {op(29, 0), LowerNop},
							{op(0, from + 2), LowerNop}, {op(30, from + 3), LowerNop}, {op(30, 30), LowerNop}});
						FillOperands(seed++);
						ExpectSame();
					}
		}
}

TEST_P(SuperVuConvertTest, NamedConversions)
{
	struct Case
	{
		const char* name;
		uint32_t table, entry, in, expected;
		bool interpreterAgrees;
	};
	const Case cases[] = {
		{"FTOI0 of 3.0e9 saturates", 60, FtoiEntry, Bits(3.0e9f), 0x7FFFFFFF, false},
		{"FTOI0 of +inf saturates", 60, FtoiEntry, 0x7F800000, 0x7FFFFFFF, false},
		{"FTOI0 of a +NaN saturates", 60, FtoiEntry, 0x7FC00000, 0x7FFFFFFF, false},
		{"FTOI15 of 65536.0 saturates", 63, FtoiEntry, Bits(65536.0f), 0x7FFFFFFF, false},
		{"FTOI0 of -3.0e9", 60, FtoiEntry, Bits(-3.0e9f), 0x80000000, true},
		{"FTOI0 of -inf", 60, FtoiEntry, 0xFF800000, 0x80000000, true},
		{"FTOI0 of -2.5 truncates", 60, FtoiEntry, Bits(-2.5f), (uint32_t)-2, true},
		{"FTOI0 of 2147483520.0", 60, FtoiEntry, Bits(2147483520.0f), 2147483520u, true},
		{"FTOI4 of 1.5", 61, FtoiEntry, Bits(1.5f), 24, true},
		{"FTOI12 of -0.5", 62, FtoiEntry, Bits(-0.5f), (uint32_t)-2048, true},
		{"ITOF12 of 4096", 62, ItofEntry, 4096, Bits(1.0f), true},
		{"ITOF0 of -7", 60, ItofEntry, (uint32_t)-7, Bits(-7.0f), true},
		{"ITOF4 of 0x80000000", 61, ItofEntry, 0x80000000, Bits(-134217728.0f), true},
		{"ITOF15 of 3", 63, ItofEntry, 3, Bits(3.0f / 32768.0f), true},
	};
	for (const Case& c : cases)
		for (const VuClampMode& mode : VuClampModes())
			for (const VuHostPath& path : VuHostPaths())
			{
				SCOPED_TRACE(std::string(c.name) + ", " + mode.name + ", " + path.name);
				Use(mode, path);
				// Into another register (all lanes, x alone) and in place.
				WriteThenEnd({{UpperExt(c.table, c.entry, 15, 2, 1), LowerNop}, {UpperExt(c.table, c.entry, 8, 3, 1), LowerNop},
					{UpperExt(c.table, c.entry, 15, 4, 4), LowerNop}});
				SetVf(1, {c.in, c.in, c.in, c.in});
				SetVf(3, {5, 5, 5, 5});
				SetVf(4, {c.in, c.in, c.in, c.in});
				if (c.interpreterAgrees)
					ExpectSame();
				else
					RunSuperVu();
				for (int lane = 0; lane < 4; ++lane)
				{
					EXPECT_EQ(Regs().VF[2].UL[lane], c.expected) << lane;
					EXPECT_EQ(Regs().VF[3].UL[lane], lane == 0 ? c.expected : 5u) << lane;
					EXPECT_EQ(Regs().VF[4].UL[lane], c.expected) << lane;
				}
			}
}

// A lower op beside a conversion on the same register: one reading it sees
// the value from before the pair, one writing it gives way to the upper op.
TEST_P(SuperVuConvertTest, ALowerOpOnTheConversionsDestination)
{
	using VuEnc::LowerExt;
	using VuEnc::LowerFields;
	const uint32_t itof4 = UpperExt(61, ItofEntry, 15, 29, 13); // ITOF4 VF29, VF13
	const uint32_t lowers[] = {
		LowerFields(1, 15, 3, 29, 2),  // SQ VF29, 2(VI3)
		LowerExt(61, 13, 0xA, 3, 29),  // SQI.xz VF29, (VI3++)
		LowerExt(63, 13, 0xF, 3, 29),  // SQD VF29, (--VI3)
		LowerExt(60, 12, 0xF, 5, 29),  // MOVE VF5, VF29
		LowerExt(61, 12, 0xF, 6, 29),  // MR32 VF6, VF29
		LowerExt(60, 15, 2, 4, 29),    // MTIR VI4, VF29z
		LowerExt(61, 15, 0xC, 29, 1),  // MFIR.xy VF29, VI1
		LowerFields(0, 0xF, 29, 3, 1), // LQ VF29, 1(VI3)
		LowerExt(60, 13, 0xF, 29, 3),  // LQI VF29, (VI3++)
	};
	for (uint32_t lower : lowers)
	{
		SCOPED_TRACE(lower);
		WriteThenEnd({{itof4, lower}, {Nop, LowerNop}});
		for (int r = 1; r < 32; ++r)
			for (int lane = 0; lane < 4; ++lane)
				Regs().VF[r].UL[lane] = 0x3F800000u + (uint32_t)(r * 16 + lane);
		Regs().VI[1].UL = 0x2D45;
		Regs().VI[3].UL = 5;
		ExpectSame();
	}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuConvertTest, ::testing::Values(0u, 1u));

namespace
{
	class SuperVuFtoiEmitTest : public KvTest::EmittedCodeTest
	{
	protected:
		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			ResetAllocatorState();
			svuCurInstr = nullptr;
		}
		void TearDown() override { initXMMregs(); }
	};
} // namespace

TEST_F(SuperVuFtoiEmitTest, WithoutFreeRegistersTheScratchOnesAreBorrowedAndGivenBack)
{
	// Every XMM register in use and needed. FTOI0.xy VF2, VF1 with S = XMM3,
	// T = XMM1 and the temporary XMM0 computes in the temporary and borrows
	// XMM2 and XMM4; FTOI0 VF1, VF1 (T = S = XMM3, temporary XMM0) borrows
	// XMM1 and XMM2.
	struct Case
	{
		uint32_t mask;
		unsigned s, t, temp;
	};
	for (const Case& c : {Case{12, 3, 1, 0}, Case{15, 3, 3, 0}})
	{
		SCOPED_TRACE(c.mask);
		for (int r = 0; r < 8; ++r)
		{
			xmmRegTable[r].inuse = 1;
			xmmRegTable[r].needed = 1;
			xmmRegTable[r].type = XMMTYPE_TEMP;
		}
		alignas(16) static uint32_t in[8][4], out[8][4];
		for (int r = 0; r < 8; ++r)
			for (int lane = 0; lane < 4; ++lane)
				in[r][lane] = 0x11110000u * (uint32_t)r + (uint32_t)lane;
		const float s[4] = {3.0e9f, -2.5f, 7.75f, -3.0e9f};
		std::memcpy(in[c.s], s, 16);
		for (int r = 0; r < 8; ++r)
			xMOVAPS.RegInd(xRegXmm(r), xMem::FromPointer(in[r]));
		VU1.code = UpperExt(60, FtoiEntry, c.mask, 1, 1);
		svuFTOI0(VU1, SvuInfoAlwaysSet | c.s << 8 | c.t << 12 | c.temp << 24);
		for (int r = 0; r < 8; ++r)
			xMOVAPS.IndReg(xMem::FromPointer(out[r]), xRegXmm(r));
		Run();
		const uint32_t converted[4] = {0x7FFFFFFF, (uint32_t)-2, 7, 0x80000000};
		for (int lane = 0; lane < 4; ++lane)
			EXPECT_EQ(out[c.t][lane], (c.mask & (8u >> lane)) ? converted[lane] : in[c.t][lane]) << lane;
		for (int r = 1; r < 8; ++r)
			if (r != (int)c.t)
				for (int lane = 0; lane < 4; ++lane)
					EXPECT_EQ(out[r][lane], in[r][lane]) << "XMM" << r << " kept";
	}
}
