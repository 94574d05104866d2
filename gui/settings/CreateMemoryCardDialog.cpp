/*
 * Builds the form for a new memory card and, on "Create", checks the typed name and writes the
 * card file. The constructor has CreateControls make the input controls, then arranges them and
 * binds the events. The button and the Enter key in the name box lead to the same handler,
 * OnOk_Click, which closes the dialog only once the file has been created; after a failure the
 * form stays open for another try. The outcome is left in result_createdMcdFilename for
 * GetResultFilename to hand out.
 */
#include "gui/settings/CreateMemoryCardDialog.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/MemoryCardFile.h"
#include "gui/toolkit/CheckBox.h"
#include "gui/toolkit/MessageBoxes.h"
#include "gui/toolkit/RadioPanel.h"
#include "gui/toolkit/SizerFlags.h"
#include "gui/toolkit/StaticText.h"

#include "iop/FileMcd.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/textctrl.h>

namespace
{
	// Stands as the result from the start of an attempt until the card file exists. Before the
	// first attempt the result is an empty string instead.
	const wxChar* const InvalidFilename = wxT("_INVALID_FILE_NAME_");
	// At least one character besides ".ps2".
	constexpr size_t MinimumNameLength = 5;
	// Indexed by the selected radio row, so the order must match the rows in CreateControls: row 2
	// gives 32.
	const uint32_t CardSizesInMB[] = {8, 16, 32, 64};
} // namespace

