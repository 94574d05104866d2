#pragma once

// The "Iso" disc source: the image file `iso` behind the sixteen disc
// operations, with the search for the second layer of dual-layer DVD
// images and its cache, "LayerBreakCache.ini" in the settings folder.

#include <cstdint>

// Dual-layer images have at least this many blocks.
constexpr uint32_t IsoMinDualLayerBlocks = 2295104;

// Finds (once per image open) the first sector of layer 1.
void isoFileFindLayer1();
// The layer-1 sector found, or 0xFFFFFFFF for a single-layer image.
uint32_t isoFileLayer1Start();
