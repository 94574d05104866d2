/*
 * Runs a settings dialog whose pages sit in a list book and tracks whether there are changes to
 * apply. The Apply button's enabled state is itself that record: events from the page controls
 * travel up to the dialog and enable it, and a successful apply leaves it disabled. OK and Apply
 * both lock the buttons, call BeforeApply and apply the pages, then remember the page and save the
 * settings. CreatePageBook must run before AddPageBookToSizer, and PageLabels must follow the
 * order of the book's pages.
 */
#include "gui/settings/PagedSettingsDialog.h"

#include "gui/app/AppConfig.h"
#include "gui/app/AppSettingsFiles.h"
#include "gui/app/EmbeddedImage.h"
#include "gui/settings/DialogButtonsLock.h"
#include "gui/settings/DialogScreenshot.h"
#include "gui/settings/ListbookIconSpacing.h"
#include "gui/toolkit/ToolTips.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/filepicker.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

// Carries the wanted page's label as its string; OnShowPageEvent looks it up.
wxDEFINE_EVENT(kvEvt_ShowSettingsPage, wxCommandEvent);

namespace
{
	wxBitmap ScreenshotButtonBitmap() { return wxBitmap(EmbeddedImage(EmbeddedImage_ScreenshotButtonIcon).Get()); }

	DialogCreationOptions PagedDialogOptions()
	{
		DialogCreationOptions options = MakeStandardDialogOptions();
		options.hasSystemMenu = true;
		return options;
	}
} // namespace

PagedSettingsDialog::PagedSettingsDialog(wxWindow* parent, const wxString& title, int idealWidth)
	: BaseApplicableDialog(parent, title, PagedDialogOptions())
	, PageBook(nullptr)
	, ApplyEnabling(true)
{
	// Raised only: the applicable base's minimum stands for a narrower one.
	SetMinWidth(std::max(idealWidth, GetMinWidth()));

	Bind(wxEVT_BUTTON, &PagedSettingsDialog::OnOkButton, this, wxID_OK);
	Bind(wxEVT_BUTTON, &PagedSettingsDialog::OnCancelButton, this, wxID_CANCEL);
	Bind(wxEVT_BUTTON, &PagedSettingsDialog::OnApplyButton, this, wxID_APPLY);
	Bind(wxEVT_BUTTON, &PagedSettingsDialog::OnScreenshotButton, this, wxID_SAVE);
	Bind(kvEvt_ShowSettingsPage, &PagedSettingsDialog::OnShowPageEvent, this);

	// What counts as a change in a page's controls.
	for (const auto& type : {wxEVT_TEXT, wxEVT_TEXT_ENTER, wxEVT_RADIOBUTTON, wxEVT_COMBOBOX, wxEVT_CHECKBOX, wxEVT_BUTTON, wxEVT_CHOICE,
			 wxEVT_LISTBOX, wxEVT_SLIDER})
		Bind(type, &PagedSettingsDialog::OnControlChanged, this);
	// Spin and picker events have event classes of their own, so their types cannot join the list
	// above. Both classes derive from wxCommandEvent, so the same handler fits.
	Bind(wxEVT_SPINCTRL, &PagedSettingsDialog::OnControlChanged, this);
	Bind(wxEVT_DIRPICKER_CHANGED, &PagedSettingsDialog::OnControlChanged, this);
}

void PagedSettingsDialog::CreatePageBook(wxImageList* images)
{
	PageBook = new wxListbook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxEmptyString);
	// SetImageList does not take ownership: the caller must keep the images alive as long as the
	// book uses them.
	PageBook->SetImageList(images);
	m_ApplyState.CurrentBook = PageBook;
}

void PagedSettingsDialog::AddPageBookToSizer()
{
	// A book whose pages hold nothing (the appearance placeholder) would be
	// drawn with no height and its page list unseen: it is at least as high
	// as one page icon with its label.
	int iconWidth = 0, iconHeight = 0;
	if (wxImageList* icons = PageBook->GetImageList(); icons && icons->GetImageCount() > 0)
		icons->GetSize(0, iconWidth, iconHeight);
	const int iconRow = ComputeListbookIconSpacing(1, 1, iconHeight).GetHeight();
	// Raises the minimum only for a book that is too low: with an icon row of 90, a best height of
	// 20 is lifted to 90 and one of 300 is left alone. The -1 leaves the width unset.
	if (PageBook->GetBestSize().GetHeight() < iconRow)
		PageBook->SetMinSize(wxSize(-1, iconRow));
	GetSizer()->Add(PageBook, wxSizerFlags(0).Expand().Border(wxLEFT | wxRIGHT, 2));
}

