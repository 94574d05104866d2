#pragma once

// Managed vertical sync: the GS plug-in's vsync goes off after a run of frames
// too slow for the region's rate and on again after a run fast enough.

#include "settings/Config.h"

class ManagedVsync
{
public:
	// What the frame asks of the GS plug-in's vsync.
	enum Action
	{
		Action_None = -1,
		Action_Off = 0,
		Action_On = 1,
	};

	// One frame at fps. limiterNormal: the frame limiter is on and in its
	// normal mode; otherwise vsync goes off and the counts start again.
	Action Frame(double fps, GsRegionMode region, bool limiterNormal);

	bool IsVsyncOn() const { return m_vsyncOn; }
	int TooSlowCount() const { return m_tooSlow; }
	int FastEnoughCount() const { return m_fastEnough; }

private:
	bool m_vsyncOn = true;
	int m_tooSlow = 0;
	int m_fastEnough = 0;
};
