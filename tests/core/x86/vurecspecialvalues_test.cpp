// Special operands and inexact results on the VU interpreter and both VU
// recompilers under the default clamp mode ("vuOverflow" alone): one table,
// each row with what every engine gives.

#include "x86/supervu/SuperVU.h"
#include "x86/zaveder/ZavedErProviders.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/VuDifferential.h"
#include "support/VuEncoder.h"
#include "support/VuRecompilerModes.h"
#include "support/VuTestUnit.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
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

	// The three engines under the default clamp mode, reserved for one test.
	struct DefaultModeEngines
	{
		KvTest::VuRecompilerModeScope modes;
		VU1Interpreter interp;
		ZavedEr1Recompiler zaveder;
		SuperVU1Recompiler supervu;
		BaseVuCpuProvider* const all[EngineCount] = {&interp, &zaveder, &supervu};

		DefaultModeEngines()
		{
			modes.Apply(KvTest::VuClampModes()[0]);
			zaveder.Reserve();
			supervu.Reserve();
		}
		~DefaultModeEngines()
		{
			zaveder.Shutdown();
			supervu.Shutdown();
		}
	};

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
	DefaultModeEngines three;
	BaseVuCpuProvider* const(&engines)[EngineCount] = three.all;
	constexpr uint32_t Inf = 0x7F800000, NaN = 0x7FC00000, One = 0x3F800000, Two = 0x40000000, Fmax = 0x7F7FFFFF;
	struct Case
	{
		Row row;
		uint32_t results[EngineCount][4];
	};
	const Case cases[] = {
		{{"ADD: +inf, NaN, 1 + 1.5 x 2^-24, 2 - 2^-25", Upper(40, 0xF, 2, 1, 3), {Inf, NaN, One, Two},
			 {One, One, 0x33C00000, 0xB3000000}, {}, false},
			{{Fmax, Fmax, 0x3F800001, Two}, {Fmax, Fmax, One, 0x3FFFFFFF}, {Fmax, Fmax, One, 0x3FFFFFFF}}},
		{{"ADDx: +inf, NaN", Upper(0, 0xF, 2, 1, 3), {Inf, NaN, One, One}, {One, One, One, One}, {}, false},
			{{Fmax, Fmax, Two, Two}, {Fmax, Fmax, Two, Two}, {Fmax, Fmax, Two, Two}}},
		{{"ADDA: +inf, NaN, 1 + 1.5 x 2^-24", UpperExt(60, 10, 0xF, 2, 1), {Inf, NaN, One, One},
			 {One, One, 0x33C00000, One}, {}, true},
			{{Fmax, Fmax, 0x3F800001, Two}, {Fmax, Fmax, One, Two}, {Fmax, Fmax, One, Two}}},
		{{"MULA: +inf, NaN, an inexact product", UpperExt(62, 10, 0xF, 2, 1), {Inf, NaN, 0x3F8CCCCD, One},
			 {One, One, 0x3FC00001, One}, {}, true},
			{{Fmax, Fmax, 0x3FD33335, One}, {Fmax, Fmax, 0x3FD33334, One}, {Fmax, Fmax, 0x3FD33334, One}}},
		{{"MADD: +inf, NaN, ACC.w +inf", Upper(41, 0xF, 2, 1, 3), {Inf, NaN, One, One}, {One, One, One, One},
			 {One, One, One, Inf}, false},
			{{Fmax, Fmax, Two, Fmax}, {Fmax, Fmax, Two, Fmax}, {Fmax, Fmax, Two, Fmax}}},
		{{"MSUB: ACC +inf minus 1, minus Fmax", Upper(45, 0xF, 2, 1, 3), {One, Fmax, One, One}, {One, One, One, One},
			 {Inf, Inf, One, One}, false},
			{{Fmax, 0, 0, 0}, {Fmax, Fmax, 0, 0}, {Fmax, Fmax, 0, 0}}},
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
}

namespace
{
	// The special operands of the table: signed zeros, infinities, two NaN
	// patterns, denormals, +-Fmax, ordinary values and large and small powers.
	constexpr uint32_t SpecialValues[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFFFFFFF,
		0x00400000, 0x80400000, 0x7F7FFFFF, 0xFF7FFFFF, 0x3F800000, 0xBFC00000, 0x71800000, 0x0D800000};
	constexpr int SpecialValueCount = sizeof(SpecialValues) / sizeof(SpecialValues[0]);

