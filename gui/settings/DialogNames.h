#pragma once

// The names of the settings dialogs: their window names ("Dialog:" + name),
// the keys of their remembered positions, and what OpenOrFocusDialog and
// the opening by name look for.

#include <wx/chartype.h>

namespace DialogNames
{
	inline const wxChar* const CoreSettings = wxT("CoreSettings");         // emulation settings
	inline const wxChar* const InterfaceConfig = wxT("InterfaceConfig");   // appearance and themes
	inline const wxChar* const AppSettings = wxT("AppSettings");           // components
	inline const wxChar* const TraceLogSettings = wxT("TraceLogSettings"); // trace logs
	inline const wxChar* const AboutBox = wxT("AboutBox");
	inline const wxChar* const BiosSelector = wxT("BiosSelector");
	inline const wxChar* const McdConfig = wxT("McdConfig");       // memory-card manager
	inline const wxChar* const GameDatabase = wxT("GameDatabase"); // game database editor
} // namespace DialogNames
