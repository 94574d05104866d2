#pragma once

// The card plug-in's slot settings for a test: a folder, each slot's file
// name and switch (slots 0 and 1 on, every slot with its default name) and
// the compression flag, installed as the plug-in's provider for the
// object's life.

#include "iop/FileMcd.h"
#include "pluginhost/PluginApi.h"

#include <string>

namespace KvTest
{
	class McdTestSettings : public IMcdSettingsProvider
	{
	public:
		struct Slot
		{
			std::string Filename; // relative to the folder
			bool Enabled;
		};

		std::string Folder; // no card paths while it is empty
		Slot Slots[McdSlotCount];
		bool CompressNTFS = true;

		McdTestSettings()
			: m_previous(mcdSettingsProvider)
		{
			for (unsigned slot = 0; slot < McdSlotCount; ++slot)
				Slots[slot] = {std::string(FileMcdDefaultName(slot).utf8_str()), slot < 2};
			mcdSettingsProvider = this;
		}
		~McdTestSettings() override { mcdSettingsProvider = m_previous; }
		McdTestSettings(const McdTestSettings&) = delete;
		McdTestSettings& operator=(const McdTestSettings&) = delete;

		std::string GetMcdFilePath(unsigned slot) const override
		{
			if (slot >= McdSlotCount || Folder.empty() || Slots[slot].Filename.empty())
				return std::string();
			return Folder.back() == '/' ? Folder + Slots[slot].Filename : Folder + "/" + Slots[slot].Filename;
		}
		bool IsMcdEnabled(unsigned slot) const override { return slot < McdSlotCount && Slots[slot].Enabled; }
		bool McdCompressNTFS() const override { return CompressNTFS; }

	private:
		IMcdSettingsProvider* m_previous;
	};

	// One instance of the card plug-in, closed and deleted with the object.
	class McdPluginInstance
	{
	public:
		McdPluginInstance()
			: m_mcd(FileMcdComponentTable.NewInstance(PluginId_Mcd))
		{
		}
		~McdPluginInstance()
		{
			if (m_mcd)
			{
				m_mcd->api.Close(m_mcd);
				FileMcdComponentTable.DeleteInstance(m_mcd);
			}
		}
		McdPluginInstance(const McdPluginInstance&) = delete;
		McdPluginInstance& operator=(const McdPluginInstance&) = delete;

		Component_FileMcd* get() const { return m_mcd; }

	private:
		Component_FileMcd* m_mcd;
	};
} // namespace KvTest
