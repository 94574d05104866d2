#pragma once

// The op emitters SuperVU calls for each half of a pair: svuUpperTable by
// bits 0-5 of the upper word, whose slots 60-63 lead to the four
// svuUpperSubTables (bits 6-10); svuLowerTable by bits 25-31 of the lower word,
// whose slot 64 leads to svuLowerFunctTable (bits 0-5) and that table's
// slots 60-63 to the four svuLowerExtTables (bits 6-10). Unassigned entries
// hold svuUnknownOp. Every op has an emitter; the block compiler still runs
// a half through the interpreter's routine where its emitter cannot be used
// (SuperVuInterpretedOps.h).

#include <array>
#include <cstdint>

struct VuRegisters;

// Emits the code of one half, given the unit's registers and the information word.
using SvuOpEmitter = void (*)(VuRegisters& regs, uint32_t info);

extern const std::array<SvuOpEmitter, 64> svuUpperTable;
extern const std::array<std::array<SvuOpEmitter, 32>, 4> svuUpperSubTables;
extern const std::array<SvuOpEmitter, 128> svuLowerTable;
extern const std::array<SvuOpEmitter, 64> svuLowerFunctTable;
extern const std::array<std::array<SvuOpEmitter, 32>, 4> svuLowerExtTables;

// Slot 64 of svuLowerTable, and slots 60-63 of svuLowerFunctTable: they
// call the next level's entry for the unit's current instruction word.
void svuLowerFunctDispatch(VuRegisters& regs, uint32_t info);
void svuLowerExtDispatch(VuRegisters& regs, uint32_t info);

// Slots 60-63 of svuUpperTable: they call the sub-op table's entry for the
// unit's current instruction word.
void svuUpperFD3C(VuRegisters& regs, uint32_t info);
void svuUpperFD3D(VuRegisters& regs, uint32_t info);
void svuUpperFD3E(VuRegisters& regs, uint32_t info);
void svuUpperFD3F(VuRegisters& regs, uint32_t info);
// The upper NOP: emits nothing.
void svuUpperNop(VuRegisters& regs, uint32_t info);

// The emitter an upper word ends at after the sub-op level.
SvuOpEmitter svuUpperEmitter(uint32_t upperWord);

// The emitter a lower word ends at after every table level.
SvuOpEmitter svuLowerEmitter(uint32_t lowerWord);
