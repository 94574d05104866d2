// VU0 macro mode: VU instructions taken from the EE instruction stream and
// run at once on VU0, the moves between EE and VU0 registers, the COP2
// branches and the micro-program calls.

#include "vu/VuMacro.h"

#include "vu/VuFloat.h"
#include "vu/VuOps.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"
#include "vif/Vif.h"
#include "vif/VifDma.h"

#include "Utilities/Console.h"

#include <cstddef>
#include <cstring>

// The tables are filled with this function before their real entries are set, so any index the
// dispatchers compute can be called without a null check. The name tables use null for the same
// slots.
void cop2Unknown()
{
}

void cop2ExecCallMs()
{
	// vu0ExecMicro also waits for a running program, but logs a stall warning when it has to;
	// waiting here first normally avoids that.
	vu0WaitIdle();
	// The field counts 8-byte instruction pairs: 0x10 starts at byte address 0x80.
	vu0ExecMicro(((cpuRegs.code >> 6) & 0x7FFF) * 8);
	vif0Regs.stat &= ~4u;
}

void cop2ExecCallMsr()
{
	vu0WaitIdle();
	// CMSAR0 also counts pairs, and only its low 16 bits are used: 0x20 starts at byte address
	// 0x100.
	vu0ExecMicro((VU0.VI[REG_CMSAR0].UL & 0xFFFF) * 8);
	vif0Regs.stat &= ~4u;
}

namespace
{
	// These decode the EE's view of the word: rs picks the main table entry, rt an EE register or
	// a branch kind, fs a VU0 register, and bit 0 asks for the interlock.
	uint32_t eeRs() { return (cpuRegs.code >> 21) & 31; }
	uint32_t eeRt() { return (cpuRegs.code >> 16) & 31; }
	uint32_t eeFs() { return (cpuRegs.code >> 11) & 31; }
	bool eeInterlock() { return cpuRegs.code & 1; }

	// What reaches VU0's registers at once that micro mode delays in its pipelines.
	enum class WriteThrough
	{
		// For bodies whose writes already land in their final registers, such as MOVE or IADD.
		None,
		Fmac, // Status, then MACflag
		Clip,
		Divide, // Q, then Status
	};

	// Usable in constant expressions, as the table builders need. If s is the shorter string, its
	// terminator mismatches the prefix and stops the loop, so nothing is read past its end.
	constexpr bool startsWith(const char* s, const char* prefix)
	{
		while (*prefix)
			if (*s++ != *prefix++)
				return false;
		return true;
	}

	constexpr bool equals(const char* a, const char* b)
	{
		while (*a && *a == *b)
			++a, ++b;
		// True only when both strings end together: "DIV" against "DIVX" compares the terminator
		// with X and fails.
		return *a == *b;
	}

	// The write-through of a VU instruction run from the EE, by its mnemonic.
	constexpr WriteThrough writeThroughOf(const char* name)
	{
		if (equals(name, "CLIP"))
			return WriteThrough::Clip;
		if (equals(name, "DIV") || equals(name, "SQRT") || equals(name, "RSQRT"))
			return WriteThrough::Divide;
		// Matching by prefix covers the suffixed forms, such as "ADDx" under "ADD". MADD and MSUB
		// need their own entries because the match starts at the first letter, which also keeps
		// IADD out.
		for (const char* arith : {"ADD", "SUB", "MADD", "MSUB", "MUL", "OPMULA", "OPMSUB"})
			if (startsWith(name, arith))
				return WriteThrough::Fmac;
		return WriteThrough::None;
	}

	template <void (*Body)(VuRegisters&), WriteThrough W>
	void cop2Run()
	{
		// The body decodes its operands from VU0.code, so the EE's instruction word must be copied
		// before the call.
		VU0.code = cpuRegs.code;
		Body(VU0);
		switch (W)
		{
			case WriteThrough::Fmac:
				VU0.VI[REG_STATUS_FLAG].UL = VU0.statusAccum;
				VU0.VI[REG_MAC_FLAG].UL = VU0.macAccum;
				break;
			case WriteThrough::Clip:
				VU0.VI[REG_CLIP_FLAG].UL = VU0.clipAccum;
				break;
			case WriteThrough::Divide:
				// There is no pipeline step here to retire the result, so Q and its flags are
				// published at once and the next COP2 instruction sees them.
				VU0.VI[REG_Q].UL = VU0.pendingQ.UL;
				VU0.VI[REG_STATUS_FLAG].UL = VU0.statusAccum;
				break;
			case WriteThrough::None: break;
		}
	}

