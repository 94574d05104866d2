#pragma once

// The fields of a VU instruction word as the zavedER op functions decode them.

#include <cstdint>

namespace ZavedErField
{
	inline uint32_t upperOp(uint32_t w) { return w & 0x3F; }
	inline uint32_t lowerOp(uint32_t w) { return w >> 25; }
	inline uint32_t extOp(uint32_t w) { return w & 0x3F; }
	inline uint32_t subOp(uint32_t w) { return (w >> 6) & 0x1F; }
	// Lane mask x 8, y 4, z 2, w 1.
	inline int dest(uint32_t w) { return int((w >> 21) & 0xF); }
	inline int ft(uint32_t w) { return int((w >> 16) & 0x1F); }
	inline int fs(uint32_t w) { return int((w >> 11) & 0x1F); }
	inline int fd(uint32_t w) { return int((w >> 6) & 0x1F); }
	inline int it(uint32_t w) { return int((w >> 16) & 0xF); }
	inline int is(uint32_t w) { return int((w >> 11) & 0xF); }
	inline int id(uint32_t w) { return int((w >> 6) & 0xF); }
	// Lane numbers 0 x .. 3 w of the single-lane operands.
	inline int bc(uint32_t w) { return int(w & 3); }
	inline int fsf(uint32_t w) { return int((w >> 21) & 3); }
	inline int ftf(uint32_t w) { return int((w >> 23) & 3); }
	inline int32_t imm11(uint32_t w) { return int32_t(w << 21) >> 21; }
	inline uint32_t imm15(uint32_t w) { return (w & 0x7FF) | ((w >> 10) & 0x7800); }
	inline int32_t imm5(uint32_t w) { return int32_t(w << 21) >> 27; }
	inline uint32_t imm12(uint32_t w) { return (w & 0x7FF) | ((w >> 10) & 0x800); }
	inline uint32_t imm24(uint32_t w) { return w & 0xFFFFFF; }

	// Control bits of the upper word.
	constexpr uint32_t IBit = 1u << 31;
	constexpr uint32_t EBit = 1u << 30;
	constexpr uint32_t MBit = 1u << 29;
	constexpr uint32_t DBit = 1u << 28;
	constexpr uint32_t TBit = 1u << 27;

	// The lane mask of a lane number.
	inline int laneMask(int lane) { return 8 >> (lane & 3); }
} // namespace ZavedErField
