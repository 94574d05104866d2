#pragma once

// The rounding mode of the EE floating-point MXCSR setting (bits 13-14), as
// the recompilers read it when they emit rounding-sensitive code.
int GetMxcsrRoundMode();
