#pragma once

// The IOP's console text and the recognition of import stubs. The table of
// module calls served by the emulator is not written yet: no call is served.

#include <cstdint>
#include <wx/string.h>

// Writes IOP console text (line ends come from the text itself).
void iopConsoleWrite(const wxString& text);

// The 8-byte library name of the import table that holds the stub at
// `address`, or null when no import table starts before it.
const char* iopImportLibName(uint32_t address);

// Runs the diagnostic hook and the emulation routine of a library's export;
// non-zero when the routine served the call (it has set pc).
int iopImportExec(const char* libName, uint16_t index);
