// Portable mode with a folder that cannot be made: the error dialog's loop
// (Retry, Cancel, "Switch to User Documents Mode") as the user answers it.
#include "SettingsFixture.h"

#include "gui/app/AppFolders.h"
#include "gui/app/UserMode.h"
#include "gui/toolkit/MsgButtons.h"

#include "support/TempDir.h"
#include "support/gui/ModalAnswerer.h"

#include "Utilities/Exceptions.h"

#include <wx/textctrl.h>

#include <cstdio>

using namespace KvTest;
using namespace SettingsTest;

namespace
{
	// The answers are matched to dialogs by their titles, so this must equal the title shown.
	const wxChar* const ErrorTitle = L"Portable mode error - KOLVO";

	class PortableModeTest : public SettingsFixture
	{
	protected:
		TempDir m_program{"kv_portable_prog"};
		// Built from m_program, which therefore has to be declared before it.
		wxDirName m_folder{wxString::FromUTF8(m_program.path())};

		void SetUp() override
		{
			SettingsFixture::SetUp();
			m_program.write("portable.ini", "");
			// A file where the logs folder should be: no one can make that folder.
			m_program.write("logs", "");
		}
		void TearDown() override
		{
			// DetectUserMode changes these two globals, so they are put back for the next test.
			SettingsFixture::TearDown();
			CurrentUserMode = UserMode_Installed;
			DocumentsFolderMode = DocsFolder_User;
		}

		static wxString ErrorText(wxDialog& dialog)
		{
			wxTextCtrl* box = wxDynamicCast(dialog.FindWindow(L"PortableModeErrors"), wxTextCtrl);
			// A missing text box gives an empty text, so the comparison fails instead of the test
			// crashing.
			return box ? box->GetValue() : wxString();
		}
	};

	TEST_F(PortableModeTest, RetryTestsAgainAndCancelEndsStartUp)
	{
		ModalAnswerer answers;
		answers.Answer(ErrorTitle, wxID_RETRY, [&](wxDialog& d) {
			// The same path appears twice: the file prevents the folder from being made, and what
			// exists there cannot be written to as a folder.
			EXPECT_EQ(ErrorText(d), L"The following folders are missing and cannot be created:\n" + m_folder.ToString() + L"/logs\n\nThe following folders exist, but are not writable:\n" + m_folder.ToString() + L"/logs\n\n");
		});
		// Used only if Retry makes the loop test the folders again and show the dialog a second
		// time.
		answers.Answer(ErrorTitle, wxID_CANCEL);
		try
		{
			DetectUserMode(m_folder, false);
			ADD_FAILURE() << "Cancel must end start-up";
		}
		catch (const Exception::StartupAborted& ex)
		{
			EXPECT_NE(ex.FormatDiagnosticMessage().Find(L"User canceled portable mode due to insufficient user access/permissions."),
				wxNOT_FOUND);
		}
		EXPECT_FALSE(IsPortable());
	}

	TEST_F(PortableModeTest, RetryAfterTheFolderIsMendedGivesPortableMode)
	{
		ModalAnswerer answers;
		// The callback runs while the dialog is open, so the obstacle is gone when Retry repeats
		// the test.
		answers.Answer(ErrorTitle, wxID_RETRY, [&](wxDialog&) { std::remove((m_program / "logs").c_str()); });
		std::unique_ptr<wxConfigBase> conf = DetectUserMode(m_folder, false);
		EXPECT_NE(conf, nullptr);
		EXPECT_TRUE(IsPortable());
		EXPECT_TRUE(GetDocumentsFolder().SameAs(m_folder));
	}

	TEST_F(PortableModeTest, SwitchGivesInstalledModeAndKeepsPortableIni)
	{
		ModalAnswerer answers;
		answers.Answer(ErrorTitle, kvID_CustomButton);
		answers.Answer(L"KOLVO is switching to local install mode.", wxID_OK);
		// Portable mode returns a configuration object; null tells the caller that installed mode
		// was chosen.
		EXPECT_EQ(DetectUserMode(m_folder, false), nullptr);
		EXPECT_FALSE(IsPortable());
		EXPECT_TRUE(wxFileExists(wxString::FromUTF8(m_program / "portable.ini")));
	}
} // namespace
