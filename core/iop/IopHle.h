#pragma once

// IOP module calls served by the emulator: the recognition of import stubs,
// the tables of served calls and diagnostic hooks, the kernel's formatted
// print, console output through descriptor 1, and the text writer through
// which all IOP console output reaches the program's console. The file calls
// of "host" paths are served by the host file device (iop/IopHostFs.h).

#include <cstdint>
#include <wx/string.h>

// An emulation routine: non-zero when it served the call (it has set pc to
// ra); zero leaves the call to the emulated module.
using IopHleFn = int (*)();

// Writes IOP console text in colour 8 (line ends come from the text itself).
void iopConsoleWrite(const wxString& text);

// The 8-byte library name of the import table that holds the stub at
// `address`, or null when no import table starts before it in its 2 MB
// segment.
const char* iopImportLibName(uint32_t address);

// The routine serving a library's export, or null.
IopHleFn iopImportHle(const char* libName, uint16_t index);

// The diagnostic hook of a library's export, or null. A hook only reports.
IopHleFn iopImportDebugHook(const char* libName, uint16_t index);

// Runs the diagnostic hook and the emulation routine of a library's export;
// non-zero when the routine served the call (it has set pc).
int iopImportExec(const char* libName, uint16_t index);

// The name of IOP interrupt line n ("INT_VBLANK" ...); "INT_??" beyond 31.
const char* iopInterruptName(uint32_t n);

// The served print of "sysmem" export 14 and the console output of "ioman"
// export 7 for descriptor 1 (other descriptors go to the host file device).
int iopHleKprintf();
int iopHleWrite();
