/*
 * Averages the frame time over a ring of counter readings, where the slot after the newest holds
 * the oldest. Reset fills the ring with the present time but leaves the total frame count alone.
 */
#include "gui/app/FramerateManager.h"

#include "Utilities/HostSys.h"

FramerateManager::FramerateManager(CounterFn* counter, CounterFn* frequency)
	: m_counter(counter ? counter : &GetCPUTicks)
	, m_frequency(frequency ? frequency : &GetTickFrequency)
{
	Reset();
}

void FramerateManager::Reset()
{
	const int64_t now = m_counter();
	for (int64_t& sample : m_fpsqueue)
		sample = now;
	m_fpsqueue_writepos = 0;
	m_initpause = FramerateQueueDepth;
}

void FramerateManager::DoFrame()
{
	++m_ticks;
	m_fpsqueue_writepos = (m_fpsqueue_writepos + 1) % FramerateQueueDepth;
	m_fpsqueue[m_fpsqueue_writepos] = m_counter();
	// Stops at 1 because 64 samples enclose only 63 intervals.
	if (m_initpause > 1)
		--m_initpause;
}

double FramerateManager::GetFramerate() const
{
	if (m_initpause > FramerateMinValid)
		return 0.0;
	const uint64_t span = static_cast<uint64_t>(m_fpsqueue[m_fpsqueue_writepos]) -
		static_cast<uint64_t>(m_fpsqueue[(m_fpsqueue_writepos + 1) % FramerateQueueDepth]);
	// After 32 frames m_initpause is 32: a span of 640000 ticks gives 20000 per frame, or 50
	// frames per second at 1000000 ticks per second.
	const uint64_t frameTime = span / static_cast<uint64_t>(FramerateQueueDepth - m_initpause);
	// A counter that did not move (or a frequency not read yet) has no rate.
	if (frameTime == 0)
		return 0.0;
	return static_cast<double>(m_frequency()) / static_cast<double>(frameTime);
}
