// IOP interpreter and recompiler speed on the same R3000 guest loops (ALU
// work, loads and stores over a 64 KB buffer, short branches) run through
// ExecuteBlock slices, with the event test after every taken branch: host
// cycles per guest instruction (rdtsc around the slices) and guest
// instructions per second (over all slices, and for the fastest slice).

#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "x86/iop/IopRecompiler.h"

#include "Utilities/Console.h"

#include "HostCycles.h"
#include "MipsLoopBodies.h"
#include "MipsWords.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
	constexpr uint32_t LoopBase = 0x00001000;
	constexpr int32_t SliceEeCycles = 8 * 100000; // about 100,000 guest instructions

	using namespace MipsWords;

	// An always-taken branch back to the first word, with its delay slot.
	std::vector<uint32_t> closeLoop(std::vector<uint32_t> w)
	{
		w.push_back(beq(0, 0, -int32_t(w.size()) - 1));
		w.push_back(nop);
		return w;
	}

	// A loop's words and the IOP cycles one round charges beyond one per
	// instruction on the recompiler (its multiply and divide penalties).
	struct GuestLoop
	{
		std::vector<uint32_t> words;
		unsigned instructionsPerRound;
		unsigned recPenaltyPerRound;
	};

	std::vector<uint32_t> aluLoop() { return closeLoop(MipsLoopBodies::Alu()); }

	// t0 = 0x80100000 (IOP RAM).
	std::vector<uint32_t> loadStoreLoop() { return closeLoop(MipsLoopBodies::LoadStore(33 /* lh */, 41 /* sh */)); }

	std::vector<uint32_t> branchyLoop() { return closeLoop(MipsLoopBodies::Branchy()); }

	class Machine
	{
		IopMemoryReserve m_reserve;

	public:
		Machine()
		{
			Console_SetActiveHandler(ConsoleWriter_Debugger);
			m_reserve.Reserve(nullptr);
			m_reserve.Commit();
			m_reserve.Reset();
		}

		void Load(const std::vector<uint32_t>& words, R3000CpuTable& cpu)
		{
			iopReset();
			std::memcpy(iopMem->Main + LoopBase, words.data(), words.size() * 4);
			iopRegs.pc = LoopBase;
			iopRegs.gpr[t0] = 0x80100000;
			iopCpu = &cpu;
			if (iopCpu == &iopRecompilerCpu)
			{
				if (!iopRecCodeReserve || !iopRecCodeReserve->IsOk())
					iopRecReserve();
				iopRecReset();
			}
		}

		static Machine& Get()
		{
			static Machine machine;
			return machine;
		}
	};

	void runLoop(benchmark::State& state, const GuestLoop& loop, R3000CpuTable& cpu)
	{
		Machine::Get().Load(loop.words, cpu);
		const unsigned cyclesPerRound =
			loop.instructionsPerRound + (&cpu == &iopRecompilerCpu ? loop.recPenaltyPerRound : 0);
		HostCycleMeter meter;
		for (auto _ : state)
		{
			const uint32_t before = iopRegs.cycle;
			const uint64_t start = HostCycleMeter::Now();
			iopCpu->ExecuteBlock(SliceEeCycles);
			meter.Add(start, uint64_t(uint32_t(iopRegs.cycle - before)) * loop.instructionsPerRound / cyclesPerRound);
		}
		meter.Report(state, "host_cycles_per_insn", "guest_ips");
	}

	const GuestLoop alu = {aluLoop(), 12, 7};
	const GuestLoop loadStore = {loadStoreLoop(), 12, 0};
	const GuestLoop branchy = {branchyLoop(), 9, 0};

	void BM_IopInterpAlu(benchmark::State& state) { runLoop(state, alu, iopInterpreterCpu); }
	void BM_IopInterpLoadStore(benchmark::State& state) { runLoop(state, loadStore, iopInterpreterCpu); }
	void BM_IopInterpBranchy(benchmark::State& state) { runLoop(state, branchy, iopInterpreterCpu); }
	void BM_IopRecAlu(benchmark::State& state) { runLoop(state, alu, iopRecompilerCpu); }
	void BM_IopRecLoadStore(benchmark::State& state) { runLoop(state, loadStore, iopRecompilerCpu); }
	void BM_IopRecBranchy(benchmark::State& state) { runLoop(state, branchy, iopRecompilerCpu); }
} // namespace

BENCHMARK(BM_IopInterpAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IopRecAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IopInterpLoadStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IopRecLoadStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IopInterpBranchy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IopRecBranchy)->Unit(benchmark::kMillisecond);
