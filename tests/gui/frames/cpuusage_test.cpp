// The CPU-usage figures: the sampler's ring over clocks the test sets, the
// reset on a core-thread resume through the application's event source, and
// the real clocks against the kernel's own account of a spinning thread.
#include "gui/app/App.h"
#include "gui/frames/CpuUsageProvider.h"

#include "Utilities/HostSys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace
{
	struct ClockValues
	{
		uint64_t ee = 0, gs = 0, vu = 0, ui = 0;
		uint64_t ticks = 0;
		uint64_t ticksPerSecond = 1000000000; // nanoseconds, as the monotonic clock
	};

	class FakeClocks : public CpuUsageClocks
	{
	public:
		explicit FakeClocks(const ClockValues& values)
			: m_values(values)
		{
		}
		uint64_t EETime() override { return m_values.ee; }
		uint64_t GSTime() override { return m_values.gs; }
		uint64_t VUTime() override { return m_values.vu; }
		uint64_t CallingThreadTime() override { return m_values.ui; }
		uint64_t WallTicks() override { return m_values.ticks; }
		uint64_t TicksPerSecond() override { return m_values.ticksPerSecond; }

	private:
		const ClockValues& m_values;
	};

	std::unique_ptr<CpuUsageSampler> SamplerOver(const ClockValues& values)
	{
		return std::make_unique<CpuUsageSampler>(std::make_unique<FakeClocks>(values));
	}

	void ExpectAllSamplesAre(const CpuUsageSampler& sampler, const ClockValues& values)
	{
		for (int i = 0; i < CpuUsageSampler::SampleCount; ++i)
		{
			const CpuUsageSampler::Sample& s = sampler.GetSample(i);
			EXPECT_EQ(s.ee, values.ee) << i;
			EXPECT_EQ(s.gs, values.gs) << i;
			EXPECT_EQ(s.vu, values.vu) << i;
			EXPECT_EQ(s.ui, values.ui) << i;
			EXPECT_EQ(s.ticks, values.ticks) << i;
		}
	}

	// One second of wall clock in which the threads used the given tenths of a second.
	void AdvanceOneSecond(ClockValues& values, int eeTenths, int gsTenths, int vuTenths, int uiTenths)
	{
		values.ee += uint64_t(eeTenths) * 1000000;
		values.gs += uint64_t(gsTenths) * 1000000;
		values.vu += uint64_t(vuTenths) * 1000000;
		values.ui += uint64_t(uiTenths) * 1000000;
		values.ticks += values.ticksPerSecond;
	}

	// The kernel's count of the calling thread's CPU time, in clock ticks.
	uint64_t KernelThreadTicks()
	{
		const long tid = ::syscall(SYS_gettid);
		std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
		std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		// The name may hold spaces: the fields that follow start after its ')'.
		std::istringstream fields(all.substr(all.rfind(')') + 2));
		std::string field;
		uint64_t utime = 0, stime = 0;
		for (int index = 3; fields >> field; ++index)
		{
			if (index == 14)
				utime = std::stoull(field);
			if (index == 15)
			{
				stime = std::stoull(field);
				break;
			}
		}
		return utime + stime;
	}

	double MonotonicSeconds()
	{
		timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
	}
} // namespace

TEST(CpuUsageSampler, TheFiguresCoverTheLastThreeIntervals)
{
	ClockValues values;
	values.ticks = 5000;
	auto sampler = SamplerOver(values);
	ExpectAllSamplesAre(*sampler, values);
	EXPECT_TRUE(sampler->IsImplemented());

	// Each interval one second: the figures are the mean of the last three.
	const struct
	{
		int ee, gs, vu, ui; // tenths of the interval
		int wantEE, wantGS, wantVU, wantUI;
	} steps[] = {
		{3, 6, 0, 9, 30, 60, 0, 90},  // against a sample of the construction
		{9, 0, 0, 9, 60, 30, 0, 90},  // (3 + 9) / 2
		{0, 0, 3, 9, 40, 20, 10, 90}, // (3 + 9 + 0) / 3
		{0, 0, 3, 0, 30, 0, 20, 60},  // the first interval has left the window
		{0, 0, 3, 0, 0, 0, 30, 30},
		{10, 10, 10, 10, 33, 33, 53, 33},
	};
	for (const auto& step : steps)
	{
		AdvanceOneSecond(values, step.ee, step.gs, step.vu, step.ui);
		sampler->UpdateStats();
		EXPECT_EQ(sampler->GetEEPercent(), step.wantEE);
		EXPECT_EQ(sampler->GetGSPercent(), step.wantGS);
		EXPECT_EQ(sampler->GetVUPercent(), step.wantVU);
		EXPECT_EQ(sampler->GetUIPercent(), step.wantUI);
	}
}

