// zavedER's clamps, clamped arithmetic, MAX/MINI order and the status-word
// conversions, run as emitted code against C++ models: the clamps over
// special inputs x modes x force x SSE4.1 on/off with denormals-are-zero off,
// and the one case where DAZ lets the two clamp forms differ.

#include "x86/zaveder/ZavedErClamp.h"
#include "x86/zaveder/ZavedErFlags.h"
#include "x86/zaveder/ZavedErState.h"

#include "settings/Config.h"
#include "vu/VuFloat.h"

#include "common/emitter/EmitterFixture.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/SimdForms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <random>
#include <xmmintrin.h>

namespace
{
	// Emits short pieces of code, runs them on chosen bit patterns and compares the results with
	// C++ models or expected tables. In the fixture, SetMode picks the clamp settings,
	// ForEachSse41 masks the host features, and Run then emits the body between loads and stores
	// of a, b and keep and calls it under a given MXCSR. Settings and features must be in place
	// before Run, since they steer what is emitted. They are global, so TearDown puts them back.
	// The status-word test builds its own function without the fixture.
	constexpr uint32_t Fmax = 0x7F7FFFFF;
	// All exceptions masked, round to nearest, FTZ and DAZ off, so denormals reach the clamps as
	// they are.
	constexpr uint32_t MxcsrNoDaz = 0x1F80;
	constexpr uint32_t MxcsrVu = 0xFFC0; // round to zero, FTZ, DAZ

	const uint32_t SpecialInputs[] = {0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x7F800001, Fmax, 0xFF7FFFFF, 0,
		0x80000000, 0x00000001, 0x807FFFFF, 0x3FC00000, 0xC0000000};

	struct ClampMode
	{
		const char* name;
		bool overflow, extra, sign;
	};
	// The order matters: tests pick modes by index, and the expected columns of the arithmetic
	// cases follow it.
	const ClampMode ClampModes[] = {
		{"off", false, false, false},
		{"basic", true, false, false},
		{"basic + extra", true, true, false},
		{"basic + extra + sign", true, true, true},
	};

	bool isInfOrNan(uint32_t v) { return (v & 0x7F800000) == 0x7F800000; }
	// An infinity has a zero mantissa: 0x7F800000 is not a NaN, 0x7F800001 is.
	bool isNan(uint32_t v) { return isInfOrNan(v) && (v & 0x7FFFFF); }

	// What clampOverflowSigned makes of one value.
	uint32_t clampModel(const ClampMode& m, bool force, uint32_t v)
	{
		// This form keeps the sign of a NaN: 0xFFC00000 becomes 0xFF7FFFFF. With extra on, it
		// applies only when forced.
		if (m.sign && (!m.extra || force))
			return isInfOrNan(v) ? (v & 0x80000000) | Fmax : v;
		// The basic mode clamps whether forced or not; once extra is on, an unforced call leaves
		// the value alone.
		if ((m.overflow && !m.extra) || (m.extra && force))
		{
			// The sign of a NaN is lost here: 0xFFC00000 becomes 0x7F7FFFFF, while -Inf still
			// becomes 0xFF7FFFFF.
			if (isNan(v))
				return Fmax;
			return isInfOrNan(v) ? (v & 0x80000000) | Fmax : v;
		}
		return v;
	}

	class ZavedErClampTest : public ::testing::Test
	{
	protected:
		KvTest::CodeBuffer buffer;
		ZavedErState& state = zavedErUnits[0];
		RecompilerSettings savedRecompiler = EmuConfig.Cpu.Recompiler;
		bool savedHack = EmuConfig.Gamefixes.VuAddSubHack;
		uint32_t savedCaps = 0;
		bool ownAllocator = false;
		// MOVAPS faults on an address that is not a multiple of 16, hence the alignment.
		alignas(16) uint32_t a[4];
		alignas(16) uint32_t b[4];
		alignas(16) uint32_t keep[4]; // XMM1 after the body

		void SetUp() override
		{
			HostCpuCaps.Identify();
			savedCaps = HostCpuCaps.Features;
			// The unit state is global and may already own an allocator; only one made here is
			// freed in TearDown.
			if (!state.regAlloc)
			{
				state.regAlloc.reset(new MicroRegAllocator(0));
				ownAllocator = true;
			}
		}
		void TearDown() override
		{
			HostCpuCaps.Features = savedCaps;
			EmuConfig.Cpu.Recompiler = savedRecompiler;
			EmuConfig.Gamefixes.VuAddSubHack = savedHack;
			if (ownAllocator)
				state.regAlloc.reset();
		}

