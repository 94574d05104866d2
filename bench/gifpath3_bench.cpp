// GIF PATH3 speed: 1 MB of PACKED or IMAGE GS packets sent on PATH3 into
// the null GS plug-in on the GS thread. Figures: host cycles per quadword
// (rdtsc from the start of the transfer until the GS thread has handed every
// packet to the plug-in), the EE thread's share of them (until the transfer
// has taken the last quadword), and quadwords per second of wall time (the
// GS thread works beside the measured one).

#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "pluginhost/PluginApi.h"
#include "pluginhost/Plugins.h"

#include "Utilities/Console.h"

#include "support/PluginPaths.h"

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <cstring>
#include <vector>

namespace
{
	constexpr uint32_t TransferQwords = 0x10000; // 1 MB
	constexpr uint32_t PacketQwords = 0x1000;    // the GIFtag and its data
	constexpr uint32_t SliceQwords = 0x1000;     // a DMA block

	// GS packets of PacketQwords each, EOP on every tag.
	std::vector<uint8_t> packets(GifTagFormat format)
	{
		std::vector<uint8_t> bytes(TransferQwords * 16);
		uint32_t seed = 0x9E3779B9;
		for (size_t i = 0; i < bytes.size(); i += 4)
		{
			seed = seed * 1664525u + 1013904223u;
			std::memcpy(&bytes[i], &seed, 4);
		}
		for (uint32_t at = 0; at < TransferQwords; at += PacketQwords)
		{
			uint32_t tag[4];
			if (format == GifFlg_Packed)
			{
				// RGBAQ, ST, XYZ2 per vertex: 3 * 1365 quadwords after the tag.
				tag[0] = 1365 | 0x8000u;
				tag[1] = (1u << 14) | (6u << 15) | (uint32_t(GifFlg_Packed) << 26) | (3u << 28); // PRE, PRIM: a triangle strip
				tag[2] = 0x521;                                                               // RGBAQ, ST, XYZ2
				tag[3] = 0;
			}
			else
			{
				tag[0] = (PacketQwords - 1) | 0x8000u;
				tag[1] = uint32_t(GifFlg_Image) << 26;
				tag[2] = tag[3] = 0;
			}
			std::memcpy(&bytes[at * 16], tag, 16);
		}
		return bytes;
	}

	// The null plug-ins loaded and opened: the GS one on its own thread.
	class Machine
	{
		SysCorePlugins m_host;

	public:
		Machine()
		{
			Console_SetActiveHandler(ConsoleWriter_Debugger);
			const char* const libraries[PluginId_Count] = {"nullGS", "nullPAD", "nullSPU2", "nullCDVD", "nullUSB",
				"nullFW", "nullDEV9"};
			wxString paths[PluginId_Count];
			for (int id = 0; id < PluginId_Count; ++id)
				paths[id] = KvTest::PluginPath(libraries[id]);
			m_host.Load(paths);
			m_host.Open();
			gifUnit.Reset(false);
			std::memset(gsPrivRegs, 0, GsPrivRegsSize);
		}

		~Machine()
		{
			m_host.Close();
			m_host.Shutdown();
			GetMtgs().Cancel();
			m_host.Unload();
		}

		bool Ready() { return GetMtgs().IsGsPluginOpened(); }

		static Machine& Get()
		{
			static Machine machine;
			return machine;
		}
	};

	// The transfer as the GIF DMA makes it: block after block into PATH3.
	// The quadwords PATH3 took.
	uint64_t sendPath3(const std::vector<uint8_t>& bytes)
	{
		uint64_t taken = 0;
		for (uint32_t at = 0; at < TransferQwords; at += SliceQwords)
			taken += gifUnit.TransferPathData(GifTransferType::Dma, &bytes[at * 16], SliceQwords * 16, true) / 16;
		return taken;
	}

	void runTransfer(benchmark::State& state, GifTagFormat format)
	{
		Machine& machine = Machine::Get();
		if (!machine.Ready())
		{
			state.SkipWithError("the null GS plug-in did not open");
			return;
		}
		const std::vector<uint8_t> bytes = packets(format);
		MtgsThread& mtgs = GetMtgs();
		uint64_t hostCycles = 0, eeCycles = 0, quadwords = 0;
		for (auto _ : state)
		{
			const uint64_t start = __rdtsc();
			const uint64_t taken = sendPath3(bytes);
			const uint64_t sent = __rdtsc();
			mtgs.WaitForGs();
			hostCycles += __rdtsc() - start;
			eeCycles += sent - start;
			if (taken != TransferQwords)
			{
				state.SkipWithError("PATH3 did not take the whole transfer");
				return;
			}
			quadwords += taken;
		}
		const double qw = double(quadwords ? quadwords : 1);
		state.counters["host_cycles_per_qw"] = double(hostCycles) / qw;
		state.counters["ee_cycles_per_qw"] = double(eeCycles) / qw;
		state.counters["qw_per_second"] = benchmark::Counter(double(quadwords), benchmark::Counter::kIsRate);
	}

	void BM_GifPath3Packed(benchmark::State& state) { runTransfer(state, GifFlg_Packed); }
	void BM_GifPath3Image(benchmark::State& state) { runTransfer(state, GifFlg_Image); }
} // namespace

BENCHMARK(BM_GifPath3Packed)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GifPath3Image)->Unit(benchmark::kMicrosecond)->UseRealTime();
