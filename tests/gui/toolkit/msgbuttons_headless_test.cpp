// The button set's names and identifiers over the whole table, and the
// reading of a stored popup-disabler answer.
#include "gui/toolkit/MessageButtonPanel.h"
#include "gui/toolkit/MsgButtons.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

namespace
{
	struct ButtonCase
	{
		uint32_t flags; // what the set needs for the button
		int id;
		const wxChar* name;
	};

	const ButtonCase s_table[] = {
		{MsgButtons::OK, wxID_OK, L"ok"},
		{MsgButtons::Cancel, wxID_CANCEL, L"cancel"},
		{MsgButtons::Apply, wxID_APPLY, L"apply"},
		{MsgButtons::Yes, wxID_YES, L"yes"},
		{MsgButtons::No, wxID_NO, L"no"},
		{MsgButtons::Yes | MsgButtons::AllowToAll, wxID_YESTOALL, L"yestoall"},
		{MsgButtons::No | MsgButtons::AllowToAll, wxID_NOTOALL, L"notoall"},
		{MsgButtons::Abort, wxID_ABORT, L"abort"},
		{MsgButtons::Retry, wxID_RETRY, L"retry"},
		{MsgButtons::Ignore, wxID_IGNORE, L"ignore"},
		{MsgButtons::Reset, wxID_RESET, L"reset"},
		{MsgButtons::Close, wxID_CLOSE, L"close"},
	};

	const uint32_t AllFlags = (1u << 11) - 1;
} // namespace

TEST(MsgButtonsTest, EveryButtonHasItsIdNameAndFlag)
{
	EXPECT_EQ(wxID_OK, 5100);
	EXPECT_EQ(wxID_CLOSE, 5001);
	for (const ButtonCase& c : s_table)
	{
		SCOPED_TRACE(wxString(c.name).ToStdString());
		const MsgButtons only(c.flags);
		EXPECT_TRUE(only.HasButton(c.id));
		EXPECT_FALSE(MsgButtons(AllFlags & ~c.flags).HasButton(c.id));
		EXPECT_EQ(ButtonIdToName(c.id, only), c.name);
		// The name lookup knows every stored name but Close's.
		EXPECT_EQ(ButtonNameToId(c.name, only), c.id == wxID_CLOSE ? -3 : c.id);
		EXPECT_EQ(ButtonNameToId(c.name, MsgButtons(AllFlags & ~c.flags)), -3);
	}
	// The to-all buttons need both of their flags.
	EXPECT_FALSE(MsgButtons(MsgButtons::AllowToAll).HasButton(wxID_YESTOALL));
	EXPECT_FALSE(MsgButtons(MsgButtons::Yes).HasButton(wxID_YESTOALL));
	// Names are compared exactly; an empty one is -1; an unknown id has no name.
	EXPECT_EQ(ButtonNameToId(L"Yes", MsgButtons(MsgButtons::Yes)), -3);
	EXPECT_EQ(ButtonNameToId(L"", MsgButtons(AllFlags)), -1);
	EXPECT_EQ(ButtonIdToName(wxID_HELP, MsgButtons(AllFlags)), L"");
}

TEST(MsgButtonsTest, EveryIdBelow5000IsTheCustomButton)
{
	MsgButtons buttons(MsgButtons::Cancel);
	EXPECT_FALSE(buttons.HasButton(kvID_CustomButton));
	buttons.customLabel = L"Overwrite";
	buttons.customId = L"overwrite";
	for (int id : {kvID_CustomButton, 0, 4999, -1})
	{
		EXPECT_TRUE(buttons.HasButton(id)) << id;
		EXPECT_EQ(ButtonIdToName(id, buttons), L"overwrite") << id;
	}
	EXPECT_FALSE(buttons.HasButton(5000));
	EXPECT_EQ(ButtonNameToId(L"overwrite", buttons), -1);
}

TEST(PopupDisablerTest, StoredValues)
{
	const MsgButtons yesNo(MsgButtons::Yes | MsgButtons::No);
	MsgButtons custom(MsgButtons::Cancel);
	custom.customLabel = L"Overwrite";
	custom.customId = L"overwrite";
	struct
	{
		const wxChar* value;
		MsgButtons buttons;
		int expected; // -1 shows the dialog
	} cases[] = {
		{L"Disabled,Yes", yesNo, wxID_YES}, // lower-cased before comparing
		{L"off,no", yesNo, wxID_NO},
		{L"no,yes", yesNo, wxID_YES},
		{L"disabled,no,extra", yesNo, wxID_NO},
		{L"disabled", yesNo, -1},
		{L"enabled", yesNo, -1},
		{L"", yesNo, -1},
		{L"enabled,yes", yesNo, -1},
		{L"disabled,", yesNo, -1},
		{L"disabled,retry", yesNo, -1}, // a stale answer the dialog cannot give
		{L"disabled,overwrite", custom, kvID_CustomButton},
		{L"disabled,cancel", custom, wxID_CANCEL},
	};
	for (const auto& c : cases)
		EXPECT_EQ(ParsePopupDisablerValue(c.value, c.buttons), c.expected) << wxString(c.value).ToStdString();
}
