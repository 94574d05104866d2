#pragma once

#include "settings/TraceLog.h"

// Formats one line (the source's prefix, then the text) and hands it to the
// source's WriteLine. Callers test the switches first; returns false.
bool traceLogWrite(const TraceLogSource& source, const char* fmt, ...);
