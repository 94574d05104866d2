#include "gui/app/LogSourceSettings.h"

#include "settings/TraceLog.h"

#include "Utilities/IniInterface.h"

void LoadSaveTraceLogSources(IniInterface& ini)
{
	ScopedIniGroup group(ini, L"TraceLogSources");
	for (TraceLogSource* source : TraceLogSourceList)
		if (source)
			ini.Entry(source->GetCategory() + L"." + source->GetShortName(), source->Enabled, false);
}
