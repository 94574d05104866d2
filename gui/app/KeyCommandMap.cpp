/*
 * Turns key events into combination codes, binds those codes to commands and runs the bound
 * handler. Map takes a default key, lets the user's keys file replace it, and then resolves the
 * command id through GlobalCommands(), which therefore has to be filled beforehand. The global
 * pointers start out null and are set by whoever supplies the default keys.
 */
#include "gui/app/KeyCommandMap.h"

#include "gui/app/AppSettingsFiles.h"

#include "Utilities/Console.h"

#include <wx/accel.h>
#include <wx/event.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

#include <memory>

void (*GsPanelDefaultKeysHook)(AcceleratorDictionary& table) = nullptr;
KeyCommandMap* GlobalAccelerators = nullptr;
void (*KeyCommandApplySettingsHook)() = nullptr;

CommandDictionary& GlobalCommands()
{
	// Built on the first call, so it exists even for a caller that runs during static
	// initialisation.
	static CommandDictionary commands;
	return commands;
}

KeyCombination KeyCombination::FromKeyEvent(const wxKeyEvent& evt)
{
	return KeyCombination(evt.GetKeyCode(), evt.AltDown(), evt.ControlDown(), evt.ShiftDown());
}

wxString KeyCombination::ToString() const
{
	// The bits differ from the toolkit's (KeyMod_Alt is 4, wxACCEL_ALT is 1), so each is
	// translated instead of passing the value through.
	const int mods = Modifiers();
	int flags = 0;
	if (mods & KeyMod_Ctrl)
		flags |= wxACCEL_CTRL;
	if (mods & KeyMod_Alt)
		flags |= wxACCEL_ALT;
	if (mods & KeyMod_Shift)
		flags |= wxACCEL_SHIFT;
	return wxAcceleratorEntry(flags, KeyCode()).ToRawString();
}

namespace
{
	// The key the keys file gives for id; false when it has none that parses.
	bool ReadOverride(const wxString& keysFile, const char* id, int& combination)
	{
		if (keysFile.IsEmpty() || !wxFileName::FileExists(keysFile))
			return false;
		// Read only: the program never writes the keys file.
		SettingsFileConfig ini(keysFile);
		ini.DisableAutoSave();
		ini.SetPath(L"/");
		wxString text;
		if (!ini.Read(wxString::FromUTF8(id), &text))
			return false;
		text.Trim(false);
		// The toolkit parses a menu label and looks for the shortcut after a tab, so an entry of
		// F5 is handed over as a tab followed by F5.
		if (!text.StartsWith(L"\t"))
			text = L"\t" + text;
		wxAcceleratorEntry entry;
		if (!entry.FromString(text))
			return false;
		const int flags = entry.GetFlags();
		combination = KeyCombinationCode(entry.GetKeyCode(), flags & wxACCEL_ALT, flags & wxACCEL_CTRL, flags & wxACCEL_SHIFT);
		return true;
	}
} // namespace

void AcceleratorDictionary::Map(int defaultCombination, const char* id)
{
	Map(defaultCombination, id, GetKeysSettingsFilename());
}

void AcceleratorDictionary::Map(int defaultCombination, const char* id, const wxString& keysFile)
{
	// Stays at the default when the file is missing, has no entry for the id or holds text that
	// does not parse.
	int combination = defaultCombination;
	if (ReadOverride(keysFile, id, combination))
		Console.WriteLn(ConsoleColor::BoldGreen, L"Overriding '%s': assigning %s (instead of %s)", wxString::FromUTF8(id).wc_str(),
			KeyCombination(combination).ToString().wc_str(), KeyCombination(defaultCombination).ToString().wc_str());

	const GlobalCommandEntry* old = nullptr;
	if (TryGetValue(combination, old) && old != nullptr)
		Console.Warning(L"Kbd Accelerator '%s' is mapped multiple times.\n\t'Command %s' is being replaced by '%s'",
			KeyCombination(combination).ToString().wc_str(), wxString::FromUTF8(old->id ? old->id : "").wc_str(),
			wxString::FromUTF8(id).wc_str());

	const GlobalCommandEntry* command = nullptr;
	if (!GlobalCommands().TryGetValue(id, command) || command == nullptr)
	{
		Console.Warning(L"Kbd Accelerator '%s' is mapped to unknown command '%s'", KeyCombination(combination).ToString().wc_str(),
			wxString::FromUTF8(id).wc_str());
		// Leaves before the table is touched, so an earlier binding of the same combination
		// remains.
		return;
	}
	(*this)[combination] = command;
}

const GlobalCommandEntry* AcceleratorDictionary::Find(int combination) const
{
	const GlobalCommandEntry* command = nullptr;
	return TryGetValue(combination, command) ? command : nullptr;
}

const GlobalCommandEntry* RunBoundKeyCommand(const KeyCommandMap& map, int combination)
{
	const GlobalCommandEntry* command = map.Find(combination);
	if (command == nullptr || command->handler == nullptr)
		return nullptr;
	command->handler();
	// The command is returned after its handler has run so that the caller can act on applyToGui.
	// A command without a handler counts as unbound.
	return command;
}
