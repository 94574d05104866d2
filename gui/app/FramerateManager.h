#pragma once

// The frame-rate figure of the running machine: a ring of the counter readings
// of the last 64 frames.

#include <cstdint>

class FramerateManager
{
public:
	static constexpr int FramerateQueueDepth = 64;
	// The figure reads 0 until this many samples are missing no more.
	static constexpr int FramerateMinValid = 32;

	typedef int64_t CounterFn();

	// The counter and its ticks per second; the tests give their own.
	explicit FramerateManager(CounterFn* counter = nullptr, CounterFn* frequency = nullptr);

	// Every sample becomes the counter now; none is valid yet.
	void Reset();
	// One frame ended: the counter now becomes the newest sample.
	void DoFrame();
	// Frames per second over the valid samples; 0 until enough are valid, and
	// 0 when they span no time at all.
	double GetFramerate() const;

	int64_t Sample(unsigned index) const { return m_fpsqueue[index % FramerateQueueDepth]; }
	int Position() const { return m_fpsqueue_writepos; }
	int Unfilled() const { return m_initpause; }
	uint32_t FrameCount() const { return m_ticks; }

protected:
	CounterFn* m_counter;
	CounterFn* m_frequency;
	int64_t m_fpsqueue[FramerateQueueDepth];
	int m_fpsqueue_writepos;
	int m_initpause;      // samples not yet valid, never below 1
	uint32_t m_ticks = 0; // every frame counts
};
