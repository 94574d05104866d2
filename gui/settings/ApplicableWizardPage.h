#pragma once

// A wizard page whose settings panels join its own apply list, applied when
// the wizard leaves the page forwards.

#include "gui/settings/PanelApplyList.h"

#include <wx/wizard.h>

// A click with this id that reaches the first-time wizard ends it with this
// code, and start-up builds a fresh wizard (in the newly chosen language).
const int kvID_RestartWizard = 4899;

class ApplicableWizardPage : public wxWizardPageSimple, public ApplyListHolder
{
	wxDECLARE_DYNAMIC_CLASS_NO_COPY(ApplicableWizardPage);

public:
	ApplicableWizardPage() = default; // for the class factory
	ApplicableWizardPage(wxWizard* parent, wxWizardPage* prev = nullptr);
	~ApplicableWizardPage() override;

	PanelApplyList& GetApplyList() override { return m_ApplyState; }
	// Asked before the page is applied; false keeps the wizard on the page.
	virtual bool PrepForApply() { return true; }

protected:
	PanelApplyList m_ApplyState;
};