void PagedSettingsDialog::AddDialogButtons(wxSizer* sizer)
{
	AddOkCancelButtons(sizer, true);
	// Nothing has changed yet, so Apply starts disabled.
	if (wxWindow* apply = FindWindow(wxID_APPLY))
		apply->Disable();
	ReportApplyState();

	// The wxID_SAVE id ties this button to OnScreenshotButton; it saves a picture, not the
	// settings.
	wxBitmapButton* screenshot = new wxBitmapButton(this, wxID_SAVE, ScreenshotButtonBitmap(), wxDefaultPosition, wxDefaultSize,
		wxBU_AUTODRAW, wxDefaultValidator, wxT("button"));
	kvSetToolTip(screenshot, _("Saves a snapshot of this settings panel to a PNG file."));
	GetExtraButtonSizer()->Add(screenshot, wxSizerFlags().CentreVertical());
}

void PagedSettingsDialog::MarkChanged()
{
	if (wxWindow* apply = FindWindow(wxID_APPLY))
		apply->Enable();
	ReportApplyState();
}

bool PagedSettingsDialog::ReportApplyState()
{
	wxWindow* apply = FindWindow(wxID_APPLY);
	return apply && apply->IsEnabled();
}

void PagedSettingsDialog::RememberCurrentPage()
{
	if (!PageBook)
		return;
	const int selected = PageBook->GetSelection();
	// The label is stored instead of the index, so the setting still fits if pages are reordered.
	// No selection is -1 and leaves the old value.
	if (selected >= 0 && size_t(selected) < PageLabels.size())
		GetRememberedPageSetting() = PageLabels[selected];
}

void PagedSettingsDialog::OnSettingsReloadEvent(wxCommandEvent& evt)
{
	evt.Skip();
	UpdateListbookIconSpacing(PageBook, GetClientSize().GetWidth());
}

void PagedSettingsDialog::OnOkButton(wxCommandEvent& evt)
{
	DialogButtonsLock lock(*this);
	BeforeApply();
	// Returning before evt.Skip() keeps the event from the default handling that would close the
	// dialog.
	if (!m_ApplyState.ApplyAll())
		return; // stays open, the buttons usable again

	if (wxWindow* apply = FindWindow(wxID_APPLY))
		apply->Disable();
	ReportApplyState();
	RememberCurrentPage();
	AppSaveSettings();
	// Disabled while the dialog closes.
	lock.Drop(wxID_APPLY);
	lock.Drop(wxID_OK);
	lock.Drop(wxID_CANCEL);
	evt.Skip();
}

void PagedSettingsDialog::OnApplyButton(wxCommandEvent&)
{
	DialogButtonsLock lock(*this);
	BeforeApply();
	// Apply stays disabled until something changes again.
	if (m_ApplyState.ApplyAll())
		lock.Drop(wxID_APPLY);
	// Reached even when a page refused to apply, unlike in OnOkButton.
	RememberCurrentPage();
	AppSaveSettings();
	ReportApplyState();
}

void PagedSettingsDialog::OnCancelButton(wxCommandEvent& evt)
{
	OnCancelHook();
	// Skip only marks the event; the default handling runs after this method returns, so the page
	// can still be read below.
	evt.Skip();
	RememberCurrentPage();
}

wxString PagedSettingsDialog::GetScreenshotFileName() const
{
	wxString page;
	if (PageBook)
	{
		const int selected = PageBook->GetSelection();
		page = wxT("_") + (selected >= 0 ? PageBook->GetPageText(selected) : wxString());
	}
	// An application "App", a dialog "Core" and a page "GS/Window" give "app_Core_GS-Window.png".
	// The slash is replaced because it would be read as a folder separator.
	wxString name = wxString::Format(wxT("%s_%s%s.png"), kvGetAppName().Lower(), GetDialogName(), page);
	name.Replace(wxT("/"), wxT("-"));
	return name;
}

void PagedSettingsDialog::OnScreenshotButton(wxCommandEvent&)
{
	// Taken before the file selector can cover the dialog.
	const wxBitmap picture = CaptureWindowFromScreen(*this);
	const wxString path = wxFileSelector(_("Save dialog screenshots to..."), g_AppConfig->Folders.Snapshots.ToString(),
		GetScreenshotFileName(), wxT("png"), wxEmptyString, wxFD_SAVE | wxFD_OVERWRITE_PROMPT, this);
	if (!path.IsEmpty())
		SaveScreenshot(picture, path);
}

void PagedSettingsDialog::OnShowPageEvent(wxCommandEvent& evt)
{
	if (!PageBook)
		return;
	// The match is exact; an unknown label leaves the current page showing.
	const wxString label = evt.GetString();
	for (size_t i = 0; i < PageLabels.size(); ++i)
	{
		if (PageLabels[i] == label)
		{
			PageBook->SetSelection(i);
			return;
		}
	}
}

void PagedSettingsDialog::OnControlChanged(wxCommandEvent& evt)
{
	// This handler is bound to wxEVT_BUTTON after the OK, Cancel and Apply handlers, and wxWidgets
	// tries the latest binding first. Without Skip those clicks would end here.
	evt.Skip();
	const int id = evt.GetId();
	// Clearing ApplyEnabling lets code fill controls without marking a change, as a text control's
	// SetValue sends wxEVT_TEXT too. The three dialog buttons are not edits.
	if (ApplyEnabling && id != wxID_OK && id != wxID_CANCEL && id != wxID_APPLY)
		MarkChanged();
}
