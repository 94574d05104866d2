#pragma once

// Block and picture decoding (BDEC, IDEC), the integer inverse DCT and the
// colour pipeline shared by IDEC, CSC and PACK.

#include <cstdint>

// Entry i + 384 is i (-384..639) clamped to 0..255.
extern uint8_t ipuClipTable[1024];
// Skipped macroblocks of IDEC (not saved).
extern int32_t ipuMbaSkipCount;
// PACK's index output; nothing fills it.
extern uint8_t ipuIndexBuffer[8 * 16];

// In-place inverse DCT of ipuDecoder.block (permuted in, natural order out).
void ipuIdct();
// IDCT, then the block clamped to 8 bits / copied as 16 bits into the
// destination with the given stride in samples; the block is left zero.
void ipuIdctPut8(uint8_t* destination, int stride);
void ipuIdctPut16(int16_t* destination, int stride);

// Adds the DC differential of component 0 (Y), 1 (Cb) or 2 (Cr) to its
// predictor and stores the DC coefficient.
void ipuDecodeIntraDc(int component);

bool ipuRunBdec();
bool ipuRunIdec();
bool ipuRunCsc(uint32_t command);
bool ipuRunPack(uint32_t command);

void ipuYcbcrToRgb32();
void ipuApplyThresholds();
void ipuRgb32ToRgb16();

// Resets PACK's once-per-run warning.
void ipuPackResetWarning();
