#pragma once

// The built-in memory-card plug-in (plug-in id 8), as the plug-in host drives
// it: a component table that creates and deletes the plug-in instance, and
// an instance whose first functions are open and close. This build has no
// card files behind it: the instance only tracks whether it is open.

#include <cstdint>

struct Component_FileMcd;

// What GetSizeInfo answers about a card.
struct McdSizeInfo
{
	uint16_t SectorSize;              // data bytes of a page
	uint16_t EraseBlockSizeInSectors; // pages of an erase block
	uint32_t McdSizeInSectors;        // pages of the card
	uint8_t Xor;                      // XOR of the bytes of the three fields
};

// The memory-card plug-in's function table of 30 entries, the block every
// instance begins with. Every entry takes the instance first; the card
// operations then take the port (0-1) and the slot (0-3).
struct McdPluginApi
{
	void (*Open)(Component_FileMcd* self, void* arg);                   // 0
	void (*Close)(Component_FileMcd* self);                             // 1
	void (*Unused2to14[13])();                                          // 2-14
	bool (*IsPresent)(Component_FileMcd* self, uint32_t port, uint32_t slot); // 15
	void (*GetSizeInfo)(Component_FileMcd* self, uint32_t port, uint32_t slot, McdSizeInfo* info); // 16
	bool (*IsPSX)(Component_FileMcd* self, uint32_t port, uint32_t slot); // 17
	// Read, Save and EraseBlock return 1 on success, 0 on a host failure.
	int (*Read)(Component_FileMcd* self, uint32_t port, uint32_t slot, uint8_t* dest, uint32_t address, int size); // 18
	int (*Save)(Component_FileMcd* self, uint32_t port, uint32_t slot, const uint8_t* src, uint32_t address, int size); // 19
	int (*EraseBlock)(Component_FileMcd* self, uint32_t port, uint32_t slot, uint32_t address); // 20
	uint64_t (*GetCRC)(Component_FileMcd* self, uint32_t port, uint32_t slot); // 21
	void (*Unused22to29[8])();                                          // 22-29
};
static_assert(sizeof(McdPluginApi) == 30 * sizeof(void*), "the plug-in table has 30 entries");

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
