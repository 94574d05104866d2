#include "gui/settings/GameDatabaseDialog.h"

#include "gui/app/AppConfig.h"
#include "gui/settings/DialogNames.h"
#include "gui/settings/GameDatabaseEdits.h"
#include "gui/toolkit/BusyCursor.h"
#include "gui/toolkit/StaticText.h"

#include "cdvd/CdvdElfInfo.h"
#include "settings/Config.h"
#include "system/GameDatabase.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
	const wxChar* const TextKeys[] = {L"Serial", L"Name", L"Region", L"Compat", L"[comments]", L"[patches]"};

	wxString FixKey(int fix)
	{
		return wxString(EnumToString(GamefixId(fix))) + L"Hack";
	}

	// The running disc's serial, or its ELF checksum when it has none.
	wxString RunningGameKey()
	{
		if (!DiscSerial.empty())
			return DiscSerial;
		return ElfCRC ? wxString::Format(L"%8.8x", ElfCRC) : wxString();
	}
} // namespace

GameDatabaseListView::GameDatabaseListView(wxWindow* parent)
	: wxListView(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator, L"listCtrl")
{
	AppendColumn(_("Serial"), wxLIST_FORMAT_LEFT, 96);
	AppendColumn(_("Title"), wxLIST_FORMAT_LEFT, 132);
	AppendColumn(_("Region"), wxLIST_FORMAT_CENTER, 72);
	AppendColumn(_("Compat"), wxLIST_FORMAT_CENTER, 48);
	AppendColumn(_("Patches"), wxLIST_FORMAT_CENTER, 48);
}

GameDatabasePanel::GameDatabasePanel(wxWindow* parent)
	: BaseApplicableConfigPanel(parent)
{
	const wxSize fieldSize(GetTextExtent(wxString(L'0', 41)).GetWidth(), wxDefaultCoord);
	auto newField = [&](long style) {
		wxTextCtrl* field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style,
			wxDefaultValidator, L"text");
		field->SetMinSize(wxSize(fieldSize.x, field->GetBestSize().y));
		return field;
	};
	SearchButton = new wxButton(this, wxID_ANY, _("Search"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, L"button");
	SerialText = newField(0);
	NameText = newField(0);
	RegionText = newField(0);
	CompatText = newField(0);
	CommentsText = newField(wxTE_MULTILINE);
	PatchesText = newField(wxTE_MULTILINE);
	for (int fix = 0; fix < GameFixCount; ++fix)
		FixBoxes[fix] = new wxCheckBox(this, wxID_ANY, EnumToString(GamefixId(fix)), wxDefaultPosition, wxDefaultSize,
			wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);

	wxSizer& sizer = *GetSizer();
	kvStaticText* heading = NewHeading(_("Game Database Editor"));
	heading->SetBold();
	sizer.Add(heading, wxSizerFlags().Expand());
	ListView = new GameDatabaseListView(this);
	sizer.Add(ListView, wxSizerFlags().Expand());

	wxFlexGridSizer* grid = new wxFlexGridSizer(5, 4, 0);
	grid->AddGrowableCol(2);
	auto addEmptyRow = [&] {
		grid->AddSpacer(5);
		grid->AddSpacer(5);
		grid->Add(NewText(wxEmptyString), wxSizerFlags().Center());
		grid->AddSpacer(5);
		grid->AddSpacer(5);
	};
	auto addRow = [&](const wxString& label, wxWindow* field, wxWindow* fifth) {
		grid->Add(new wxStaticText(this, wxID_ANY, label));
		grid->AddSpacer(5);
		grid->Add(field, wxSizerFlags().Expand());
		grid->AddSpacer(5);
		if (fifth)
			grid->Add(fifth);
		else
			grid->AddSpacer(5);
	};
	addEmptyRow();
	addRow(_("Serial: "), SerialText, SearchButton);
	addRow(_("Name: "), NameText, nullptr);
	addRow(_("Region: "), RegionText, nullptr);
	addRow(_("Compatibility: "), CompatText, nullptr);
	addRow(_("Comments: "), CommentsText, nullptr);
	addRow(_("Patches: "), PatchesText, nullptr);
	addEmptyRow();
	sizer.Add(grid, wxSizerFlags().Expand());

	wxStaticBoxSizer* fixBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Gamefixes"));
	wxFlexGridSizer* fixGrid = new wxFlexGridSizer(3, 0, 16);
	for (wxCheckBox* box : FixBoxes)
		fixGrid->Add(box, wxSizerFlags().Expand());
	fixBox->Add(fixGrid, wxSizerFlags().Center().Border(wxALL, 10));
	sizer.Add(fixBox, wxSizerFlags().Expand());

	SearchButton->Bind(wxEVT_BUTTON, &GameDatabasePanel::OnSearch, this);
	PopulateFields();
}

