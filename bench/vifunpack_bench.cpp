// VIF UNPACK speed, through the interpreter loops (element functions, and
// the generated per-vector routines for MODE 0) and through compiled
// programs, side by side: host cycles per quadword written (rdtsc around
// each run of unpacks, over all runs and for the fastest) and quadwords per
// second.
//  - BM_Unpack64K: 64 KB of V4-32, V4-16, V3-32 and S-8 data, plain and
//    masked, as a run of UNPACKs of 256 elements into VU1 memory. The
//    compiled row also shows how many times faster its fastest run is than
//    the interpreter row's just before it.
//  - A plain V4-32 unpack and a masked, filling S-16 unpack in difference
//    mode, one UNPACK per iteration.

#include "vif/VifUnpack.h"
#include "vif/newVif.h"
#include "vif/newVif_UnpackSSE.h"
#include "vu/VUmicro.h"

#include "Utilities/PageFaultSource.h"
#include "x86emitter/CpuDetect.h"

#include "HostCycles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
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
	// Every field of every cycle row takes another of data, row, column, write protect.
	constexpr uint32_t MixedMask = 0xE4B11B4E;

	void prepare(const Shape& s, uint32_t dataAddress = 0x100)
	{
		vif1State.command = s.command;
		vif1State.unsignedFlag = 0;
		vif1State.dataAddress = dataAddress;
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
		for (unsigned f = 0; f < 4; ++f)
		{
			vif1State.row[f] = 0x3F800000 + f;
			vif1State.column[f] = 0x40000000 + f;
		}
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
		HostCycleMeter meter;
		for (auto _ : state)
		{
			prepare(shape);
			const uint64_t start = HostCycleMeter::Now();
			nVifUnpackDynarec(1, data.data(), (uint32_t)data.size());
			meter.Add(start, shape.num);
			benchmark::DoNotOptimize(vu1Mem[0x100]);
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * shape.num);
		meter.Report(state, "host_cycles_per_qw", "");
	}

	void BM_InterpreterPlainV4_32(benchmark::State& state) { runUnpack(state, Plain, false); }
	void BM_CompiledPlainV4_32(benchmark::State& state) { runUnpack(state, Plain, true); }
	void BM_InterpreterMaskedFillS16(benchmark::State& state) { runUnpack(state, MaskedFill, false); }
	void BM_CompiledMaskedFillS16(benchmark::State& state) { runUnpack(state, MaskedFill, true); }

	BENCHMARK(BM_InterpreterPlainV4_32);
	BENCHMARK(BM_CompiledPlainV4_32);
	BENCHMARK(BM_InterpreterMaskedFillS16);
	BENCHMARK(BM_CompiledMaskedFillS16);

	// --------------------------------------------------------------------------------------
	//  64 KB of one format
	// --------------------------------------------------------------------------------------
	constexpr uint32_t StreamBytes = 64 * 1024;

	struct StreamUnpack
	{
		uint32_t sourceOffset, bytes, num, dataAddress;
	};

	// The UNPACKs that carry StreamBytes of `format`: 256 elements each (the
	// last one what is left), each filling a quarter of VU1 memory in turn.
	std::vector<StreamUnpack> streamUnpacks(uint32_t format)
	{
		const uint32_t size = vifUnpackElementSize[format];
		std::vector<StreamUnpack> unpacks;
		uint32_t offset = 0;
		for (uint32_t left = StreamBytes / size; left > 0;)
		{
			const uint32_t num = std::min<uint32_t>(left, 256);
			unpacks.push_back({offset, num * size, num, uint32_t(unpacks.size() % 4) * 0x1000});
			offset += num * size;
			left -= num;
		}
		return unpacks;
	}

	// Interpreter figures by stream name, for the compiled row that follows.
	std::map<std::string, double>& interpreterBestCyclesPerQw()
	{
		static std::map<std::string, double> figures;
		return figures;
	}

	void BM_Unpack64K(benchmark::State& state, const char* stream, uint32_t format, bool masked, bool compiled)
	{
		setUp(compiled, true);
		std::vector<uint8_t> data(StreamBytes);
		uint32_t seed = 0x12345678;
		for (uint8_t& b : data)
		{
			seed = seed * 1664525u + 1013904223u;
			b = uint8_t(seed >> 24);
		}
		const std::vector<StreamUnpack> unpacks = streamUnpacks(format);
		const Shape shape = {0x60 | (masked ? 0x10u : 0u) | format, 0, 4, 4, 0, masked ? MixedMask : 0};
		uint64_t quadwords = 0;
		for (const StreamUnpack& u : unpacks)
			quadwords += u.num;

		HostCycleMeter meter;
		for (auto _ : state)
		{
			const uint64_t start = HostCycleMeter::Now();
			for (const StreamUnpack& u : unpacks)
			{
				prepare(shape, u.dataAddress);
				vif1Regs.num = u.num;
				nVifUnpackDynarec(1, data.data() + u.sourceOffset, u.bytes);
			}
			meter.Add(start, quadwords);
			benchmark::DoNotOptimize(vu1Mem[0x3FF0]);
		}
		meter.Report(state, "host_cycles_per_qw", "qw_per_second");
		// The compiled row against the interpreter row before it, by the fastest runs.
		const double best = state.counters["host_cycles_per_qw_best"];
		if (!compiled)
			interpreterBestCyclesPerQw()[stream] = best;
		else
		{
			const auto found = interpreterBestCyclesPerQw().find(stream);
			if (found != interpreterBestCyclesPerQw().end() && best > 0)
				state.counters["x_interpreter"] = found->second / best;
		}
	}

	// Format numbers: vn * 4 + vl.
	constexpr uint32_t V4_32 = 12, V4_16 = 13, V3_32 = 8, S_8 = 2;

#define KV_UNPACK_PAIR(name, format, masked) \
	BENCHMARK_CAPTURE(BM_Unpack64K, name##_interpreter, #name, format, masked, false); \
	BENCHMARK_CAPTURE(BM_Unpack64K, name##_compiled, #name, format, masked, true)

	KV_UNPACK_PAIR(V4_32, V4_32, false);
	KV_UNPACK_PAIR(V4_32_masked, V4_32, true);
	KV_UNPACK_PAIR(V4_16, V4_16, false);
	KV_UNPACK_PAIR(V4_16_masked, V4_16, true);
	KV_UNPACK_PAIR(V3_32, V3_32, false);
	KV_UNPACK_PAIR(V3_32_masked, V3_32, true);
	KV_UNPACK_PAIR(S_8, S_8, false);
	KV_UNPACK_PAIR(S_8_masked, S_8, true);

#undef KV_UNPACK_PAIR
} // namespace