	// ---- Moves
	void QMFC2()
	{
		// The sync runs VU0 until it stops, passes an M bit or hits the wait limit, so it must
		// precede the register read. It happens even when the destination is EE register 0.
		if (eeInterlock())
			vu0SyncInterlock();
		if (eeRt() == 0)
			return;
		// All 128 bits move as raw data, with no clamping or conversion.
		std::memcpy(&cpuRegs.GPR[eeRt()], &VU0.VF[eeFs()], 16);
	}

	void QMTC2()
	{
		if (eeInterlock())
			vu0SyncInterlock();
		// VF00 is never written, but the interlock above still takes effect.
		if (eeFs() == 0)
			return;
		std::memcpy(&VU0.VF[eeFs()], &cpuRegs.GPR[eeRt()], 16);
	}

	void CFC2()
	{
		if (eeInterlock())
			vu0SyncInterlock();
		if (eeRt() == 0)
			return;
		// With VU1 on its own thread, the running bit in VPU_STAT is only brought up to date by
		// this call, so it has to come before the read.
		if (eeFs() == REG_VPU_STAT)
			vu1SyncThreadRunning();
		const uint32_t v = VU0.VI[eeFs()].UL;
		cpuRegs.GPR[eeRt()].UL[0] = v;
		// The word is sign-extended to 64 bits: 0x80000000 sets UL[1] to 0xFFFFFFFF. The upper
		// half of the EE register keeps its old value.
		cpuRegs.GPR[eeRt()].UL[1] = (v & 0x80000000) ? 0xFFFFFFFF : 0;
	}

	void CTC2()
	{
		if (eeInterlock())
			vu0SyncInterlock();
		const uint32_t v = cpuRegs.GPR[eeRt()].UL[0];
		switch (const uint32_t fs = eeFs())
		{
			// Writes to these registers are dropped; VI00 in particular must not change.
			case 0:
			case REG_MAC_FLAG:
			case REG_TPC:
			case REG_VPU_STAT:
				break;
			case REG_FBRST:
				// The request bits are acted on below but not stored. This store must come before
				// the resets, which clear their unit's byte of FBRST: writing 0x0E stores 0x0C,
				// and vu0ResetRegs then clears it.
				VU0.VI[REG_FBRST].UL = v & 0xC0C;
				if (v & 0x1)
					Console.Error("fixme: VU0 Force Break");
				if (v & 0x2)
					vu0ResetRegs();
				if (v & 0x100)
					Console.Error("fixme: VU1 Force Break");
				if (v & 0x200)
					vu1ResetRegs();
				break;
			case REG_CMSAR1:
				// A start is ignored while the EE side shows VU1 running.
				if (VU0.VI[REG_VPU_STAT].UL & 0x100)
					break;
				vu1ExecMicro(v & 0xFFFF);
				vif1VuFinishEvent();
				break;
			case REG_CLIP_FLAG:
				// The next CLIP shifts its judgments in from the written flag.
				VU0.VI[fs].UL = v;
				VU0.clipAccum = v & 0xFFFFFF;
				break;
			default:
				VU0.VI[fs].UL = v;
				break;
		}
	}

	// ---- Branches on VIF1's wait-for-VU bit
	template <bool OnSet, bool Likely>
	void cop2Branch()
	{
		const bool set = (vif1Regs.stat & 4) != 0;
		if (set != OnSet)
		{
			// pc already points at the delay slot, so a likely branch that is not taken skips it
			// by adding 4. An ordinary one lets it run.
			if (Likely)
				cpuRegs.pc += 4;
			return;
		}
		Console.WriteLn("VU0 Macro Branch");
		// The signed 16-bit offset counts instructions from the delay slot: 0xFFFF is -1, or -4
		// bytes, which leads back to the branch itself.
		const uint32_t target = cpuRegs.pc + ((uint32_t)(int32_t)(int16_t)(cpuRegs.code & 0xFFFF) << 2);
		if (eeCpu == &eeInterpreterCpu)
		{
			eeDoBranch(target);
			return;
		}
		// The delay slot as the interpreter runs it; pacing is the active engine's.
		cpuRegs.inDelaySlot = 1;
		eeExecOne();
		// If running the slot cleared the flag, control has already gone elsewhere, so the pc it
		// left stands and the branch target is dropped.
		if (cpuRegs.inDelaySlot)
		{
			cpuRegs.pc = target;
			cpuRegs.inDelaySlot = 0;
		}
	}

