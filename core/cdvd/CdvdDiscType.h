#pragma once

// What kind of disc the current source holds: CD or DVD by its tracks, size
// and layers, then PS1, PS2 or video by the files on it.

#include <cstdint>

// A single-track disc above this many sectors is a DVD.
constexpr uint32_t CdvdMaxCdSectors = 452849;

int32_t cdvdDetectDiscType();
// The type of a disc of the given base type by its SYSTEM.CNF, PSX.EXE or
// VIDEO_TS.IFO.
int32_t cdvdCheckDiscFileSystem(int32_t baseType);