CreateMemoryCardDialog::CreateMemoryCardDialog(wxWindow* parent, const wxDirName& mcdPath, const wxString& suggested)
	: wxDialogWithHelpers(parent, _("Create a new memory card"), MakeStandardDialogOptions().SetVerticalSizer())
	, m_mcdpath(mcdPath)
	, m_mcdfile(suggested)
	, m_text_filenameInput(nullptr)
	, m_radio_CardSize(nullptr)
	, m_check_CompressNTFS(nullptr)
{
	SetMinWidth(472);
	// Must come first: the control pointers are still null here, and the layout below dereferences
	// them.
	CreateControls();
	m_radio_CardSize->Realize();

	wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
	buttons->Add(new wxButton(this, wxID_OK, _("Create")), wxSizerFlags(2));
	buttons->AddStretchSpacer(3);
	buttons->Add(new wxButton(this, wxID_CANCEL), wxSizerFlags(2));

	const wxFileName suggestedPath = m_mcdpath.Combine(wxFileName(m_mcdfile));

	wxBoxSizer* group = new wxBoxSizer(wxVERTICAL);
	group->Add(NewHeading(_("New memory card:")), wxSizerFlags().Expand().Border(wxALL, 4));
	group->Add(&NewHeading(_("At folder:    ") + suggestedPath.GetPath(wxPATH_GET_VOLUME))->Unwrapped(), wxSizerFlags().Expand().Border(wxALL, 4));

	wxBoxSizer* nameRow = new wxBoxSizer(wxHORIZONTAL);
	kvStaticHeading* nameLabel = NewHeading(_("Select file name: "));
	nameLabel->SetMinSize(wxSize(150, -1));
	nameRow->Add(nameLabel, wxSizerFlags().Expand());
	m_text_filenameInput->SetMinSize(wxSize(150, 20));
	// GetName leaves out folder and extension, so a suggested "Card3.ps2" shows as "Card3" in
	// front of the fixed ".ps2" text.
	m_text_filenameInput->ChangeValue(suggestedPath.GetName());
	nameRow->Add(m_text_filenameInput, wxSizerFlags());
	nameRow->Add(NewHeading(wxT(".ps2")), wxSizerFlags().Expand());
	group->Add(nameRow);

	wxSizer& sizer = *GetSizer();
	sizer.Add(group, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(m_radio_CardSize, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.Add(m_check_CompressNTFS, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer.AddSpacer(12);
	sizer.Add(buttons, wxSizerFlags().Center().Border(wxALL, 10));
	// The sizer already belongs to the dialog; this call is needed to fit the window to the
	// finished layout and to set its minimum size.
	SetSizerAndFit(&sizer);

	// OnOk_Click does not skip the event, so wxDialog's own OK handling, which would close the
	// dialog, does not run after a failed attempt.
	Bind(wxEVT_BUTTON, &CreateMemoryCardDialog::OnOk_Click, this, wxID_OK);
	m_text_filenameInput->Bind(wxEVT_TEXT_ENTER, &CreateMemoryCardDialog::OnOk_Click, this);

	FocusNameBox();
}

void CreateMemoryCardDialog::CreateControls()
{
	m_check_CompressNTFS = new kvCheckBox(this, _("Use NTFS compression when creating this card."), GetMcdNtfsCompressionText());
	m_check_CompressNTFS->SetToolTip(_("NTFS compression can be changed manually at any time by using file properties from Windows Explorer."));
	m_check_CompressNTFS->SetValue(g_AppConfig && g_AppConfig->McdCompressNTFS);

	// Without wxTE_PROCESS_ENTER the box would send no wxEVT_TEXT_ENTER, and Enter would not reach
	// OnOk_Click.
	m_text_filenameInput = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);

	const RadioPanelItem sizes[] = {
		RadioPanelItem(_("8 MB [most compatible]"), _("This is the standard Sony-provisioned size, and is supported by all games and BIOS versions."))
			.SetToolTip(_("Always use this option if you want the safest and surest memory card behavior.")),
		RadioPanelItem(_("16 MB"), _("A typical size for 3rd-party memory cards which should work with most games."))
			.SetToolTip(_("16 and 32 MB cards have roughly the same compatibility factor.")),
		RadioPanelItem(_("32 MB"), _("A typical size for 3rd-party memory cards which should work with most games."))
			.SetToolTip(_("16 and 32 MB cards have roughly the same compatibility factor.")),
		RadioPanelItem(_("64 MB"), _("Low compatibility warning: Yes it's very big, but may not work with many games."))
			.SetToolTip(_("Use at your own risk.  Erratic memory card behavior is possible (though unlikely).")),
	};
	m_radio_CardSize = new kvRadioPanel(this, sizes);
	m_radio_CardSize->SetSelection(0);
}

// Selects the whole name as well, so that typing replaces it at once.
void CreateMemoryCardDialog::FocusNameBox()
{
	m_text_filenameInput->SetFocus();
	m_text_filenameInput->SelectAll();
}

void CreateMemoryCardDialog::OnOk_Click(wxCommandEvent&)
{
	// Stored even when the attempt fails below.
	if (g_AppConfig)
		g_AppConfig->McdCompressNTFS = m_check_CompressNTFS->GetValue();
	result_createdMcdFilename = InvalidFilename;

	wxString composedName = m_text_filenameInput->GetValue();
	// Cuts blanks at the end only, before the extension is added: "card  " becomes "card.ps2",
	// while leading blanks stay.
	composedName.Trim(true);
	composedName += wxT(".ps2");

	// An empty box yields ".ps2", whose 4 characters are one short of the minimum passed here.
	const auto [valid, reason] = CheckNewMcdFilename(std::string(m_mcdpath.ToString().utf8_str()), std::string(composedName.utf8_str()), MinimumNameLength);
	if (!valid)
	{
		ShowAlertBox(_("Create memory card"), wxString::Format(_("Error (%s)"), reason));
		FocusNameBox();
		return;
	}

	const wxString fullPath = m_mcdpath.Combine(wxFileName(composedName)).GetFullPath();
	const int choice = m_radio_CardSize ? m_radio_CardSize->GetSelection() : 0;
	// A missing panel or a selection outside the table, such as -1 for no selection, falls back to
	// 8 MB; row 3 gives 64.
	const uint32_t sizeInMB = m_radio_CardSize && choice >= 0 && choice < int(std::size(CardSizesInMB)) ? CardSizesInMB[choice] : 8;
	if (!CreateMemoryCardFile(fullPath, sizeInMB))
	{
		ShowAlertBox(_("Create memory card"), _("Error: The memory card could not be created."));
		return;
	}

	// Set only after the file was written, and before EndModal, so the name is in place when
	// ShowModal returns.
	result_createdMcdFilename = composedName;
	EndModal(wxID_OK);
}
