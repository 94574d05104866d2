// GIF PATH3 speed: a GIF DMA (a chain of REF tags, 64 KB a block) of 1 MB
// of PACKED or IMAGE GS packets from EE memory into the null GS plug-in on
// the GS thread. Figures: host cycles per quadword (rdtsc from the channel's
// start until the GS thread has handed every packet to the plug-in, over all
// runs and for the fastest), the EE thread's share of them (until the channel
// has ended), and quadwords per second of wall time (the GS thread works
// beside the measured one).

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "gs/GifDma.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "hw/Dmac.h"
#include "hw/Hw.h"
#include "memory/Memory.h"
#include "pluginhost/PluginApi.h"
#include "pluginhost/Plugins.h"

#include "Utilities/Console.h"

#include "support/PluginPaths.h"

#include "HostCycles.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
	constexpr uint32_t TransferQwords = 0x10000; // 1 MB
	constexpr uint32_t PacketQwords = 0x1000;    // the GIFtag and its data
	constexpr uint32_t BlockQwords = 0x1000;     // one REF tag's block
	constexpr uint32_t DataBase = 0x00100000;    // the packets in EE RAM
	constexpr uint32_t TagBase = 0x00010000;     // the DMA chain
	constexpr uint32_t Chcr_Chain = DmaChcr_STR | (1u << 2);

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
				tag[2] = 0x521;                                                                  // RGBAQ, ST, XYZ2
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

	// EE memory and hardware, and the null plug-ins loaded and opened: the GS
	// one on its own thread.
	class Machine
	{
		EeMemoryReserve m_memory;
		SysCorePlugins m_host;

	public:
		Machine()
		{
			Console_SetActiveHandler(ConsoleWriter_Debugger);
			m_memory.Reserve(reinterpret_cast<void*>(EeMemoryPreferredBase));
			m_memory.Commit();
			m_memory.Reset();
			eeHwReset();
			const char* const libraries[PluginId_Count] = {"nullGS", "nullPAD", "nullSPU2", "nullCDVD", "nullUSB",
				"nullFW", "nullDEV9"};
			wxString paths[PluginId_Count];
			for (int id = 0; id < PluginId_Count; ++id)
				paths[id] = KvTest::PluginPath(libraries[id]);
			m_host.Load(paths);
			m_host.Open();
			gifUnit.Reset(false);
			std::memset(gsPrivRegs, 0, GsPrivRegsSize);
			eeHwReg32(DMAC_CTRL) = 1;
		}

		~Machine()
		{
			m_host.Close();
			m_host.Shutdown();
			GetMtgs().Cancel();
			m_host.Unload();
		}

		bool Ready() { return GetMtgs().IsGsPluginOpened(); }

		// The packets at DataBase and a chain that sends them block by block.
		void Load(const std::vector<uint8_t>& bytes)
		{
			std::memcpy(eeMemBase->Main + DataBase, bytes.data(), bytes.size());
			const uint32_t blocks = TransferQwords / BlockQwords;
			for (uint32_t b = 0; b < blocks; ++b)
			{
				const uint32_t id = b + 1 < blocks ? DmaTag_REF : DmaTag_REFE;
				const uint32_t tag[4] = {BlockQwords | (id << 28), DataBase + b * BlockQwords * 16, 0, 0};
				std::memcpy(eeMemBase->Main + TagBase + b * 16, tag, 16);
			}
		}

		static Machine& Get()
		{
			static Machine machine;
			return machine;
		}
	};

	// The channel started on the chain and its events run as they fall due,
	// without the EE in between. Whether it ended.
	bool sendPath3()
	{
		DmaChannelRegs& ch = dmaChannel(2);
		cpuRegs.pendingEvents &= ~(1u << EeEvent_GifDma);
		ch.chcr = Chcr_Chain;
		ch.madr = 0;
		ch.qwc = 0;
		ch.tadr = TagBase;
		gifDmaStart();
		for (int events = 0; events < 4096 && (cpuRegs.pendingEvents & (1u << EeEvent_GifDma)); ++events)
		{
			cpuRegs.pendingEvents &= ~(1u << EeEvent_GifDma);
			gifDmaInterrupt();
		}
		return !ch.Str() && ch.madr == DataBase + TransferQwords * 16;
	}

	void runTransfer(benchmark::State& state, GifTagFormat format)
	{
		Machine& machine = Machine::Get();
		if (!machine.Ready())
		{
			state.SkipWithError("the null GS plug-in did not open");
			return;
		}
		machine.Load(packets(format));
		MtgsThread& mtgs = GetMtgs();
		HostCycleMeter toGs, onEe;
		for (auto _ : state)
		{
			const uint64_t start = HostCycleMeter::Now();
			const bool ended = sendPath3();
			onEe.Add(start, TransferQwords);
			mtgs.WaitForGs();
			toGs.Add(start, TransferQwords);
			// Every packet parsed and handed on: nothing left unread on PATH3.
			if (!ended || gifUnit.path[2].state != GifPathState::Idle || gifUnit.path[2].gsReadBytes != 0)
			{
				state.SkipWithError("the GIF DMA did not send the whole chain to the GS");
				return;
			}
		}
		toGs.Report(state, "host_cycles_per_qw", "qw_per_second");
		onEe.Report(state, "ee_cycles_per_qw", "");
	}

	void BM_GifPath3Packed(benchmark::State& state) { runTransfer(state, GifFlg_Packed); }
	void BM_GifPath3Image(benchmark::State& state) { runTransfer(state, GifFlg_Image); }
} // namespace

BENCHMARK(BM_GifPath3Packed)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GifPath3Image)->Unit(benchmark::kMicrosecond)->UseRealTime();
