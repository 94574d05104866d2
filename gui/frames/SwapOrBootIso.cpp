// STAND-IN until the main-menu commands land: no confirmation dialog and no
// reset; the image becomes the current one and the machine takes it when it
// resumes, as a swap does. The commands' own SwapOrBootIso replaces this file.
#include "gui/frames/SwapOrBootIso.h"

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/frames/MainFrame.h"

#include "system/CoreThreadScope.h"

#include "Utilities/Console.h"
#include "Utilities/StringHelpers.h"

wxString MakeIsoSelectedMessage()
{
	return GetTranslatedString(L"You have selected the following ISO image into KOLVO:\n\n");
}

wxWindowID SwapOrBootIso(wxWindow*, ICoreThreadScope& scope, const wxString& path, const wxString&)
{
	AppConfig& config = *g_AppConfig;
	if (config.CdvdSource == CDVDsrc_Iso && path == config.CurrentIso)
	{
		scope.AllowResume();
		return wxID_CANCEL;
	}
	config.CdvdSource = CDVDsrc_Iso;
	config.CurrentIso = path;
	MainFrame* frame = wxTheApp ? dynamic_cast<MainFrame*>(wxGetApp().GetMainFrame()) : nullptr;
	if (frame)
		frame->ApplyCdvdSourceToMenu();
	Console.WriteLn(L"HotSwapping to new ISO src image!");
	scope.AllowResume();
	return wxID_CANCEL;
}
