// VIF UNPACK speed: quadwords written per second by the interpreter loops
// (element functions, and the generated per-vector routines for MODE 0) and
// by compiled programs, for a plain V4-32 unpack and a masked, filling
// S-16 unpack in difference mode.

#include "vif/VifUnpack.h"
#include "vif/newVif.h"
#include "vif/newVif_UnpackSSE.h"
#include "vu/VUmicro.h"

#include "Utilities/PageFaultSource.h"
#include "x86emitter/CpuDetect.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
	alignas(16) uint8_t vu1Mem[Vu1MemorySize];

	struct Shape
	{
		uint32_t command, mode, cl, wl, num, mask;
	};
	const Shape Plain = {0x6C, 0, 4, 4, 64, 0};
	const Shape MaskedFill = {0x71, 2, 2, 3, 60, 0x4E93C61D};

	void prepare(const Shape& s)
	{
		vif1State.command = s.command;
		vif1State.unsignedFlag = 0;
		vif1State.dataAddress = 0x100;
		vif1State.writeCycle = 0;
		vif1State.blockWords = 0;
		vif1Regs.cycle.cl = (uint8_t)s.cl;
		vif1Regs.cycle.wl = (uint8_t)s.wl;
		vif1Regs.mode = s.mode;
		vif1Regs.num = s.num;
		vif1Regs.mask = s.mask;
	}

	void setUp(bool compiled, bool perVector)
	{
		static bool once = false;
		if (!once)
		{
			InstallPageFaultSource();
			HostCpuCaps.Identify();
			nVifDynarecReserve(1);
			once = true;
		}
		if (perVector)
			vifGenerateUnpackSSE();
		VU1.dataMemory = vu1Mem;
		vif1Reset();
		if (compiled)
		{
			nVifDynarecReserve(1);
			nVifDynarecReset(1);
		}
		else
			nVifDynarecRelease(1);
	}

	void runUnpack(benchmark::State& state, const Shape& shape, bool compiled)
	{
		setUp(compiled, true);
		std::vector<uint8_t> data(16 * 256, 0x5A);
		for (auto _ : state)
		{
			prepare(shape);
			nVifUnpackDynarec(1, data.data(), (uint32_t)data.size());
			benchmark::DoNotOptimize(vu1Mem[0x100]);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * shape.num);
	}

	void BM_InterpreterPlainV4_32(benchmark::State& state) { runUnpack(state, Plain, false); }
	void BM_CompiledPlainV4_32(benchmark::State& state) { runUnpack(state, Plain, true); }
	void BM_InterpreterMaskedFillS16(benchmark::State& state) { runUnpack(state, MaskedFill, false); }
	void BM_CompiledMaskedFillS16(benchmark::State& state) { runUnpack(state, MaskedFill, true); }

	BENCHMARK(BM_InterpreterPlainV4_32);
	BENCHMARK(BM_CompiledPlainV4_32);
	BENCHMARK(BM_InterpreterMaskedFillS16);
	BENCHMARK(BM_CompiledMaskedFillS16);
} // namespace