	// Where an op's operands go: (Fs, Ft) with ACC 1.0, or (ACC, Fs) with Ft
	// 1.0 for the multiply-adds; I and Q hold what Ft.x holds.
	enum class Operands
	{
		FsFt,
		AccFs,
	};

	enum class Result
	{
		Vf3,
		Acc,
		Clip,
		Q,
		P,
	};

	struct TableOp
	{
		const char* name;
		uint32_t upper, lower;
		Result result;
		Operands operands;
		bool vector; // EFU ops of a whole vector: Fs (a, b, a, b)
	};

	constexpr uint32_t WaitQ = LowerExt(63, 14, 0, 0, 0), WaitP = LowerExt(63, 30, 0, 0, 0);

	std::vector<TableOp> TableOps()
	{
		std::vector<TableOp> ops;
		auto upper = [&](const char* name, uint32_t word, Result r, bool accForm = false) {
			ops.push_back({name, word, LowerNop, r, Operands::FsFt, false});
			if (accForm)
				ops.push_back({name, word, LowerNop, r, Operands::AccFs, false});
		};
		// Three-operand forms: VF3 = op(VF1, VF2 / its x / I / Q).
		const struct
		{
			const char* name;
			uint32_t opcode;
			bool multiplyAdd;
		} threeOperand[] = {{"ADD", 40, false}, {"SUB", 44, false}, {"MUL", 42, false}, {"MADD", 41, true},
			{"MSUB", 45, true}, {"MAX", 43, false}, {"MINI", 47, false}, {"ADDx", 0, false}, {"SUBx", 4, false},
			{"MADDx", 8, true}, {"MSUBx", 12, true}, {"MAXx", 16, false}, {"MINIx", 20, false}, {"MULx", 24, false},
			{"MULq", 28, false}, {"MAXi", 29, false}, {"MULi", 30, false}, {"MINIi", 31, false}, {"ADDq", 32, false},
			{"MADDq", 33, true}, {"ADDi", 34, false}, {"MADDi", 35, true}, {"SUBq", 36, false}, {"MSUBq", 37, true},
			{"SUBi", 38, false}, {"MSUBi", 39, true}};
		for (const auto& o : threeOperand)
			upper(o.name, Upper(o.opcode, 0xF, 2, 1, 3), Result::Vf3, o.multiplyAdd);
		upper("OPMSUB", Upper(46, 0xE, 2, 1, 3), Result::Vf3, true);
		// One-lane broadcast forms (Fs then is read in that lane alone).
		upper("MULz.z", Upper(26, 0x2, 2, 1, 3), Result::Vf3);
		upper("MADDz.z", Upper(10, 0x2, 2, 1, 3), Result::Vf3, true);
		upper("MULAz.z", UpperExt(62, 6, 0x2, 2, 1), Result::Acc);
		upper("MADDAz.z", UpperExt(62, 2, 0x2, 2, 1), Result::Acc, true);
		// ACC forms and the one-operand ops of the extension tables.
		const struct
		{
			const char* name;
			uint32_t table, entry;
			Result result;
			bool multiplyAdd;
		} ext[] = {{"ADDAx", 60, 0, Result::Acc, false}, {"SUBAx", 60, 1, Result::Acc, false},
			{"MADDAx", 60, 2, Result::Acc, true}, {"MSUBAx", 60, 3, Result::Acc, true}, {"MULAx", 60, 6, Result::Acc, false},
			{"MULAq", 60, 7, Result::Acc, false}, {"ADDAq", 60, 8, Result::Acc, false}, {"SUBAq", 60, 9, Result::Acc, false},
			{"ADDA", 60, 10, Result::Acc, false}, {"SUBA", 60, 11, Result::Acc, false}, {"MADDAq", 61, 8, Result::Acc, true},
			{"MSUBAq", 61, 9, Result::Acc, true}, {"MADDA", 61, 10, Result::Acc, true}, {"MSUBA", 61, 11, Result::Acc, true},
			{"MULAi", 62, 7, Result::Acc, false}, {"ADDAi", 62, 8, Result::Acc, false}, {"SUBAi", 62, 9, Result::Acc, false},
			{"MULA", 62, 10, Result::Acc, false}, {"MADDAi", 63, 8, Result::Acc, true}, {"MSUBAi", 63, 9, Result::Acc, true}};
		for (const auto& o : ext)
			upper(o.name, UpperExt(o.table, o.entry, 0xF, 2, 1), o.result, o.multiplyAdd);
		upper("OPMULA", UpperExt(62, 11, 0xE, 2, 1), Result::Acc);
		upper("CLIP", UpperExt(63, 7, 0xE, 2, 1), Result::Clip);
		// ABS, FTOI and ITOF write Ft: VF3 from VF1.
		upper("ABS", UpperExt(61, 7, 0xF, 3, 1), Result::Vf3);
		const char* const ftoi[4] = {"FTOI0", "FTOI4", "FTOI12", "FTOI15"};
		const char* const itof[4] = {"ITOF0", "ITOF4", "ITOF12", "ITOF15"};
		for (uint32_t t = 0; t < 4; ++t)
		{
			upper(ftoi[t], UpperExt(60 + t, 5, 0xF, 3, 1), Result::Vf3);
			upper(itof[t], UpperExt(60 + t, 4, 0xF, 3, 1), Result::Vf3);
		}
		// FDIV: Q of Fs.x and Ft.x; EFU: P of Fs.x or of the vector Fs.
		ops.push_back({"DIV", VuTest::UpperNop, LowerExt(60, 14, FieldSelect(0, 0), 2, 1), Result::Q, Operands::FsFt, false});
		ops.push_back({"SQRT", VuTest::UpperNop, LowerExt(61, 14, FieldSelect(0, 0), 1, 0), Result::Q, Operands::FsFt, false});
		ops.push_back({"RSQRT", VuTest::UpperNop, LowerExt(62, 14, FieldSelect(0, 0), 2, 1), Result::Q, Operands::FsFt, false});
		const struct
		{
			const char* name;
			uint32_t table, entry;
			bool vector;
		} efu[] = {{"ESADD", 60, 28, true}, {"EATANxy", 60, 29, true}, {"ESQRT", 60, 30, false}, {"ESIN", 60, 31, false},
			{"ERSADD", 61, 28, true}, {"EATANxz", 61, 29, true}, {"ERSQRT", 61, 30, false}, {"EATAN", 61, 31, false},
			{"ELENG", 62, 28, true}, {"ESUM", 62, 29, true}, {"ERCPR", 62, 30, false}, {"EEXP", 62, 31, false},
			{"ERLENG", 63, 28, true}};
		for (const auto& o : efu)
			ops.push_back({o.name, VuTest::UpperNop, LowerExt(o.table, o.entry, o.vector ? 0xF : FieldSelect(0, 0), 0, 1),
				Result::P, Operands::FsFt, o.vector});
		return ops;
	}

