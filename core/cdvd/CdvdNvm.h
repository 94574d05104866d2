#pragma once

// The drive controller's NVM (1024 bytes) and MEC version (4 bytes), kept as
// files beside the BIOS image ("nvm" and "mec" extensions). Every access
// opens its file, reads or writes, and closes it again.

#include <cstdint>
#include <cstdio>

constexpr uint32_t CdvdNvmSize = 1024;
constexpr uint32_t CdvdMecSize = 4;
// BIOS versions from this one on use layout B.
constexpr uint32_t CdvdNvmLayoutBVersion = 0x146;

// Byte offsets in the NVM file, by word.
enum CdvdNvmWord : unsigned
{
	NvmWord_Version = 0,
	NvmWord_Config0 = 1,
	NvmWord_Config1 = 2,
	NvmWord_Config2 = 3,
	NvmWord_SubCodes = 4, // controller sub-codes 0x44/0x45
	NvmWord_Field12 = 5,  // S-commands 0x12/0x13
	NvmWord_Field17 = 6,  // S-commands 0x17/0x18
	NvmWord_Region = 7,   // S-commands 0x36/0x3E
	NvmWord_Field37 = 8,  // S-commands 0x37/0x38
	NvmWordCount
};
using CdvdNvmLayout = uint32_t[NvmWordCount];

const CdvdNvmLayout& cdvdGetNvmLayout();

// Open handles (closed by the caller). A missing file is created with its
// defaults; Exception::CannotCreateStream when even that fails.
FILE* cdvdOpenNvmFile();
FILE* cdvdOpenMecFile();

void cdvdReadNvm(uint8_t* buffer, uint32_t offset, uint32_t length);
void cdvdWriteNvm(const uint8_t* buffer, uint32_t offset, uint32_t length);
void cdvdReadNvmConfig(uint8_t* buffer, uint32_t offset, uint32_t length, CdvdNvmWord word);
void cdvdWriteNvmConfig(const uint8_t* buffer, uint32_t offset, uint32_t length, CdvdNvmWord word);
// 8 bytes at the word's offset plus byteOffset.
void cdvdReadNvmField(uint8_t* buffer, CdvdNvmWord word, uint32_t byteOffset = 0);
void cdvdWriteNvmField(const uint8_t* buffer, CdvdNvmWord word, uint32_t byteOffset = 0);
void cdvdReadMecVersion(uint8_t* buffer);

// One 16-byte block of the configuration area chosen in the drive state
// (area, mode, block count, index): 0 done, 1 refused.
int cdvdReadConfigBlock(uint8_t* dest);
int cdvdWriteConfigBlock(const uint8_t* src);
