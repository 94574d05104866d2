#pragma once

// The button set of a message box or confirmation: a word of flags, a custom
// button's label and the name under which its answer is stored. Identifiers
// are the GUI library's standard ones; every identifier below 5000 stands for
// the custom button.

#include <wx/string.h>

#include <cstdint>

// The custom button's identifier.
constexpr int kvID_CustomButton = 4998;

class MsgButtons
{
public:
	enum Flag : uint32_t
	{
		OK = 1u << 0,
		Cancel = 1u << 1,
		Yes = 1u << 2,
		No = 1u << 3,
		AllowToAll = 1u << 4, // Yes to all beside Yes, No to all beside No
		Apply = 1u << 5,
		Abort = 1u << 6,
		Retry = 1u << 7,
		Ignore = 1u << 8,
		Reset = 1u << 9,
		Close = 1u << 10,
	};

	uint32_t bits = 0;
	wxString customLabel; // a button with this label, when not empty
	wxString customId;    // the custom button's stored name

	MsgButtons() = default;
	explicit MsgButtons(uint32_t flags)
		: bits(flags)
	{}

	bool Has(uint32_t flag) const { return (bits & flag) == flag; }
	bool HasButton(int id) const;
	// Focuses the first of OK, No, Close and Retry that is in the set and exists.
	void SetBestFocus() const;

	bool operator==(const MsgButtons& other) const
	{
		return bits == other.bits && customLabel == other.customLabel && customId == other.customId;
	}
};

// The stored name of an answer; empty for an identifier without one.
wxString ButtonIdToName(int id, const MsgButtons& buttons);
// -1 for an empty text or the custom button's name (the dialog is shown then),
// -3 for a name of no button of the set.
int ButtonNameToId(const wxString& name, const MsgButtons& buttons);

// Focuses the window with this identifier; false when there is none.
bool SetFocusById(int id);