	struct TableRun
	{
		uint32_t fs[4], ft[4], acc[4];
	};

	struct TableOutcome
	{
		uint32_t lanes[4];
		uint32_t mac, status, clip;
		uint32_t fs[4]; // VF1 after the op, which no op of the table writes
	};

	// Runs the op's program (written once per op) from fresh registers.
	TableOutcome RunTableOp(BaseVuCpuProvider& engine, const TableOp& op, const TableRun& run)
	{
		VuRegisters& vu = VU1;
		VuTest::ClearExecutionState(vu);
		std::memset(vu.VF, 0, sizeof(vu.VF));
		std::memset(vu.VI, 0, sizeof(vu.VI));
		vu.VF[0].UL[3] = 0x3F800000;
		for (int l = 0; l < 4; ++l)
		{
			vu.VF[1].UL[l] = run.fs[l];
			vu.VF[2].UL[l] = run.ft[l];
			vu.ACC.UL[l] = run.acc[l];
		}
		vu.VI[REG_I].UL = run.ft[0];
		vu.VI[REG_Q].UL = vu.pendingQ.UL = run.ft[0];
		vu.VI[REG_P].UL = vu.pendingP.UL = 0;
		vu.VI[REG_TPC].UL = 0;
		VU0.VI[REG_VPU_STAT].UL |= 0x100;
		engine.Execute(10000);
		VU0.VI[REG_VPU_STAT].UL = 0;
		TableOutcome out;
		for (int l = 0; l < 4; ++l)
		{
			switch (op.result)
			{
				case Result::Vf3: out.lanes[l] = vu.VF[3].UL[l]; break;
				case Result::Acc: out.lanes[l] = vu.ACC.UL[l]; break;
				case Result::Q: out.lanes[l] = l == 0 ? vu.VI[REG_Q].UL : 0; break;
				case Result::P: out.lanes[l] = l == 0 ? vu.VI[REG_P].UL : 0; break;
				case Result::Clip: out.lanes[l] = 0; break;
			}
		}
		std::memcpy(out.fs, vu.VF[1].UL, sizeof(out.fs));
		out.mac = vu.VI[REG_MAC_FLAG].UL & 0xFFFF;
		out.status = vu.VI[REG_STATUS_FLAG].UL & 0xFFF;
		out.clip = vu.VI[REG_CLIP_FLAG].UL & 0xFFFFFF;
		return out;
	}

