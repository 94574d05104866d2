// VIF1 and the GS plug-in: DIRECT and DIRECTHL packets reach a recording
// GS plug-in through PATH2 and the GS thread, and a GS download reads back
// through the ring and GSreadFIFO2.

#include "core/pluginhost/pluginhost_support.h"

#include "ee/R5900.h"
#include "gs/Gif.h"
#include "gs/MTGS.h"
#include "hw/Hw.h"
#include "memory/Memory.h"
#include "settings/Config.h"
#include "vif/Vif.h"
#include "vif/VifCommands.h"
#include "vif/VifDma.h"
#include "vif/VifHw.h"

#include <cstring>
#include <memory>

namespace
{
	uint32_t vifcode(uint32_t cmd, uint32_t imm) { return (cmd << 24) | (imm & 0xFFFF); }

	class VifGsPluginTest : public PluginHostFixture
	{
	protected:
		EmuCoreSettings savedConfig = EmuConfig;
		MtgsThread& mtgs = GetMtgs();
		std::unique_ptr<EeMemoryLayout> memory{new EeMemoryLayout()};
		EeMemoryLayout* savedBase = nullptr;

		void SetUp() override
		{
			PluginHostFixture::SetUp();
			std::memset(eeHwImage, 0, sizeof(eeHwImage));
			std::memset(&cpuRegs, 0, sizeof(cpuRegs));
			gifUnit.Reset(false);
			vif1Reset();
			savedBase = eeMemBase;
			eeMemBase = memory.get();
			eeHwReg32(DMAC_CTRL) = 1;
		}

		void TearDown() override
		{
			eeMemBase = savedBase;
			PluginHostFixture::TearDown();
			EmuConfig = savedConfig;
			gifUnit.Reset(false);
		}

		CallList GsCalls() const
		{
			CallList gs;
			for (const std::string& call : recorder.Calls())
				if (call.compare(0, 2, "GS") == 0)
					gs.push_back(call);
			return gs;
		}
	};

	TEST_F(VifGsPluginTest, DirectPacketsReachThePlugin)
	{
		OpenRecorderGs();
		// An IMAGE tag of one quadword with EOP, then its quadword; once by DIRECT, once by DIRECTHL.
		const uint32_t words[] = {vifcode(0x50, 2), 0x8001, 2u << 26, 0, 0, 1, 2, 3, 4,
			vifcode(0x51, 2), 0x8001, 2u << 26, 0, 0, 5, 6, 7, 8};
		vif1TransferBlock(words, 9, false);
		vif1TransferBlock(words + 9, 9, false);
		mtgs.WaitForGs();
		const CallList expected = {"GSgifTransfer(2, 00008001 08000000 00000000 00000000)",
			"GSgifTransfer(2, 00008001 08000000 00000000 00000000)"};
		EXPECT_EQ(GsCalls(), expected);
		EXPECT_EQ(0u, vif1State.command);
		EXPECT_TRUE(gifUnit.path[1].IsDone());
	}

	TEST_F(VifGsPluginTest, DownloadReadsBackThroughTheRing)
	{
		OpenRecorderGs();
		std::memset(memory->Main + 0x2000, 0xCC, 64);
		vifMadr(1) = 0x2000;
		vifQwc(1) = 4;
		vifChcr(1) = 1u << 8; // towards memory
		vif1State.downloadQwords = 2;
		vif1DmaStart();
		for (int i = 0; i < 4 && (vifChcr(1) & (1u << 8)); ++i)
			vif1DmaEvent();
		const CallList expected = {"GSinitReadFIFO2(2)", "GSreadFIFO2(2)"};
		EXPECT_EQ(GsCalls(), expected);
		const uint64_t* q = reinterpret_cast<const uint64_t*>(memory->Main + 0x2000);
		EXPECT_EQ(~q[0], q[1]) << "the plug-in's quadwords";
		EXPECT_EQ(~q[2], q[3]);
		for (int i = 4; i < 8; ++i)
			EXPECT_EQ(0u, q[i]) << "zero-filled up to QWC";
		EXPECT_FALSE(vifChcr(1) & (1u << 8));
	}
} // namespace
