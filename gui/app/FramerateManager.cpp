#include "gui/app/FramerateManager.h"

#include "Utilities/HostSys.h"

void FramerateManager::Reset()
{
	const int64_t now = GetCPUTicks();
	for (int64_t& sample : m_fpsqueue)
		sample = now;
	m_fpsqueue_writepos = 0;
	m_initpause = FramerateQueueDepth;
}
