// The dispatch tables, built at compile time from the instruction lists.

#include "vu/VuTables.h"

#include "vu/VuInstruction.h"
#include "vu/VuOps.h"

#include <cstddef>

// Turns a VU instruction word into a call of its handler, or into its mnemonic. Handlers take a
// unit's record, so vuBindOp wraps each one in an argument-free function per unit, and the vuMake
// functions set those wrappers into tables at compile time. Execution enters at the upper or lower
// table; second-level entries read the same `code` again and call into a deeper table. The name
// tables hold strings at matching positions, and the two mnemonic functions walk them without
// running anything. This empty function fills unlisted entries, so calling one does nothing.
void vuUnknownOp()
{
}

namespace
{
	// A body bound to one unit's record.
	template <unsigned U, void (*Body)(VuRegisters&)>
	void vuBindOp()
	{
		// The record is looked up on each call, so the wrapper itself holds no state.
		Body(vuUnitRegs(U));
	}

	// N is fixed by the first-level entry that leads here, so only ExtOpcode is still taken from
	// the word.
	template <unsigned U, unsigned N>
	void vuUpperExtDispatch()
	{
		VuUpperExtTable[U][N][VuField::ExtOpcode(vuUnitRegs(U).code)]();
	}

	// The special entry called may be another dispatcher, which makes three levels the longest
	// path for a lower word.
	template <unsigned U>
	void vuLowerSpecialDispatch()
	{
		VuLowerSpecialTable[U][VuField::SpecialOpcode(vuUnitRegs(U).code)]();
	}

	template <unsigned U, unsigned N>
	void vuLowerExtDispatch()
	{
		VuLowerExtTable[U][N][VuField::ExtOpcode(vuUnitRegs(U).code)]();
	}

	// Unlisted entries get vuUnknownOp in the function tables, so they stay callable, and null in
	// the name tables, so a caller can recognise them.
	template <typename T, size_t N>
	constexpr std::array<T, N> vuFilled(T value)
	{
		std::array<T, N> t{};
		for (size_t i = 0; i < N; ++i)
			t[i] = value;
		return t;
	}

// Pastes the prefix vu onto the listed name, so RGET binds vuRGET; a name without a declared
// handler fails to compile.
#define VU_SET_OP(index, name, ...) t[index] = &vuBindOp<U, vu##name>;
#define VU_SET_NAME(index, name, ...) t[index] = #name;

	template <unsigned U>
	constexpr std::array<VuOp, 64> vuMakeUpperTable()
	{
		auto t = vuFilled<VuOp, 64>(vuUnknownOp);
		VU_UPPER_OPS(VU_SET_OP)
		t[VuFirstExtEntry + 0] = &vuUpperExtDispatch<U, 0>;
		t[VuFirstExtEntry + 1] = &vuUpperExtDispatch<U, 1>;
		t[VuFirstExtEntry + 2] = &vuUpperExtDispatch<U, 2>;
		t[VuFirstExtEntry + 3] = &vuUpperExtDispatch<U, 3>;
		return t;
	}

	template <unsigned U>
	constexpr std::array<std::array<VuOp, 32>, 4> vuMakeUpperExtTables()
	{
		std::array<std::array<VuOp, 32>, 4> tables{};
		for (auto& table : tables)
			table = vuFilled<VuOp, 32>(vuUnknownOp);
		VU_FOR_UPPER_EXT_OPS(tables, VU_SET_OP)
		return tables;
	}

	template <unsigned U>
	constexpr std::array<VuOp, 128> vuMakeLowerTable()
	{
		auto t = vuFilled<VuOp, 128>(vuUnknownOp);
		VU_LOWER_OPS(VU_SET_OP)
		t[64] = &vuLowerSpecialDispatch<U>;
		return t;
	}

	template <unsigned U>
	constexpr std::array<VuOp, 64> vuMakeLowerSpecialTable()
	{
		auto t = vuFilled<VuOp, 64>(vuUnknownOp);
		VU_LOWER_SPECIAL_OPS(VU_SET_OP)
		t[VuFirstExtEntry + 0] = &vuLowerExtDispatch<U, 0>;
		t[VuFirstExtEntry + 1] = &vuLowerExtDispatch<U, 1>;
		t[VuFirstExtEntry + 2] = &vuLowerExtDispatch<U, 2>;
		t[VuFirstExtEntry + 3] = &vuLowerExtDispatch<U, 3>;
		return t;
	}

	template <unsigned U>
	constexpr std::array<std::array<VuOp, 32>, 4> vuMakeLowerExtTables()
	{
		std::array<std::array<VuOp, 32>, 4> tables{};
		for (auto& table : tables)
			table = vuFilled<VuOp, 32>(vuUnknownOp);
		VU_FOR_LOWER_EXT_OPS(tables, VU_SET_OP)
		return tables;
	}

