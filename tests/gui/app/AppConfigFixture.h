#pragma once

// The settings record's tests: a fixed documents folder in custom mode, an
// injected 1024 x 768 screen, installed mode, and every user-mode global put
// back afterwards. Records go to and from ini texts through the toolkit's
// file configuration.

#include "gui/app/AppConfig.h"

#include "Utilities/IniInterface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <wx/fileconf.h>
#include <wx/sstream.h>

namespace KvTest
{
	class AppConfigTest : public ::testing::Test
	{
	protected:
		static constexpr const wchar_t* Docs = L"/kolvo-docs";

		void SetUp() override
		{
			CurrentUserMode = UserMode_Installed;
			DocumentsFolderMode = DocsFolder_Custom;
			CustomDocumentsFolder = wxDirName(Docs);
			Install_Dir = GetProgramFolder();
			PluginsFolder = wxDirName();
			UseDefaultPluginsFolder = true;
			RelativePathBase = Install_Dir;
			m_savedScreen = SetScreenSizeProvider([] { return wxSize(1024, 768); });
		}

		void TearDown() override
		{
			SetScreenSizeProvider(m_savedScreen);
			CurrentUserMode = m_mode;
			DocumentsFolderMode = m_docsMode;
			CustomDocumentsFolder = m_docs;
			Install_Dir = m_install;
			PluginsFolder = m_plugins;
			UseDefaultPluginsFolder = m_useDefaultPlugins;
			RelativePathBase = m_relativeBase;
		}

		static wxString Save(AppConfig& config)
		{
			wxStringInputStream empty(wxEmptyString);
			wxFileConfig file(empty);
			{
				IniSaver saver(file);
				config.LoadSave(saver);
			}
			wxStringOutputStream out;
			file.Save(out);
			return out.GetString();
		}

		// A fresh record read from the text, as every UI load does it.
		static AppConfig Load(const wxString& ini)
		{
			wxStringInputStream in(ini);
			wxFileConfig file(in);
			IniLoader loader(file);
			AppConfig config;
			config.LoadSave(loader);
			return config;
		}

		// The hand-written defaults file, with the fixture's folders put in.
		static wxString Golden()
		{
			std::ifstream in(KV_TEST_DATA_DIR "/ui_defaults.ini", std::ios::binary);
			std::ostringstream bytes;
			bytes << in.rdbuf();
			wxString text = wxString::FromUTF8(bytes.str().c_str());
			text.Replace(L"@DOCS@", Docs);
			text.Replace(L"@PROGRAM@", GetProgramFolder().ToString());
			return text;
		}

	private:
		ScreenSizeFn* m_savedScreen = nullptr;
		UserMode m_mode = CurrentUserMode;
		DocsModeType m_docsMode = DocumentsFolderMode;
		wxDirName m_docs = CustomDocumentsFolder;
		wxDirName m_install = Install_Dir;
		wxDirName m_plugins = PluginsFolder;
		bool m_useDefaultPlugins = UseDefaultPluginsFolder;
		wxDirName m_relativeBase = RelativePathBase;
	};
} // namespace KvTest
