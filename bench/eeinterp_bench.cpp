// EE interpreter and recompiler speed on the same guest loops (ALU work,
// loads and stores over a 64 KB buffer, short branches), in guest
// instructions per second, as a fraction of the console's 294,912,000 cycles
// per second, and in host time stamp counter cycles per guest instruction
// (pin it to one cpu for steady figures: taskset -c N build/bench/eeinterp_bench).
// Each loop counts down in s7 and leaves through a jump to its end, where
// the recompiler's Execute returns; the first recompiled run translates the
// blocks, the measured ones reuse them.
// The branch loop also runs through the interpreter's Execute, whose
// slices end in the exit test. The MMI loop works on 128-bit registers.

#include "ee/FPU.h"
#include "memory/Memory.h"
#include "iop/R3000A.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecMmi.h"
#include "x86/ee/EeRecRuntime.h"
#include "settings/Config.h"
#include "system/SysCoreThread.h"

#include "Utilities/Console.h"

#include "MipsLoopBodies.h"
#include "MipsWords.h"
#include "support/EeRecStopBlock.h"

#include <benchmark/benchmark.h>

#include <x86intrin.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
	constexpr double ConsoleCyclesPerSecond = 294912000.0;
	constexpr uint32_t LoopBase = 0x00001000;
	constexpr uint64_t IterationsPerRun = 100000;

	using namespace MipsWords;

	struct GuestLoop
	{
		std::vector<uint32_t> words;
		unsigned instructionsPerIteration; // delay slots included
	};

	constexpr uint32_t s7 = 23;

	// The countdown in s7 and the branch back to the first word with its
	// delay slot, then the jump to the loop's end (the stop address).
	void closeLoop(std::vector<uint32_t>& w)
	{
		w.push_back(addiu(s7, s7, -1));
		w.push_back(I(5, s7, 0, uint32_t(-int32_t(w.size()) - 1))); // bne s7, zero
		w.push_back(nop);
		w.push_back(0x08000000u); // j, target set where the loop is placed
		w.push_back(nop);
	}

	GuestLoop aluLoop()
	{
		std::vector<uint32_t> w = MipsLoopBodies::Alu();
		closeLoop(w);
		return {w, unsigned(w.size()) - 2};
	}

	GuestLoop loadStoreLoop()
	{
		// t0 = 0x00100000.
		std::vector<uint32_t> w = MipsLoopBodies::LoadStore(55 /* ld */, 63 /* sd */);
		closeLoop(w);
		return {w, unsigned(w.size()) - 2};
	}

	GuestLoop branchyLoop()
	{
		std::vector<uint32_t> w = MipsLoopBodies::Branchy();
		closeLoop(w);
		return {w, 9 + 3};
	}

	uint32_t mmi(uint32_t word, uint32_t rd, uint32_t rs, uint32_t rt, uint32_t sa = 0)
	{
		return word | R(0, rs, rt, rd, sa);
	}

	// Two LQ, five MMI operations and an SQ on a 48-byte window at t0.
	GuestLoop mmiLoop()
	{
		std::vector<uint32_t> w = {
			I(30, t0, t3, 0) /* lq */,
			I(30, t0, t4, 16) /* lq */,
			mmi(mmiWord(MMI_FN_MMI0, 0x00), t5, t3, t4) /* paddw */,
			mmi(mmiWord(MMI_FN_MMI0, 0x07), t6, t5, t3) /* pmaxh */,
			mmi(mmiWord(MMI_FN_MMI0, 0x12), t1, t6, t4) /* pextlw */,
			mmi(mmiWord(0x3C), t2, 0, t1, 3) /* psllw */,
			mmi(mmiWord(MMI_FN_MMI2, 0x10), t5, t2, t6) /* pmaddh */,
			I(31, t0, t5, 32) /* sq */,
		};
		closeLoop(w);
		return {w, unsigned(w.size()) - 2};
	}

	// Single-precision arithmetic on two numbers loaded from the buffer at t0
	// (FpuLoopInputs), two results stored back behind them.
	constexpr uint32_t FpuLoopInputs[2] = {0x3FC00000 /* 1.5 */, 0x3F400000 /* 0.75 */};

	uint32_t cop1S(uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft)
	{
		return 0x46000000u | (ft << 16) | (fs << 11) | (fd << 6) | funct;
	}

	GuestLoop fpuLoop()
	{
		std::vector<uint32_t> w = {
			I(49, t0, 1, 0) /* lwc1 f1 */,
			I(49, t0, 2, 4) /* lwc1 f2 */,
			cop1S(0, 3, 1, 2) /* add.s f3, f1, f2 */,
			cop1S(2, 4, 3, 2) /* mul.s f4, f3, f2 */,
			cop1S(28, 5, 4, 1) /* madd.s f5, f4, f1 */,
			cop1S(3, 6, 5, 1) /* div.s f6, f5, f1 */,
			I(57, t0, 6, 8) /* swc1 f6 */,
			I(57, t0, 4, 12) /* swc1 f4 */,
		};
		closeLoop(w);
		return {w, unsigned(w.size()) - 2};
	}

	class Machine
	{
		EeMemoryReserve m_reserve;

	public:
		Machine()
		{
			Console_SetActiveHandler(ConsoleWriter_Debugger);
			m_reserve.Reserve(reinterpret_cast<void*>(EeMemoryPreferredBase));
			m_reserve.Commit();
			m_reserve.Reset();
			eeRecReserve();
		}

		// Places the loop at `base` (its end jump pointed at its stop address)
		// and sets up the registers for `iterations` passes.
		void Load(const GuestLoop& loop, uint32_t base, uint64_t iterations)
		{
			std::vector<uint32_t> words = loop.words;
			words[words.size() - 2] |= (StopOf(loop, base) >> 2) & 0x03FFFFFF;
			std::memset(&cpuRegs, 0, sizeof(cpuRegs));
			std::memcpy(eeMemBase->Main + base, words.data(), words.size() * 4);
			Restart(base, iterations);
			interpCycleEighths = 0;
			eeNextEventCycle = 0;
			eeLastEventCycle = 0;
			iopReset();
			eeCpu = &eeInterpreterCpu;
		}

		static void Restart(uint32_t base, uint64_t iterations)
		{
			cpuRegs.pc = base;
			cpuRegs.GPR[t0].UD[0] = 0x00100000;
			cpuRegs.GPR[s7].UD[0] = iterations;
		}

		static uint32_t StopOf(const GuestLoop& loop, uint32_t base) { return base + 4 * uint32_t(loop.words.size()); }

		static Machine& Get()
		{
			static Machine machine;
			return machine;
		}
	};

	enum class Engine
	{
		Interpreter,
		Recompiler
	};

	// Each loop has a place of its own, so that no translated code is ever overwritten.
	void runLoop(benchmark::State& state, const GuestLoop& loop, uint32_t slot, Engine engine)
	{
		Machine& m = Machine::Get();
		const uint32_t base = LoopBase + slot * 0x1000;
		const uint32_t stop = Machine::StopOf(loop, base);
		m.Load(loop, base, IterationsPerRun);
		if (engine == Engine::Recompiler)
		{
			eeRecExitRequest = 0;
			eeRecResetNow();
			eeRecBlockCompiler = EeRecStopBlock::CompileOrStop;
			EeRecStopBlock::stopAddress = stop;
			eeCpu = &eeRecompilerCpu;
			eeRecompilerCpu.Execute(); // translates the blocks
		}
		uint64_t instructions = 0;
		uint64_t hostCycles = 0;
		for (auto _ : state)
		{
			Machine::Restart(base, IterationsPerRun);
			const uint64_t start = __rdtsc();
			if (engine == Engine::Recompiler)
			{
				eeNextEventCycle = cpuRegs.cycle + 0x40000000;
				eeRecompilerCpu.Execute();
			}
			else
				while (cpuRegs.pc != stop)
					eeExecOne();
			hostCycles += __rdtsc() - start;
			instructions += IterationsPerRun * loop.instructionsPerIteration;
		}
		if (cpuRegs.pc != stop)
			state.SkipWithError("the loop did not reach its end");
		eeRecBlockCompiler = recCompileBlock;
		eeCpu = &eeInterpreterCpu;
		state.counters["host_cycles_per_insn"] = benchmark::Counter(double(hostCycles) / double(instructions));
		state.counters["guest_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
		state.counters["of_console"] =
			benchmark::Counter(double(instructions) / ConsoleCyclesPerSecond, benchmark::Counter::kIsRate);
	}

	// Leaves Execute once the guest has run a number of EE cycles.
	class CyclesCore : public SysCoreThread
	{
	public:
		uint32_t startCycle = 0;
		uint32_t cycles = 0;
		bool MustStopCpuInThread() override { return cpuRegs.cycle - startCycle >= cycles; }
	};

	// The branch loop through Execute; its t0 counts the iterations.
	void BM_EeInterpExecuteBranchy(benchmark::State& state)
	{
		Machine& m = Machine::Get();
		const GuestLoop loop = branchyLoop();
		m.Load(loop, LoopBase + 6 * 0x1000, 0x7FFFFFFF); // never reaches its end
		CyclesCore core;
		SetCoreThread(&core);
		uint64_t instructions = 0;
		uint64_t hostCycles = 0;
		for (auto _ : state)
		{
			core.startCycle = cpuRegs.cycle;
			core.cycles = 2000000;
			const uint64_t iterations = cpuRegs.GPR[t0].UD[0];
			const uint64_t start = __rdtsc();
			eeInterpreterCpu.Execute();
			hostCycles += __rdtsc() - start;
			instructions += (cpuRegs.GPR[t0].UD[0] - iterations) * loop.instructionsPerIteration;
		}
		SetCoreThread(nullptr);
		state.counters["host_cycles_per_insn"] = benchmark::Counter(double(hostCycles) / double(instructions));
		state.counters["guest_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
	}

	void BM_EeInterpAlu(benchmark::State& state) { runLoop(state, aluLoop(), 0, Engine::Interpreter); }
	void BM_EeInterpLoadStore(benchmark::State& state) { runLoop(state, loadStoreLoop(), 1, Engine::Interpreter); }
	void BM_EeInterpBranchy(benchmark::State& state) { runLoop(state, branchyLoop(), 2, Engine::Interpreter); }
	void BM_EeRecAlu(benchmark::State& state) { runLoop(state, aluLoop(), 3, Engine::Recompiler); }
	void BM_EeRecLoadStore(benchmark::State& state) { runLoop(state, loadStoreLoop(), 4, Engine::Recompiler); }
	void BM_EeRecBranchy(benchmark::State& state) { runLoop(state, branchyLoop(), 5, Engine::Recompiler); }
	void BM_EeInterpMmi(benchmark::State& state) { runLoop(state, mmiLoop(), 7, Engine::Interpreter); }
	void BM_EeRecMmi(benchmark::State& state) { runLoop(state, mmiLoop(), 8, Engine::Recompiler); }

	// FPU arithmetic, compares and the accumulator under both variants of
	// the FPU recompiler ("fpuFullMode" off, then on), each in a place of its
	// own; every iteration starts again from f1 = 1.5 and f2 = 1.25.
	void runFpuVariantLoop(benchmark::State& state, uint32_t slot, bool fullMode)
	{
		std::vector<uint32_t> w = {
			cop1S(0x00, 3, 1, 2) /* add.s */,
			cop1S(0x02, 4, 3, 1) /* mul.s */,
			cop1S(0x01, 5, 4, 2) /* sub.s */,
			cop1S(0x18, 0, 1, 2) /* adda.s */,
			cop1S(0x1C, 6, 1, 2) /* madd.s */,
			cop1S(0x03, 7, 1, 2) /* div.s */,
			cop1S(0x04, 8, 0, 2) /* sqrt.s */,
			cop1S(0x28, 9, 3, 4) /* max.s */,
			cop1S(0x34, 0, 1, 2) /* c.lt.s */,
			cop1S(0x07, 10, 5, 0) /* neg.s */,
		};
		closeLoop(w);
		const RecompilerSettings saved = EmuConfig.Cpu.Recompiler;
		EmuConfig.Cpu.Recompiler.fpuOverflow = true;
		EmuConfig.Cpu.Recompiler.fpuExtraOverflow = fullMode;
		EmuConfig.Cpu.Recompiler.fpuFullMode = fullMode;
		std::memset(&fpuRegs, 0, sizeof(fpuRegs));
		fpuRegs.fpr[1].f = 1.5f;
		fpuRegs.fpr[2].f = 1.25f;
		runLoop(state, {w, unsigned(w.size()) - 2}, slot, Engine::Recompiler);
		EmuConfig.Cpu.Recompiler = saved;
	}

	void BM_EeRecFpuSinglePrecision(benchmark::State& state) { runFpuVariantLoop(state, 12, false); }
	void BM_EeRecFpuFullPrecision(benchmark::State& state) { runFpuVariantLoop(state, 13, true); }

	// Bounded by its stop address, as the other loops are: the recompiler
	// polls the core thread's stop only at a vsync (and the game's entry), and
	// this machine runs no counters, so a cycle-bounded CyclesCore never ends
	// the recompiler's Execute.
	void runFpuLoop(benchmark::State& state, uint32_t slot, Engine engine)
	{
		Machine::Get();
		std::memcpy(eeMemBase->Main + 0x00100000, FpuLoopInputs, sizeof(FpuLoopInputs));
		runLoop(state, fpuLoop(), slot, engine);
	}
	void BM_EeInterpFpu(benchmark::State& state) { runFpuLoop(state, 10, Engine::Interpreter); }
	void BM_EeRecFpu(benchmark::State& state) { runFpuLoop(state, 11, Engine::Recompiler); }

	// Code written and run in turn: a `jr $ra` stub stored, called, the next
	// one stored 8 bytes lower, a million times from a fresh recompiler (or
	// the interpreter); each new block goes in below every earlier one, and
	// each store clears the code around it.
	constexpr uint32_t WrittenStubs = 1000000;
	constexpr uint32_t WrittenStubsTop = 0x01000000;

	void runWrittenStubs(benchmark::State& state, Engine engine)
	{
		Machine& m = Machine::Get();
		std::vector<uint32_t> w = {
			addiu(t0, t0, -8),
			I(43, t0, t2, 0) /* sw t2, 0(t0) */,
			I(43, t0, 0, 4) /* sw zero, 4(t0) */,
			R(9, t0, 0, 31) /* jalr t0 */,
			nop,
		};
		closeLoop(w);
		const GuestLoop loop = {w, 0};
		const uint32_t base = LoopBase + 14 * 0x1000;
		const uint32_t stop = Machine::StopOf(loop, base);
		uint64_t instructions = 0;
		for (auto _ : state)
		{
			state.PauseTiming();
			m.Load(loop, base, WrittenStubs);
			cpuRegs.GPR[t0].UD[0] = WrittenStubsTop;
			cpuRegs.GPR[t2].UD[0] = 0x03E00008; // jr $ra
			if (engine == Engine::Recompiler)
			{
				eeRecExitRequest = 0;
				eeRecResetNow();
				eeRecBlockCompiler = EeRecStopBlock::CompileOrStop;
				EeRecStopBlock::stopAddress = stop;
				eeCpu = &eeRecompilerCpu;
				eeNextEventCycle = cpuRegs.cycle + 0x40000000;
			}
			state.ResumeTiming();
			// The recompiler leaves Execute when a page of code goes over to
			// the blocks' own checks, as a core thread's loop would call it again.
			if (engine == Engine::Recompiler)
				while (cpuRegs.pc != stop)
					eeRecompilerCpu.Execute();
			else
				while (cpuRegs.pc != stop)
					eeExecOne();
			instructions += uint64_t(WrittenStubs) * 10; // the loop's eight words and the stub's two
		}
		if (cpuRegs.pc != stop || cpuRegs.GPR[t0].UD[0] != WrittenStubsTop - 8 * WrittenStubs)
			state.SkipWithError("the stubs did not all run");
		eeRecBlockCompiler = recCompileBlock;
		eeCpu = &eeInterpreterCpu;
		state.counters["stubs_per_second"] = benchmark::Counter(double(WrittenStubs) * double(state.iterations()), benchmark::Counter::kIsRate);
		state.counters["guest_ips"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
	}
	void BM_EeInterpWrittenStubs(benchmark::State& state) { runWrittenStubs(state, Engine::Interpreter); }
	void BM_EeRecWrittenStubs(benchmark::State& state) { runWrittenStubs(state, Engine::Recompiler); }
} // namespace

BENCHMARK(BM_EeInterpAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeInterpLoadStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeInterpBranchy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeRecAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeRecLoadStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeRecBranchy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeInterpExecuteBranchy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeInterpMmi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeRecMmi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeRecFpuSinglePrecision)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeRecFpuFullPrecision)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeInterpFpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeRecFpu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EeInterpWrittenStubs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EeRecWrittenStubs)->Unit(benchmark::kMillisecond)->Iterations(3);
