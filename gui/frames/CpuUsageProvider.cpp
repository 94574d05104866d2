/*
 * Turns running CPU-time counters into percentages by comparing samples in a small ring. Each
 * update overwrites one slot, steps the index to the oldest remaining sample and divides the
 * thread time used between the two by the wall time. When the core resumes, the listener refills
 * the ring, so time spent suspended does not dilute the next figures. The provider only forwards
 * to a sampler it owns.
 */
#include "gui/frames/CpuUsageProvider.h"

#include "gs/MTGS.h"
#include "system/SysCoreThread.h"
#include "vu/MTVU.h"

#include "Utilities/HostSys.h"
#include "Utilities/kvThread.h"

#include <climits>

namespace
{
	constexpr uint64_t UnitsPerSecond = 10000000; // 100 ns units

	// A thread that ended or started again between the samples counts as idle.
	uint64_t Difference(uint64_t newer, uint64_t older) { return newer > older ? newer - older : 0; }
} // namespace

// --------------------------------------------------------------------------------------
//  EmulatorThreadClocks
// --------------------------------------------------------------------------------------
uint64_t EmulatorThreadClocks::EETime() { return GetCoreThread().GetCpuTime(); }
uint64_t EmulatorThreadClocks::GSTime() { return GetMtgs().GetCpuTime(); }
uint64_t EmulatorThreadClocks::VUTime() { return mtvuThread.GetCpuTime(); }
// Measures whichever thread makes the call, so the UI figure belongs to the thread that takes the
// samples.
uint64_t EmulatorThreadClocks::CallingThreadTime() { return Threading::GetThreadCpuTime(); }
uint64_t EmulatorThreadClocks::WallTicks() { return uint64_t(GetCPUTicks()); }
uint64_t EmulatorThreadClocks::TicksPerSecond() { return uint64_t(GetTickFrequency()); }

// --------------------------------------------------------------------------------------
//  CpuUsageSampler
// --------------------------------------------------------------------------------------
CpuUsageSampler::CpuUsageSampler(std::unique_ptr<CpuUsageClocks> clocks)
	: m_clocks(clocks ? std::move(clocks) : std::make_unique<EmulatorThreadClocks>())
	, m_listener(*this)
	, m_samples()
	, m_writeIndex(0)
	, m_eePercent(0)
	, m_gsPercent(0)
	, m_vuPercent(0)
	, m_uiPercent(0)
{
	Reset();
}

void CpuUsageSampler::Take(Sample& sample)
{
	sample.ee = m_clocks->EETime();
	sample.gs = m_clocks->GSTime();
	sample.vu = m_clocks->VUTime();
	sample.ui = m_clocks->CallingThreadTime();
	sample.ticks = m_clocks->WallTicks();
}

void CpuUsageSampler::Reset()
{
	// With every slot set to about the same moment, the next update covers only the time since
	// this call. The stored percentages stay as they are until then.
	for (Sample& sample : m_samples)
		Take(sample);
}

uint64_t CpuUsageSampler::TicksTo100ns(uint64_t ticks, uint64_t ticksPerSecond)
{
	// For example, 2500 ticks at 1000 per second give 2 * 10^7 for the whole seconds plus 500 *
	// 10^7 / 1000 = 5000000 for the rest, 25000000 in all.
	if (ticksPerSecond == 0)
		return 0;
	// Whole seconds first: ticks * 10^7 alone overflows after half an hour of nanoseconds.
	return ticks / ticksPerSecond * UnitsPerSecond + ticks % ticksPerSecond * UnitsPerSecond / ticksPerSecond;
}

int CpuUsageSampler::Percent(uint64_t busy, uint64_t elapsed)
{
	if (elapsed == 0)
		return 0;
	// Rounds down: 3333333 busy units of 10000000 elapsed give 33. The result is limited to
	// INT_MAX, not to 100.
	const uint64_t percent = busy * 100 / elapsed;
	return percent > uint64_t(INT_MAX) ? INT_MAX : int(percent);
}

void CpuUsageSampler::UpdateStats()
{
	// A reference, so it shows the values that Take stores on the next line.
	const Sample& newest = m_samples[m_writeIndex];
	Take(m_samples[m_writeIndex]);
	// The mask wraps the index, which needs SampleCount to be a power of two. After writing slot 3
	// the index becomes 0, the slot filled three updates earlier and the next to be overwritten.
	m_writeIndex = (m_writeIndex + 1) & (SampleCount - 1);
	const Sample& oldest = m_samples[m_writeIndex];

	const uint64_t elapsed = TicksTo100ns(Difference(newest.ticks, oldest.ticks), m_clocks->TicksPerSecond());
	m_eePercent = Percent(Difference(newest.ee, oldest.ee), elapsed);
	m_gsPercent = Percent(Difference(newest.gs, oldest.gs), elapsed);
	m_vuPercent = Percent(Difference(newest.vu, oldest.vu), elapsed);
	m_uiPercent = Percent(Difference(newest.ui, oldest.ui), elapsed);
}

// --------------------------------------------------------------------------------------
//  CpuUsageProvider
// --------------------------------------------------------------------------------------
CpuUsageProvider::CpuUsageProvider()
	: m_implementation(std::make_unique<CpuUsageSampler>())
{
}

CpuUsageProvider::~CpuUsageProvider() = default;
