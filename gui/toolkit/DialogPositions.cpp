/*
 * Keeps one replaceable function that supplies the dialogs' settings object and is asked afresh on
 * each request.
 */
#include "gui/toolkit/DialogPositions.h"

#include <wx/confbase.h>

namespace
{
	// False stops wxWidgets from creating a configuration object when there is none, so the result
	// can be null.
	wxConfigBase* CurrentConfig() { return wxConfigBase::Get(false); }

	kvDialogSettingsProvider s_provider = &CurrentConfig;
} // namespace

void kvSetDialogSettingsProvider(kvDialogSettingsProvider provider)
{
	s_provider = provider ? provider : &CurrentConfig;
}

wxConfigBase* kvGetDialogSettings() { return s_provider(); }
