#pragma once

// The base of every dialog of the program: a top-level box sizer, helpers for
// the program's texts, a standard OK/Cancel(/Apply) row, a smart centring rule
// and, for dialogs with a name, a remembered position and size.

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/sizer.h>

class kvStaticText;
class kvStaticHeading;
class wxStaticText;

// Posted by a dialog to itself when it is constructed; handled once the
// constructors of derived classes have finished.
wxDECLARE_EVENT(kvEvt_OnDialogCreated, wxCommandEvent);

class DialogCreationOptions
{
public:
	wxSize MinimumSize;
	int BoxSizerOrient; // 0 for no top-level sizer, else wxHORIZONTAL or wxVERTICAL

	bool hasResizeBorder;
	bool hasContextHelp;
	bool hasCaption;
	bool hasMinimizeBox;
	bool hasMaximizeBox;
	bool hasSystemMenu;
	bool hasCloseBox;

	DialogCreationOptions();
	virtual ~DialogCreationOptions() = default;

	DialogCreationOptions SetVerticalSizer(bool on = true) const;
	DialogCreationOptions SetCaption(bool on = true) const;
	DialogCreationOptions SetCloseBox(bool on = true) const;
	DialogCreationOptions SetResize(bool on = true) const;

	long GetWindowStyle() const;
};

DialogCreationOptions MakeStandardDialogOptions();

class wxDialogWithHelpers : public wxDialog
{
	typedef wxDialog _parent;
	wxDECLARE_DYNAMIC_CLASS_NO_COPY(wxDialogWithHelpers);

protected:
	bool m_hasContextHelp;
	wxRect m_CreatedRect; // the rectangle when last shown
	wxBoxSizer* m_extraButtonSizer;
	bool m_closingByButton; // the close request comes from OK or Cancel

public:
	wxDialogWithHelpers();
	wxDialogWithHelpers(wxWindow* parent, const wxString& title, const DialogCreationOptions& options = MakeStandardDialogOptions());
	~wxDialogWithHelpers() override = default;

	virtual void RestorePositionAndSize();
	// The name under which the rectangle is remembered; empty remembers nothing.
	virtual wxString GetDialogName() const;
	virtual wxStaticText* NewStaticText(const wxString& label);
	virtual kvStaticText* NewText(const wxString& label);
	virtual kvStaticHeading* NewHeading(const wxString& label);

	int ShowModal() override;
	bool Show(bool show = true) override;
	bool Destroy() override;
	int GetCharHeight() const override;

	void SmartCenterFit();
	void AddOkCancelButtons(wxSizer* target = nullptr, bool hasApply = false);
	wxBoxSizer* GetExtraButtonSizer() const { return m_extraButtonSizer; }

	wxDialogWithHelpers& SetMinWidth(int newWidth);
	wxDialogWithHelpers& SetMinHeight(int newHeight);

protected:
	void Init(const DialogCreationOptions& options);
	void RememberShownRect();
	void SavePositionAndSize();
	void OnDialogCreated(wxCommandEvent& evt);
	void OnOkCancel(wxCommandEvent& evt);
	void OnCloseWindow(wxCloseEvent& evt);
};
