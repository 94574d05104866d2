#pragma once

// Builds VU instruction words and pairs for the tests, so that each case
// names its fields instead of carrying a hex constant.

#include <cstdint>
#include <cstring>

namespace VuEnc
{
	// Upper word, three-operand form (table entries 0-47).
	constexpr uint32_t Upper(uint32_t opcode, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t fd)
	{
		return (dest & 15) << 21 | (ft & 31) << 16 | (fs & 31) << 11 | (fd & 31) << 6 | (opcode & 63);
	}

	// Upper word of an extension table (60-63) entry.
	constexpr uint32_t UpperExt(uint32_t table, uint32_t entry, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		return (dest & 15) << 21 | (ft & 31) << 16 | (fs & 31) << 11 | (entry & 31) << 6 | (table & 63);
	}

	// Lower word of VuLowerTable: opcode in bits 25-31, the rest as given.
	constexpr uint32_t Lower(uint32_t opcode, uint32_t low25)
	{
		return (opcode & 127) << 25 | (low25 & 0x1FFFFFF);
	}

	// Lower word with the usual register fields (dest, ft/it, fs/is) and bits 0-10.
	constexpr uint32_t LowerFields(uint32_t opcode, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t low11)
	{
		return Lower(opcode, (dest & 15) << 21 | (ft & 31) << 16 | (fs & 31) << 11 | (low11 & 0x7FF));
	}

	// Lower word of VuLowerSpecialTable (IADD, ISUB, IADDI, IAND, IOR): bits 6-10 hold id / imm5.
	constexpr uint32_t LowerSpecial(uint32_t entry, uint32_t it, uint32_t is, uint32_t id)
	{
		return Lower(64, (it & 31) << 16 | (is & 31) << 11 | (id & 31) << 6 | (entry & 63));
	}

	// Lower word of a lower extension table (60-63) entry.
	constexpr uint32_t LowerExt(uint32_t table, uint32_t entry, uint32_t dest, uint32_t ft, uint32_t fs)
	{
		return Lower(64, (dest & 15) << 21 | (ft & 31) << 16 | (fs & 31) << 11 | (entry & 31) << 6 | (table & 63));
	}

	// fsf / ftf in the dest bits of single-field instructions.
	constexpr uint32_t FieldSelect(uint32_t fsf, uint32_t ftf)
	{
		return (ftf & 3) << 2 | (fsf & 3);
	}

	// Writes a pair (lower word first) at a byte address of micro memory.
	inline void PutPair(uint8_t* micro, uint32_t address, uint32_t upper, uint32_t lower)
	{
		std::memcpy(micro + address, &lower, 4);
		std::memcpy(micro + address + 4, &upper, 4);
	}
} // namespace VuEnc
