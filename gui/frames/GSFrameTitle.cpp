/*
 * Builds the title text of the GS window from a filled GSFrameTitleInfo, reading nothing else and
 * keeping no state.
 */
#include "gui/frames/GSFrameTitle.h"

namespace
{
	const wchar_t* LimiterText(bool enabled, int mode)
	{
		// A disabled limiter reads "None" whatever its mode.
		if (!enabled)
			return L"None";
		switch (mode)
		{
			case 0: return L"Normal";
			case 1: return L"Turbo";
			case 2: return L"Slomo";
			default: return L"None";
		}
	}
} // namespace

wxString FormatGSFrameTitle(const GSFrameTitleInfo& info)
{
	wxString cpuUsage;
	if (info.showCpuUsage)
	{
		if (info.showVuUsage)
			cpuUsage.Printf(L" | EE: %3d%% | GS: %3d%% | VU: %3d%% | UI: %3d%%", info.eeUsage, info.gsUsage, info.vuUsage, info.uiUsage);
		else
			cpuUsage.Printf(L" | EE: %3d%% | GS: %3d%% | UI: %3d%%", info.eeUsage, info.gsUsage, info.uiUsage);
	}
	// Bit 0 picks the scan mode and bit 1 the field mode: 1 reads "Interlaced (field)", 3 reads
	// "Interlaced (frame)".
	const wchar_t* interlace = (info.smode2 & 1) ? L"Interlaced" : L"Progressive";
	const wchar_t* frameField = (info.smode2 & 2) ? L"frame" : L"field";
	return wxString::Format(L"%s | %s (%s) | Limiter: %s | fps: %6.02f%s | State %d", info.pluginText, interlace,
		frameField, LimiterText(info.frameLimitEnable, info.frameLimitMode), info.fps, cpuUsage, info.slot);
}
