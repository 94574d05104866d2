#include "x86/ee/EeRecTranslations.h"

#include "x86/ee/EeRecServices.h"

void recTranslate(uint32_t word, void (*recompile)())
{
	r5900SetRecompile(r5900OpcodeWalk(word), recompile);
}

void recTranslate(std::initializer_list<RecTranslation> table)
{
	for (const RecTranslation& entry : table)
		recTranslate(entry.word, entry.recompile);
}

void recInstallServiceTranslations()
{
	recTranslate(0x0000000C, recSYSCALL);
	recTranslate(0x0000000D, recBREAK);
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