	void cop2BranchDispatch() { cop2BranchTable[eeRt()](); }
	// The list's names for the entries that lead on or call a micro program.
	constexpr Cop2Op BC2 = cop2BranchDispatch, cop2CALLMS = cop2ExecCallMs, cop2CALLMSR = cop2ExecCallMsr;
	void cop2OpDispatch() { cop2OpTable[cpuRegs.code & 63](); }
	// Five bits times 4 plus two bits gives 0-127, exactly the table's range: bits 6-10 = 3 with
	// bits 0-1 = 2 select entry 14.
	void cop2OpExtDispatch() { cop2OpExtTable[((cpuRegs.code >> 6) & 31) * 4 + (cpuRegs.code & 3)](); }

	// A plain loop keeps this usable at compile time, including before C++20, where
	// std::array::fill is not constexpr.
	template <typename T, size_t N>
	constexpr std::array<T, N> filled(T value)
	{
		std::array<T, N> t{};
		for (size_t i = 0; i < N; ++i)
			t[i] = value;
		return t;
	}

// The mnemonic is turned into a string and classified while compiling, so each table entry is a
// cop2Run instance with its write-through already chosen.
#define COP2_SET_OP(index, name, ...) t[index] = &cop2Run<vu##name, writeThroughOf(#name)>;
#define COP2_SET_NAME(index, name, ...) t[index] = "V" #name;
#define COP2_SET_CALL(index, name) t[index] = cop2##name;
#define COP2_SET_MAIN(index, name) t[index] = name;
#define COP2_SET_MAIN_NAME(index, name) t[index] = #name;
// An extension entry: index i of the COP2 table is entry i / 4 of VU table 60 + (i & 3).
#define COP2_SET_EXT_OP(index, name, ...) \
	if (vuCop2ExtSlot(index, table) < limit) \
		t[vuCop2ExtSlot(index, table)] = &cop2Run<vu##name, writeThroughOf(#name)>;
#define COP2_SET_EXT_NAME(index, name, ...) \
	if (vuCop2ExtSlot(index, table) < limit) \
		t[vuCop2ExtSlot(index, table)] = "V" #name;

	constexpr std::array<Cop2Op, 64> makeOpTable()
	{
		// The loop at the end runs last, so entries from VuFirstExtEntry up lead to the extension
		// table whatever the lists put there.
		auto t = filled<Cop2Op, 64>(cop2Unknown);
		VU_UPPER_OPS(COP2_SET_OP)
		VU_LOWER_SPECIAL_OPS(COP2_SET_OP)
		VU_COP2_CALL_OPS(COP2_SET_CALL)
		for (size_t i = VuFirstExtEntry; i < 64; ++i)
			t[i] = cop2OpExtDispatch;
		return t;
	}

	constexpr std::array<const char*, 64> makeOpNames()
	{
		// This must use the same lists as makeOpTable, or a handler and its mnemonic drift apart.
		auto t = filled<const char*, 64>(nullptr);
		VU_UPPER_OPS(COP2_SET_NAME)
		VU_LOWER_SPECIAL_OPS(COP2_SET_NAME)
		VU_COP2_CALL_OPS(COP2_SET_NAME)
		for (size_t i = VuFirstExtEntry; i < 64; ++i)
			t[i] = "cop2OpExtTable";
		return t;
	}

	constexpr std::array<Cop2Op, 128> makeOpExtTable()
	{
		auto t = filled<Cop2Op, 128>(cop2Unknown);
		{
			// The entry macros pick up limit and table from the enclosing scopes, so these names
			// are part of their interface. Entries whose slot reaches the limit are left out.
			constexpr unsigned limit = VuCop2ExtUpperSlots;
			{
				constexpr unsigned table = 0;
				VU_UPPER_EXT60_OPS(COP2_SET_EXT_OP)
			}
			{
				constexpr unsigned table = 1;
				VU_UPPER_EXT61_OPS(COP2_SET_EXT_OP)
			}
			{
				constexpr unsigned table = 2;
				VU_UPPER_EXT62_OPS(COP2_SET_EXT_OP)
			}
			{
				constexpr unsigned table = 3;
				VU_UPPER_EXT63_OPS(COP2_SET_EXT_OP)
			}
		}
		{
			constexpr unsigned limit = VuCop2ExtSlots; // the lower extension entries 12-16
			{
				constexpr unsigned table = 0;
				VU_LOWER_EXT60_OPS(COP2_SET_EXT_OP)
			}
			{
				constexpr unsigned table = 1;
				VU_LOWER_EXT61_OPS(COP2_SET_EXT_OP)
			}
			{
				constexpr unsigned table = 2;
				VU_LOWER_EXT62_OPS(COP2_SET_EXT_OP)
			}
			{
				constexpr unsigned table = 3;
				VU_LOWER_EXT63_OPS(COP2_SET_EXT_OP)
			}
		}
		return t;
	}

