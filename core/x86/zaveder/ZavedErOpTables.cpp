// The dispatch tables, built from the shared VU instruction lists, and the
// handler of undefined encodings.

#include "x86/zaveder/ZavedErOpTables.h"

#include "x86/zaveder/ZavedErAnalysis.h"
#include "x86/zaveder/ZavedErFields.h"

#include "Utilities/Console.h"

// Routes a VU instruction word to its op function through tables of function pointers. A static
// builder object fills the tables at start-up: first with the handler of undefined encodings, then
// from the shared lists, last with the links between the tables. dOV_RunUpperOp and dOV_RunLowerOp
// index the first level; a link entry takes a second index from the same state.currentWord and
// passes the call on with the same pass. currentWord must therefore be set before the dispatch and
// stay unchanged until the final op has read it.
ZavedErOp zavedErUpperTable[64];
ZavedErOp zavedErUpperSubTables[4][32];
ZavedErOp zavedErLowerTable[128];
ZavedErOp zavedErLowerExtTable[64];
ZavedErOp zavedErLowerSubTables[4][32];

namespace
{
	// As a lower word this gives index 0x8000033C >> 25 = 64, the link to zavedErLowerExtTable,
	// and there the low six bits give entry 60.
	constexpr uint32_t MoveToVf0Word = 0x8000033C;

	template <size_t N>
	void fillUnknown(ZavedErOp (&table)[N])
	{
		for (ZavedErOp& entry : table)
			entry = &dOV_UnknownOp;
	}

	struct TableBuilder
	{
		TableBuilder()
		{
			// The dispatchers call through an entry without testing it, so none may stay null; an
			// index that no list names keeps this handler.
			fillUnknown(zavedErUpperTable);
			fillUnknown(zavedErLowerTable);
			fillUnknown(zavedErLowerExtTable);
			for (int n = 0; n < 4; ++n)
			{
				fillUnknown(zavedErUpperSubTables[n]);
				fillUnknown(zavedErLowerSubTables[n]);
			}
#define ZAVEDER_PUT(index, name, ...) put(index, &dOV_##name);
// The lambda needs no capture because the tables are globals; the braces give each expansion its
// own put.
#define ZAVEDER_FILL(table, list) \
	{ \
		auto put = [](int index, ZavedErOp op) { table[index] = op; }; \
		list(ZAVEDER_PUT) \
	}
			ZAVEDER_FILL(zavedErUpperTable, VU_UPPER_OPS)
			ZAVEDER_FILL(zavedErUpperSubTables[0], VU_UPPER_EXT60_OPS)
			ZAVEDER_FILL(zavedErUpperSubTables[1], VU_UPPER_EXT61_OPS)
			ZAVEDER_FILL(zavedErUpperSubTables[2], VU_UPPER_EXT62_OPS)
			ZAVEDER_FILL(zavedErUpperSubTables[3], VU_UPPER_EXT63_OPS)
			ZAVEDER_FILL(zavedErLowerTable, VU_LOWER_OPS)
			ZAVEDER_FILL(zavedErLowerExtTable, VU_LOWER_SPECIAL_OPS)
			ZAVEDER_FILL(zavedErLowerSubTables[0], VU_LOWER_EXT60_OPS)
			ZAVEDER_FILL(zavedErLowerSubTables[1], VU_LOWER_EXT61_OPS)
			ZAVEDER_FILL(zavedErLowerSubTables[2], VU_LOWER_EXT62_OPS)
			ZAVEDER_FILL(zavedErLowerSubTables[3], VU_LOWER_EXT63_OPS)
#undef ZAVEDER_FILL
#undef ZAVEDER_PUT
			zavedErUpperTable[VuFirstExtEntry + 0] = &dOV_UpperSub0;
			zavedErUpperTable[VuFirstExtEntry + 1] = &dOV_UpperSub1;
			zavedErUpperTable[VuFirstExtEntry + 2] = &dOV_UpperSub2;
			zavedErUpperTable[VuFirstExtEntry + 3] = &dOV_UpperSub3;
			// The links are written after the lists, so a link wins over a list entry at the same
			// index.
			zavedErLowerTable[64] = &dOV_LowerExt;
			zavedErLowerExtTable[VuFirstExtEntry + 0] = &dOV_LowerSub0;
			zavedErLowerExtTable[VuFirstExtEntry + 1] = &dOV_LowerSub1;
			zavedErLowerExtTable[VuFirstExtEntry + 2] = &dOV_LowerSub2;
			zavedErLowerExtTable[VuFirstExtEntry + 3] = &dOV_LowerSub3;
		}
	} tableBuilder;

	// The sub tables have 32 entries and the index is not checked again, so it must stay below 32.
	uint32_t subIndex(const ZavedErState& state)
	{
		return ZavedErField::subOp(state.currentWord);
	}
} // namespace

void dOV_UpperSub0(ZavedErState& state, int pass) { zavedErUpperSubTables[0][subIndex(state)](state, pass); }
void dOV_UpperSub1(ZavedErState& state, int pass) { zavedErUpperSubTables[1][subIndex(state)](state, pass); }
void dOV_UpperSub2(ZavedErState& state, int pass) { zavedErUpperSubTables[2][subIndex(state)](state, pass); }
void dOV_UpperSub3(ZavedErState& state, int pass) { zavedErUpperSubTables[3][subIndex(state)](state, pass); }
// The second of up to three steps for a lower word: word >> 25, these low six bits, then subIndex
// in a LowerSub handler.
void dOV_LowerExt(ZavedErState& state, int pass) { zavedErLowerExtTable[state.currentWord & 63](state, pass); }
void dOV_LowerSub0(ZavedErState& state, int pass) { zavedErLowerSubTables[0][subIndex(state)](state, pass); }
void dOV_LowerSub1(ZavedErState& state, int pass) { zavedErLowerSubTables[1][subIndex(state)](state, pass); }
void dOV_LowerSub2(ZavedErState& state, int pass) { zavedErLowerSubTables[2][subIndex(state)](state, pass); }
void dOV_LowerSub3(ZavedErState& state, int pass) { zavedErLowerSubTables[3][subIndex(state)](state, pass); }

void dOV_UnknownOp(ZavedErState& state, int pass)
{
	if (state.currentWord == MoveToVf0Word)
		return;
	// The flag scan matches neither test and has no effect here. The message gives the byte
	// address of the pair: wordIndex 7 becomes (7 & ~1) * 4 = 24, printed as 0018.
	if (pass == MicroPass_Analyze)
		dOV_CurrentPair(state).illegalOp = 1;
	else if (pass == MicroPass_Emit)
		Console.Error("zavedER%d: Unknown Micro VU opcode called (%x) [%04x]\n", int(state.unitIndex & 1), state.currentWord,
			(state.compileState.wordIndex & ~1u) * 4);
}
