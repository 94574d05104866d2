#include "gui/app/KeyCommandMap.h"

void (*GsPanelDefaultKeysHook)(KeyCommandTable& table) = nullptr;
KeyCommandMap* GlobalAccelerators = nullptr;
void (*KeyCommandApplySettingsHook)() = nullptr;

const KeyCommand* RunBoundKeyCommand(const KeyCommandMap& map, int combination)
{
	const KeyCommand* command = map.Find(combination);
	if (command == nullptr || command->handler == nullptr)
		return nullptr;
	command->handler();
	return command;
}
