/*
 * Fills and clears the recompile slots of the EE opcode records. Installers pass tables of op and
 * function pairs, and each pair is matched against all the records, while a raw instruction word
 * is decoded to a single one. Installing everything runs the installers one after another; removal
 * sets the slots back to null.
 */
#include "x86/ee/EeRecTranslations.h"

#include "x86/ee/EeRecServices.h"

#include "Utilities/Assertions.h"

void recTranslate(uint32_t word, void (*recompile)())
{
	r5900SetRecompile(r5900OpcodeWalk(word), recompile);
}

void recTranslate(EeOp op, void (*recompile)())
{
	// The whole table structure is walked as one flat array, so it must start with Standard and
	// contain nothing but records.
	const R5900OpcodeRecord* const first = &r5900OpcodeTables.Standard[0];
	const size_t count = sizeof(R5900OpcodeTables) / sizeof(R5900OpcodeRecord);
	bool found = false;
	// The search goes on after a match, so every record carrying the op gets the function.
	for (size_t i = 0; i < count; ++i)
		if (first[i].interpret && first[i].op == op)
		{
			r5900SetRecompile(first[i], recompile);
			found = true;
		}
	kvAssertMsg(found, L"a named op has a record");
}

void recTranslate(std::initializer_list<RecTranslation> table)
{
	for (const RecTranslation& entry : table)
		recTranslate(entry.op, entry.recompile);
}

void recInstallServiceTranslations()
{
	recTranslate(EeOp::SYSCALL, recSYSCALL);
	recTranslate(EeOp::BREAK, recBREAK);
}

void recInstallTranslations()
{
	recInstallServiceTranslations();
	recInstallCop0Translations();
	recInstallMiscTranslations();
	recInstallFpuTranslations();
	recInstallFpuMoveTranslations();
	recInstallFpuCompareTranslations();
	recInstallArithTranslations();
	recInstallImmediateTranslations();
	recInstallShiftTranslations();
	recInstallMoveTranslations();
	recInstallMultDivTranslations();
	recInstallBranchTranslations();
	recInstallJumpTranslations();
	recInstallLoadStoreTranslations();
	recInstallMmiMoveTranslations();
	recInstallMmiArithTranslations();
	recInstallMmiPackTranslations();
	recInstallMmiShiftTranslations();
	recInstallMmiMultiplyTranslations();
	recInstallCop2Translations();
}

void recRemoveTranslations()
{
	const R5900OpcodeRecord* const first = &r5900OpcodeTables.Standard[0];
	const size_t count = sizeof(R5900OpcodeTables) / sizeof(R5900OpcodeRecord);
	for (size_t i = 0; i < count; ++i)
		if (first[i].interpret)
			r5900SetRecompile(first[i], nullptr);
}