		void SetMode(const ClampMode& m)
		{
			EmuConfig.Cpu.Recompiler.vuOverflow = m.overflow;
			EmuConfig.Cpu.Recompiler.vuExtraOverflow = m.extra;
			EmuConfig.Cpu.Recompiler.vuSignOverflow = m.sign;
		}

		// XMM0 = a, XMM1 = b, the body, a = XMM0, keep = XMM1; run under mxcsr.
		// The allocator sees XMM0 and XMM1 in use.
		void Run(const std::function<void()>& body, uint32_t mxcsr = MxcsrNoDaz)
		{
			buffer.Rewind();
			state.regAlloc->ResetSlots();
			// Marked after ResetSlots, so that the marks hold while the body is emitted.
			state.regAlloc->slots[0].needed = 1;
			state.regAlloc->slots[1].needed = 1;
			// Taken after Rewind, so that it points at the first instruction of this run.
			uint8_t* entry = xWritePtr;
			xMOVAPS.RegInd(XMM0, xMem::FromPointer(a));
			xMOVAPS.RegInd(XMM1, xMem::FromPointer(b));
			body();
			xMOVAPS.IndReg(xMem::FromPointer(a), XMM0);
			xMOVAPS.IndReg(xMem::FromPointer(keep), XMM1);
			xWrite8(0xC3);
			// The test's MXCSR is in force only around the call; the C++ code before and after
			// keeps the host's rounding and denormal handling.
			const unsigned saved = _mm_getcsr();
			_mm_setcsr(mxcsr);
			reinterpret_cast<void (*)()>(entry)();
			_mm_setcsr(saved);
		}

		template <typename Body>
		void ForEachSse41(Body body)
		{
			for (bool sse41 : {false, true})
			{
				// A feature can be masked off but not added, so the SSE4.1 pass is skipped on a
				// host without it.
				if (sse41 && !(savedCaps & CpuFeature_SSE41))
					continue;
				HostCpuCaps.Features = sse41 ? savedCaps : savedCaps & ~uint32_t(CpuFeature_SSE41);
				body(sse41);
			}
			HostCpuCaps.Features = savedCaps;
		}
	};

	uint32_t asBits(float f)
	{
		uint32_t v;
		std::memcpy(&v, &f, 4);
		return v;
	}
} // namespace

TEST_F(ZavedErClampTest, ClampsMatchTheModelInEveryModeWithAndWithoutSse41)
{
	ASSERT_NE(buffer.Base(), nullptr);
	// Infinities and a NaN in the other lanes show whether a clamp with mask 8 stays in x: they
	// must come through unchanged, while mask 0xF clamps them by the model.
	const uint32_t others[4] = {0x7F800000, 0xFFC00000, 0x7F800000, 0x7F800000};
	ForEachSse41([&](bool sse41) {
		for (const ClampMode& m : ClampModes)
			for (bool force : {false, true})
				for (int xyzw : {0xF, 8})
					for (uint32_t v : SpecialInputs)
					{
						SetMode(m);
						std::memcpy(a, others, 16);
						a[0] = v;
						b[0] = b[1] = b[2] = b[3] = 0x12345678;
						// No temp: the plain form spills XMM1 and must bring it back.
						Run([&] { clampOverflowSigned(state, XMM0, xRegXmm(-1), xyzw, force); });
						SCOPED_TRACE(testing::Message() << m.name << " force " << force << " sse4.1 " << sse41 << " mask "
														<< xyzw << " input " << std::hex << v);
						EXPECT_EQ(a[0], clampModel(m, force, v)) << std::hex << a[0];
						for (int lane = 1; lane < 4; ++lane)
							EXPECT_EQ(a[lane], xyzw == 8 ? others[lane] : clampModel(m, force, others[lane]))
								<< "lane " << lane << " " << std::hex << a[lane];
						EXPECT_EQ(keep[0], 0x12345678u) << "XMM1 came back";
					}
	});
}

