/*
 * Runs the file-based memory card plug-in through its function table while the application's
 * settings provider answers from the live configuration record. The fixture creates two card
 * files, points the global record, provider and alert hook at test versions, and only then creates
 * the plug-in instance. Tests change the record before opening the cards, then compare the
 * provider's answers with what the plug-in reports and writes.
 */
#include "gui/app/AppMcdSettings.h"

#include "gui/app/AppConfig.h"
#include "pluginhost/PluginApi.h"

#include "tests/gui/app/AppConfigFixture.h"

#include "support/ConsoleCapture.h"
#include "support/McdTestSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
	// The card plug-in with the application's provider over a live record
	// whose card folder is a temporary folder holding two card files.
	class AppMcdSettingsTest : public KvTest::AppConfigTest
	{
	protected:
		KvTest::TempDir m_dir{"kv_appmcd"};
		std::unique_ptr<AppConfig> m_config;
		// The globals are saved as the fixture is constructed, before SetUp replaces them, so
		// TearDown has the originals even if SetUp stops at a failed assertion.
		AppConfig* m_savedConfig = g_AppConfig;
		IMcdSettingsProvider* m_savedProvider = mcdSettingsProvider;
		void (*m_savedAlert)(const wxString&, const wxString&) = mcdShowAlertBox;
		std::unique_ptr<KvTest::McdPluginInstance> m_instance;
		Component_FileMcd* m_mcd = nullptr;

		void SetUp() override
		{
			AppConfigTest::SetUp();
			ASSERT_FALSE(m_dir.path().empty());
			{
				KvTest::ConsoleCapture quiet;
				ASSERT_TRUE(FileMcdCreate(m_dir / "first.ps2"));
				ASSERT_TRUE(FileMcdCreate(m_dir / "second.ps2"));
			}
			m_config = std::make_unique<AppConfig>();
			m_config->Folders.Set(FolderId_MemoryCards, wxDirName(wxString::FromUTF8(m_dir.path().c_str())), false);
			// One slot has a bare name, to be joined to the card folder, and the other a full
			// path, so both ways of resolving a name are covered.
			m_config->McdSlots[0].Filename = wxFileName(L"first.ps2");
			m_config->McdSlots[1].Filename = wxFileName(wxString::FromUTF8((m_dir / "second.ps2").c_str()));
			g_AppConfig = m_config.get();
			mcdSettingsProvider = &appMcdSettings;
			// Any alert the plug-in raises becomes a test failure that shows its message.
			mcdShowAlertBox = [](const wxString&, const wxString& message) { ADD_FAILURE() << message.utf8_str().data(); };
			m_instance = std::make_unique<KvTest::McdPluginInstance>();
			m_mcd = m_instance->get();
			ASSERT_NE(m_mcd, nullptr);
		}

		void TearDown() override
		{
			// The plug-in goes first, while the record and provider it worked with are still in
			// place.
			m_instance.reset();
			g_AppConfig = m_savedConfig;
			mcdSettingsProvider = m_savedProvider;
			mcdShowAlertBox = m_savedAlert;
			AppConfigTest::TearDown();
		}

		void open()
		{
			KvTest::ConsoleCapture quiet;
			m_mcd->api.Open(m_mcd, nullptr);
		}
		bool present(uint32_t port) { return m_mcd->api.IsPresent(m_mcd, port, 0); }
		int save(uint32_t port, uint8_t value, uint32_t address)
		{
			return m_mcd->api.Save(m_mcd, port, 0, &value, address, 1);
		}
	};

	TEST_F(AppMcdSettingsTest, PlugInOpensTheCardsTheRecordNames)
	{
		EXPECT_EQ(appMcdSettings.GetMcdFilePath(0), m_dir / "first.ps2");
		EXPECT_EQ(appMcdSettings.GetMcdFilePath(1), m_dir / "second.ps2") << "an absolute name stands as it is";
		EXPECT_TRUE(appMcdSettings.McdCompressNTFS());

		open();
		ASSERT_TRUE(present(0));
		ASSERT_TRUE(present(1));
		// Each port writes its own file.
		EXPECT_EQ(save(0, 0x12, 0), 1);
		// A different byte for each port, so that ports writing to the same or swapped files would
		// show.
		EXPECT_EQ(save(1, 0x34, 0), 1);
		// Closed before the files are read back, so the check does not depend on writes still held
		// by the open plug-in.
		m_mcd->api.Close(m_mcd);
		EXPECT_EQ(KvTest::TempDir::read(m_dir / "first.ps2")[0], '\x12');
		EXPECT_EQ(KvTest::TempDir::read(m_dir / "second.ps2")[0], '\x34');
	}

	TEST_F(AppMcdSettingsTest, SlotsTheRecordSwitchesOffOrLeavesUnnamedHaveNoCard)
	{
		// Each slot lacks a card for its own reason: slot 1 is named but switched off, slot 0 has
		// no name.
		m_config->McdSlots[1].Enabled = false;
		m_config->McdSlots[0].Filename = wxFileName();
		m_config->McdCompressNTFS = false;
		EXPECT_EQ(appMcdSettings.GetMcdFilePath(0), "");
		EXPECT_FALSE(appMcdSettings.IsMcdEnabled(1));
		EXPECT_FALSE(appMcdSettings.McdCompressNTFS());
		open();
		EXPECT_FALSE(present(0));
		EXPECT_FALSE(present(1));

		// Without a live record there are no cards at all.
		m_mcd->api.Close(m_mcd);
		// TearDown puts the saved pointer back, so the null does not reach later tests.
		g_AppConfig = nullptr;
		EXPECT_EQ(appMcdSettings.GetMcdFilePath(0), "");
		EXPECT_FALSE(appMcdSettings.IsMcdEnabled(0));
		EXPECT_EQ(appMcdSettings.GetMcdFilePath(McdSlotCount), "");
	}
} // namespace
