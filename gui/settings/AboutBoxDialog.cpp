/*
 * Builds the About box in its constructor: the texts first, then the two credit boxes side by
 * side, the links, the logo and the closing button, stacked in the dialog's sizer. The lower size
 * limits are set in two steps: the width goes in with the creation options, the height only after
 * Fit, when the finished layout can be measured.
 */
#include "gui/settings/AboutBoxDialog.h"

#include "gui/app/EmbeddedImage.h"
#include "gui/settings/DialogNames.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <algorithm>

namespace
{
	const wxChar* const WebsiteAddress = L"https://kolvo.example.org/";
	const wxChar* const RepositoryAddress = L"https://kolvo.example.org/source/";

	// A list of names, then per section a blank line, its heading and its names.
	const wxChar* const DevelopersText = L"Ilya Varenko, Mirela Oston, Tomas Kerbel"
										 L"\n\n%s: Anders Pelin, Nadia Rusko"
										 L"\n\n%s: Kerry Lund, Oskar Venn"
										 L"\n\n%s: Hanne Brix";
	// The two %s here and the three in the text above are filled in the constructor, and must
	// match the number and order of the arguments there.
	const wxChar* const ContributorsText = L"Piet Morava, Lina Sorell, Jorge Almen"
										   L"\n\n%s: Rafael Tonder, Emi Kasai"
										   L"\n\n%s: the testers and translators of KOLVO";

	const int MinWidth = 460;
	const int MinHeight = 400;
} // namespace

AboutBoxDialog::AboutBoxDialog(wxWindow* parent)
	: wxDialogWithHelpers(parent, wxString::Format(_("About %s"), wxTheApp->GetAppDisplayName()), [] {
		// An immediately called lambda, because the base class needs the options before the
		// constructor's body can run.
		DialogCreationOptions options = MakeStandardDialogOptions().SetResize();
		options.MinimumSize.SetWidth(MinWidth);
		return options;
	}())
	, m_bitmap_logo(this, wxID_ANY, wxBitmap(EmbeddedImage(EmbeddedImage_AboutLogo).Get()), wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER, L"staticBitmap")
{
	const wxString developers =
		wxString::Format(DevelopersText, _("Previous versions"), _("Betatesting"), _("Webmasters"));
	const wxString contributors = wxString::Format(ContributorsText, _("Plugin Specialists"), _("Special thanks to"));

	kvStaticText* developersText = NewText(developers);
	// Only the width is forced; the height the text already asks for is kept. 240 here and 200
	// below are lower limits, which the growing columns may exceed.
	developersText->SetMinSize(wxSize(240, developersText->GetMinSize().GetHeight()));
	kvStaticText* contributorsText = NewText(contributors);
	contributorsText->SetMinSize(wxSize(200, contributorsText->GetMinSize().GetHeight()));

	wxFlexGridSizer* credits = new wxFlexGridSizer(2, 0, 4);
	// Spare width is shared 4 to 3: 70 extra pixels give the developers 40 and the contributors
	// 30.
	credits->AddGrowableCol(0, 4);
	credits->AddGrowableCol(1, 3);
	const wxSizerFlags inBox = wxSizerFlags().Expand().Border(wxALL, 4);
	// Capturing by reference holds because the lambda is called only within this constructor. The
	// box gets an empty caption, its heading being a bold text inside.
	auto addCreditsBox = [&](const wxString& heading, kvStaticText* text) {
		wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, this, wxEmptyString);
		kvStaticHeading* title = NewHeading(heading);
		title->SetBold();
		box->Add(title, inBox);
		box->Add(text, inBox);
		credits->Add(box, inBox);
	};
	addCreditsBox(_("Developers"), developersText);
	addCreditsBox(_("Contributors"), contributorsText);

	wxBoxSizer* logoRow = new wxBoxSizer(wxHORIZONTAL);
	logoRow->AddStretchSpacer(1);
	// The logo is a member rather than a heap object, so its address is passed; a sizer item does
	// not delete its window.
	logoRow->Add(&m_bitmap_logo, wxSizerFlags().Border(wxALL, 4));
	logoRow->AddStretchSpacer(1);

	wxSizer& sizer = *GetSizer();
	sizer.AddSpacer(4);
	// The display name, as the title and every other window spell it (the
	// application name is the lower-case program name).
	kvStaticText* name = NewText(wxTheApp->GetAppDisplayName());
	name->SetBold();
	sizer.Add(name, wxSizerFlags().Expand());
	sizer.Add(NewText(_("A Playstation 2 Emulator")), wxSizerFlags().Expand());
	sizer.Add(credits, wxSizerFlags().Expand().Border(wxALL, 4));
	const wxSizerFlags link = wxSizerFlags(1).Border(wxALL, 3).Center();
	sizer.Add(new wxHyperlinkCtrl(this, wxID_ANY, _("KOLVO Official Website and Forums"), WebsiteAddress,
				  wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, L"hyperlink"),
		link);
	sizer.Add(new wxHyperlinkCtrl(this, wxID_ANY, _("KOLVO Official Git Repository at GitHub"), RepositoryAddress,
				  wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE, L"hyperlink"),
		link);
	sizer.Add(logoRow, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(new wxButton(this, wxID_OK, _("I've seen enough"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
				  L"button"),
		kvSizerFlags::StdCenter());

	Fit();
	const wxSize minSize = GetMinSize();
	// A minimum of -1 means unset in wxWidgets, so unless both sides are positive the best size is
	// used instead. A natural height of 520 then stays 520, while 350 is raised to 400.
	const int natural = minSize.GetWidth() > 0 && minSize.GetHeight() > 0 ? minSize.GetHeight() : GetBestSize().GetHeight();
	SetMinHeight(std::max(MinHeight, natural));
}

wxString AboutBoxDialog::GetNameStatic()
{
	return DialogNames::AboutBox;
}
