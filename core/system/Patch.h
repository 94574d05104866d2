#pragma once

// Patches and cheats: lines "patch=place,cpu,address,type,data" that change
// the game's memory once at game start (place 0) or at every vsync (place 1).
// Patches come from the running game's database record, cheats from
// "*.tweno" files named after the game's CRC. The game's serial and CRC are
// passed in by the caller. Every access to guest memory goes through the
// guest memory map (PatchMemory); an address outside it is skipped.

#include <cstdint>
#include <wx/string.h>

class GameRecord;

enum PatchType : int32_t
{
	PatchTypeByte = 1,
	PatchTypeShort = 2,
	PatchTypeWord = 3,
	PatchTypeDouble = 4,
	PatchTypeExtended = 5,
};

enum PatchCpu : int32_t
{
	PatchCpuEE = 1,
	PatchCpuIOP = 2,
};

struct PatchEntry
{
	int32_t enabled;
	int32_t type;
	int32_t cpu;
	int32_t place;
	uint32_t address;
	uint64_t data;
};

constexpr int MaxPatches = 512;
constexpr int MaxCheats = 1024;

extern PatchEntry patchTable[MaxPatches];
extern int patchCount;
extern PatchEntry cheatTable[MaxCheats];
extern int cheatCount;

// Guest memory as patches see it. Accesses of 1, 2, 4 or 8 bytes; false (and
// no access) when the address is outside the memory map.
class PatchMemory
{
public:
	virtual ~PatchMemory() = default;
	virtual bool Read(uint32_t address, unsigned bytes, uint64_t& value) = 0;
	virtual bool Write(uint32_t address, unsigned bytes, uint64_t value) = 0;
};

// EE memory through the virtual TLB, IOP memory through its page tables.
PatchMemory& EePatchMemory();
PatchMemory& IopPatchMemory();

namespace PatchTable
{
	// One "patch" line's value into the patch or the cheat table.
	void AddPatch(const wxString& key, const wxString& value);
	void AddCheat(const wxString& key, const wxString& value);
	void ClearCheats();
} // namespace PatchTable

// A line of database patch text, and a line of a patch file.
void ProcessPatchLine(const wxString& line);
void ProcessCheatLine(const wxString& line);

// The record's "[patches = crc]" block, else its "[patches]" block, into the
// patch table (emptied first). Returns the patch count.
int LoadPatchesFromGameDb(const wxString& crc, const GameRecord& record);
// Every crc*.tweno file of the folder into the cheat table; returns the entries added.
int LoadPatchFilesFromFolder(const wxString& crc, const wxString& folder, const wxString& kindName);
// Every crc*.tweno entry of the zip archive into the cheat table; returns the entries added.
int LoadPatchFileFromArchive(const wxString& crc, const wxString& archivePath);

// Applies the enabled entries of the place, in table order.
void ApplyPatchTable(int place);
void ApplyCheatTable(int place);
void ApplyPatchEntries(const PatchEntry* table, int count, int place, PatchMemory& ee, PatchMemory& iop);

// The extended-code engine: one entry is one code line; multi-line codes keep
// their state here between entries and between calls.
struct ExtendedCodeState
{
	uint32_t skipCount;
	uint32_t pending; // 0, 0x3040, 0x3050, 0x4000, 0x5000, 0x6000, 0x6001
	uint32_t address;
	uint32_t value; // value, or the step of a 4-command
	uint32_t count;
	uint32_t writeSize;
	uint32_t lastPointer;
};
extern ExtendedCodeState extendedCodeState;

void RunExtendedCode(const PatchEntry& entry, PatchMemory& ee);
