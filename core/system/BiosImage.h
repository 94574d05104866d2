#pragma once

// The BIOS image: its identity (read from the ROM directory inside it), the
// check the BIOS selector runs on a file, and the optional modules that sit
// beside it. LoadBiosImage itself is declared with the EE memory (memory/Memory.h).

#include "Utilities/StreamHelpers.h"

#include <wx/filename.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>

// XOR of all 32-bit words of the 4 MiB ROM area after loading.
extern uint32_t BiosChecksum;
// Major version x 256 + minor version, from the ROMVER entry.
extern uint32_t BiosVersion;
// Zone, version, date and kind of the loaded image.
extern wxString BiosDescription;

// Reads the ROM directory of the stream: finds the "RESET" record, walks the
// records to the empty one and reads the "ROMVER" entry. Throws
// Exception::BadStream (or its end-of-stream form) when the stream holds no
// usable directory.
void IdentifyBios(InputStreamReader& stream, uint32_t& version, wxString& description, wxString& zone);

// True when the file opens and identifies; its description is returned.
bool IsBiosFileValid(const wxString& fileName, wxString& description);

// Loads the optional module `name` (rom1, rom2, erom) of the BIOS at `bios`
// into area, at most limit bytes. A missing module is logged and skipped, an
// unreadable one warned about and skipped.
void LoadExtraRom(const wxFileName& bios, const wxChar* name, uint8_t* area, size_t limit);

// Recomputes BiosChecksum over the ROM area.
void ChecksumBios();
