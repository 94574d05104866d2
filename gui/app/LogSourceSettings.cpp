#include "gui/app/LogSourceSettings.h"

#include "gui/toolkit/SysExecutor.h"

#include "settings/TraceLog.h"

#include "Utilities/Console.h"
#include "Utilities/kvThread.h"

namespace
{
	ConsoleLogSourceSlot Slot(LogSource& source, bool defaultEnabled)
	{
		return {source.Info.ShortName, source.Info.Name, source.Info.Description, &source.Enabled, defaultEnabled};
	}

	constexpr ConsoleLogSourceSlot Separator = {nullptr, nullptr, nullptr, nullptr, false};
} // namespace

// Read at static initialisation: every source here is constant-initialised.
const ConsoleLogSourceSlot ConsoleLogSourceList[ConsoleLogSourceCount] = {
	Slot(ConsoleLogs.EEout, true),
	Slot(ConsoleLogs.IOPout, true),
	Slot(ConsoleLogs.EErecPerf, false),
	Separator,
	Slot(ConsoleLogs.ELF, false),
	Separator,
	Slot(SysEventsLog, false),
	{ConLog_Threading.ShortName, ConLog_Threading.Name, ConLog_Threading.Description, &ConLog_Threading.Enabled, false},
};

void LoadSaveConsoleLogSources(IniInterface& ini)
{
	ScopedIniGroup group(ini, L"ConsoleLogSources");
	ini.Entry(L"Devel", DevConsoleEnabled, false);
	for (const ConsoleLogSourceSlot& slot : ConsoleLogSourceList)
		if (!slot.IsSeparator())
			ini.Entry(slot.GetIniKey(), *slot.Enabled, slot.DefaultEnabled);
}

void LoadSaveTraceLogSources(IniInterface& ini)
{
	ScopedIniGroup group(ini, L"TraceLogSources");
	for (TraceLogSource* source : TraceLogSourceList)
		if (source)
			ini.Entry(source->GetCategory() + L"." + source->GetShortName(), source->Enabled, false);
}
