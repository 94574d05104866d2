/*
 * Gives dialogs a common life cycle. Construction binds the handlers and posts an event for the
 * work that needs the finished object; showing restores the saved rectangle and notes it; Destroy
 * saves the rectangle if it has changed since. OK and Cancel first go through a close request,
 * which a handler may veto, and only then reach the library's own button handling. The settings
 * object is fetched at each restore and save, so it may change or be missing between them.
 */
#include "gui/toolkit/DialogWithHelpers.h"

#include "gui/toolkit/CharHeight.h"
#include "gui/toolkit/DialogPositions.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"
#include "gui/toolkit/WindowSizing.h"

#include "Utilities/IniInterface.h"

#include <wx/button.h>
#include <wx/cshelp.h>
#include <wx/stattext.h>

wxDEFINE_EVENT(kvEvt_OnDialogCreated, wxCommandEvent);

// Creation by class name uses the default constructor, which neither creates the window nor calls
// Init, so no handlers are bound on that path.
wxIMPLEMENT_DYNAMIC_CLASS(wxDialogWithHelpers, wxDialog);

namespace
{
	const wxChar* const DialogPositionsGroup = wxT("DialogPositions");
}

// --------------------------------------------------------------------------------------
//  DialogCreationOptions
// --------------------------------------------------------------------------------------
DialogCreationOptions::DialogCreationOptions()
	: MinimumSize(wxDefaultSize)
	, BoxSizerOrient(wxVERTICAL)
	, hasResizeBorder(false)
	, hasContextHelp(false)
	, hasCaption(false)
	, hasMinimizeBox(false)
	, hasMaximizeBox(false)
	, hasSystemMenu(false)
	, hasCloseBox(false)
{
}

// Like the other setters, this returns a changed copy and leaves the object alone: calls can be
// chained, but a dropped result changes nothing.
DialogCreationOptions DialogCreationOptions::SetVerticalSizer(bool on) const
{
	DialogCreationOptions copy(*this);
	// With 0 the dialog's constructor makes no sizer, and AddOkCancelButtons may then install its
	// own grid as the top-level one.
	copy.BoxSizerOrient = on ? wxVERTICAL : 0;
	return copy;
}

DialogCreationOptions DialogCreationOptions::SetCaption(bool on) const
{
	DialogCreationOptions copy(*this);
	copy.hasCaption = on;
	return copy;
}

DialogCreationOptions DialogCreationOptions::SetCloseBox(bool on) const
{
	DialogCreationOptions copy(*this);
	copy.hasCloseBox = on;
	return copy;
}

DialogCreationOptions DialogCreationOptions::SetResize(bool on) const
{
	DialogCreationOptions copy(*this);
	copy.hasResizeBorder = on;
	return copy;
}

long DialogCreationOptions::GetWindowStyle() const
{
	// Context help has no bit here, because wxWidgets treats it as an extra style.
	long style = 0;
	if (hasResizeBorder)
		style |= wxRESIZE_BORDER;
	if (hasCaption)
		style |= wxCAPTION;
	if (hasMinimizeBox)
		style |= wxMINIMIZE_BOX;
	if (hasMaximizeBox)
		style |= wxMAXIMIZE_BOX;
	if (hasSystemMenu)
		style |= wxSYSTEM_MENU;
	if (hasCloseBox)
		style |= wxCLOSE_BOX;
	return style;
}

DialogCreationOptions MakeStandardDialogOptions()
{
	return DialogCreationOptions().SetCaption().SetCloseBox().SetVerticalSizer();
}

// --------------------------------------------------------------------------------------
//  wxDialogWithHelpers
// --------------------------------------------------------------------------------------
wxDialogWithHelpers::wxDialogWithHelpers()
	: m_hasContextHelp(false)
	, m_extraButtonSizer(nullptr)
	, m_closingByButton(false)
{
}

wxDialogWithHelpers::wxDialogWithHelpers(wxWindow* parent, const wxString& title, const DialogCreationOptions& options)
	: _parent(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, options.GetWindowStyle(), wxT("dialog"))
	, m_hasContextHelp(options.hasContextHelp)
	, m_extraButtonSizer(nullptr)
	, m_closingByButton(false)
{
	if (options.BoxSizerOrient != 0)
	{
		SetSizer(new wxBoxSizer(options.BoxSizerOrient));
		GetSizer()->AddSpacer(4);
	}
	Init(options);
	SetSizeHints(options.MinimumSize, GetMaxSize());
}

