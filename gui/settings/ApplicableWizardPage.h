#pragma once

// A wizard page whose settings panels join its own apply list, applied when
// the wizard leaves the page forwards.

#include "gui/settings/PanelApplyList.h"

#include <wx/wizard.h>

class ApplicableWizardPage : public wxWizardPageSimple, public ApplyListHolder
{
	wxDECLARE_DYNAMIC_CLASS_NO_COPY(ApplicableWizardPage);

public:
	ApplicableWizardPage() = default; // for the class factory
	ApplicableWizardPage(wxWizard* parent, wxWizardPage* prev = nullptr);
	~ApplicableWizardPage() override;

	PanelApplyList& GetApplyList() override { return m_ApplyState; }

protected:
	PanelApplyList m_ApplyState;
};
