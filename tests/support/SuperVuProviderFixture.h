#pragma once

// The fixture of SuperVU's op tests: a SuperVU provider and the VU
// interpreter of one unit (the test's parameter), the settings, VU MXCSR and
// host features put back after each test, runs of SuperVU alone and of both
// engines from the same state, compared by the VU harness.

#include "x86/supervu/SuperVU.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"
#include "x86emitter/CpuDetect.h"

#include "support/VuDifferential.h"
#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace SvuTest
{
	class SuperVuProviderTest : public ::testing::TestWithParam<unsigned>
	{
	protected:
		unsigned unit = GetParam();
		std::unique_ptr<SuperVuRecompiler> rec;
		std::unique_ptr<BaseVuCpuProvider> interp;
		KvTest::VuDifferentialHarness harness{GetParam()};
		RecompilerSettings savedSettings = EmuConfig.Cpu.Recompiler;
		uint32_t savedMxcsr = VuMxcsrSetting;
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
			VuMxcsrSetting = savedMxcsr;
			HostCpuCaps.Features = savedFeatures;
			rec->Shutdown();
			rec.reset();
			VU0.VI[REG_VPU_STAT].UL = 0;
		}

		VuRegisters& Regs() const { return vuUnitRegs(unit); }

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

		// SuperVU alone from pc 0 until the program ends, compiled afresh
		// (code keeps the settings it was compiled under).
		void RunSuperVu()
		{
			rec->Reset();
			rec->Clear(0, harness.MicroSize());
			Regs().VI[REG_TPC].UL = 0;
			VU0.VI[REG_VPU_STAT].UL |= harness.RunningBit();
			rec->Execute(100000);
			EXPECT_FALSE(VU0.VI[REG_VPU_STAT].UL & harness.RunningBit());
		}

		// Both engines from the current state, from pc 0; every difference not documented fails.
		void ExpectSame()
		{
			harness.CaptureStart();
			rec->Reset();
			KvTest::VuSnapshot a, r;
			const bool interpStopped = harness.RunOn(*interp, 0, 100000, 1, a);
			const bool recStopped = harness.RunOn(*rec, 0, 100000, 1, r);
			EXPECT_EQ(interpStopped, recStopped);
			for (const std::string& d : harness.Compare(a, r, !interpStopped))
				ADD_FAILURE() << d;
		}
	};
} // namespace SvuTest
