/*
 * Builds the submenu of one plug-in slot and keeps its labels in step with the plug-in's loading
 * and unloading. Populate records the slot index and lays out the items; OnLoaded and OnUnloaded
 * later find those items again by the ids derived from that index, so both leave the fixed items
 * alone until Populate has accepted an index.
 */
#include "gui/frames/PluginMenuSet.h"

#include "gui/frames/MainMenuIds.h"

#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"

#include "Utilities/FastFormatString.h"
#include "Utilities/StringHelpers.h"

#include <wx/menu.h>

PluginMenuSet::PluginMenuSet()
	: m_pluginIndex(-1)
	, m_menu(new wxMenu)
{
}

void PluginMenuSet::Populate(int pluginIndex)
{
	if (pluginIndex < 0 || pluginIndex >= PluginId_Count)
		return;
	// Recorded only after the range check, so a rejected index leaves the earlier value in place.
	m_pluginIndex = pluginIndex;

	// The name item serves as a caption: it is greyed here and stays so, since loading changes
	// only its label.
	m_menu->Append(GetPluginMenuId_Name(pluginIndex), GetTranslatedString(L"No plugin loaded"))->Enable(false);
	m_menu->AppendSeparator();

	if (pluginIndex == PluginId_GS)
	{
		m_menu->Append(ID_GS_CORE_SETTINGS, GetTranslatedString(L"Core GS Settings..."),
			GetTranslatedString(L"Modify hardware emulation settings regulated by the KOLVO core virtual machine."));
		m_menu->Append(ID_GS_WINDOW_SETTINGS, GetTranslatedString(L"Window Settings..."),
			GetTranslatedString(L"Modify window and appearance options, including aspect ratio."));
		m_menu->AppendSeparator();
	}

	m_menu->Append(GetPluginMenuId_Settings(pluginIndex), GetTranslatedString(L"Plugin Settings..."),
		FormatText(GetTranslatedString(L"Opens the %s plugin's advanced settings dialog.").wc_str(),
			GetPluginShortName(pluginIndex).wc_str()));
}

void PluginMenuSet::OnLoaded()
{
	const SysCorePlugins* plugins = GetCorePlugins();
	if (m_pluginIndex < 0 || !plugins || !plugins->IsLoaded(m_pluginIndex))
		return;
	// Searched inside this menu: for CDVD the settings id is also the outer "Plugin Menu".
	if (wxMenuItem* name = m_menu->FindItem(GetPluginMenuId_Name(m_pluginIndex)))
		name->SetItemLabel(plugins->GetName(m_pluginIndex) + L" " + plugins->GetVersion(m_pluginIndex));
	if (wxMenuItem* settings = m_menu->FindItem(GetPluginMenuId_Settings(m_pluginIndex)))
		settings->Enable(true);
}

void PluginMenuSet::OnUnloaded()
{
	// Destroy deletes each wxMenuItem, so the records pointing at them are cleared straight after.
	// This runs even while the index is still -1.
	for (ExtraItem& extra : m_extraItems)
		m_menu->Destroy(extra.item);
	m_extraItems.clear();
	if (m_pluginIndex < 0)
		return;
	if (wxMenuItem* name = m_menu->FindItem(GetPluginMenuId_Name(m_pluginIndex)))
		name->SetItemLabel(GetTranslatedString(L"No plugin loaded"));
	if (wxMenuItem* settings = m_menu->FindItem(GetPluginMenuId_Settings(m_pluginIndex)))
		settings->Enable(false);
}
