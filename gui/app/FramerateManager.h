#pragma once

// The frame-rate figure of the running machine: a ring of the counter readings
// of the last 64 frames.

#include <cstdint>

class FramerateManager
{
public:
	static constexpr int FramerateQueueDepth = 64;

	FramerateManager() { Reset(); }

	// Every sample becomes the counter now; none is valid yet.
	void Reset();

	int64_t Sample(unsigned index) const { return m_fpsqueue[index % FramerateQueueDepth]; }
	int Position() const { return m_fpsqueue_writepos; }
	int Unfilled() const { return m_initpause; }

protected:
	int64_t m_fpsqueue[FramerateQueueDepth];
	int m_fpsqueue_writepos;
	int m_initpause;      // samples not yet valid, never below 1
	uint32_t m_ticks = 0; // every frame counts
};
