/*
 * Lets the user pick the interface language and stores the choice in g_AppConfig. The panel fills
 * its combo box from EnumerateLanguages and leaves the matching rules to the LanguageChoice
 * functions, which work on display names in both directions. ReloadFromSettings turns the stored
 * code into a name to select, and Apply turns the selected name back into a code and id after
 * trying the switch.
 */
#include "gui/settings/LanguageSelectionPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/ApplicableWizardPage.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/sizer.h>

namespace LanguageChoice
{
	wxString DisplayNameForCode(const LanguageList& langs, AppConfig& config)
	{
		if (config.LanguageCode.IsEmpty())
			config.LanguageCode = L"default";
		wxString shown = langs.empty() ? wxString() : langs.front().DisplayName;
		// There is no break, so a later match replaces an earlier one.
		for (const LanguageEntry& entry : langs)
			if (entry.CanonicalName.IsSameAs(config.LanguageCode, false))
				shown = entry.DisplayName;
		return shown;
	}

	void StoreChoice(const LanguageList& langs, const wxString& displayName, const LanguageSwitch& switchTo, AppConfig& config)
	{
		// A language that cannot be switched to is stored as the system default.
		config.LanguageCode = L"default";
		config.LanguageId = wxLANGUAGE_DEFAULT;
		for (const LanguageEntry& entry : langs)
		{
			if (entry.DisplayName != displayName)
				continue;
			if (switchTo(entry.Id, entry.CanonicalName))
			{
				config.LanguageCode = entry.CanonicalName;
				config.LanguageId = entry.Id;
			}
			// Ends the search at the first match even if the switch failed; the defaults set above
			// then stand.
			return;
		}
	}
} // namespace LanguageChoice

LanguageSelectionPanel::LanguageSelectionPanel(wxWindow* parent)
	: BaseApplicableConfigPanel(parent, wxHORIZONTAL)
{
	EnumerateLanguages(m_langs);

	wxArrayString names;
	for (const LanguageEntry& entry : m_langs)
		names.Add(wxString::Format(L"%s", entry.DisplayName));

	// Sorting means that a position in the combo box is not an index into m_langs, which is why
	// Apply and ReloadFromSettings go by the name.
	m_picker = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, names, wxCB_READONLY | wxCB_SORT);

	wxButton* apply = new wxButton(this, kvID_RestartWizard, _("Apply"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
		L"button");
	apply->SetToolTip(_("Make this language my default right now!"));

	wxSizer& sizer = *GetSizer();
	sizer.AddSpacer(5);
	sizer.Add(m_picker, wxSizerFlags().Border(wxALL, 4));
	sizer.AddSpacer(5);
	sizer.Add(apply, wxSizerFlags().Border(wxALL, 4));
	sizer.AddSpacer(5);

	Bind(wxEVT_BUTTON, &LanguageSelectionPanel::OnApplyClicked, this, kvID_RestartWizard);
	m_picker->SetSelection(0);
}

void LanguageSelectionPanel::Apply()
{
	if (!m_picker)
		return;
	const int selection = m_picker->GetSelection();
	// No selection matches no entry: the system default is stored.
	LanguageChoice::StoreChoice(
		m_langs, selection == wxNOT_FOUND ? wxString() : m_picker->GetString(selection),
		[](int id, const wxString& name) { return SetLanguage(id, name); }, *g_AppConfig);
}

void LanguageSelectionPanel::ReloadFromSettings()
{
	if (!m_picker)
		return;
	// The fallback if the name is not found below, so that an earlier selection does not linger.
	m_picker->SetSelection(0);
	const int shown = m_picker->FindString(LanguageChoice::DisplayNameForCode(m_langs, *g_AppConfig), true);
	if (shown != wxNOT_FOUND)
		m_picker->SetSelection(shown);
}

void LanguageSelectionPanel::OnApplyClicked(wxCommandEvent& evt)
{
	// The click goes on to the wizard, which restarts in the new language.
	evt.Skip();
	// Skip only marks the event; the wizard sees it once this handler returns, by which time the
	// choice is stored.
	Apply();
}
