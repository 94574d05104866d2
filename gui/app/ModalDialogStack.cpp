#include "gui/app/ModalDialogStack.h"

#include <gtk/gtk.h>

#include <algorithm>

void ModalDialogStack::Install()
{
	if (m_installed)
		return;
	Register();
	m_installed = true;
}

void ModalDialogStack::Remove()
{
	if (!m_installed)
		return;
	Unregister();
	m_installed = false;
	m_open.clear();
}

int ModalDialogStack::Enter(wxDialog* dialog)
{
	m_open.emplace_back(dialog);
	return wxID_NONE;
}

void ModalDialogStack::Exit(wxDialog* dialog)
{
	m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [dialog](const wxWeakRef<wxDialog>& open) {
		return open.get() == dialog;
	}),
		m_open.end());
}

// A dialog deleted while shown (or one another hook kept from showing) reports no end.
void ModalDialogStack::DropClosed()
{
	while (!m_open.empty() && !m_open.back())
		m_open.pop_back();
}

bool ModalDialogStack::HasOpenDialog() const
{
	return std::any_of(m_open.begin(), m_open.end(), [](const wxWeakRef<wxDialog>& open) { return open.get() != nullptr; });
}

bool ModalDialogStack::EndInnermostDialog()
{
	DropClosed();
	if (m_open.empty())
		return false;
	wxDialog* dialog = m_open.back();
	if (dialog->IsModal())
		dialog->EndModal(wxID_CANCEL);
	// The toolkit's native message boxes run a loop of their own: they end by their response.
	else if (GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle()); widget && GTK_IS_DIALOG(widget))
		gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
	else
		return false;
	return true;
}
