#pragma once

// Small settings panels and dialogs for the tests: a text field bound to
// AppConfig::DeskTheme, a panel that refuses (or fails) on request, and a
// paged dialog of both, plus a second dialog and one without a book.

#include "gui/app/AppConfig.h"
#include "gui/app/AppFolders.h"
#include "gui/settings/ApplicableConfigPanel.h"
#include "gui/settings/DialogNames.h"
#include "gui/settings/OpenOrFocusDialog.h"
#include "gui/settings/PagedSettingsDialog.h"

#include "support/gui/WindowFinder.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

namespace SettingsTest
{
	class ThemePanel : public BaseApplicableConfigPanel
	{
	public:
		explicit ThemePanel(wxWindow* parent)
			: BaseApplicableConfigPanel(parent)
			, Text(new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxT("theme")))
		{
			GetSizer()->Add(Text, wxSizerFlags().Expand());
		}

		void Apply() override { g_AppConfig->DeskTheme = Text->GetValue(); }
		void ReloadFromSettings() override
		{
			++Reloads;
			Text->ChangeValue(g_AppConfig->DeskTheme);
		}

		wxTextCtrl* Text;
		int Reloads = 0;
	};

	// How the next apply of a RefusingPanel ends.
	enum class Refusal
	{
		None,
		Verbose,       // names the panel, with its own message
		NamingNoPanel, // verbose, no panel named
		Silent,
		OtherException, // not a refusal at all
	};

	class RefusingPanel : public BaseApplicableConfigPanel
	{
	public:
		explicit RefusingPanel(wxWindow* parent)
			: BaseApplicableConfigPanel(parent)
		{
		}

		static inline const wxChar* Message = wxT("The second panel says no.");

		void Apply() override
		{
			if (ChangeUserModeFirst)
			{
				SettingsFolder = wxDirName(wxT("/somewhere/else"));
				UseDefaultSettingsFolder = !UseDefaultSettingsFolder;
				DocumentsFolderMode = DocumentsFolderMode == DocsFolder_User ? DocsFolder_Custom : DocsFolder_User;
			}
			switch (Mode)
			{
				case Refusal::None: return;
				case Refusal::Verbose: throw Exception::CannotApplySettings(this).SetBothMessages(Message);
				case Refusal::NamingNoPanel: throw Exception::CannotApplySettings(nullptr);
				case Refusal::Silent: throw Exception::CannotApplySettings(this).MakeSilent();
				case Refusal::OtherException: throw Exception::RuntimeError().SetDiagnosticMessage(wxT("disk on fire"));
			}
		}
		void ReloadFromSettings() override {}

		Refusal Mode = Refusal::None;
		bool ChangeUserModeFirst = false;
	};

	// Pages "EE/IOP" (the text field) and "GS Window" (the refusing panel).
	class CoreTestDialog : public PagedSettingsDialog
	{
	public:
		explicit CoreTestDialog(wxWindow* parent)
			: PagedSettingsDialog(parent, wxT("Core test settings"), 500)
		{
			CreatePageBook(nullptr);
			AddSettingsPage<ThemePanel>(wxT("EE/IOP"), 0);
			AddSettingsPage<RefusingPanel>(wxT("GS Window"), 1);
			AddPageBookToSizer();
			AddDialogButtons();
		}

		static wxString GetNameStatic() { return DialogNames::CoreSettings; }
		wxString GetDialogName() const override { return GetNameStatic(); }

		ThemePanel& Theme() { return *static_cast<ThemePanel*>(PageBook->GetPage(0)); }
		RefusingPanel& Refuser() { return *static_cast<RefusingPanel*>(PageBook->GetPage(1)); }

	protected:
		wxString& GetRememberedPageSetting() override { return g_AppConfig->SysSettingsTabName; }
	};

	// Another open settings dialog with a text field of its own.
	class McdTestDialog : public PagedSettingsDialog
	{
	public:
		explicit McdTestDialog(wxWindow* parent)
			: PagedSettingsDialog(parent, wxT("Card test settings"), 400)
		{
			CreatePageBook(nullptr);
			AddSettingsPage<ThemePanel>(wxT("Cards"), 0);
			AddPageBookToSizer();
			AddDialogButtons();
		}

		static wxString GetNameStatic() { return DialogNames::McdConfig; }
		wxString GetDialogName() const override { return GetNameStatic(); }

		ThemePanel& Theme() { return *static_cast<ThemePanel*>(PageBook->GetPage(0)); }

	protected:
		wxString& GetRememberedPageSetting() override { return g_AppConfig->McdSettingsTabName; }
	};

	// One panel straight in the dialog, no book.
	class TraceTestDialog : public PagedSettingsDialog
	{
	public:
		explicit TraceTestDialog(wxWindow* parent)
			: PagedSettingsDialog(parent, wxT("Trace test settings"), 400)
		{
			GetSizer()->Add(new ThemePanel(this), wxSizerFlags().Expand());
			AddDialogButtons();
		}

		static wxString GetNameStatic() { return DialogNames::TraceLogSettings; }
		wxString GetDialogName() const override { return GetNameStatic(); }

	protected:
		wxString& GetRememberedPageSetting() override { return m_page; }

	private:
		wxString m_page;
	};

	// Opens the dialog and waits for its panels' first fill, which would
	// otherwise overwrite what a test types.
	template <typename DialogType>
	DialogType& OpenFilled()
	{
		DialogType* dialog = OpenOrFocusDialog<DialogType>();
		EXPECT_TRUE(KvTest::PumpUntil([dialog] { return dialog->Theme().Reloads > 0; }));
		return *dialog;
	}
} // namespace SettingsTest