void wxDialogWithHelpers::Init(const DialogCreationOptions& options)
{
	// A top-level dialog cannot be minimised on its own.
	if (options.hasMinimizeBox)
		SetExtraStyle(GetExtraStyle() & ~wxTOPLEVEL_EX_DIALOG);

	// Set hands back the previous provider, which the caller then owns, so it is deleted here.
	if (m_hasContextHelp)
		delete wxHelpProvider::Set(new wxSimpleHelpProvider());

	Bind(kvEvt_OnDialogCreated, &wxDialogWithHelpers::OnDialogCreated, this);
	Bind(wxEVT_BUTTON, &wxDialogWithHelpers::OnOkCancel, this, wxID_OK);
	Bind(wxEVT_BUTTON, &wxDialogWithHelpers::OnOkCancel, this, wxID_CANCEL);
	Bind(wxEVT_CLOSE_WINDOW, &wxDialogWithHelpers::OnCloseWindow, this);

	wxCommandEvent created(kvEvt_OnDialogCreated, GetId());
	// The event is queued, not processed now: during this constructor a virtual call to
	// GetDialogName would still reach the base version and return an empty name.
	GetEventHandler()->AddPendingEvent(created);
}

void wxDialogWithHelpers::OnDialogCreated(wxCommandEvent& evt)
{
	evt.Skip();
	if (evt.GetId() != GetId())
		return;
	const wxString name = GetDialogName();
	if (!name.IsEmpty())
		SetName(wxT("Dialog:") + name);
}

wxString wxDialogWithHelpers::GetDialogName() const { return wxEmptyString; }

void wxDialogWithHelpers::OnOkCancel(wxCommandEvent& evt)
{
	// Close runs OnCloseWindow before it returns, so the flag is needed only around this call. It
	// tells that handler that a button, not the title bar, asked for the close.
	m_closingByButton = true;
	const bool closed = Close();
	m_closingByButton = false;
	// A vetoed close keeps the dialog open; otherwise the library's own
	// handling of the click ends a modal loop with the button's identifier.
	if (closed)
		evt.Skip();
}

void wxDialogWithHelpers::OnCloseWindow(wxCloseEvent& evt)
{
	// A modal dialog is left to the code that called ShowModal, which still needs the object when
	// the loop ends. A modeless one has no such caller and destroys itself.
	if (!IsModal())
		Destroy();
	// The library's close handling answers as Cancel would, which would end
	// the modal loop of an OK click with Cancel.
	if (!m_closingByButton)
		evt.Skip();
}

void wxDialogWithHelpers::SmartCenterFit()
{
	if (wxWindow* parent = GetParent())
	{
		const wxSize parentSize = parent->GetSize();
		const wxSize size = GetSize();
		// One clearly larger side is enough. For a dialog of 400 x 300 the parent must be wider
		// than 600 or higher than 450; a parent of exactly 600 x 450 leaves the dialog centred on
		// the screen.
		if (parentSize.GetWidth() > size.GetWidth() * 1.5 || parentSize.GetHeight() > size.GetHeight() * 1.5)
		{
			CenterOnParent();
			return;
		}
	}
	CenterOnScreen();
}

void wxDialogWithHelpers::RestorePositionAndSize()
{
	// Fitting comes first, so that the fitted size is the fallback when no size is stored.
	Fit();
	const wxString name = GetDialogName();
	wxConfigBase* settings = kvGetDialogSettings();
	if (name.IsEmpty() || !settings)
	{
		SmartCenterFit();
		return;
	}

	IniLoader loader(settings);
	{
		ScopedIniGroup group(loader, DialogPositionsGroup);
		const bool recording = settings->IsRecordingDefaults();
		// While recording is on, wxConfig writes the default of a missing key when it is read.
		// Switched off, merely opening a dialog stores nothing; the former setting is put back
		// below.
		settings->SetRecordDefaults(false);

		if (HasFlag(wxRESIZE_BORDER))
		{
			// The size is applied before the position because SmartCenterFit works from the
			// current size.
			wxSize size;
			loader.Entry(name + wxT("_Size"), size, GetSize());
			SetSize(size);
		}

		if (!settings->Exists(name + wxT("_Pos")))
			SmartCenterFit();
		else
		{
			wxPoint pos;
			loader.Entry(name + wxT("_Pos"), pos, GetPosition());
			SetPosition(pos);
		}
		settings->SetRecordDefaults(recording);
	}
}

