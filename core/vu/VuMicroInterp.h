#pragma once

// The micro interpreter's step: one instruction pair of VU0 or VU1 at TPC,
// with its stalls, conflicts and pipeline entries. The caller masks TPC
// before and counts the pair's cycle after.

void vu0StepPair();
void vu1StepPair();