TEST(CpuUsageSampler, ACoreThreadResumeRefillsTheRingSoTheTimeSuspendedDoesNotCount)
{
	ClockValues values;
	auto sampler = SamplerOver(values);
	AdvanceOneSecond(values, 10, 10, 10, 10);
	sampler->UpdateStats();
	EXPECT_EQ(sampler->GetEEPercent(), 100);

	// Suspended for a minute, nothing running; then resumed.
	values.ticks += 60 * values.ticksPerSecond;
	wxGetApp().DispatchCoreThreadEvent(CoreStatus_Resumed);
	ExpectAllSamplesAre(*sampler, values);

	AdvanceOneSecond(values, 5, 5, 5, 5);
	sampler->UpdateStats();
	EXPECT_EQ(sampler->GetEEPercent(), 50);
	EXPECT_EQ(sampler->GetUIPercent(), 50);

	// Other news of the core thread leave the ring alone.
	wxGetApp().DispatchCoreThreadEvent(CoreStatus_Suspended);
	EXPECT_NE(sampler->GetSample(0).ticks, sampler->GetSample(1).ticks);
}

TEST(CpuUsageSampler, NoTimePassedLongIntervalsAndEndedThreadsGiveFiguresInRange)
{
	const uint64_t second = 10000000; // 100 ns units
	const struct
	{
		const char* what;
		uint64_t wallTicks; // between construction and the update
		uint64_t ticksPerSecond;
		uint64_t eeBefore, eeAfter;
		int want;
	} cases[] = {
		{"no time passed", 0, 1000000000, 0, 5 * second, 0},
		{"no counter frequency", 1000000000, 0, 0, second, 0},
		{"two hours, half busy", 7200ull * 1000000000, 1000000000, 0, 3600 * second, 50},
		{"a day, all busy", 86400ull * 1000000000, 1000000000, 0, 86400 * second, 100},
		{"a counter of another frequency", 3579545ull * 4000, 3579545, 0, 1000 * second, 25},
		{"the thread ended", 1000000000, 1000000000, 7 * second, 0, 0},
	};
	for (const auto& c : cases)
	{
		ClockValues values;
		values.ticksPerSecond = c.ticksPerSecond;
		values.ee = c.eeBefore;
		auto sampler = SamplerOver(values);
		values.ee = c.eeAfter;
		values.ticks += c.wallTicks;
		sampler->UpdateStats();
		EXPECT_EQ(sampler->GetEEPercent(), c.want) << c.what;
		EXPECT_GE(sampler->GetEEPercent(), 0) << c.what;
		EXPECT_LE(sampler->GetEEPercent(), 100) << c.what;
	}
}

TEST(CpuUsageProvider, MeasuresTheCallingThreadAgainstTheKernelAndIdleEmulatorThreadsAsZero)
{
	InitTickFrequency();
	CpuUsageProvider provider;
	EXPECT_TRUE(provider.IsImplemented());

	const uint64_t kernelBefore = KernelThreadTicks();
	const double wallBefore = MonotonicSeconds();
	provider.UpdateStats(); // one interval of the ring: the reference covers it and the next
	volatile uint64_t sink = 0;
	while (MonotonicSeconds() - wallBefore < 0.5)
		sink = sink + 1;
	provider.UpdateStats();
	const double wall = MonotonicSeconds() - wallBefore;
	const double kernelPercent = double(KernelThreadTicks() - kernelBefore) / double(sysconf(_SC_CLK_TCK)) / wall * 100.0;

	// The kernel counts in clock ticks (10 ms here): allow them and the reads' spacing.
	EXPECT_NEAR(provider.GetUIPercent(), kernelPercent, 10.0);
	EXPECT_GT(provider.GetUIPercent(), 0);
	// None of the emulator's threads runs in this test.
	EXPECT_EQ(provider.GetEEPercent(), 0);
	EXPECT_EQ(provider.GetGSPercent(), 0);
	EXPECT_EQ(provider.GetVUPercent(), 0);
}