	void WriteTableProgram(const TableOp& op)
	{
		const uint32_t wait = op.result == Result::Q ? WaitQ : op.result == Result::P ? WaitP
																					  : LowerNop;
		VuTest::Program p(1);
		p.Pair(op.upper, op.lower).Pair(VuTest::UpperNop, wait).Pair(VuTest::UpperNop, LowerNop);
		p.Pair(VuTest::UpperNop, LowerNop).Pair(VuTest::UpperNop, LowerNop).Pair(VuTest::UpperNop, LowerNop);
		// FMOR and FSOR read the flags, so that zavedER computes them (it
		// looks for readers up to the E bit, not past it).
		p.Pair(VuTest::UpperNop, LowerFields(27, 0, 4, 0, 0)).Pair(VuTest::UpperNop, LowerFields(23, 0, 5, 0, 0));
		p.Pair(VuTest::UpperNop | EBit, LowerNop).Pair(VuTest::UpperNop, LowerNop);
	}

	// Every pair (a, b) of special values: Fs lanes four values of a, Ft all b.
	std::vector<TableRun> TableRuns(const TableOp& op)
	{
		std::vector<TableRun> runs;
		constexpr uint32_t One = 0x3F800000;
		// A one-lane op (named with its mask) takes each value in every lane.
		const bool oneLane = std::strchr(op.name, '.') != nullptr;
		for (int b = 0; b < SpecialValueCount; ++b)
			for (int a0 = 0; a0 < SpecialValueCount; a0 += oneLane ? 1 : 4)
			{
				TableRun run;
				for (int l = 0; l < 4; ++l)
				{
					const uint32_t a = SpecialValues[oneLane ? a0 : std::min(a0 + l, SpecialValueCount - 1)];
					const uint32_t bv = SpecialValues[b];
					if (op.vector)
						run.fs[l] = (l & 1) ? bv : a;
					if (op.operands == Operands::AccFs)
					{
						run.acc[l] = a;
						run.fs[l] = bv;
						run.ft[l] = One;
					}
					else
					{
						if (!op.vector)
							run.fs[l] = a;
						run.ft[l] = bv;
						run.acc[l] = One;
					}
				}
				runs.push_back(run);
			}
		return runs;
	}
} // namespace

