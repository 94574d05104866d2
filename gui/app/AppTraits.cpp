/*
 * Supplies the toolkit with the application's own services: CreateTraits makes the traits object,
 * which in turn gives out the message output and the shared standard-paths object, whose resources
 * folder is built on its data folder.
 */
#include "gui/app/AppTraits.h"

#include "gui/app/App.h"
#include "gui/app/CommandLineMessageOutput.h"

#include <wx/filename.h>

KolvoStandardPaths& KolvoStandardPaths::Instance()
{
	static KolvoStandardPaths paths;
	return paths;
}

wxString KolvoStandardPaths::GetDataDir() const
{
	return wxFileName(GetExecutablePath()).GetPath();
}

wxString KolvoStandardPaths::GetResourcesDir() const
{
	return GetDataDir() + wxFILE_SEP_PATH + L"Langs";
}

wxMessageOutput* KolvoAppTraits::CreateMessageOutput()
{
	return new CommandLineMessageOutput();
}

wxStandardPaths& KolvoAppTraits::GetStandardPaths()
{
	return KolvoStandardPaths::Instance();
}

wxAppTraits* KolvoApp::CreateTraits()
{
	return new KolvoAppTraits();
}
