// The busy-cursor level stack, with the function that shows a level replaced
// by a recorder.
#include "gui/toolkit/BusyCursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	std::vector<int> s_applied;
	void Record(int level) { s_applied.push_back(level); }

	class BusyCursorTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			s_applied.clear();
			SetBusyCursorApply(&Record);
		}
		void TearDown() override { SetBusyCursorApply(nullptr); }
	};
} // namespace

TEST_F(BusyCursorTest, InnerWaitCursorGivesWayToTheOuterArrowThenTheNormalOne)
{
	{
		BusyCursorScope outer(1);
		EXPECT_EQ(s_applied, std::vector<int>({1}));
		{
			BusyCursorScope inner(2);
			EXPECT_EQ(s_applied, std::vector<int>({1, 2}));
		}
		EXPECT_EQ(s_applied, std::vector<int>({1, 2, 1}));
	}
	EXPECT_EQ(s_applied, std::vector<int>({1, 2, 1, 0}));
}

TEST_F(BusyCursorTest, NestedScopesNeverLowerTheCursor)
{
	{
		BusyCursorScope outer(2);
		{
			// Asks for less: the wait cursor stays, and stays when it ends.
			BusyCursorScope inner(1);
			BusyCursorScope same(2);
		}
		EXPECT_EQ(s_applied, std::vector<int>({2}));
	}
	EXPECT_EQ(s_applied, std::vector<int>({2, 0}));
}

TEST_F(BusyCursorTest, LevelZeroScopeAndAStrayPopChangeNothing)
{
	{
		BusyCursorScope idle(0);
		EXPECT_TRUE(s_applied.empty());
	}
	// The last scope ended: the normal cursor.
	EXPECT_EQ(s_applied, std::vector<int>({0}));
	s_applied.clear();
	PopBusyCursor();
	EXPECT_TRUE(s_applied.empty());
}

TEST_F(BusyCursorTest, TheDefaultLevelShowsWhileNoScopeIsActive)
{
	SetDefaultBusyCursorLevel(1);
	EXPECT_EQ(s_applied, std::vector<int>({1}));
	{
		// A scope asking for no more than the default changes nothing; the
		// default changed inside a scope shows only when the scope ends.
		BusyCursorScope scope(1);
		SetDefaultBusyCursorLevel(0);
		EXPECT_EQ(s_applied, std::vector<int>({1}));
	}
	EXPECT_EQ(s_applied, std::vector<int>({1, 0}));
	SetDefaultBusyCursorLevel(0);
	EXPECT_EQ(s_applied, std::vector<int>({1, 0})) << "unchanged: nothing shown";
}
