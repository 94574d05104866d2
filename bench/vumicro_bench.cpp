// VU1 micro speed on two guest loops started through vu1ExecMicro, on the
// VU micro interpreter, on zavedER (ZavedEr1Recompiler) and on SuperVU
// (SuperVU1Recompiler) in one run: a
// vertex transform (FMAC work with a branch back) and a loop that waits on
// the divider and the EFU. Figures: host cycles per instruction pair (rdtsc
// around each run), pairs per second, and the VU cycles per pair the
// pipeline model counts (stalls included). A recompiler's first run compiles
// the program; the runs after it find the compiled code.

#include "vu/VUmicro.h"
#include "vu/VuInstruction.h"
#include "x86/supervu/SuperVU.h"
#include "x86/zaveder/ZavedErProviders.h"

#include "x86emitter/CpuDetect.h"

#include "Utilities/Console.h"

#include "support/VuEncoder.h"

#include "HostCycles.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
	using namespace VuEnc;
	using VuField::EBit;

	constexpr uint32_t Vertices = 500;  // quadwords 0-499 in, 512-1011 out
	constexpr uint32_t OutOffset = 511; // SQ runs after the pointer step

	constexpr uint32_t UpperNop = 0x000002FF;
	constexpr uint32_t LowerNop = 0x8000033C; // MOVE into VF0 with no lanes: the NOP both engines know

	// Lower words: vi1 walks the vertices, vi2 counts them down.
	constexpr uint32_t Lq(uint32_t ft, uint32_t is, uint32_t imm) { return LowerFields(0, 15, ft, is, imm); }
	constexpr uint32_t Sq(uint32_t fs, uint32_t it, uint32_t imm) { return LowerFields(1, 15, it, fs, imm); }
	constexpr uint32_t Iaddiu(uint32_t it, uint32_t is, uint32_t imm) { return Lower(8, it << 16 | is << 11 | imm); }
	constexpr uint32_t Isubiu(uint32_t it, uint32_t is, uint32_t imm) { return Lower(9, it << 16 | is << 11 | imm); }
	// IBNE to a pair address, from the pair at `at` (offsets count from the delay slot).
	constexpr uint32_t Ibne(uint32_t it, uint32_t is, uint32_t at, uint32_t target)
	{
		return LowerFields(41, 0, it, is, uint32_t(int32_t(target - at - 8) / 8) & 0x7FF);
	}
	constexpr uint32_t Div(uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf) { return LowerExt(60, 14, FieldSelect(fsf, ftf), ft, fs); }
	constexpr uint32_t Ersqrt(uint32_t fs, uint32_t fsf) { return LowerExt(61, 30, fsf, 0, fs); }
	constexpr uint32_t Waitq() { return LowerExt(63, 14, 0, 0, 0); }
	constexpr uint32_t Waitp() { return LowerExt(63, 30, 0, 0, 0); }
	constexpr uint32_t Mfp(uint32_t ft) { return LowerExt(60, 25, 15, ft, 0); }

	// Upper words, all four fields.
	constexpr uint32_t Add(uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(40, 15, ft, fs, fd); }
	constexpr uint32_t Mul(uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(42, 15, ft, fs, fd); }
	constexpr uint32_t Mulq(uint32_t fd, uint32_t fs) { return Upper(28, 15, 0, fs, fd); }
	constexpr uint32_t MaddW(uint32_t fd, uint32_t fs, uint32_t ft) { return Upper(11, 15, ft, fs, fd); }
	constexpr uint32_t MulaX(uint32_t fs, uint32_t ft) { return UpperExt(60, 6, 15, ft, fs); }
	constexpr uint32_t MaddaY(uint32_t fs, uint32_t ft) { return UpperExt(61, 2, 15, ft, fs); }
	constexpr uint32_t MaddaZ(uint32_t fs, uint32_t ft) { return UpperExt(62, 2, 15, ft, fs); }

	struct MicroProgram
	{
		std::vector<uint32_t> pairs; // upper, lower, upper, lower, ...
		uint32_t pairsPerVertex;
		// Pairs run per start: the loop, then the E-bit pair and the one after it.
		uint64_t PairsPerRun() const { return uint64_t(Vertices) * pairsPerVertex + 2; }
	};

	// Ends the program after the loop: the E-bit pair and the pair it lets run.
	void endProgram(std::vector<uint32_t>& p)
	{
		p.insert(p.end(), {UpperNop | EBit, LowerNop, UpperNop, LowerNop});
	}

	// vf2 = the matrix vf10-vf13 times the vertex, as a renderer's inner loop does it.
	MicroProgram transformLoop()
	{
		std::vector<uint32_t> p = {
			UpperNop, Lq(1, 1, 0),
			MulaX(10, 1), Iaddiu(1, 1, 1),
			MaddaY(11, 1), Isubiu(2, 2, 1),
			MaddaZ(12, 1), LowerNop,
			MaddW(2, 13, 1), Ibne(2, 0, 4 * 8, 0),
			Mul(3, 2, 14), Sq(2, 1, OutOffset), // the delay slot
		};
		const uint32_t perVertex = uint32_t(p.size() / 2);
		endProgram(p);
		return {p, perVertex};
	}

	// Q = x / y and P = 1 / sqrt(z) per vertex, each waited for before use.
	MicroProgram divideLoop()
	{
		std::vector<uint32_t> p = {
			UpperNop, Lq(1, 1, 0),
			UpperNop, Div(1, 0, 1, 1),
			Add(2, 1, 1), Ersqrt(1, 2),
			UpperNop, Waitq(),
			Mulq(3, 2), Isubiu(2, 2, 1), // a branch right after its counter's step would see the old count
			UpperNop, Waitp(),
			UpperNop, Mfp(4),
			Add(5, 3, 4), Iaddiu(1, 1, 1),
			UpperNop, Ibne(2, 0, 8 * 8, 0),
			UpperNop, Sq(5, 1, OutOffset), // the delay slot
		};
		const uint32_t perVertex = uint32_t(p.size() / 2);
		endProgram(p);
		return {p, perVertex};
	}

	void setVec(VuReg128& r, float x, float y, float z, float w)
	{
		r.F[0] = x;
		r.F[1] = y;
		r.F[2] = z;
		r.F[3] = w;
	}

	class Machine
	{
		VuMemoryReserve m_reserve;

	public:
		Machine()
		{
			Console_SetActiveHandler(ConsoleWriter_Debugger);
			m_reserve.Reserve();
			m_reserve.Reset();
		}

		void Load(const MicroProgram& program)
		{
			m_reserve.Reset();
			// The lists hold upper then lower; memory holds lower first.
			for (size_t i = 0; i < program.pairs.size(); i += 2)
				PutPair(VU1.microMemory, uint32_t(i * 4), program.pairs[i], program.pairs[i + 1]);
			float* data = reinterpret_cast<float*>(VU1.dataMemory);
			for (uint32_t v = 0; v < Vertices; ++v)
			{
				data[v * 4 + 0] = 1.0f + float(v) / 256.0f;
				data[v * 4 + 1] = 2.0f - float(v) / 512.0f;
				data[v * 4 + 2] = 3.0f + float(v) / 128.0f;
				data[v * 4 + 3] = 1.0f;
			}
			setVec(VU1.VF[10], 0.5f, 0.25f, 0.0f, 0.0f);
			setVec(VU1.VF[11], 0.0f, 0.75f, 0.125f, 0.0f);
			setVec(VU1.VF[12], 0.0f, 0.0f, 1.5f, 0.0f);
			setVec(VU1.VF[13], 16.0f, -8.0f, 4.0f, 1.0f);
			setVec(VU1.VF[14], 1.0f, 2.0f, 0.5f, 1.0f);
		}

		static Machine& Get()
		{
			static Machine machine;
			return machine;
		}
	};

	// A VU1 recompiler a benchmark runs on: reserved on first use, shut down at exit.
	template <typename Recompiler>
	BaseVuCpuProvider& reserved()
	{
		struct Reserved
		{
			Recompiler rec;
			Reserved()
			{
				HostCpuCaps.Identify();
				rec.Reserve();
			}
			~Reserved() { rec.Shutdown(); }
		};
		static Reserved reserved;
		return reserved.rec;
	}
	BaseVuCpuProvider& zavedEr1() { return reserved<ZavedEr1Recompiler>(); }
	BaseVuCpuProvider& superVu1() { return reserved<SuperVU1Recompiler>(); }

	class UsingProvider
	{
		BaseVuCpuProvider* m_saved;

	public:
		explicit UsingProvider(BaseVuCpuProvider& provider)
			: m_saved(vu1Provider)
		{
			vu1Provider = &provider;
			provider.Reset();
		}
		~UsingProvider() { vu1Provider = m_saved; }
	};

	void runProgram(benchmark::State& state, const MicroProgram& program, BaseVuCpuProvider& provider)
	{
		Machine::Get().Load(program);
		UsingProvider using_(provider);
		HostCycleMeter meter;
		uint64_t vuCycles = 0;
		for (auto _ : state)
		{
			VU1.VI[1].UL = 0;
			VU1.VI[2].UL = Vertices;
			const uint32_t vuStart = VU1.cycleCount;
			const uint64_t start = HostCycleMeter::Now();
			vu1ExecMicro(0);
			meter.Add(start, program.PairsPerRun());
			vuCycles += uint32_t(VU1.cycleCount - vuStart);
			// Every vertex went through the loop and the program ended.
			if ((VU0.VI[REG_VPU_STAT].UL & 0x100) || VU1.VI[1].UL != Vertices || VU1.VI[2].UL != 0)
			{
				state.SkipWithError("the micro program did not run its loop to the end");
				return;
			}
		}
		benchmark::DoNotOptimize(VU1.dataMemory[(512 + Vertices - 1) * 16]);
		meter.Report(state, "host_cycles_per_pair", "pairs_per_second");
		state.counters["vu_cycles_per_pair"] = meter.Work() ? double(vuCycles) / double(meter.Work()) : 0;
	}

	void BM_Vu1InterpFmacLoop(benchmark::State& state) { runProgram(state, transformLoop(), *vu1Provider); }
	void BM_Vu1InterpDivideEfuLoop(benchmark::State& state) { runProgram(state, divideLoop(), *vu1Provider); }
	void BM_Vu1ZavedErFmacLoop(benchmark::State& state) { runProgram(state, transformLoop(), zavedEr1()); }
	void BM_Vu1ZavedErDivideEfuLoop(benchmark::State& state) { runProgram(state, divideLoop(), zavedEr1()); }
	void BM_Vu1SuperVuFmacLoop(benchmark::State& state) { runProgram(state, transformLoop(), superVu1()); }
	void BM_Vu1SuperVuDivideEfuLoop(benchmark::State& state) { runProgram(state, divideLoop(), superVu1()); }
} // namespace

BENCHMARK(BM_Vu1InterpFmacLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vu1InterpDivideEfuLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vu1ZavedErFmacLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vu1ZavedErDivideEfuLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vu1SuperVuFmacLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vu1SuperVuDivideEfuLoop)->Unit(benchmark::kMicrosecond);
