#pragma once

// The game-database editor: one record of "GameIndex.dbf" looked up by its
// serial, shown in text fields and three-state fix boxes, and written back
// to the file on apply.

#include "gui/settings/ApplicableConfigPanel.h"
#include "gui/settings/PagedSettingsDialog.h"

#include <wx/listctrl.h>

#include <vector>

class wxButton;
class wxCheckBox;
class wxTextCtrl;

// A five-column report list (serial, title, region, compatibility, patches);
// the editor shows it without rows.
class GameDatabaseListView : public wxListView
{
public:
	explicit GameDatabaseListView(wxWindow* parent);

protected:
	std::vector<wxString> m_GamesInView;
};

class GameDatabasePanel : public BaseApplicableConfigPanel
{
public:
	enum
	{
		GameFixCount = 16
	};

	explicit GameDatabasePanel(wxWindow* parent);

	// Shows the serial's record; an empty serial means the running disc.
	void PopulateFields(const wxString& serial = wxEmptyString);
	// Stores the fields into the database in memory; false for an empty serial.
	bool WriteFieldsToDB();
	// Refuses a block line that would end its block early, and a failed save.
	void Apply() override;
	void ReloadFromSettings() override {}

	wxTextCtrl* SerialText;
	wxTextCtrl* NameText;
	wxTextCtrl* RegionText;
	wxTextCtrl* CompatText;
	wxTextCtrl* CommentsText;
	wxTextCtrl* PatchesText;
	wxButton* SearchButton;
	wxCheckBox* FixBoxes[GameFixCount];
	GameDatabaseListView* ListView;

protected:
	void OnSearch(wxCommandEvent& evt);
};

class GameDatabaseDialog : public PagedSettingsDialog
{
public:
	explicit GameDatabaseDialog(wxWindow* parent = nullptr);

	static wxString GetNameStatic();
	wxString GetDialogName() const override { return GetNameStatic(); }

protected:
	wxString& GetRememberedPageSetting() override;
};
