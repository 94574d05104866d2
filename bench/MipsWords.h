#pragma once

// MIPS instruction words for the interpreter benchmarks' guest loops (the
// encodings the EE and the IOP share).

#include <cstdint>

namespace MipsWords
{
	enum : uint32_t
	{
		t0 = 8,
		t1,
		t2,
		t3,
		t4,
		t5,
		t6,
		t7,
	};

	inline uint32_t R(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0)
	{
		return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
	}
	inline uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
	inline uint32_t addu(uint32_t d, uint32_t s, uint32_t t) { return R(33, s, t, d); }
	inline uint32_t addiu(uint32_t t, uint32_t s, int32_t imm) { return I(9, s, t, uint32_t(imm)); }
	inline uint32_t andi(uint32_t t, uint32_t s, uint32_t imm) { return I(12, s, t, imm); }
	inline uint32_t beq(uint32_t s, uint32_t t, int32_t off) { return I(4, s, t, uint32_t(off)); }
	constexpr uint32_t nop = 0;
} // namespace MipsWords
