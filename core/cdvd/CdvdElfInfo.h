#pragma once

// What identifies the running disc and its boot program: the boot ELF's
// CRC, entry point and text range, the disc serial and the ELF they belong
// to. Set when a disc is inserted and when the BIOS is about to start it;
// the EE reset clears them.

#include "system/ElfImage.h"

#include <cstdint>
#include <wx/string.h>

extern uint32_t ElfCRC;
// 0xFFFFFFFF (-1) while unknown.
extern uint32_t ElfEntry;
extern ElfSegment ElfTextRange;
// Letters and digits "ABCD-12345", or empty.
extern wxString DiscSerial;
extern wxString LastELF;
// Why the user's ELF override read last cannot be booted; empty when it can.
extern wxString ElfBootProblem;

// Reads the boot information of the user's ELF override ("host:" + host
// path), or of the disc's boot file named by SYSTEM.CNF when the override is
// empty. A disc's boot name is always read from the disc.
void cdvdUpdateElfInfo(const wxString& overridePath = wxEmptyString);

// The serial when known, else the CRC as "%08x", else empty.
wxString GetDiscIdText();

// The serial that a boot file name "ABCD_123.45;1" gives ("ABCD-12345"):
// false when the name does not have that form.
bool DiscSerialFromFileName(const wxString& fileName, wxString& serial);
