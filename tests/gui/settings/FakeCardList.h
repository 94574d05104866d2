#pragma once

// The memory-card manager's rows over a temporary card folder and a settings
// record of its own, with its prompts answered from scripts, its message
// boxes recorded and its close scopes counted.

#include "gui/app/AppConfig.h"
#include "gui/settings/MemoryCardFile.h"
#include "gui/settings/MemoryCardList.h"
#include "gui/toolkit/BusyCursor.h"

#include "system/CoreThreadScope.h"

#include "support/ConsoleCapture.h"
#include "support/TempDir.h"
#include "support/WxText.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace McdTest
{
	using KvTest::Wx;

	// Counts the scopes open and the outermost ones opened and let resume
	// (an inner scope of the same thread does nothing).
	struct ScopeCounter
	{
		int Open = 0;
		int Outer = 0;
		int OuterResumed = 0;
	};

	class CountingScope : public ICoreThreadScope
	{
	public:
		explicit CountingScope(ScopeCounter& counter)
			: m_counter(counter)
			, m_outer(counter.Open++ == 0)
		{
			m_counter.Outer += m_outer;
		}
		~CountingScope() override
		{
			--m_counter.Open;
			if (m_outer && m_allow)
				++m_counter.OuterResumed;
		}
		void AllowResume() override { m_allow = true; }
		void DisallowResume() override { m_allow = false; }

	private:
		ScopeCounter& m_counter;
		const bool m_outer;
		bool m_allow = false;
	};

	class FakeCardList : public MemoryCardList
	{
	public:
		struct Alert
		{
			wxString Caption;
			wxString Text;
		};

		explicit FakeCardList(const std::string& folder)
			: Folder(Wx(folder))
		{
			Config.Folders.MemoryCards = Folder;
			// No default cards: each test names its own.
			for (McdSlotOptions& slot : Config.McdSlots)
				slot = {wxFileName(), false};
		}

		// Runs LoadSlotsFromSettings after the multitap switches.
		void Load()
		{
			TakeMultitapSettings(Config);
			LoadSlotsFromSettings(Config);
		}

		wxDirName GetMcdPath() const override { return Folder; }
		void RefreshMcds() override { RescanAndRefresh(); }
		void PublicApply() override { Apply(); }
		void Apply() override
		{
			++Applies;
			// Every command applies inside its own close scope.
			if (ExpectScopeOnApply)
			{
				EXPECT_GT(Scopes.Open, 0) << "applied outside a close scope";
			}
			ApplySlotsToSettings(Config);
		}
		void RebuildList() override
		{
			++Rebuilds;
			ProbeSlotsAndFolder();
		}
		void RescanAndRefresh() override { RebuildList(); }

		// The folder cards' names in row order.
		std::vector<wxString> FolderNames()
		{
			std::vector<wxString> names;
			for (int i = 0; i < CountFolderCards(); ++i)
				names.push_back(GetFolderCard(i).Filename.GetFullName());
			return names;
		}

		wxDirName Folder;
		AppConfig Config;
		ScopeCounter Scopes;
		bool ExpectScopeOnApply = false;
		int Applies = 0;
		int Rebuilds = 0;

		// Answers of the text prompt, in order; empty once they run out.
		std::deque<wxString> TextAnswers;
		std::vector<wxString> TextPrompts;
		int ChoiceAnswer = -1;
		wxArrayString Choices;
		wxString ChoiceMessage;
		bool YesNoAnswer = false;
		std::vector<Alert> YesNoQuestions;
		std::vector<Alert> Alerts;
		// The name the create dialog types; empty: the user cancels.
		wxString CreateAnswer;
		int CreateDialogs = 0;
		int BusyLevel = 0;

	protected:
		wxString AskText(const wxString& message, const wxString& caption) override
		{
			TextPrompts.push_back(caption + wxT(": ") + message);
			if (TextAnswers.empty())
				return wxEmptyString;
			const wxString answer = TextAnswers.front();
			TextAnswers.pop_front();
			return answer;
		}
		int AskChoice(const wxString& message, const wxString& caption, const wxArrayString& choices) override
		{
			ChoiceMessage = caption + wxT(": ") + message;
			Choices = choices;
			return ChoiceAnswer;
		}
		bool AskYesNo(const wxString& caption, const wxString& text) override
		{
			YesNoQuestions.push_back({caption, text});
			return YesNoAnswer;
		}
		void ShowAlert(const wxString& caption, const wxString& text) override { Alerts.push_back({caption, text}); }
		bool RunCreateDialog(const wxString& suggestedName, wxString& createdName) override
		{
			++CreateDialogs;
			EXPECT_EQ(suggestedName, wxT("my memory card"));
			if (CreateAnswer.IsEmpty())
				return false;
			createdName = CreateAnswer + wxT(".ps2");
			EXPECT_TRUE(CreateMemoryCardFile(Folder.Combine(wxFileName(createdName)).GetFullPath(), 8));
			return true;
		}
		std::unique_ptr<ICoreThreadScope> CloseCoreThread() override { return std::make_unique<CountingScope>(Scopes); }
		std::unique_ptr<BusyCursorScope> ShowBusyCursor(int level) override
		{
			BusyLevel = level;
			return nullptr;
		}
	};

	// A card folder and the rows over it.
	class CardFolderTest : public ::testing::Test
	{
	protected:
		// A card of 1 MB; formatted: it begins with the format text.
		void MakeCard(const std::string& name, bool formatted = false)
		{
			KvTest::ConsoleCapture quiet;
			ASSERT_TRUE(CreateMemoryCardFile(Wx(m_dir / name), 1));
			if (formatted)
				std::fstream(m_dir / name, std::ios::in | std::ios::out | std::ios::binary) << "Sony PS2 Memory Card Format";
		}
		void SetSlot(int slot, const wxString& name, bool enabled)
		{
			m_list.Config.McdSlots[slot].Filename = wxFileName(name);
			m_list.Config.McdSlots[slot].Enabled = enabled;
		}
		void Load()
		{
			KvTest::ConsoleCapture quiet;
			m_list.Load();
		}

		KvTest::TempDir m_dir{"kv_mcd"};
		FakeCardList m_list{m_dir.path()};
	};
} // namespace McdTest
