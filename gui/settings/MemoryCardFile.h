#pragma once

// New memory-card files: an erased, unformatted card image of a given size
// (the console's software formats it on first use).

#include <wx/string.h>

#include <cstdint>

// Writes sizeInMB x 1,081,344 bytes of 0xFF to fullPath. False when the file
// could not be created or written whole; a card that was not written whole
// leaves no file behind, so no truncated card is left for the console to
// misread.
bool CreateMemoryCardFile(const wxString& fullPath, uint32_t sizeInMB);

// The translated explanation under the NTFS compression check box.
wxString GetMcdNtfsCompressionText();
