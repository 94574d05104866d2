// SuperVU's op emitter tables, built from the shared VU instruction lists.

#include "x86/supervu/SuperVuOpTables.h"

#include "x86/supervu/SuperVuAddSubOps.h"
#include "x86/supervu/SuperVuBranchOps.h"
#include "x86/supervu/SuperVuClipOp.h"
#include "x86/supervu/SuperVuConvertOps.h"
#include "x86/supervu/SuperVuEfuOps.h"
#include "x86/supervu/SuperVuEfuX87Ops.h"
#include "x86/supervu/SuperVuEmitterServices.h"
#include "x86/supervu/SuperVuFdivOps.h"
#include "x86/supervu/SuperVuFlagOps.h"
#include "x86/supervu/SuperVuLoadStoreOps.h"
#include "x86/supervu/SuperVuLowerOps.h"
#include "x86/supervu/SuperVuMinMaxOps.h"
#include "x86/supervu/SuperVuMulOps.h"
#include "x86/supervu/SuperVuRandomOps.h"
#include "x86/supervu/SuperVuXgkickOps.h"

#include "vu/VUmicro.h"
#include "vu/VuOpList.h"

namespace
{
	// Builds the emitter tables at compile time and resolves instruction words through them. There
	// are two ways down the levels: the dispatch functions sit in the tables and follow the unit's
	// current word when called, while svuUpperEmitter and svuLowerEmitter follow a word passed in
	// and return the final emitter without calling it. Both ways share the small entry lookups, so
	// they reach the same emitter for the same word. A dispatcher therefore needs regs.code to
	// hold the half's word before it runs.
	constexpr SvuOpEmitter Unknown = svuUnknownOp;

	// Filling the table first means a slot the instruction lists leave out runs svuUnknownOp
	// instead of calling a null pointer.
	template <size_t N>
	constexpr std::array<SvuOpEmitter, N> svuAllUnknown()
	{
		std::array<SvuOpEmitter, N> table{};
		for (auto& entry : table)
			entry = Unknown;
		return table;
	}

	// Four 32-entry tables of a sub-op level (by bits 6-10), all unassigned.
	constexpr std::array<std::array<SvuOpEmitter, 32>, 4> svuAllUnknownSubTables()
	{
		return {svuAllUnknown<32>(), svuAllUnknown<32>(), svuAllUnknown<32>(), svuAllUnknown<32>()};
	}

	// The entries the shared VU instruction lists name svuNAME; these forms
	// share one emitter across their broadcast field or have a name of their own.
	constexpr SvuOpEmitter svuMADDx = svuMADDbc, svuMADDy = svuMADDbc, svuMADDz = svuMADDbc, svuMADDw = svuMADDbc;
	constexpr SvuOpEmitter svuMSUBx = svuMSUBbc, svuMSUBy = svuMSUBbc, svuMSUBz = svuMSUBbc, svuMSUBw = svuMSUBbc;
	constexpr SvuOpEmitter svuMULx = svuMULbc, svuMULy = svuMULbc, svuMULz = svuMULbc, svuMULw = svuMULbc;
	constexpr SvuOpEmitter svuMADDAx = svuMADDAbc, svuMADDAy = svuMADDAbc, svuMADDAz = svuMADDAbc, svuMADDAw = svuMADDAbc;
	constexpr SvuOpEmitter svuMSUBAx = svuMSUBAbc, svuMSUBAy = svuMSUBAbc, svuMSUBAz = svuMSUBAbc, svuMSUBAw = svuMSUBAbc;
	constexpr SvuOpEmitter svuMULAx = svuMULAbc, svuMULAy = svuMULAbc, svuMULAz = svuMULAbc, svuMULAw = svuMULAbc;
	constexpr SvuOpEmitter svuOPMSUB = svuEmitOPMSUB, svuOPMULA = svuEmitOPMULA, svuNOP = svuUpperNop;

// Pastes svu in front of the listed name and stores into whatever variable is called t at that
// point, so the tables filled directly must keep that name. Further list arguments are dropped.
#define SVU_PUT(index, name, ...) t[index] = svu##name;

	// Upper slots 60-63 lead to the four sub-op tables.
	constexpr std::array<SvuOpEmitter, 64> svuMakeUpperTable()
	{
		auto t = svuAllUnknown<64>();
		VU_UPPER_OPS(SVU_PUT)
		t[VuFirstExtEntry + 0] = svuUpperFD3C;
		// Written after the list has been expanded, so the dispatchers hold these slots whatever
		// the list put there.
		t[VuFirstExtEntry + 1] = svuUpperFD3D;
		t[VuFirstExtEntry + 2] = svuUpperFD3E;
		t[VuFirstExtEntry + 3] = svuUpperFD3F;
		return t;
	}

	// Sub-ops of upper opcodes 0x3C-0x3F, by bits 6-10.
	constexpr std::array<std::array<SvuOpEmitter, 32>, 4> svuMakeUpperSubTables()
	{
		auto sub = svuAllUnknownSubTables();
		VU_FOR_UPPER_EXT_OPS(sub, SVU_PUT)
		return sub;
	}

