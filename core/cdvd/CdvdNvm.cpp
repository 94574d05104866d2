/*
 * Keeps the drive's NVM and MEC bytes in two files whose names derive from the BIOS path. An NVM
 * transfer goes through one routine that opens the file, moves a clipped range and closes it, so
 * no handle or cached copy outlives the call. A word number becomes a byte offset through the
 * layout chosen by the BIOS version; version and path must be set before the first access. The
 * configuration blocks add a cursor in the shared drive state, which moves on with each block
 * transferred.
 */
#include "cdvd/CdvdNvm.h"

#include "cdvd/Cdvd.h"
#include "settings/Config.h"
#include "system/BiosImage.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/HostFiles.h"
#include "Utilities/Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
	// The enum value indexes a row, so the order must match CdvdNvmWord. In the second row the
	// configuration areas touch: area 2 starts at 0x200 and its 7 blocks end at 0x270, where area
	// 0 starts, whose 4 blocks end at 0x2B0, the start of area 1.
	const CdvdNvmLayout NvmLayouts[2] = {
		{0x000, 0x280, 0x300, 0x200, 0x1C8, 0x1C0, 0x1A0, 0x180, 0x198},
		{0x146, 0x270, 0x2B0, 0x200, 0x1C8, 0x1E0, 0x1B0, 0x180, 0x198},
	};

	const uint8_t NvmField12Default[8] = {0x00, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF, 0xB9, 0x86};
	const uint8_t MecDefault[CdvdMecSize] = {0x03, 0x06, 0x02, 0x00};

	// Configuration areas in 16-byte blocks; other area numbers use area 1's
	// offset without a limit.
	struct ConfigArea
	{
		CdvdNvmWord word;
		uint32_t blocks;
	};
	ConfigArea configArea(uint8_t area)
	{
		switch (area)
		{
			case 0: return {NvmWord_Config0, 4};
			case 1: return {NvmWord_Config1, 2};
			case 2: return {NvmWord_Config2, 7};
			// With ~0u as the limit, the block count and the end of the file are what bound a
			// transfer.
			default: return {NvmWord_Config1, ~0u};
		}
	}

	wxString fileBesideBios(const wchar_t* extension)
	{
		return Path::ReplaceExtension(EmuConfig.BiosFilename.GetFullPath(), extension);
	}

	// Opens the file, or creates it with `fill` written into it. The created
	// file is reopened for reading and writing, so that the access that made
	// it already sees the defaults.
	FILE* openOrCreate(const wchar_t* extension, const char* warning, void (*fill)(FILE*))
	{
		const wxString name = fileBesideBios(extension);
		const wxCharBuffer path = name.utf8_str();
		if (FILE* f = HostFiles::OpenRegularFile(path.data(), "r+b"))
			return f;
		// A FIFO or device at the name is neither read nor replaced.
		if (HostFiles::PathExists(path.data()))
			throw Exception::CannotCreateStream(name).SetDiagnosticMessage(
				L"The file cannot be opened: " + wxString::FromUTF8(HostFiles::ErrorText(errno).c_str()));
		Console.Warning(warning);
		const int fd = HostFiles::CreateExclusive(path.data());
		FILE* created = fd < 0 ? nullptr : ::fdopen(fd, "wb");
		if (!created)
		{
			// fdopen owns the descriptor only when it succeeds; after a failure it is still ours
			// to close.
			if (fd >= 0)
				::close(fd);
			throw Exception::CannotCreateStream(name);
		}
		fill(created);
		// The close flushes the defaults; a second stream opened before it could find the file
		// still empty.
		std::fclose(created);
		FILE* f = HostFiles::OpenRegularFile(path.data(), "r+b");
		if (!f)
			throw Exception::CannotCreateStream(name);
		return f;
	}

	void fillNvm(FILE* f)
	{
		uint8_t blank[CdvdNvmSize] = {};
		std::memcpy(blank + cdvdGetNvmLayout()[NvmWord_Field12], NvmField12Default, sizeof(NvmField12Default));
		std::fwrite(blank, 1, sizeof(blank), f);
	}

	void fillMec(FILE* f) { std::fwrite(MecDefault, 1, sizeof(MecDefault), f); }

	// Short reads and writes are not reported; accesses stay within the file.
	void accessNvm(uint8_t* read, const uint8_t* write, uint32_t offset, uint32_t length)
	{
		// Tested before the subtraction, which would wrap for an offset past 1024. Bytes outside
		// the file are dropped silently: a read of 16 at 1020 fills 4 and leaves the caller's
		// other 12 as they were.
		if (offset >= CdvdNvmSize)
			return;
		length = std::min(length, CdvdNvmSize - offset);
		FILE* f = cdvdOpenNvmFile();
		std::fseek(f, long(offset), SEEK_SET);
		if (read)
			(void)!std::fread(read, 1, length, f);
		else
			std::fwrite(write, 1, length, f);
		std::fclose(f);
	}
} // namespace

