#pragma once

// The log-source switches kept in the UI settings file: the program log's
// console sources (group "ConsoleLogSources", with the developer switch) and
// the trace-log sources (group "TraceLogSources"). The switches themselves
// live in the source objects, global for the run.

#include "Utilities/IniInterface.h"

#include <wx/string.h>

// One slot of the program log's source list; a slot without a switch stands
// for a separator.
struct ConsoleLogSourceSlot
{
	const wxChar* ShortName;
	const wxChar* Name;
	const wxChar* Description;
	bool* Enabled;
	bool DefaultEnabled;

	bool IsSeparator() const { return Enabled == nullptr; }
	// The ini key: the category (none for these sources), ".", the short name.
	wxString GetIniKey() const { return wxString(L".") + ShortName; }
};

constexpr int ConsoleLogSourceCount = 8;
extern const ConsoleLogSourceSlot ConsoleLogSourceList[ConsoleLogSourceCount];

void LoadSaveConsoleLogSources(IniInterface& ini);
void LoadSaveTraceLogSources(IniInterface& ini);
