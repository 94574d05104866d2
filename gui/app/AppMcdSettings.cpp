/*
 * Answers the card plug-in from g_AppConfig at the moment of each call, so a reloaded record
 * counts at once. Without a record, or for a slot out of range, the answer is an empty path or
 * false.
 */
#include "gui/app/AppMcdSettings.h"

#include "gui/app/AppConfig.h"

AppMcdSettings appMcdSettings;

// Without a live record no slot has a card.
std::string AppMcdSettings::GetMcdFilePath(unsigned slot) const
{
	if (!g_AppConfig || slot >= McdSlotCount || !g_AppConfig->McdSlots[slot].Filename.HasName())
		return std::string();
	return std::string(g_AppConfig->GetMcdFilePath(slot).GetFullPath().utf8_str());
}

bool AppMcdSettings::IsMcdEnabled(unsigned slot) const
{
	return g_AppConfig && slot < McdSlotCount && g_AppConfig->McdSlots[slot].Enabled;
}

bool AppMcdSettings::McdCompressNTFS() const
{
	return g_AppConfig && g_AppConfig->McdCompressNTFS;
}
