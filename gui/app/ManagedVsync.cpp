/*
 * Counts consecutive slow and fast frames against limits for the region and reports a vsync change
 * only on the frame where a run gets long enough.
 */
#include "gui/app/ManagedVsync.h"

namespace
{
	struct VsyncThresholds
	{
		double minFps;
		int tooSlowLimit;
		int fastEnoughLimit;
	};

	// PAL asks for fewer slow frames and more fast ones: its rate is lower.
	const VsyncThresholds& ThresholdsFor(GsRegionMode region)
	{
		static const VsyncThresholds ntsc = {59.0, 4, 12};
		static const VsyncThresholds pal = {49.2, 3, 15};
		return region == Region_PAL ? pal : ntsc;
	}
} // namespace

ManagedVsync::Action ManagedVsync::Frame(double fps, GsRegionMode region, bool limiterNormal)
{
	if (!limiterNormal)
	{
		m_vsyncOn = true;
		m_tooSlow = 0;
		m_fastEnough = 0;
		return Action_Off;
	}

	const VsyncThresholds& limits = ThresholdsFor(region);
	if (fps < limits.minFps)
	{
		m_fastEnough = 0;
		// The run has to exceed the limit: NTSC switches off on the fifth slow frame, PAL on the
		// fourth. A single fast frame starts the count again.
		if (++m_tooSlow > limits.tooSlowLimit && m_vsyncOn)
		{
			m_vsyncOn = false;
			return Action_Off;
		}
	}
	else
	{
		m_tooSlow = 0;
		if (++m_fastEnough > limits.fastEnoughLimit && !m_vsyncOn)
		{
			m_vsyncOn = true;
			return Action_On;
		}
	}
	return Action_None;
}
