#pragma once

// VU0 as the EE's coprocessor 2: the COP2 dispatch tables of the
// interpreter. Each entry works on cpuRegs (its instruction word) and VU0.

#include <array>
#include <cstdint>

using Cop2Op = void (*)();

extern const std::array<Cop2Op, 32> cop2MainTable;   // by rs (bits 21-25)
extern const std::array<Cop2Op, 32> cop2BranchTable; // by rt (bits 16-20)
extern const std::array<Cop2Op, 64> cop2OpTable;     // by bits 0-5
extern const std::array<Cop2Op, 128> cop2OpExtTable; // by bits 6-10 x 4 + bits 0-1

// Mnemonics of the entries ("VADDx", "QMFC2", ...); null for an empty entry.
extern const std::array<const char*, 32> cop2MainNames;
extern const std::array<const char*, 32> cop2BranchNames;
extern const std::array<const char*, 64> cop2OpNames;
extern const std::array<const char*, 128> cop2OpExtNames;

// Every empty entry: does nothing.
void cop2Unknown();

// VCALLMS and VCALLMSR (the recompiler calls them too): wait until VU0 is
// idle, then start its micro program at bits 6-20 x 8 / at CMSAR0 x 8.
void cop2ExecCallMs();
void cop2ExecCallMsr();
