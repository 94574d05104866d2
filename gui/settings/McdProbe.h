#pragma once

// Reads what the memory-card manager shows of a card file from the file
// itself: whether it is a card at all (by its length), its size, whether it
// is formatted and whether it is a PS1 card, and its times. The only place
// where the manager opens card files. wxBase only.

#include "gui/settings/McdListItem.h"

#include <cstdint>

class wxFFile;

// The shortest card file accepted (a card of 528 KiB).
constexpr uint64_t McdProbeMinLength = 540672;
// A PS1 card, accepted in spite of being shorter.
constexpr uint64_t McdProbePs1Length = 131072;
// The bytes of one MB of card size (pages of 528 bytes).
constexpr uint64_t McdProbeBytesPerMB = 1081344;

// Reads 27 bytes at the file's current position: true when they are the
// card format text, or else when they begin with the PS1 signature "MC".
bool HasCardFormatSignature(wxFFile& file);

// Fills the entry's present, file name, formatted, PS1, size and time fields
// from the file (slot and enabled stay). False, with the entry not present,
// when no plain file is there, it cannot be opened or it is too short for a
// card. A file directly in the folder is recorded by its bare name, any other
// by its full path.
bool ProbeCardFile(McdListItem& entry, const wxFileName& filename, const wxDirName& folder);
