#pragma once

// The trace-log switches kept in the UI settings file (group
// "TraceLogSources"); the switches live in the source objects, global for the
// run. The console sources' group is the program log's (ConsoleLogSources.h).

class IniInterface;

void LoadSaveTraceLogSources(IniInterface& ini);
