#pragma once

// The small modal dialog that asks for a BIOS image when the configured one
// is missing or unusable: the BIOS selector panel with OK and Cancel. OK
// closes it only when the panel accepted the choice.

#include "gui/settings/ApplicableDialog.h"

class BiosSelectorPanel;

class BiosSelectorDialog : public BaseApplicableDialog
{
public:
	explicit BiosSelectorDialog(wxWindow* parent = nullptr);

	static wxString GetNameStatic();
	wxString GetDialogName() const override { return GetNameStatic(); }

	// Both rescan the BIOS folder first, so files added since appear.
	bool Show(bool show = true) override;
	int ShowModal() override;

	BiosSelectorPanel* GetSelectorPanel() const { return m_selpan; }

protected:
	void OnOkButton(wxCommandEvent& evt);
	void OnListDoubleClicked(wxCommandEvent& evt);

	BiosSelectorPanel* m_selpan;
};
