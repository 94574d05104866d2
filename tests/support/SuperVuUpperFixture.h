#pragma once

// A fixture for SuperVU's upper-op emitters on one unit (the test's
// parameter): programs of pairs from pc 0 run on SuperVU alone or against
// the VU interpreter (the differential harness), under each clamp setting
// and each host path (plain SSE2, SSE3, SSE4.1) this host can run.

#include "x86/supervu/SuperVU.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"
#include "x86emitter/CpuDetect.h"

#include "support/SuperVuTestProgram.h"
#include "support/VuDifferential.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace KvTest
{
	class SuperVuUpperFixture : public ::testing::TestWithParam<unsigned>
	{
	protected:
		static constexpr uint32_t LowerNop = 0x8000033C; // MOVE VF0, VF0

		struct Pair
		{
			uint32_t upper, lower;
		};

		// "vuOverflow", "vuExtraOverflow", "vuSignOverflow".
		struct ClampMode
		{
			const char* name;
			bool overflow, extra, sign;
		};

		unsigned unit = GetParam();
		std::unique_ptr<SuperVuRecompiler> rec;
		std::unique_ptr<BaseVuCpuProvider> interp;
		VuDifferentialHarness harness{GetParam()};
		RecompilerSettings savedSettings = EmuConfig.Cpu.Recompiler;
		uint32_t savedFeatures = 0;

		void SetUp() override
		{
			VuTest::ResetMachine();
			if (unit)
			{
				rec.reset(new SuperVU1Recompiler());
				interp.reset(new VU1Interpreter());
			}
			else
			{
				rec.reset(new SuperVU0Recompiler());
				interp.reset(new VU0Interpreter());
			}
			rec->Reserve();
			rec->Reset();
			HostCpuCaps.Identify();
			savedFeatures = HostCpuCaps.Features;
		}

		void TearDown() override
		{
			EmuConfig.Cpu.Recompiler = savedSettings;
			HostCpuCaps.Features = savedFeatures;
			rec->Shutdown();
			rec.reset();
			VU0.VI[REG_VPU_STAT].UL = 0;
		}

		VuRegisters& Regs() const { return vuUnitRegs(unit); }

		static std::vector<ClampMode> ClampModes()
		{
			return {{"no clamps", false, false, false}, {"vuOverflow", true, false, false},
				{"vuOverflow and vuExtraOverflow", true, true, false}, {"all three", true, true, true}};
		}

		void SetClampMode(const ClampMode& mode)
		{
			EmuConfig.Cpu.Recompiler.vuOverflow = mode.overflow;
			EmuConfig.Cpu.Recompiler.vuExtraOverflow = mode.extra;
			EmuConfig.Cpu.Recompiler.vuSignOverflow = mode.sign;
		}

		// The host paths this host can run: plain SSE2, SSE3, SSE4.1.
		std::vector<uint32_t> HostPaths() const
		{
			const uint32_t plain = savedFeatures & ~(uint32_t)(CpuFeature_SSE3 | CpuFeature_SSE41);
			std::vector<uint32_t> paths = {plain};
			if (savedFeatures & CpuFeature_SSE3)
				paths.push_back(plain | CpuFeature_SSE3);
			if (savedFeatures & CpuFeature_SSE41)
				paths.push_back(savedFeatures);
			return paths;
		}

		static std::string PathName(uint32_t features)
		{
			return features & CpuFeature_SSE41 ? "SSE4.1" : features & CpuFeature_SSE3 ? "SSE3" : "SSE2";
		}

		// The pairs from pc 0, NOP pairs elsewhere; the last pair carries the E bit.
		void Write(std::vector<Pair> pairs)
		{
			for (uint32_t at = 0; at < harness.MicroSize(); at += 8)
				VuEnc::PutPair(Regs().microMemory, at, SvuTest::Nop, LowerNop);
			pairs.push_back({SvuTest::Nop | SvuTest::Ebit, LowerNop});
			for (size_t i = 0; i < pairs.size(); ++i)
				VuEnc::PutPair(Regs().microMemory, (uint32_t)i * 8, pairs[i].upper, pairs[i].lower);
		}

		// SuperVU alone from pc 0 until the program ends.
		void RunSuperVu()
		{
			rec->Reset();
			rec->Clear(0, harness.MicroSize());
			Regs().VI[REG_TPC].UL = 0;
			VU0.VI[REG_VPU_STAT].UL |= harness.RunningBit();
			rec->Execute(100000);
			EXPECT_FALSE(VU0.VI[REG_VPU_STAT].UL & harness.RunningBit());
		}

		// Both engines from the current state; every difference not documented fails.
		void ExpectSame()
		{
			harness.CaptureStart();
			rec->Reset();
			VuSnapshot a, r;
			const bool interpStopped = harness.RunOn(*interp, 0, 100000, 1, a);
			const bool recStopped = harness.RunOn(*rec, 0, 100000, 1, r);
			EXPECT_EQ(interpStopped, recStopped);
			for (const std::string& d : harness.Compare(a, r, !interpStopped))
				ADD_FAILURE() << d;
		}

		void SetVf(unsigned vf, std::initializer_list<uint32_t> lanes)
		{
			unsigned lane = 0;
			for (uint32_t v : lanes)
				Regs().VF[vf].UL[lane++] = v;
		}

		static uint32_t Bits(float f)
		{
			uint32_t u;
			std::memcpy(&u, &f, 4);
			return u;
		}
	};
} // namespace KvTest
