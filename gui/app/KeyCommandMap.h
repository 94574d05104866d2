#pragma once

// Keys bound to named commands: the GS panel's own map and the application's
// global accelerators both answer a key combination with the command bound
// to it. A combination is the key code in the low 16 bits and the modifiers
// in the high 16 (Ctrl 2, Alt 4, Shift 8).

#include "Utilities/HashMap.h"

#include <cstdint>
#include <string>
#include <wx/string.h>

class wxKeyEvent;

enum KeyModifierBits
{
	KeyMod_Ctrl = 2,
	KeyMod_Alt = 4,
	KeyMod_Shift = 8,
};

inline int KeyCombinationCode(int keyCode, bool alt, bool ctrl, bool shift)
{
	const int mods = (alt ? KeyMod_Alt : 0) | (ctrl ? KeyMod_Ctrl : 0) | (shift ? KeyMod_Shift : 0);
	return (keyCode & 0xFFFF) | (mods << 16);
}

struct KeyCombination
{
	int code = 0;

	KeyCombination() = default;
	explicit KeyCombination(int combination)
		: code(combination)
	{
	}
	KeyCombination(int keyCode, bool alt, bool ctrl, bool shift)
		: code(KeyCombinationCode(keyCode, alt, ctrl, shift))
	{
	}
	static KeyCombination FromKeyEvent(const wxKeyEvent& evt);

	int KeyCode() const { return code & 0xFFFF; }
	int Modifiers() const { return (code >> 16) & 0xFFFF; }
	// The toolkit's accelerator text ("Ctrl+Alt+KP_ADD"), parseable again.
	wxString ToString() const;
	bool operator==(const KeyCombination& other) const { return code == other.code; }
};

// One named command; the command table ends with a row whose id is null.
struct GlobalCommandEntry
{
	const char* id = nullptr;
	void (*handler)() = nullptr;
	const wxChar* fullName = nullptr;
	const wxChar* tooltip = nullptr;
	// The command changed settings the GUI applies afterwards.
	bool applyToGui = false;
	int toolbarIconId = 0;
};

class KeyCommandMap
{
public:
	virtual ~KeyCommandMap() = default;
	// Null when nothing is bound to the combination.
	virtual const GlobalCommandEntry* Find(int combination) const = 0;
};

// Command ids to commands.
class CommandDictionary : public HashMap<std::string, const GlobalCommandEntry*>
{
public:
	CommandDictionary()
		: HashMap("@@-EMPTY-@@", "@@-DELETED-@@")
	{
	}
};

// Key combinations to commands.
class AcceleratorDictionary : public KeyCommandMap, public HashMap<int, const GlobalCommandEntry*>
{
public:
	AcceleratorDictionary()
		: HashMap(-1, 0)
	{
	}

	// Binds the command named id to the default combination, or to the key the
	// keys file gives for it; warns on an unknown id and on a key bound twice
	// (the later binding wins).
	void Map(int defaultCombination, const char* id);
	void Map(int defaultCombination, const char* id, const wxString& keysFile);
	// Binds a command that need not be in the command table.
	void Bind(int combination, const GlobalCommandEntry& command) { (*this)[combination] = &command; }
	const GlobalCommandEntry* Find(int combination) const override;
};

// The application's commands; filled before any map is built.
CommandDictionary& GlobalCommands();

// Binds the GS panel's default keys into a new panel's map; unset, a panel
// starts with an empty map.
extern void (*GsPanelDefaultKeysHook)(AcceleratorDictionary& table);
// The application's global accelerators; null while there are none.
extern KeyCommandMap* GlobalAccelerators;
// After a GS-window command with applyToGui: applies the settings unless the
// settings dialog holds unapplied changes. Unset, nothing is applied.
extern void (*KeyCommandApplySettingsHook)();

// Runs the handler bound to the combination in map; answers the command run,
// null when nothing is bound.
const GlobalCommandEntry* RunBoundKeyCommand(const KeyCommandMap& map, int combination);
