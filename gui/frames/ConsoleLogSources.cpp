/*
 * Keeps the switchable log sources in one table whose slots point at the live Enabled flags, so a
 * value loaded from the settings takes effect in the source itself.
 */
#include "gui/frames/ConsoleLogSources.h"

#include "gui/toolkit/SysExecutor.h"
#include "settings/TraceLog.h"

#include "Utilities/Console.h"
#include "Utilities/IniInterface.h"
#include "Utilities/kvThread.h"

namespace
{
	ConsoleLogSlot FromSource(LogSource& source, bool defaultOn)
	{
		return {source.GetShortName(), source.GetName(), source.GetDescription(), &source.Enabled, defaultOn};
	}

	ConsoleLogSlot Separator() { return {wxString(), wxString(), wxString(), nullptr, false}; }
} // namespace

const ConsoleLogSlot* ConsoleLogSourceList()
{
	// Built on the first call and kept until the program ends, so callers may hold the returned
	// pointer; the names are copied in once, while the switches are read through their pointers.
	static const ConsoleLogSlot slots[ConsoleLogSourceCount] = {
		FromSource(ConsoleLogs.EEout, true),
		FromSource(ConsoleLogs.IOPout, true),
		FromSource(ConsoleLogs.EErecPerf, false),
		Separator(),
		FromSource(ConsoleLogs.ELF, false),
		Separator(),
		FromSource(SysEventsLog, false),
		{ConLog_Threading.ShortName, ConLog_Threading.Name, ConLog_Threading.Description, &ConLog_Threading.Enabled, false},
	};
	return slots;
}

void LoadSaveConsoleLogSources(IniInterface& ini)
{
	ScopedIniGroup path(ini, L"ConsoleLogSources");
	ini.Entry(L"Devel", DevConsoleEnabled, false);
	const ConsoleLogSlot* slots = ConsoleLogSourceList();
	for (int i = 0; i < ConsoleLogSourceCount; ++i)
	{
		// A separator has a null Enabled, which must not be dereferenced below.
		if (!slots[i].IsSeparator())
			ini.Entry(slots[i].IniKey(), *slots[i].Enabled, slots[i].Default);
	}
}
