#pragma once

// A fresh live settings record in an empty HOME for each test, a counter of
// settings-applied events, and the texts of a message box.

#include "gui/app/App.h"
#include "gui/app/AppConfig.h"
#include "gui/app/AppEventListeners.h"
#include "gui/toolkit/StaticText.h"

#include "support/gui/TempHome.h"
#include "support/gui/WindowFinder.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/stattext.h>

#include <vector>

namespace SettingsTest
{
	// The application object with the toolkit's part of its start-up only
	// (the message boxes need its event handlers), no main window.
	class SettingsTestApp : public KolvoApp
	{
	public:
		bool OnInit() override { return wxAppWithHelpers::OnInit(); }
	};

	class AppliedCounter : public EventListener_AppStatus
	{
	public:
		int Count = 0;

	protected:
		void OnSettingsApplied() override { ++Count; }
	};

	using KvTest::DialogTexts;

	class SettingsFixture : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			static const bool started = wxTheApp->CallOnInit();
			ASSERT_TRUE(started);
			wxFileName::Mkdir(wxString::FromUTF8(m_home.home / ".config/kolvo"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
			delete g_AppConfig;
			g_AppConfig = new AppConfig();
			g_AppConfig->DeskTheme = wxT("old");
		}
		void TearDown() override
		{
			// Closed dialogs are deleted at the next idle time.
			const std::vector<wxWindow*> open(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
			for (wxWindow* window : open)
				window->Destroy();
			KvTest::PumpFor(50);
		}

		KvTest::TempHome m_home;
	};
} // namespace SettingsTest