void wxDialogWithHelpers::RememberShownRect() { m_CreatedRect = GetScreenRect(); }

int wxDialogWithHelpers::ShowModal()
{
	RestorePositionAndSize();
	RememberShownRect();
	return _parent::ShowModal();
}

bool wxDialogWithHelpers::Show(bool show)
{
	if (show)
	{
		RestorePositionAndSize();
		RememberShownRect();
	}
	return _parent::Show(show);
}

void wxDialogWithHelpers::SavePositionAndSize()
{
	wxConfigBase* settings = kvGetDialogSettings();
	const wxString name = GetDialogName();
	// An unmoved, unresized dialog is not written, so one without a stored position goes on being
	// centred at each showing.
	if (!settings || name.IsEmpty() || GetScreenRect() == m_CreatedRect)
		return;

	IniSaver saver(settings);
	{
		ScopedIniGroup group(saver, DialogPositionsGroup);
		// The same test as in RestorePositionAndSize: a fixed-size dialog stores only its
		// position, and its size keeps following its contents.
		if (HasFlag(wxRESIZE_BORDER))
		{
			wxSize size = GetSize();
			saver.Entry(name + wxT("_Size"), size);
		}
		wxPoint pos = GetPosition();
		saver.Entry(name + wxT("_Pos"), pos);
	}
}

bool wxDialogWithHelpers::Destroy()
{
	// A minimised window does not have the rectangle the user chose. Saving must come before the
	// base call, while the window can still be measured.
	if (!IsIconized())
		SavePositionAndSize();
	return _parent::Destroy();
}

int wxDialogWithHelpers::GetCharHeight() const { return kvGetCharHeight(this); }

void wxDialogWithHelpers::AddOkCancelButtons(wxSizer* target, bool hasApply)
{
	wxStdDialogButtonSizer& buttons = *new wxStdDialogButtonSizer();
	const auto addButton = [&](wxWindowID id) {
		// With an empty label wxWidgets supplies the stock text for the identifier.
		buttons.AddButton(new wxButton(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
			wxT("button")));
	};
	addButton(wxID_OK);
	addButton(wxID_CANCEL);
	if (hasApply)
		addButton(wxID_APPLY);

	m_extraButtonSizer = new wxBoxSizer(wxHORIZONTAL);

	wxFlexGridSizer& grid = *new wxFlexGridSizer(2);
	grid.AddGrowableCol(0, 1);
	// Spare width is shared 1 to 15: of 160 extra pixels the left column gets 10 and the standard
	// buttons 150.
	grid.AddGrowableCol(1, 15);
	grid.Add(m_extraButtonSizer, kvAlignment(kvAlignment::Left).MakeSizerFlags(wxSizerFlags(), &grid));
	grid.Add(&buttons, kvAlignment(kvAlignment::Centre).MakeSizerFlags(wxSizerFlags().Expand(), &grid));

	// The row goes to the given sizer, else to the dialog's own; with neither, the grid becomes
	// the dialog's sizer. In each case the sizer that takes it owns it.
	if (!target)
		target = GetSizer();
	if (target)
		target->Add(&grid, kvSizerFlags::StdExpand(target));
	else
		SetSizer(&grid);

	if (m_hasContextHelp)
		SetExtraStyle(GetExtraStyle() | wxDIALOG_EX_CONTEXTHELP);

	// Realize arranges the buttons in the platform's order, so it must follow the last AddButton.
	buttons.Realize();
}

wxDialogWithHelpers& wxDialogWithHelpers::SetMinWidth(int newWidth)
{
	kvSetMinWidth(*this, newWidth);
	return *this;
}

wxDialogWithHelpers& wxDialogWithHelpers::SetMinHeight(int newHeight)
{
	kvSetMinHeight(*this, newHeight);
	return *this;
}

wxStaticText* wxDialogWithHelpers::NewStaticText(const wxString& label)
{
	return new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_VERTICAL,
		wxT("staticText"));
}

kvStaticText* wxDialogWithHelpers::NewText(const wxString& label)
{
	return new kvStaticText(this, label, wxALIGN_CENTRE_HORIZONTAL);
}

kvStaticHeading* wxDialogWithHelpers::NewHeading(const wxString& label) { return new kvStaticHeading(this, label); }
