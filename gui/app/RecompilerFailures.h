#pragma once

// What start-up tells the user when recompilers could not reserve their
// memory: each failed recompiler switched off in the settings, with a line
// saying why, and the dialog that lists them.

#include <wx/string.h>

class SysCpuProviderPack;
struct RecompilerSettings;

// Turns off what the failed recompilers of the pack leave unusable and
// answers the report: per failure its name, its display text and a blank line.
wxString DisableFailedRecompilers(const SysCpuProviderPack& pack, RecompilerSettings& options);

// The "KOLVO Recompiler Error(s)" dialog with the report, shown modally.
void ShowRecompilerFailures(const wxString& report);
