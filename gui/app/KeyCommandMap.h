#pragma once

// Keys bound to commands: the GS panel's own map and the application's global
// accelerators both answer a key combination with the command bound to it.
// A combination is the key code in the low 16 bits and the modifiers in the
// high 16 (Alt 4, Ctrl 2, Shift 8).

#include <map>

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

struct KeyCommand
{
	const char* id = nullptr;
	void (*handler)() = nullptr;
	// The command changed settings the GUI applies afterwards.
	bool applyToGui = false;
};

class KeyCommandMap
{
public:
	virtual ~KeyCommandMap() = default;
	// Null when nothing is bound to the combination.
	virtual const KeyCommand* Find(int combination) const = 0;
};

// A map filled by Bind: the GS panel's until the accelerator tables bind
// its defaults through GsPanelDefaultKeysHook.
class KeyCommandTable : public KeyCommandMap
{
public:
	void Bind(int combination, const KeyCommand& command) { m_commands[combination] = command; }
	const KeyCommand* Find(int combination) const override
	{
		auto it = m_commands.find(combination);
		return it == m_commands.end() ? nullptr : &it->second;
	}

private:
	std::map<int, KeyCommand> m_commands;
};

// Binds the GS panel's default keys (F1 ... F12, the full-screen key) into a
// new panel's table; unset, a panel starts with an empty table.
extern void (*GsPanelDefaultKeysHook)(KeyCommandTable& table);
// The application's global accelerators; null while there are none.
extern KeyCommandMap* GlobalAccelerators;
// After a GS-window command with applyToGui: applies the settings unless the
// settings dialog holds unapplied changes. Unset, nothing is applied.
extern void (*KeyCommandApplySettingsHook)();

// Runs the handler bound to the combination in map; answers the command run,
// null when nothing is bound.
const KeyCommand* RunBoundKeyCommand(const KeyCommandMap& map, int combination);