const CdvdNvmLayout& cdvdGetNvmLayout()
{
	return NvmLayouts[BiosVersion >= CdvdNvmLayoutBVersion ? 1 : 0];
}

FILE* cdvdOpenNvmFile()
{
	return openOrCreate(L"nvm", "NVM File Not Found, Creating Blank File", fillNvm);
}

FILE* cdvdOpenMecFile()
{
	return openOrCreate(L"mec", "MEC File Not Found, creating substitute...", fillMec);
}

void cdvdReadNvm(uint8_t* buffer, uint32_t offset, uint32_t length) { accessNvm(buffer, nullptr, offset, length); }
void cdvdWriteNvm(const uint8_t* buffer, uint32_t offset, uint32_t length) { accessNvm(nullptr, buffer, offset, length); }

void cdvdReadNvmConfig(uint8_t* buffer, uint32_t offset, uint32_t length, CdvdNvmWord word)
{
	cdvdReadNvm(buffer, cdvdGetNvmLayout()[word] + offset, length);
}

void cdvdWriteNvmConfig(const uint8_t* buffer, uint32_t offset, uint32_t length, CdvdNvmWord word)
{
	cdvdWriteNvm(buffer, cdvdGetNvmLayout()[word] + offset, length);
}

void cdvdReadNvmField(uint8_t* buffer, CdvdNvmWord word, uint32_t byteOffset)
{
	cdvdReadNvmConfig(buffer, byteOffset, 8, word);
}

void cdvdWriteNvmField(const uint8_t* buffer, CdvdNvmWord word, uint32_t byteOffset)
{
	cdvdWriteNvmConfig(buffer, byteOffset, 8, word);
}

void cdvdReadMecVersion(uint8_t* buffer)
{
	FILE* f = cdvdOpenMecFile();
	(void)!std::fread(buffer, 1, CdvdMecSize, f);
	std::fclose(f);
}

int cdvdReadConfigBlock(uint8_t* dest)
{
	if (cdvd.nvmMode != 0)
	{
		std::memset(dest, 0, 16);
		dest[0] = 0x80;
		return 1;
	}
	if (cdvd.nvmBlock >= cdvd.nvmBlockCount)
		return 1;
	const ConfigArea area = configArea(cdvd.nvmArea);
	// Past the area's end but within the count, zeros are reported as done and the index stays.
	// Area 1 with a count of 4 gives two stored blocks, then zeros on each further call.
	if (cdvd.nvmBlock >= area.blocks)
	{
		std::memset(dest, 0, 16);
		return 0;
	}
	cdvdReadNvmConfig(dest, cdvd.nvmBlock * 16u, 16, area.word);
	cdvd.nvmBlock++;
	return 0;
}

int cdvdWriteConfigBlock(const uint8_t* src)
{
	if (cdvd.nvmMode != 1 || cdvd.nvmBlock >= cdvd.nvmBlockCount)
		return 1;
	const ConfigArea area = configArea(cdvd.nvmArea);
	// Beyond the area the data is dropped, yet the call still counts as done.
	if (cdvd.nvmBlock < area.blocks)
	{
		cdvdWriteNvmConfig(src, cdvd.nvmBlock * 16u, 16, area.word);
		cdvd.nvmBlock++;
	}
	return 0;
}
