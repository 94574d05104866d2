// A reset of the EE lets the GS thread and the VU1 thread finish what they
// were given first: the reset rewrites the memories and registers both of
// them read.

#include "core/pluginhost/pluginhost_support.h"

#include "ee/R5900CpuException.h"
#include "gs/MTGS.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"

#include "support/MemmapMachine.h"
#include "support/Vu1ThreadProgram.h"

namespace
{
	class EeResetWithThreads : public PluginHostFixture
	{
	protected:
		EmuCoreSettings savedConfig = EmuConfig;

		void SetUp() override
		{
			PluginHostFixture::SetUp();
			MemmapTest::Machine::Get().Reset();
		}
		void TearDown() override
		{
			PluginHostFixture::TearDown();
			EmuConfig = savedConfig;
		}
	};

	TEST_F(EeResetWithThreads, WaitsForTheGsThreadToDrainItsRing)
	{
		LoadAll(RecorderLibrary);
		host.Open();
		MtgsThread& mtgs = GetMtgs();
		mtgs.WaitForGs();
		recorder.Clear();

		// Two frames at 100 ms each: the second reaches the plug-in only after the first is done.
		recorder.SetResult("GSvsync.delayUs", 100000);
		mtgs.PostVsyncStart();
		mtgs.PostVsyncStart();
		eeCpuReset();

		// (The reset queues commands of its own, so the ring need not be empty now.)
		EXPECT_EQ(recorder.Count("GSvsync"), 2);
		EXPECT_EQ(mtgs.queuedVsyncs, 0);
		recorder.SetResult("GSvsync.delayUs", 0);
	}

	TEST_F(EeResetWithThreads, WaitsForTheVu1ThreadToEndItsProgram)
	{
		VuTest::StartLongVu1Program();
		eeCpuReset();

		EXPECT_TRUE(VuTest::Vu1ThreadIdle());
	}
} // namespace
