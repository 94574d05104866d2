#include "iop/FileMcd.h"

#include "pluginhost/PluginApi.h"

#include "Utilities/Console.h"

#include <new>

namespace
{
	void McdOpen(Component_FileMcd* self, void* arg)
	{
		self->IsOpen = true;
	}

	void McdClose(Component_FileMcd* self)
	{
		self->IsOpen = false;
	}

	const char* McdGetName()
	{
		return "ZuvivEvez Mcd";
	}

	const McdComponentVersion* McdGetVersion()
	{
		static const McdComponentVersion version = {1, 0, 1, 0};
		return &version;
	}

	bool McdIsCompatible(int pluginId)
	{
		return pluginId == PluginId_Mcd;
	}

	Component_FileMcd* McdNewInstance(int pluginId)
	{
		if (pluginId != PluginId_Mcd)
			return nullptr;
		Component_FileMcd* instance = new (std::nothrow) Component_FileMcd;
		if (instance == nullptr)
		{
			Console.Error(L"Allocation failed on Component_FileMcd! (out of memory?)");
			return nullptr;
		}
		instance->api.Open = McdOpen;
		instance->api.Close = McdClose;
		return instance;
	}

	void McdDeleteInstance(Component_FileMcd* instance)
	{
		delete instance;
	}

	void McdDoNothing()
	{
	}
} // namespace

const McdComponentTable FileMcdComponentTable = {
	McdGetName,
	McdGetVersion,
	McdIsCompatible,
	McdNewInstance,
	McdDeleteInstance,
	McdDoNothing,
	McdDoNothing,
};
