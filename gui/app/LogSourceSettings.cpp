#include "gui/app/LogSourceSettings.h"

#include "settings/TraceLog.h"

#include "Utilities/IniInterface.h"

void LoadSaveTraceLogSources(IniInterface& ini)
{
	ScopedIniGroup group(ini, L"TraceLogSources");
	for (TraceLogSource* source : TraceLogSourceList)
	{
		if (!source)
			continue;
		const wxString shortName = source->GetShortName();
		// A "/" in the name (as in "COP2/GPU") is a sub-group of the ini
		// file, the same way on load and save.
		ini.Entry(source->GetCategory() + L"." + (shortName.empty() ? wxString(source->GetName()) : shortName), source->Enabled, false);
	}
}
