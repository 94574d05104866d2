#pragma once

// The platform services the application changes: where the toolkit prints
// its messages, and a standard-paths object that puts the translation files
// in "Langs" beside the program.

#include <wx/apptrait.h>
#include <wx/stdpaths.h>

class KolvoStandardPaths : public wxStandardPaths
{
public:
	// The one instance, made on first use.
	static KolvoStandardPaths& Instance();

	// The executable's folder: the toolkit's own is /usr/local/share/<app>.
	wxString GetDataDir() const override;
	// The data folder + "Langs".
	wxString GetResourcesDir() const override;
};

class KolvoAppTraits : public wxGUIAppTraits
{
public:
	~KolvoAppTraits() override = default;
	// A CommandLineMessageOutput: dialogs in place of the console.
	wxMessageOutput* CreateMessageOutput() override;
	wxStandardPaths& GetStandardPaths() override;
};
