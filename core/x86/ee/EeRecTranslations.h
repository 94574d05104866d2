#pragma once

// The EE recompiler's translations reach the block compiler through the
// recompile slots of the opcode records. Each translation file has one
// installer that fills the slots of its instructions; recInstallTranslations
// runs them all when the recompiler is reserved. A record left empty is
// compiled as a call of its interpreter routine.

#include "ee/R5900OpcodeTables.h"

#include <cstdint>
#include <initializer_list>

void recInstallTranslations();
// Empties every recompile slot (tests compare the interpreter fallback).
void recRemoveTranslations();

// The record of a named op, for installers: recTranslate(EeOp::ADD, recADD).
void recTranslate(EeOp op, void (*recompile)());
struct RecTranslation
{
	EeOp op;
	void (*recompile)();
};
void recTranslate(std::initializer_list<RecTranslation> table);
// The record an instruction word decodes to, for tests that install by word.
void recTranslate(uint32_t word, void (*recompile)());

// The installers, one per translation file.
void recInstallServiceTranslations();
void recInstallCop0Translations();
void recInstallMiscTranslations();
void recInstallFpuTranslations();
void recInstallFpuMoveTranslations();
void recInstallFpuCompareTranslations();
void recInstallArithTranslations();
void recInstallImmediateTranslations();
void recInstallShiftTranslations();
void recInstallMoveTranslations();
void recInstallMultDivTranslations();
void recInstallBranchTranslations();
void recInstallJumpTranslations();
void recInstallLoadStoreTranslations();
void recInstallMmiMoveTranslations();
void recInstallMmiArithTranslations();
void recInstallMmiPackTranslations();
void recInstallMmiShiftTranslations();
void recInstallMmiMultiplyTranslations();
void recInstallCop2Translations();
