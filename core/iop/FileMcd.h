#pragma once

// The built-in memory-card plug-in (plug-in id 8): card files on the host,
// one per slot (two ports, each with three more multitap slots), reached by
// the SIO card commands through the plug-in's function table. Missing cards
// are created as erased 8 MB images; PS1 images (with or without a header)
// are addressed through their header shift; a running checksum per card is
// kept for the savestate comparison of the SIO.
//
// Slot indices: 0 = port 1, 1 = port 2, 2-4 = multitap slots 2-4 of port 1,
// 5-7 = multitap slots 2-4 of port 2.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <wx/string.h>

namespace Exception
{
	class BadStream;
}

struct Component_FileMcd;

constexpr unsigned McdSlotCount = 8;
constexpr uint32_t McdPageSize = 528;          // 512 data bytes and 16 ECC bytes
constexpr uint32_t McdEraseBlockSize = 0x2100; // 16 pages
constexpr uint32_t McdChecksumAddress = 528;   // the first bytes of page 1
constexpr uint32_t McdBytesPerMB = 0x108000;   // 2,048 pages
constexpr uint32_t Ps1CardSize = 0x20000;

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
	void (*Open)(Component_FileMcd* self, void* arg);                                              // 0
	void (*Close)(Component_FileMcd* self);                                                        // 1
	void (*Unused2to14[13])();                                                                     // 2-14
	bool (*IsPresent)(Component_FileMcd* self, uint32_t port, uint32_t slot);                      // 15
	void (*GetSizeInfo)(Component_FileMcd* self, uint32_t port, uint32_t slot, McdSizeInfo* info); // 16
	bool (*IsPSX)(Component_FileMcd* self, uint32_t port, uint32_t slot);                          // 17
	// Read, Save and EraseBlock return 1 on success, 0 on a host failure.
	int (*Read)(Component_FileMcd* self, uint32_t port, uint32_t slot, uint8_t* dest, uint32_t address, int size);      // 18
	int (*Save)(Component_FileMcd* self, uint32_t port, uint32_t slot, const uint8_t* src, uint32_t address, int size); // 19
	int (*EraseBlock)(Component_FileMcd* self, uint32_t port, uint32_t slot, uint32_t address);                         // 20
	uint64_t (*GetCRC)(Component_FileMcd* self, uint32_t port, uint32_t slot);                                          // 21
	void (*Unused22to29[8])();                                                                                          // 22-29
};
static_assert(sizeof(McdPluginApi) == 30 * sizeof(void*), "the plug-in table has 30 entries");

// What opening the cards asks the application about the slots. The
// application installs its own over its settings; while none is installed
// no slot has a card path, so no card is opened.
class IMcdSettingsProvider
{
public:
	virtual ~IMcdSettingsProvider() = default;

	// The slot's card file (UTF-8); empty when the slot names none.
	virtual std::string GetMcdFilePath(unsigned slot) const = 0;
	virtual bool IsMcdEnabled(unsigned slot) const = 0;
	// Whether card files get the host's per-file compression.
	virtual bool McdCompressNTFS() const = 0;
};

extern IMcdSettingsProvider* mcdSettingsProvider;

// How the plug-in shows its alert boxes; the application puts its own in.
// Without one the text goes to the console as an error.
extern void (*mcdShowAlertBox)(const wxString& title, const wxString& message);

// The card files of the eight slots.
class FileMemoryCard
{
public:
	FileMemoryCard();
	~FileMemoryCard();
	FileMemoryCard(const FileMemoryCard&) = delete;
	FileMemoryCard& operator=(const FileMemoryCard&) = delete;

	void Open();
	void Close();

	bool IsPresent(unsigned slot) const;
	void GetSizeInfo(unsigned slot, McdSizeInfo& info) const;
	bool IsPSX(unsigned slot) const;
	int Read(unsigned slot, uint8_t* dest, uint32_t address, int size);
	int Save(unsigned slot, const uint8_t* src, uint32_t address, int size);
	int EraseBlock(unsigned slot, uint32_t address);
	// PS2 card: the running checksum, summed from the card's contents when
	// first asked for and then fed by every write.
	uint64_t GetCRC(unsigned slot);

private:
	// Writes `size` bytes at the card address; on a failure the part that
	// was written gets its `old` bytes back, so the file holds either the old
	// or the new data.
	bool WriteKeepingOld(unsigned slot, const uint8_t* data, const uint8_t* old, uint32_t address, int size);
	// The slot whose open card is the file of `fd`, or -1.
	int SlotOfFile(int fd) const;
	// True when [address, address + size) lies inside the card's data.
	bool Fits(unsigned slot, uint32_t address, uint64_t size) const;

	int m_fd[McdSlotCount];
	std::string m_filenames[McdSlotCount];
	uint64_t m_length[McdSlotCount];
	uint8_t m_effeffs[McdEraseBlockSize];
	uint64_t m_chksum[McdSlotCount];
	bool m_chksumKnown[McdSlotCount];
	bool m_ispsx[McdSlotCount];
	uint32_t m_chkaddr = McdChecksumAddress;
	std::vector<uint8_t> m_currentdata; // grows to the largest write
};

struct Component_FileMcd
{
	McdPluginApi api; // first, so the host can call through any instance
	FileMemoryCard impl;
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

// The slot index of (port, slot) and back.
unsigned FileMcdConvertToSlot(uint32_t port, uint32_t slot);
unsigned FileMcdPortOfSlot(unsigned slot);
unsigned FileMcdMultitapSlotOfSlot(unsigned slot);
bool FileMcdIsMultitapSlot(unsigned slot);

// The header shift of a card file of this length: 64 or 3,904 bytes for
// headered PS1 images, else 0.
uint32_t FileMcdHeaderShift(uint64_t length);

// Positions the file at address + its header shift; false when that fails.
bool FileMcdSeek(int fd, uint32_t address);

// Writes an erased 8 MB card at a free name (or over an empty file); false
// when it could not be written whole (no file is then left behind) or the
// name is taken.
bool FileMcdCreate(const std::string& path);
// Writes an erased card of sizeInMB x 1,081,344 bytes of 0xFF, in erase
// blocks, without a log line, replacing a regular file at the path but
// nothing else; false (and no file) when not written whole.
bool FileMcdWriteErased(const std::string& path, uint32_t sizeInMB);

// "Mcd001.ps2", "Mcd002.ps2", "Mcd-Multitap1-Slot02.ps2" ... by slot index.
wxString FileMcdDefaultName(unsigned slot);

// The card manager's verdict on a new card file name in the card folder.
std::pair<bool, wxString> CheckNewMcdFilename(const std::string& folder, const std::string& name, size_t minLength);

// The message of a slot switched off because its card could not be used.
wxString SlotDisabledText(unsigned slot);

// Switches the host's per-file compression of a card file or folder; this
// host has none, so it changes nothing.
void SetNtfsCompression(const std::string& path, bool compress);

// The stream exception that fits the last host error (errno) of `path`.
std::unique_ptr<Exception::BadStream> StreamErrorFromLastError(const std::string& path);
