/*
 * Builds a wizard page and empties its apply list before the window base destroys the child
 * panels.
 */
#include "gui/settings/ApplicableWizardPage.h"

wxIMPLEMENT_DYNAMIC_CLASS(ApplicableWizardPage, wxWizardPageSimple);

ApplicableWizardPage::ApplicableWizardPage(wxWizard* parent, wxWizardPage* prev)
	: wxWizardPageSimple(parent, prev)
{
}

ApplicableWizardPage::~ApplicableWizardPage() { m_ApplyState.Clear(); }
