// The plug-ins page reads its folder on a thread of its own; its combo boxes
// hold the plug-ins only once that read has ended and they are shown. OK
// before then refuses for want of a GS.
#pragma once

#include "gui/settings/PluginComboPanel.h"
#include "gui/settings/PluginSelectorPanel.h"

namespace KvTest
{
	inline bool PluginListShown(const PluginSelectorPanel& page)
	{
		return page.GetEnumeration() == nullptr && page.GetComboPanel()->IsShown();
	}
} // namespace KvTest