TEST_F(ZavedErClampTest, UnderTheVuMxcsrADenormalClampsToAValueTheArithmeticSeesAsZero)
{
	// DAZ on: the integer (SSE4.1) clamp keeps the pattern, MINPS/MAXPS may
	// not; the add after it sees zero either way.
	SetMode(ClampModes[3]);
	ForEachSse41([&](bool sse41) {
		for (uint32_t v : {0x00000001u, 0x807FFFFFu})
		{
			a[0] = a[1] = a[2] = a[3] = v;
			Run([&] {
				clampOverflowSigned(state, XMM0, XMM2, 0xF, true);
				xADDPS.RegInd(XMM0, dOV_Constant(zavedErConstants.one));
			},
				MxcsrVu);
			// 0x807FFFFF is the telling input: if the add saw the small negative value, rounding
			// toward zero would give 0x3F7FFFFF instead of 1.0.
			EXPECT_EQ(a[0], 0x3F800000u) << "sse4.1 " << sse41 << " input " << std::hex << v;
		}
	});
}

TEST_F(ZavedErClampTest, ClampedArithmeticClampsOperandsAndResultsByMode)
{
	struct Case
	{
		ClampedOp op;
		uint32_t x, y;
		uint32_t expected[4]; // by ClampModes
	};
	const uint32_t Inf = 0x7F800000, NegFmax = 0xFF7FFFFF;
	const Case cases[] = {
		// Fmax * Fmax: +Inf unless the result is clamped (basic, extra without sign).
		{clampedMulPS, Fmax, Fmax, {Inf, Fmax, Fmax, Inf}},
		{clampedMulSS, Fmax, NegFmax, {0xFF800000, NegFmax, NegFmax, 0xFF800000}},
		// Inf - 1: operands clamped only in the extra modes, the result in the basic one.
		{clampedSubPS, Inf, 0x3F800000, {Inf, Fmax, Fmax, Fmax}},
		{clampedAddSS, 0xFF800000, 0x3F800000, {0xFF800000, NegFmax, NegFmax, NegFmax}},
	};
	ForEachSse41([&](bool) {
		for (const Case& c : cases)
			for (int m = 0; m < 4; ++m)
			{
				SetMode(ClampModes[m]);
				a[0] = a[1] = a[2] = a[3] = c.x;
				b[0] = b[1] = b[2] = b[3] = c.y;
				// Run's default rounds to nearest, which the table needs: Fmax * Fmax then
				// overflows to +Inf, whereas rounding toward zero would give Fmax without any
				// clamp.
				Run([&] { c.op(state, XMM0, XMM1, XMM2, XMM3); });
				EXPECT_EQ(a[0], c.expected[m]) << ClampModes[m].name << " " << std::hex << c.x << " " << c.y;
			}
	});
}

TEST_F(ZavedErClampTest, FourLaneFormsWithEverySettingOffAreOneInstruction)
{
	SetMode(ClampModes[0]);
	for (ClampedOp op : {clampedAddPS, clampedSubPS, clampedMulPS, clampedAddExpPS})
	{
		// ADDPS, SUBPS and MULPS between low registers take three bytes (0F, opcode, ModRM), so
		// this size leaves no room for a clamp.
		const std::vector<uint8_t> bytes = buffer.Emit([&] { op(state, XMM0, XMM1, XMM2, XMM3); });
		EXPECT_EQ(bytes.size(), 3u);
	}
}

TEST_F(ZavedErClampTest, ExponentRuleDropsAnOperandTwentyFiveExponentsSmaller)
{
	EmuConfig.Gamefixes.VuAddSubHack = true;
	const float tiny25 = std::ldexp(1.0f, -25), tiny24 = std::ldexp(1.0f, -24), tiny30 = std::ldexp(1.0f, -30);
	struct Case
	{
		float x, y, expected;
	};
	// 1.0 has exponent 127 and 2^-25 has 102, a difference of 25, so the small operand is dropped;
	// 2^-24 is only 24 below and stays. The cases put the small operand on either side.
	const Case cases[] = {
		{1.0f, tiny25, 1.0f},
		{1.0f, tiny24, 1.0f + tiny24}, // the SSE sum (round to nearest)
		{-tiny30, 1.0f, 1.0f},         // -0 + 1
		{tiny25, 1.0f, 1.0f},
		{3.0f, 5.0f, 8.0f},
	};
	for (const Case& c : cases)
	{
		a[0] = asBits(c.x);
		b[0] = asBits(c.y);
		Run([&] { clampedAddExpSS(state, XMM0, XMM1, XMM2, XMM3); });
		EXPECT_EQ(a[0], asBits(c.expected)) << c.x << " + " << c.y;
	}
	// -2^-30 + 1.0: the small operand is a zero of its own sign.
	a[0] = asBits(1.0f);
	b[0] = asBits(-tiny30);
	// The sum rounds to 1.0 with or without the rule, so the rule is run alone here and both
	// operands are read back, XMM0 from a and XMM1 from keep.
	Run([&] {
		addExponentRule(XMM0, XMM1);
	});
	EXPECT_EQ(keep[0], 0x80000000u);
	EXPECT_EQ(a[0], asBits(1.0f));
}