	// Lower slot 64 leads to the function table.
	constexpr std::array<SvuOpEmitter, 128> svuMakeLowerTable()
	{
		auto t = svuAllUnknown<128>();
		VU_LOWER_OPS(SVU_PUT)
		t[64] = svuLowerFunctDispatch;
		return t;
	}

	// Function slots 60-63 lead to the four lower sub-op tables.
	constexpr std::array<SvuOpEmitter, 64> svuMakeFunctTable()
	{
		auto t = svuAllUnknown<64>();
		// One dispatcher serves all four slots, because svuExtEntry picks the table from the
		// word's low six bits.
		VU_LOWER_SPECIAL_OPS(SVU_PUT)
		for (unsigned slot = VuFirstExtEntry; slot < 64; ++slot)
			t[slot] = svuLowerExtDispatch;
		return t;
	}

	constexpr std::array<std::array<SvuOpEmitter, 32>, 4> svuMakeExtTables()
	{
		auto sub = svuAllUnknownSubTables();
		VU_FOR_LOWER_EXT_OPS(sub, SVU_PUT)
		return sub;
	}

#undef SVU_PUT

	SvuOpEmitter svuUpperSubEntry(uint32_t word)
	{
		// Valid only when the low six bits are 60 or more; a smaller value would wrap the unsigned
		// subtraction and index far outside the tables. Low bits 0x0BE give 0x3E, so table 2, and
		// 0x0BE >> 6 gives entry 2.
		return svuUpperSubTables[(word & 0x3F) - VuFirstExtEntry][(word >> 6) & 0x1F];
	}

	bool svuIsUpperSubDispatch(SvuOpEmitter e)
	{
		return e == svuUpperFD3C || e == svuUpperFD3D || e == svuUpperFD3E || e == svuUpperFD3F;
	}

	SvuOpEmitter svuFunctEntry(uint32_t word)
	{
		return svuLowerFunctTable[word & 0x3F];
	}

	SvuOpEmitter svuExtEntry(uint32_t word)
	{
		// Has the same precondition as svuUpperSubEntry: the word's function field must already be
		// known to lie in 60-63.
		return svuLowerExtTables[(word & 0x3F) - VuFirstExtEntry][(word >> 6) & 0x1F];
	}
} // namespace

const std::array<SvuOpEmitter, 64> svuUpperTable = svuMakeUpperTable();
const std::array<std::array<SvuOpEmitter, 32>, 4> svuUpperSubTables = svuMakeUpperSubTables();
const std::array<SvuOpEmitter, 128> svuLowerTable = svuMakeLowerTable();
const std::array<SvuOpEmitter, 64> svuLowerFunctTable = svuMakeFunctTable();
const std::array<std::array<SvuOpEmitter, 32>, 4> svuLowerExtTables = svuMakeExtTables();

// The four sub-dispatchers differ only in the table their opcode selects,
// which svuUpperSubEntry reads from the word itself.
static void svuUpperSubDispatch(VuRegisters& regs, uint32_t info)
{
	if (SvuOpEmitter e = svuUpperSubEntry(regs.code))
		e(regs, info);
}

void svuUpperFD3C(VuRegisters& regs, uint32_t info) { svuUpperSubDispatch(regs, info); }
void svuUpperFD3D(VuRegisters& regs, uint32_t info) { svuUpperSubDispatch(regs, info); }
void svuUpperFD3E(VuRegisters& regs, uint32_t info) { svuUpperSubDispatch(regs, info); }
void svuUpperFD3F(VuRegisters& regs, uint32_t info) { svuUpperSubDispatch(regs, info); }

void svuUpperNop(VuRegisters&, uint32_t) {}

SvuOpEmitter svuUpperEmitter(uint32_t upperWord)
{
	// Only the four dispatch slots need the second lookup, and matching one of them also
	// guarantees that the index svuUpperSubEntry computes is in range.
	SvuOpEmitter e = svuUpperTable[upperWord & 0x3F];
	return svuIsUpperSubDispatch(e) ? svuUpperSubEntry(upperWord) : e;
}

void svuLowerFunctDispatch(VuRegisters& regs, uint32_t info)
{
	if (SvuOpEmitter e = svuFunctEntry(regs.code))
		e(regs, info);
}

void svuLowerExtDispatch(VuRegisters& regs, uint32_t info)
{
	if (SvuOpEmitter e = svuExtEntry(regs.code))
		e(regs, info);
}

SvuOpEmitter svuLowerEmitter(uint32_t lowerWord)
{
	// Follows up to three levels. For 0x8000033C the top seven bits give 64, so the function table
	// is next; its slot 0x3C is the extension dispatcher, and bits 6-10 then select entry 12 of
	// extension table 0. A word whose top bits give another slot is resolved at once.
	SvuOpEmitter e = svuLowerTable[lowerWord >> 25];
	if (e != svuLowerFunctDispatch)
		return e;
	e = svuFunctEntry(lowerWord);
	return e == svuLowerExtDispatch ? svuExtEntry(lowerWord) : e;
}
