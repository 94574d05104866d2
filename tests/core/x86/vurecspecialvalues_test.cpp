// Special operands and inexact results on the VU interpreter and both VU
// recompilers under the default clamp mode ("vuOverflow" alone): one table,
// each row with what every engine gives.

#include "x86/supervu/SuperVU.h"
#include "x86/zaveder/ZavedErProviders.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/VuEncoder.h"
#include "support/VuRecompilerModes.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
	using namespace VuEnc;

	constexpr uint32_t EBit = 1u << 30, LowerNop = 0x8000033C;

	enum Engine
	{
		Interp,
		ZavedEr,
		SuperVu,
		EngineCount
	};
	const char* const EngineNames[EngineCount] = {"interpreter", "zavedER", "SuperVU"};

	struct Row
	{
		const char* name;
		uint32_t upper;
		uint32_t fs[4], ft[4], acc[4];
		bool readsAcc; // the result is in ACC, else in VF3
	};

	// VU1 runs `upper` (VF3 = op(VF1, VF2), or ACC) and ends; lane results.
	std::array<uint32_t, 4> RunOn(BaseVuCpuProvider& engine, const Row& row)
	{
		VuTest::ResetMachine();
		VuRegisters& vu = VU1;
		VuTest::ClearUnits();
		for (int l = 0; l < 4; ++l)
		{
			vu.VF[1].UL[l] = row.fs[l];
			vu.VF[2].UL[l] = row.ft[l];
			vu.ACC.UL[l] = row.acc[l];
		}
		VuTest::Program p(1);
		p.Pair(row.upper, LowerNop).Pair(VuTest::UpperNop, LowerNop).Pair(VuTest::UpperNop, LowerNop);
		p.Pair(VuTest::UpperNop, LowerNop).Pair(VuTest::UpperNop | EBit, LowerNop).Pair(VuTest::UpperNop, LowerNop);
		engine.Reset();
		engine.Clear(0, Vu1MemorySize);
		vu.VI[REG_TPC].UL = 0;
		VU0.VI[REG_VPU_STAT].UL |= 0x100;
		engine.Execute(10000);
		VU0.VI[REG_VPU_STAT].UL = 0;
		std::array<uint32_t, 4> out;
		for (int l = 0; l < 4; ++l)
			out[l] = row.readsAcc ? vu.ACC.UL[l] : vu.VF[3].UL[l];
		return out;
	}
} // namespace

