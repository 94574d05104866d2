#pragma once

// The built-in memory-card plug-in (plug-in id 8), as the plug-in host drives
// it: a component table that creates and deletes the plug-in instance, and
// an instance whose first functions are open and close. This build has no
// card files behind it: the instance only tracks whether it is open.

#include <cstdint>

struct Component_FileMcd;

// The block every memory-card plug-in instance begins with.
struct McdPluginApi
{
	void (*Open)(Component_FileMcd* self, void* arg);
	void (*Close)(Component_FileMcd* self);
};

struct Component_FileMcd
{
	McdPluginApi api; // first, so the host can call through any instance
	bool IsOpen = false;
};

struct McdComponentVersion
{
	uint16_t ApiVersion;
	uint16_t Major;
	uint16_t Minor;
	uint16_t Patch;
};

struct McdComponentTable
{
	const char* (*GetName)();
	const McdComponentVersion* (*GetVersion)();
	bool (*IsCompatible)(int pluginId);
	// Null unless the id is the memory card's, or when allocation fails.
	Component_FileMcd* (*NewInstance)(int pluginId);
	void (*DeleteInstance)(Component_FileMcd* instance);
	void (*Configure)();
	void (*ApplySettings)();
};

extern const McdComponentTable FileMcdComponentTable;
