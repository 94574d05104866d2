/*
 * Ties the disabled state of the buttons to the lifetime of an object, so they come back on an
 * early return or exception too.
 */
#include "gui/settings/DialogButtonsLock.h"

#include "gui/settings/PagedSettingsDialog.h"

#include <algorithm>

DialogButtonsLock::DialogButtonsLock(PagedSettingsDialog& dialog)
	: m_dialog(dialog)
{
	m_dialog.ApplyEnabling = false;
	for (wxWindowID id : {wxID_APPLY, wxID_OK, wxID_CANCEL})
	{
		if (wxWindow* button = m_dialog.FindWindow(id))
		{
			// Only the pointer is kept, so the button must outlive the lock or be dropped.
			m_buttons.push_back(button);
			button->Disable();
		}
	}
}

DialogButtonsLock::~DialogButtonsLock()
{
	for (wxWindow* button : m_buttons)
		button->Enable();
	m_dialog.ApplyEnabling = true;
}

void DialogButtonsLock::Drop(wxWindowID buttonId)
{
	m_buttons.erase(std::remove_if(m_buttons.begin(), m_buttons.end(), [buttonId](wxWindow* b) { return b->GetId() == buttonId; }),
		m_buttons.end());
}
