#pragma once

// Stand-in for the boot information of the disc or of a host ELF: what the
// EE reset clears and the boot hook reads. Until discs and the ELF loader
// exist, only a host ELF ("host:" path) is recognised, by its header.

#include <cstdint>
#include <wx/string.h>

// Entry address of the ELF to boot; 0xFFFFFFFF (-1) when none is known.
extern uint32_t elfEntryPoint;
extern uint32_t elfChecksum;
extern wxString discSerial;
extern wxString lastElfName;

// Reads the boot information of the ELF at `path` ("host:" + host path), or
// of the disc's boot file when `path` is null. Sets elfEntryPoint to -1
// when no ELF is recognised.
void cdvdUpdateElfInfo(const wxString* path);

// The name of the disc's boot ELF into `name`; 2 for a PS2 disc. No disc
// can be read yet: always 0 with an empty name.
int GetElfName(wxString& name);
