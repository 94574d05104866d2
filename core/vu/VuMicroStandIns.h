#pragma once

// Starting and waiting for micro programs. Nothing runs a VU program yet:
// a start sets TPC and leaves the unit idle, so a wait returns at once.

#include <cstdint>

// Starts VU0 / VU1 at a micro-memory byte address (0xFFFFFFFF: at TPC).
void vu0ExecMicro(uint32_t address);
void vu1ExecMicro(uint32_t address);
// Runs the unit until its program ends.
void vu0WaitIdle();
void vu1WaitIdle();
