#pragma once

// zavedER's form of the status flag, MicroStatusWord, and the MAC/status
// computation of the FMAC emitters. While zavedER code runs a unit, its
// status instances and VI[16] hold the MicroStatusWord:
//   bits 0-3 sticky zero per lane, 4-7 sticky sign, 8-11 zero, 12-15 sign
//   (inside a group only "any bit set" counts), 16 U, 17 O, 18 I, 19 D,
//   22 US, 23 OS, 24 IS, 25 DS.
// Everywhere else VI[16] holds the console's 12-bit status value.

#include "x86emitter/x86types.h"

#include <cstdint>

struct ZavedErState;

uint32_t dOV_StatusToConsole(uint32_t word);
uint32_t dOV_StatusFromConsole(uint32_t value);

// Emits r = the console value of the word in w (w is changed).
void dOV_EmitStatusToConsole(const xReg32& r, const xReg32& w);

// The MAC and status instances of the current pair from the result in
// `result` (one lane: in lane x). Nothing when the pair needs neither flag.
// EAX and ECX are scratch; result is kept.
void emitMacStatusUpdate(ZavedErState& state, const xRegXmm& result, const xRegXmm& temp1, const xRegXmm& temp2);