	using Names32 = std::array<const char*, 32>;

	constexpr std::array<const char*, 64> vuMakeUpperNames()
	{
		auto t = vuFilled<const char*, 64>(nullptr);
		VU_UPPER_OPS(VU_SET_NAME)
		t[VuFirstExtEntry + 0] = "VuUpperExtTable60";
		t[VuFirstExtEntry + 1] = "VuUpperExtTable61";
		t[VuFirstExtEntry + 2] = "VuUpperExtTable62";
		t[VuFirstExtEntry + 3] = "VuUpperExtTable63";
		return t;
	}

	// Value-initialisation already leaves null names here, so no filling step is needed, unlike in
	// the function tables.
	constexpr std::array<Names32, 4> vuMakeUpperExtNames()
	{
		std::array<Names32, 4> tables{};
		VU_FOR_UPPER_EXT_OPS(tables, VU_SET_NAME)
		return tables;
	}

	constexpr std::array<const char*, 128> vuMakeLowerNames()
	{
		auto t = vuFilled<const char*, 128>(nullptr);
		VU_LOWER_OPS(VU_SET_NAME)
		t[64] = "VuLowerSpecialTable";
		return t;
	}

	constexpr std::array<const char*, 64> vuMakeLowerSpecialNames()
	{
		auto t = vuFilled<const char*, 64>(nullptr);
		VU_LOWER_SPECIAL_OPS(VU_SET_NAME)
		t[VuFirstExtEntry + 0] = "VuLowerExtTable60";
		t[VuFirstExtEntry + 1] = "VuLowerExtTable61";
		t[VuFirstExtEntry + 2] = "VuLowerExtTable62";
		t[VuFirstExtEntry + 3] = "VuLowerExtTable63";
		return t;
	}

	constexpr std::array<Names32, 4> vuMakeLowerExtNames()
	{
		std::array<Names32, 4> tables{};
		VU_FOR_LOWER_EXT_OPS(tables, VU_SET_NAME)
		return tables;
	}

#undef VU_SET_OP
#undef VU_SET_NAME
} // namespace

constexpr std::array<VuOp, 64> VuUpperTable[2] = {vuMakeUpperTable<0>(), vuMakeUpperTable<1>()};
constexpr std::array<std::array<VuOp, 32>, 4> VuUpperExtTable[2] = {vuMakeUpperExtTables<0>(), vuMakeUpperExtTables<1>()};
constexpr std::array<VuOp, 128> VuLowerTable[2] = {vuMakeLowerTable<0>(), vuMakeLowerTable<1>()};
constexpr std::array<VuOp, 64> VuLowerSpecialTable[2] = {vuMakeLowerSpecialTable<0>(), vuMakeLowerSpecialTable<1>()};
constexpr std::array<std::array<VuOp, 32>, 4> VuLowerExtTable[2] = {vuMakeLowerExtTables<0>(), vuMakeLowerExtTables<1>()};

constexpr std::array<const char*, 64> VuUpperNames = vuMakeUpperNames();
constexpr std::array<std::array<const char*, 32>, 4> VuUpperExtNames = vuMakeUpperExtNames();
constexpr std::array<const char*, 128> VuLowerNames = vuMakeLowerNames();
constexpr std::array<const char*, 64> VuLowerSpecialNames = vuMakeLowerSpecialNames();
constexpr std::array<std::array<const char*, 32>, 4> VuLowerExtNames = vuMakeLowerExtNames();

// Takes the word as an argument and reads no unit state. The result points to a string literal, so
// the caller must not free it.
const char* vuUpperMnemonic(uint32_t code)
{
	const uint32_t op = VuField::UpperOpcode(code);
	// Testing this first keeps table names such as VuUpperExtTable60 from being returned as
	// mnemonics. An op of VuFirstExtEntry + 2 selects sub-table 2.
	if (op >= VuFirstExtEntry)
		return VuUpperExtNames[op - VuFirstExtEntry][VuField::ExtOpcode(code)];
	return VuUpperNames[op];
}

const char* vuLowerMnemonic(uint32_t code)
{
	const uint32_t op = VuField::LowerOpcode(code);
	// Entry 64 holds a table's name, not a mnemonic, so that opcode must go on to the special
	// level.
	if (op != 64)
		return VuLowerNames[op];
	const uint32_t special = VuField::SpecialOpcode(code);
	// The same guard one level down: a special opcode of VuFirstExtEntry + 1 reads its name from
	// VuLowerExtNames[1].
	if (special >= VuFirstExtEntry)
		return VuLowerExtNames[special - VuFirstExtEntry][VuField::ExtOpcode(code)];
	return VuLowerSpecialNames[special];
}
