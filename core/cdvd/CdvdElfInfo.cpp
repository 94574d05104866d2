#include "cdvd/CdvdElfInfo.h"

#include <cstdio>
#include <cstring>

uint32_t elfEntryPoint = 0xFFFFFFFF;
uint32_t elfChecksum = 0;
wxString discSerial;
wxString lastElfName;

// The entry address of a 32-bit little-endian MIPS ELF file, or -1.
static uint32_t readElfEntry(const wxString& hostPath)
{
	FILE* file = std::fopen(hostPath.ToUTF8().data(), "rb");
	if (!file)
		return 0xFFFFFFFF;

	unsigned char header[0x34];
	const size_t got = std::fread(header, 1, sizeof(header), file);
	std::fclose(file);

	const bool isElf32Le = got == sizeof(header) && std::memcmp(header, "\x7F" "ELF", 4) == 0
		&& header[4] == 1 && header[5] == 1;
	if (!isElf32Le)
		return 0xFFFFFFFF;

	uint32_t entry;
	std::memcpy(&entry, header + 0x18, sizeof(entry));
	return entry;
}

void cdvdUpdateElfInfo(const wxString* path)
{
	elfEntryPoint = 0xFFFFFFFF;
	if (!path)
		return; // no disc to read

	lastElfName = *path;
	wxString hostPath;
	if (path->StartsWith(L"host:", &hostPath))
		elfEntryPoint = readElfEntry(hostPath);
}

int GetElfName(wxString& name)
{
	name.clear();
	return 0;
}