	constexpr std::array<const char*, 128> makeOpExtNames()
	{
		// The blocks mirror makeOpExtTable's order and limits, so each name stays on its handler's
		// slot.
		auto t = filled<const char*, 128>(nullptr);
		{
			constexpr unsigned limit = VuCop2ExtUpperSlots;
			{
				constexpr unsigned table = 0;
				VU_UPPER_EXT60_OPS(COP2_SET_EXT_NAME)
			}
			{
				constexpr unsigned table = 1;
				VU_UPPER_EXT61_OPS(COP2_SET_EXT_NAME)
			}
			{
				constexpr unsigned table = 2;
				VU_UPPER_EXT62_OPS(COP2_SET_EXT_NAME)
			}
			{
				constexpr unsigned table = 3;
				VU_UPPER_EXT63_OPS(COP2_SET_EXT_NAME)
			}
		}
		{
			constexpr unsigned limit = VuCop2ExtSlots;
			{
				constexpr unsigned table = 0;
				VU_LOWER_EXT60_OPS(COP2_SET_EXT_NAME)
			}
			{
				constexpr unsigned table = 1;
				VU_LOWER_EXT61_OPS(COP2_SET_EXT_NAME)
			}
			{
				constexpr unsigned table = 2;
				VU_LOWER_EXT62_OPS(COP2_SET_EXT_NAME)
			}
			{
				constexpr unsigned table = 3;
				VU_LOWER_EXT63_OPS(COP2_SET_EXT_NAME)
			}
		}
		return t;
	}

#undef COP2_SET_OP
#undef COP2_SET_NAME
#undef COP2_SET_EXT_OP
#undef COP2_SET_EXT_NAME
#undef COP2_SET_CALL

	constexpr std::array<Cop2Op, 32> makeMainTable()
	{
		auto t = filled<Cop2Op, 32>(cop2Unknown);
		// Bits 21-24 of the word are both the low part of rs and the VU dest mask, so one
		// operation appears under several rs values; the loop sends them all to the same
		// dispatcher.
		VU_COP2_RS_OPS(COP2_SET_MAIN)
		for (size_t i = VuCop2FirstOpRs; i < 32; ++i)
			t[i] = cop2OpDispatch;
		return t;
	}

	constexpr std::array<const char*, 32> makeMainNames()
	{
		auto t = filled<const char*, 32>(nullptr);
		// Entries that lead on to another table carry that table's name instead of a mnemonic, so
		// the list's BC2 name is replaced next.
		VU_COP2_RS_OPS(COP2_SET_MAIN_NAME)
		t[VuCop2Rs::BC2] = "cop2BranchTable";
		for (size_t i = VuCop2FirstOpRs; i < 32; ++i)
			t[i] = "cop2OpTable";
		return t;
	}

	constexpr std::array<Cop2Op, 32> makeBranchTable()
	{
		auto t = filled<Cop2Op, 32>(cop2Unknown);
		// The first argument is the bit state that takes the branch, the second whether an untaken
		// branch skips its delay slot.
		t[VuCop2Bc2::BC2F] = cop2Branch<false, false>;
		t[VuCop2Bc2::BC2T] = cop2Branch<true, false>;
		t[VuCop2Bc2::BC2FL] = cop2Branch<false, true>;
		t[VuCop2Bc2::BC2TL] = cop2Branch<true, true>;
		return t;
	}

	constexpr std::array<const char*, 32> makeBranchNames()
	{
		auto t = filled<const char*, 32>(nullptr);
		VU_COP2_BC2_OPS(COP2_SET_MAIN_NAME)
		return t;
	}
} // namespace

// The header's extern declarations give these constants external linkage and let the dispatchers
// above use them before this point. Being constexpr, they are ready before any runtime
// initialisation.
constexpr std::array<Cop2Op, 32> cop2MainTable = makeMainTable();
constexpr std::array<Cop2Op, 32> cop2BranchTable = makeBranchTable();
constexpr std::array<Cop2Op, 64> cop2OpTable = makeOpTable();
constexpr std::array<Cop2Op, 128> cop2OpExtTable = makeOpExtTable();
constexpr std::array<const char*, 32> cop2MainNames = makeMainNames();
constexpr std::array<const char*, 32> cop2BranchNames = makeBranchNames();
constexpr std::array<const char*, 64> cop2OpNames = makeOpNames();
constexpr std::array<const char*, 128> cop2OpExtNames = makeOpExtNames();

#undef COP2_SET_MAIN
#undef COP2_SET_MAIN_NAME
