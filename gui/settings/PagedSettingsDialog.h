#pragma once

// A settings dialog of pages in a list book, with OK, Cancel, Apply and a
// screenshot button. Apply is enabled by any change in a page's controls;
// the page shown last is remembered in the settings and shown again.

#include "gui/settings/ApplicableDialog.h"
#include "gui/toolkit/GuiUtilities.h"

#include <vector>

#include <wx/listbook.h>

class wxImageList;

// Shows the page whose untranslated label is the event's text; an unknown
// label changes nothing.
wxDECLARE_EVENT(kvEvt_ShowSettingsPage, wxCommandEvent);

class PagedSettingsDialog : public BaseApplicableDialog
{
	friend class DialogButtonsLock;

public:
	PagedSettingsDialog(wxWindow* parent, const wxString& title, int idealWidth);
	~PagedSettingsDialog() override = default;

	// Enables Apply.
	virtual void MarkChanged();
	// Whether the Apply button exists and is enabled.
	virtual bool ReportApplyState();

	wxListbook* GetPageBook() const { return PageBook; }
	// The application name in lower case, "_", the dialog name, and "_" with
	// the label of the page shown when there is a book; "/" becomes "-".
	wxString GetScreenshotFileName() const;

protected:
	// The AppConfig text that remembers the dialog's last page.
	virtual wxString& GetRememberedPageSetting() = 0;
	virtual void BeforeApply() {}
	virtual void OnCancelHook() {}

	void OnSettingsReloadEvent(wxCommandEvent& evt) override;

	// images: the page icons, or null for none.
	void CreatePageBook(wxImageList* images);
	void AddPageBookToSizer();
	// sizer: null for the dialog's own.
	void AddDialogButtons(wxSizer* sizer = nullptr);

	// One page of type T (a panel built from its parent); the panels built
	// with it record it as their page.
	template <typename T>
	void AddSettingsPage(const wxChar* label, int iconIndex)
	{
		PageLabels.push_back(label);
		m_ApplyState.CurrentPage = int(PageBook->GetPageCount());
		T* page = new T(PageBook);
		const int image = PageBook->GetImageList() ? iconIndex : wxBookCtrlBase::NO_IMAGE;
		PageBook->AddPage(page, kvGetTranslation(label), GetRememberedPageSetting() == label, image);
	}

	wxListbook* PageBook;
	// The untranslated label of each page, in page order.
	std::vector<wxString> PageLabels;
	// While false (during an apply), changes do not enable Apply.
	bool ApplyEnabling;

private:
	void OnOkButton(wxCommandEvent& evt);
	void OnCancelButton(wxCommandEvent& evt);
	void OnApplyButton(wxCommandEvent& evt);
	void OnScreenshotButton(wxCommandEvent& evt);
	void OnShowPageEvent(wxCommandEvent& evt);
	void OnControlChanged(wxCommandEvent& evt);

	// Stores the untranslated label of the page shown.
	void RememberCurrentPage();
};
