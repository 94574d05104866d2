#pragma once

// One row: the interface languages whose catalogues are there, and "Apply"
// to switch to the chosen one at once. The choice is stored as the
// settings' LanguageCode and LanguageId.

#include "gui/app/Language.h"
#include "gui/settings/ApplicableConfigPanel.h"

#include <functional>

class wxComboBox;

// The language rules apart from the window: which entry the stored code
// selects, and what a choice stores once the switch was tried.
namespace LanguageChoice
{
	typedef std::function<bool(int id, const wxString& canonicalName)> LanguageSwitch;

	// The display name to select for the settings' code (an empty code
	// becomes "default" in config); the last entry matching it ignoring case
	// wins, and with none the list's first display name.
	wxString DisplayNameForCode(const LanguageList& langs, AppConfig& config);
	// Stores the first entry shown as displayName exactly when switchTo
	// succeeds for it, else the system default.
	void StoreChoice(const LanguageList& langs, const wxString& displayName, const LanguageSwitch& switchTo, AppConfig& config);
} // namespace LanguageChoice

class LanguageSelectionPanel : public BaseApplicableConfigPanel
{
public:
	explicit LanguageSelectionPanel(wxWindow* parent);

	void Apply() override;
	void ReloadFromSettings() override;

	wxComboBox* GetComboBox() const { return m_picker; }
	const LanguageList& GetLanguages() const { return m_langs; }

protected:
	void OnApplyClicked(wxCommandEvent& evt);

	LanguageList m_langs;
	wxComboBox* m_picker;
};