// Every pair of special values through every FMAC, FDIV and EFU op on the
// interpreter, zavedER and SuperVU under the default clamp mode: each value
// where a recompiler differs from the interpreter (a result lane, MAC,
// status outside its listed bits, clip, Q or P) is one that a row of
// VuDocumentedDivergences explains, or the test fails with it.
TEST(VuRecSpecialValues, EveryPairOfSpecialValuesThroughEveryOp)
{
	HostCpuCaps.Identify();
	DefaultModeEngines three;
	BaseVuCpuProvider* const(&engines)[EngineCount] = three.all;

	uint32_t statusMask = 0xFFF;
	for (const KvTest::VuDivergence& d : KvTest::VuDocumentedDivergences())
		if (d.field == KvTest::VuCompared_StatusBits)
			statusMask &= ~d.mask;

	std::map<std::string, int> unexplained, nanLeft;
	std::map<std::string, std::string> examples;
	for (const TableOp& op : TableOps())
	{
		VuTest::ResetMachine();
		VuTest::ClearUnits();
		WriteTableProgram(op);
		for (BaseVuCpuProvider* e : engines)
		{
			e->Reset();
			e->Clear(0, Vu1MemorySize);
		}
		for (const TableRun& run : TableRuns(op))
		{
			const TableOutcome ref = RunTableOp(three.interp, op, run);
			for (int e = ZavedEr; e < EngineCount; ++e)
			{
				const TableOutcome got = RunTableOp(*engines[e], op, run);
				auto check = [&](const char* field, int lane, uint32_t a, uint32_t b) {
					if (a == b)
						return;
					KvTest::VuSpecialValueDifference d{EngineNames[e], op.name, field, lane, {}, {}, {}, a, b};
					std::memcpy(d.fs, run.fs, sizeof(d.fs));
					std::memcpy(d.ft, run.ft, sizeof(d.ft));
					std::memcpy(d.acc, run.acc, sizeof(d.acc));
					if (op.result == Result::Q || op.result == Result::P)
						d.lane = op.vector ? -1 : 0;
					for (const KvTest::VuDivergence& row : KvTest::VuDocumentedDivergences())
						if (row.coversSpecialValue && row.coversSpecialValue(d))
							return;
					const std::string key = std::string(EngineNames[e]) + " " + op.name +
						(op.operands == Operands::AccFs ? " (ACC, Fs)" : "") + " " + field;
					if (unexplained[key]++ == 0)
					{
						char text[96];
						const int l = lane < 0 ? 0 : lane;
						std::snprintf(text, sizeof(text), "%08x %08x %08x: %08x against %08x", d.fs[l], d.ft[l], d.acc[l], a, b);
						examples[key] = text;
					}
				};
				const char* const resultName = op.result == Result::Q ? "Q" : op.result == Result::P ? "P"
																									 : "result";
				for (int l = 0; l < 4; ++l)
				{
					check(resultName, l, ref.lanes[l], got.lanes[l]);
					check("Fs", l, ref.fs[l], got.fs[l]);
				}
				// The basic clamp mode leaves no NaN that an arithmetic op makes
				// in a VF register, ACC, Q or P (MAX, MINI and ABS pass an
				// operand on, FTOI writes integers; SuperVU's x87 sequences for
				// ESIN, EEXP and the arctangents, listed, pass a NaN on to P).
				const std::string name = op.name;
				const bool x87Efu = e == SuperVu && (name == "ESIN" || name == "EEXP" || name.compare(0, 5, "EATAN") == 0);
				const bool arithmetic = name.compare(0, 3, "MAX") && name.compare(0, 4, "MINI") && name != "ABS" &&
					name.compare(0, 4, "FTOI") && name.compare(0, 4, "ITOF") && !x87Efu;
				if (arithmetic && op.result != Result::Clip)
					for (int l = 0; l < 4; ++l)
						if (got.lanes[l] != (op.result == Result::Acc ? run.acc[l] : 0) && // a lane the op wrote
							(got.lanes[l] & 0x7F800000) == 0x7F800000 && (got.lanes[l] & 0x7FFFFF) && nanLeft[op.name]++ == 0)
							ADD_FAILURE() << EngineNames[e] << " " << op.name << " leaves a NaN " << std::hex << got.lanes[l]
										  << " in lane "
										  << "xyzw"[l] << " of fs " << run.fs[l] << ", ft " << run.ft[l]
										  << ", ACC " << run.acc[l];
				if (op.result != Result::Q && op.result != Result::P && op.result != Result::Clip)
				{
					check("MAC", -1, ref.mac, got.mac);
					check("status", -1, ref.status & statusMask, got.status & statusMask);
				}
				if (op.result == Result::Clip)
					check("clip", -1, ref.clip, got.clip);
			}
		}
	}
	for (const auto& [key, count] : unexplained)
		ADD_FAILURE() << key << ": " << count << " unexplained differences, e.g. fs, ft, acc, interpreter, engine "
					  << examples[key];
}
