#pragma once

// The breakpoint marks of the disassembly view: 12 x 12 RGB PNG images, pure
// white transparent, compiled in from gui/app/images. The enabled one is a red
// disc with a black rim, a light spot and a grey lower right edge; the
// disabled one a light grey disc with a grey rim.

#include <cstddef>

extern const unsigned char kvEmbedded_EnabledBreakpoint[];
extern const size_t kvEmbedded_EnabledBreakpoint_size;
extern const unsigned char kvEmbedded_DisabledBreakpoint[];
extern const size_t kvEmbedded_DisabledBreakpoint_size;