TEST_F(ZavedErClampTest, MaxAndMiniOrderBitPatternsAsTheInterpreterDoes)
{
	// The list holds what MAXPS and MINPS would not order by pattern: zeros of both signs, NaNs
	// and denormals. Among negatives the larger pattern is the smaller value, as with 0xBF800000
	// and 0xBF800001.
	const uint32_t values[] = {0, 0x80000000, 0x7F800001, 0x7F800000, Fmax, 0xFF800000, 0xFFC00000, 0x3F800000, 0xBF800000,
		0xBF800001, 0x00000001, 0x80000001};
	// The basic clamp is on, yet the expected value comes from the raw patterns, so infinities and
	// NaNs must pass through unclamped.
	SetMode(ClampModes[1]);
	for (uint32_t x : values)
		for (uint32_t y : values)
			for (bool isMax : {false, true})
			{
				a[0] = a[1] = a[2] = a[3] = x;
				b[0] = b[1] = b[2] = b[3] = y;
				Run([&] { (isMax ? vuMaxSS : vuMinSS)(state, XMM0, XMM1, XMM2, XMM3); });
				const uint32_t expected = isMax ? vuFloatMax(x, y) : vuFloatMin(x, y);
				EXPECT_EQ(a[0], expected) << (isMax ? "MAX SS " : "MINI SS ") << std::hex << x << " " << y;
				// The scalar run stored its result in a, so x is loaded again; b is never written
				// by Run.
				a[0] = a[1] = a[2] = a[3] = x;
				// No temporaries are passed here, unlike the scalar call, so the four-lane form
				// has to manage without XMM2 and XMM3 being offered.
				Run([&] { (isMax ? vuMaxPS : vuMinPS)(state, XMM0, XMM1, xRegXmm(-1), xRegXmm(-1)); });
				for (int lane = 0; lane < 4; ++lane)
					EXPECT_EQ(a[lane], expected) << (isMax ? "MAX PS " : "MINI PS ") << std::hex << x << " " << y;
			}
}

TEST(ZavedErStatusWord, ConsoleValuesConvertRoundTripAndTheEmittedFormAgrees)
{
	// Each 12-bit console value must survive the trip through the internal layout and back.
	for (uint32_t v = 0; v < 0x1000; ++v)
		ASSERT_EQ(dOV_StatusToConsole(dOV_StatusFromConsole(v)), v) << std::hex << v;
	EXPECT_EQ(dOV_StatusToConsole(dOV_StatusFromConsole(0x0C3)), 0x0C3u);
	// Console bits 4 and 5 land in bits 18 and 19.
	EXPECT_EQ(dOV_StatusFromConsole(0x030), 0xC0000u); // I and D
	// Any bit of a group counts.
	EXPECT_EQ(dOV_StatusToConsole(0x4000 | 0x200 | 0x2 | 0x10), 0xC3u);

	KvTest::CodeBuffer buffer;
	ASSERT_NE(buffer.Base(), nullptr);
	// The addresses of both variables are built into the emitted code, so one function serves all
	// the rounds: the loop changes in, calls it and reads out.
	static uint32_t in, out;
	uint8_t* entry = xWritePtr;
	xMovRegInd(ECX, xMem32::FromPointer(&in));
	dOV_EmitStatusToConsole(EAX, ECX);
	xMovIndReg(xMem32::FromPointer(&out), EAX);
	xWrite8(0xC3);
	// A fixed seed makes a failure repeatable. The mask in the loop leaves bits 20 and 21 clear.
	std::mt19937 random(5);
	for (int i = 0; i < 2000; ++i)
	{
		in = random() & 0x3CFFFFF;
		reinterpret_cast<void (*)()>(entry)();
		ASSERT_EQ(out, dOV_StatusToConsole(in)) << std::hex << in;
	}
}
