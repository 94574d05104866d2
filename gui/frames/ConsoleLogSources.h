#pragma once

// The console log sources the program log's "Sources" menu switches, and
// their load and save in the UI settings file (group "ConsoleLogSources").

#include <wx/string.h>

class IniInterface;

struct ConsoleLogSlot
{
	wxString ShortName;
	wxString Name;
	wxString Description;
	bool* Enabled; // null: the slot is a separator
	bool Default;

	bool IsSeparator() const { return Enabled == nullptr; }
	// The ini key: the source's category (none for these) and its short name.
	wxString IniKey() const { return L"." + ShortName; }
};

constexpr int ConsoleLogSourceCount = 8;
// Menu item of slot i.
constexpr int ConsoleLogSourceMenuBase = 256;

// The eight slots, in menu order.
const ConsoleLogSlot* ConsoleLogSourceList();

// "Devel" (DevConsoleEnabled) and each source's switch.
void LoadSaveConsoleLogSources(IniInterface& ini);
