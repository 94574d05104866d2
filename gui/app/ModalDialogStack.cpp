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
	// A dialog shown again is the innermost once more.
	Exit(dialog);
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

namespace
{
	// In its loop: a dialog another hook answered without showing it reports no end.
	bool IsShowing(const wxDialog* dialog)
	{
		if (!dialog)
			return false;
		if (dialog->IsModal())
			return true;
		GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
		return widget && gtk_widget_get_visible(widget);
	}
} // namespace

// A dialog deleted while shown reports no end either.
void ModalDialogStack::DropClosed()
{
	m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [](const wxWeakRef<wxDialog>& open) { return !open; }), m_open.end());
}

bool ModalDialogStack::HasOpenDialog() const
{
	return std::any_of(m_open.begin(), m_open.end(), [](const wxWeakRef<wxDialog>& open) { return IsShowing(open.get()); });
}

bool ModalDialogStack::EndInnermostDialog()
{
	DropClosed();
	auto innermost = std::find_if(m_open.rbegin(), m_open.rend(), [](const wxWeakRef<wxDialog>& open) { return IsShowing(open.get()); });
	if (innermost == m_open.rend())
		return false;
	wxDialog* dialog = innermost->get();
	if (dialog->IsModal())
		dialog->EndModal(wxID_CANCEL);
	// The toolkit's native message boxes run a loop of their own: they end by their response.
	else if (GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle()); widget && GTK_IS_DIALOG(widget))
		gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
	else
		return false;
	return true;
}
