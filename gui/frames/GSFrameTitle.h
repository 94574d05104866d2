#pragma once

// The GS window's title: the plug-in's text, the video mode, the limiter, the
// frame rate, the CPU figures and the savestate slot.

#include <wx/string.h>

#include <cstdint>

struct GSFrameTitleInfo
{
	wxString pluginText;
	uint64_t smode2 = 0; // the GS's SMODE2 register
	bool frameLimitEnable = false;
	int frameLimitMode = 0; // 0 normal, 1 turbo, 2 slow motion
	double fps = 0.0;
	bool showCpuUsage = false; // the figures below are valid
	bool showVuUsage = false;  // VU1 runs on its own thread
	int eeUsage = 0, gsUsage = 0, vuUsage = 0, uiUsage = 0;
	int slot = 0;
};

wxString FormatGSFrameTitle(const GSFrameTitleInfo& info);