void GameDatabasePanel::PopulateFields(const wxString& serial)
{
	GameDatabase& db = AppGameDatabase();
	GameRecord record;
	wxTextCtrl* const fields[] = {SerialText, NameText, RegionText, CompatText, CommentsText, PatchesText};
	if (db.FindGame(record, serial.empty() ? RunningGameKey() : serial))
	{
		for (size_t i = 0; i < std::size(fields); ++i)
			fields[i]->ChangeValue(record.GetString(TextKeys[i]));
		for (int fix = 0; fix < GameFixCount; ++fix)
		{
			if (record.KeyExists(FixKey(fix)))
				FixBoxes[fix]->Set3StateValue(GetBool(record, FixKey(fix)) ? wxCHK_CHECKED : wxCHK_UNCHECKED);
			else
				FixBoxes[fix]->Set3StateValue(wxCHK_UNDETERMINED);
		}
		return;
	}
	for (wxTextCtrl* field : fields)
		field->ChangeValue(wxEmptyString);
	for (wxCheckBox* box : FixBoxes)
		box->Set3StateValue(wxCHK_UNCHECKED);
}

bool GameDatabasePanel::WriteFieldsToDB()
{
	const wxString serial = SingleLineText(SerialText->GetValue());
	if (serial.empty())
		return false;

	GameDatabase& db = AppGameDatabase();
	GameRecord record;
	db.FindGame(record, serial);
	record.serial = serial;
	const wxString texts[] = {serial, SingleLineText(NameText->GetValue()), SingleLineText(RegionText->GetValue()),
		SingleLineText(CompatText->GetValue()), CommentsText->GetValue(), PatchesText->GetValue()};
	for (size_t i = 0; i < std::size(texts); ++i)
		record.WriteString(TextKeys[i], texts[i]);
	for (int fix = 0; fix < GameFixCount; ++fix)
	{
		const wxCheckBoxState state = FixBoxes[fix]->Get3StateValue();
		if (state == wxCHK_UNDETERMINED)
			record.DeleteKey(FixKey(fix));
		else
			record.WriteString(FixKey(fix), state == wxCHK_CHECKED ? L"1" : L"0");
	}
	db.UpdateGame(record);
	return true;
}

void GameDatabasePanel::Apply()
{
	for (wxTextCtrl* block : {CommentsText, PatchesText})
	{
		wxString badLine;
		if (HasBlockEndLine(block->GetValue(), badLine))
			throw Exception::CannotApplySettings(this)
				.SetDiagnosticMessage(L"Game database block line refused: " + badLine)
				.SetUserMessage(wxString::Format(_("A line of comments or patches cannot start with \"[/\":\n%s"), badLine));
	}
	if (!WriteFieldsToDB())
		return;
	Console.WriteLn(L"Saving changes to Game Database...");
	if (!AppGameDatabase().SaveToFile(GameDatabaseFilePath()))
		throw Exception::CannotApplySettings(this)
			.SetDiagnosticMessage(L"Game database not saved: " + GameDatabaseFilePath())
			.SetUserMessage(wxString::Format(_("The game database could not be saved to:\n%s\nThe old file is unchanged."),
				GameDatabaseFilePath()));
}

void GameDatabasePanel::OnSearch(wxCommandEvent& evt)
{
	PopulateFields(SerialText->GetValue());
	evt.Skip();
}

GameDatabaseDialog::GameDatabaseDialog(wxWindow* parent)
	: PagedSettingsDialog(parent, wxString::Format(_("Game database - %s"), wxTheApp->GetAppDisplayName()), 580)
{
	BusyCursorScope busy(2);
	GetSizer()->Add(new GameDatabasePanel(this), wxSizerFlags().Expand().Border(wxALL, 4));
	AddDialogButtons();
	Fit();
}

wxString GameDatabaseDialog::GetNameStatic()
{
	return DialogNames::GameDatabase;
}

wxString& GameDatabaseDialog::GetRememberedPageSetting()
{
	return g_AppConfig->GameDatabaseTabName;
}
