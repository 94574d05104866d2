#pragma once

// The EE recompiler's translations reach the block compiler through the
// recompile slots of the opcode records. Each translation file has one
// installer that fills the slots of its instructions; recInstallTranslations
// runs them all when the recompiler is reserved. A record left empty is
// compiled as a call of its interpreter routine.

#include "ee/R5900OpcodeTables.h"

#include <cstdint>

void recInstallTranslations();
// Empties every recompile slot (tests compare the interpreter fallback).
void recRemoveTranslations();

// The record of an instruction word, for installers: recTranslate(0x00000020, recADD).
void recTranslate(uint32_t word, void (*recompile)());

// The installers, one per translation file.
void recInstallServiceTranslations();
void recInstallMmiMoveTranslations();
void recInstallMmiArithTranslations();
void recInstallMmiPackTranslations();
void recInstallMmiShiftTranslations();
void recInstallMmiMultiplyTranslations();
