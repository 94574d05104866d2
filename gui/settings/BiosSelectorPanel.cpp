/*
 * Keeps two things in step: the array of paths from the last folder scan, and the list box rows
 * built from the valid ones among them. Each row stores its path's index in that array, which
 * Apply uses to turn the selection back into a file name. A scan replaces the array, so the rows
 * may stay only when the new array equals the old one; otherwise RebuildList has to follow.
 */
#include "gui/settings/BiosSelectorPanel.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/DirPickerPanel.h"
#include "gui/toolkit/StaticText.h"

#include "system/BiosImage.h"

#include "Utilities/Exceptions.h"

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace
{
	// wx's "*.*" matches only names with a dot, and BIOS dumps often have none.
	const wxChar* const BiosFilePattern = wxT("*");

	// Order counts as well as names. When the lists are equal OnShown keeps the old rows, and the
	// indexes stored in them must still fit the new array.
	bool ListsDiffer(const wxArrayString& left, const wxArrayString& right)
	{
		// Exact text: file names on Linux differ by letter case.
		return left.GetCount() != right.GetCount() || !std::equal(left.begin(), left.end(), right.begin());
	}
} // namespace

BiosSelectorPanel::BiosSelectorPanel(wxWindow* parent)
	: BaseFolderScanPanel(parent)
{
	SetMinWidth(480);

	m_ComboBox = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
		wxLB_SORT | wxLB_SINGLE | wxLB_NEEDED_SB, wxDefaultValidator, wxT("listBox"));
	m_FolderPicker = new DirPickerPanel(this, FolderId_Bios, _("BIOS Search Path:"), _("Select folder with PS2 BIOS roms"));

	m_ComboBox->SetFont(wxFont(m_ComboBox->GetFont().GetPointSize() + 1, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL,
		wxFONTWEIGHT_NORMAL, false, wxT("Lucida Console")));
	m_ComboBox->SetMinSize(wxSize(wxDefaultCoord, std::max(m_ComboBox->GetMinSize().GetHeight(), 96)));

	m_FolderPicker->GetSizer()->Add(
		m_FolderPicker->NewHeading(_("Click the Browse button to select a different folder where KOLVO will look for PS2 BIOS roms.")),
		wxSizerFlags().Expand());

	wxButton* refresh = new wxButton(this, wxID_ANY, _("Refresh list"), wxDefaultPosition, wxDefaultSize, 0,
		wxDefaultValidator, wxT("button"));

	wxSizer* sizer = GetSizer();
	sizer->Add(NewStaticText(_("Select a BIOS rom:")));
	sizer->Add(m_ComboBox, wxSizerFlags().Expand().Border(wxALL, 4));
	sizer->Add(refresh, wxSizerFlags().Border(wxLEFT, 4));
	sizer->AddSpacer(8);
	sizer->Add(m_FolderPicker, wxSizerFlags().Expand().Border(wxALL, 4));

	// Rebuilds even when the names are unchanged, so each file is checked again and gets a fresh
	// description.
	refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent& evt) {
		evt.Skip();
		RescanAndRefresh();
	});
}

BiosSelectorPanel::~BiosSelectorPanel() = default;

void BiosSelectorPanel::Apply()
{
	// Without a scan there is nothing to choose from, so the configured BIOS stays as it is and
	// the apply is not refused.
	if (!m_BiosList)
		return;

	const int sel = m_ComboBox->GetSelection();
	if (sel == wxNOT_FOUND)
		throw Exception::CannotApplySettings(this)
			.SetDiagnosticMessage(wxT("User did not specify a valid BIOS selection."))
			.SetUserMessage(_("Please select a valid BIOS.  If you are unable to make a valid selection then press Cancel to close the Configuration panel."));

	// The row number is no index into the array, since the box sorts its rows and invalid files
	// get none. With file 0 invalid, file 1 described as "B" and file 2 as "A", row 0 holds index
	// 2.
	const size_t index = (size_t)(uintptr_t)m_ComboBox->GetClientData(sel);
	g_AppConfig->Filenames.Bios = wxFileName((*m_BiosList)[index]);
}

bool BiosSelectorPanel::RescanFolder()
{
	auto files = std::make_unique<wxArrayString>();
	const wxDirName folder = m_FolderPicker->GetPath();
	// A missing folder gives an empty array, not null, so the next rebuild clears the old rows.
	if (folder.DirExists())
		wxDir::GetAllFiles(folder.ToString(), files.get(), BiosFilePattern, wxDIR_FILES);

	const bool same = m_BiosList && !ListsDiffer(*m_BiosList, *files);
	m_BiosList = std::move(files);
	return same;
}

void BiosSelectorPanel::RebuildList()
{
	if (!m_BiosList)
		return;

	m_ComboBox->Clear();
	const wxFileName configured = g_AppConfig->GetBiosFilePath();
	for (size_t i = 0; i < m_BiosList->GetCount(); ++i)
	{
		wxString description;
		if (!IsBiosFileValid((*m_BiosList)[i], description))
			continue;
		// Append returns the row where sorting put the entry, which is the number SetSelection
		// needs.
		const int entry = m_ComboBox->Append(description, (void*)(uintptr_t)i);
		if (wxFileName((*m_BiosList)[i]).SameAs(configured))
			m_ComboBox->SetSelection(entry);
	}
}
