#pragma once

// The breakpoint marks of the disassembly view: 12 x 12 RGB PNG images, pure
// white transparent. The enabled one is a red disc with a black rim, a light
// spot and a grey lower right edge; the disabled one a light grey disc with
// a grey rim.

extern const unsigned char EnabledBreakpointPng[];
extern const unsigned int EnabledBreakpointPngSize;
extern const unsigned char DisabledBreakpointPng[];
extern const unsigned int DisabledBreakpointPngSize;