// Each row: what the interpreter, zavedER and SuperVU give, lanes x to w.
// The differences are listed in VuDocumentedDivergences: zavedER's basic
// clamp leaves the operands of ADD, ADDbc, ADDA, MULA, MADD and MSUB as they
// are (an infinity or NaN goes through), SuperVU's MSUB clamps ACC's result
// rather than ACC, and both recompilers round under the VU's MXCSR (toward
// zero) where the interpreter rounds to nearest (ADD, SUB, MUL, ITOF).
TEST(VuRecSpecialValues, UnderTheDefaultClampMode)
{
	HostCpuCaps.Identify();
	KvTest::VuRecompilerModeScope modes;
	modes.Apply(KvTest::VuClampModes()[0]);
	VU1Interpreter interp;
	ZavedEr1Recompiler zaveder;
	SuperVU1Recompiler supervu;
	zaveder.Reserve();
	supervu.Reserve();
	BaseVuCpuProvider* engines[EngineCount] = {&interp, &zaveder, &supervu};
	constexpr uint32_t Inf = 0x7F800000, NaN = 0x7FC00000, One = 0x3F800000, Two = 0x40000000, Fmax = 0x7F7FFFFF;
	struct Case
	{
		Row row;
		uint32_t results[EngineCount][4];
	};
	const Case cases[] = {
		{{"ADD: +inf, NaN, 1 + 1.5 x 2^-24, 2 - 2^-25", Upper(40, 0xF, 2, 1, 3), {Inf, NaN, One, Two},
			 {One, One, 0x33C00000, 0xB3000000}, {}, false},
			{{Fmax, Fmax, 0x3F800001, Two}, {Inf, NaN, One, 0x3FFFFFFF}, {Fmax, Fmax, One, 0x3FFFFFFF}}},
		{{"ADDx: +inf, NaN", Upper(0, 0xF, 2, 1, 3), {Inf, NaN, One, One}, {One, One, One, One}, {}, false},
			{{Fmax, Fmax, Two, Two}, {Inf, NaN, Two, Two}, {Fmax, Fmax, Two, Two}}},
		{{"ADDA: +inf, NaN, 1 + 1.5 x 2^-24", UpperExt(60, 10, 0xF, 2, 1), {Inf, NaN, One, One},
			 {One, One, 0x33C00000, One}, {}, true},
			{{Fmax, Fmax, 0x3F800001, Two}, {Inf, NaN, One, Two}, {Fmax, Fmax, One, Two}}},
		{{"MULA: +inf, NaN, an inexact product", UpperExt(62, 10, 0xF, 2, 1), {Inf, NaN, 0x3F8CCCCD, One},
			 {One, One, 0x3FC00001, One}, {}, true},
			{{Fmax, Fmax, 0x3FD33335, One}, {Inf, NaN, 0x3FD33334, One}, {Fmax, Fmax, 0x3FD33334, One}}},
		{{"MADD: +inf, NaN, ACC.w +inf", Upper(41, 0xF, 2, 1, 3), {Inf, NaN, One, One}, {One, One, One, One},
			 {One, One, One, Inf}, false},
			{{Fmax, Fmax, Two, Fmax}, {Inf, NaN, Two, Inf}, {Fmax, Fmax, Two, Fmax}}},
		{{"MSUB: ACC +inf minus 1, minus Fmax", Upper(45, 0xF, 2, 1, 3), {One, Fmax, One, One}, {One, One, One, One},
			 {Inf, Inf, One, One}, false},
			{{Fmax, 0, 0, 0}, {Inf, Inf, 0, 0}, {Fmax, Fmax, 0, 0}}},
		{{"SUB: 2 - 2^-25", Upper(44, 0xF, 2, 1, 3), {Two, One, One, One}, {0x33000000, One, One, One}, {}, false},
			{{Two, 0, 0, 0}, {0x3FFFFFFF, 0, 0, 0}, {0x3FFFFFFF, 0, 0, 0}}},
		{{"MUL: inexact products", Upper(42, 0xF, 2, 1, 3), {0x3F8CCCCD, 0x40400001, One, One},
			 {0x3FC00001, 0x3F8CCCCD, One, One}, {}, false},
			{{0x3FD33335, 0x40533335, One, One}, {0x3FD33334, 0x40533334, One, One},
				{0x3FD33334, 0x40533334, One, One}}},
		{{"ITOF0: 2^24 + 3, 2^31 - 1, 5, -(2^31 - 1)", UpperExt(60, 4, 0xF, 3, 1), {0x01000003, 0x7FFFFFFF, 5, 0x80000001},
			 {}, {}, false},
			{{0x4B800002, 0x4F000000, 0x40A00000, 0xCF000000}, {0x4B800001, 0x4EFFFFFF, 0x40A00000, 0xCEFFFFFF},
				{0x4B800001, 0x4EFFFFFF, 0x40A00000, 0xCEFFFFFF}}},
	};
	for (const Case& c : cases)
		for (int e = 0; e < EngineCount; ++e)
		{
			SCOPED_TRACE(testing::Message() << c.row.name << " on " << EngineNames[e]);
			const auto out = RunOn(*engines[e], c.row);
			for (int l = 0; l < 4; ++l)
				EXPECT_EQ(out[l], c.results[e][l]) << "lane "
												   << "xyzw"[l] << std::hex << ": " << out[l];
		}
	zaveder.Shutdown();
	supervu.Shutdown();
}
