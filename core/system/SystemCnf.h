#pragma once

// SYSTEM.CNF, the text file at the root of a console disc that names its
// boot program: "BOOT2 = path" on PS2 discs, "BOOT = path" on PS1 discs.

#include <wx/string.h>

class IsoFSFile;

enum DiscKind : int
{
	DiscKind_None = 0,
	DiscKind_Ps1 = 1,
	DiscKind_Ps2 = 2,
};

// A SYSTEM.CNF is a few lines; only this much of one is read.
constexpr uint32_t SystemCnfMaxBytes = 65536;

// The disc kind the file's lines give, and the boot path for PS1 and PS2.
int ReadSystemCnf(IsoFSFile& file, wxString& elfPath);
// The same from the current disc; 0 (never an exception) without a readable
// SYSTEM.CNF.
int GetElfName(wxString& elfPath);

// Paths of the "host" device: "host", optional digits, then ':'.
bool IsHostPath(const wxString& path);
