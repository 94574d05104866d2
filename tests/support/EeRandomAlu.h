#pragma once

// Random EE integer instructions for the differential harness: the
// register-register arithmetic and logic, the immediate forms, the shifts,
// the moves (LUI, MOVZ/MOVN, to and from HI/LO of both pipelines) and the
// multiplies, divides and multiply-adds of both pipelines, over a small pool of registers (so that r0 is a source and a
// destination and rs = rt = rd happen often), with LUI/ORI before some of
// them so that known and unknown operands mix. Register a0 is never written.
// The signed adds and subtracts get their sources shifted right first, so
// that they cannot overflow (the recompiler raises no overflow exception:
// EeRecDivergences.h).

#include "support/EeInterpFixture.h"

#include <random>
#include <vector>

namespace EeRandomAlu
{
	using namespace EeAsm;

	inline uint32_t PoolReg(std::mt19937& rng)
	{
		static const uint32_t pool[] = {0, 2, 3, 5, 6, 7, 8, 9};
		return pool[rng() % (sizeof(pool) / sizeof(pool[0]))];
	}

	// SRA/DSRA r, r, 2 (SRA, DSRA): no sum or difference of two such overflows.
	inline void Bound(std::vector<uint32_t>& words, uint32_t r, bool wide)
	{
		words.push_back(R(wide ? 0x3B : 0x03, 0, r, r, 2));
	}

	// One instruction of the group (with its preparation) appended.
	inline void Append(std::mt19937& rng, std::vector<uint32_t>& words)
	{
		const uint32_t rs = PoolReg(rng), rt = PoolReg(rng);
		uint32_t rd = PoolReg(rng);
		if (rng() % 4 == 0)
			rd = rng() % 2 ? rs : rt;
		const uint32_t imm = rng() % 4 ? rng() & 0xFFFF : (rng() % 2 ? 0 : 0x8000);
		const uint32_t sa = rng() % 4 ? rng() % 32 : (rng() % 2 ? 0 : 31);

		// A known value for a source now and then (0x80000000 and -1 for the divides).
		switch (rng() % 7)
		{
			case 0: words.push_back(lui(rs, rng() % 2 ? 0x8000 : rng() & 0xFFFF)); break;
			case 1: words.push_back(ori(rt, 0, rng() & 0xFFFF)); break;
			case 2: words.push_back(I(9, 0, rt, uint32_t(-int32_t(rng() % 3)))); break; // ADDIU rt, r0, 0/-1/-2
			default: break;
		}

		const uint32_t mmi = 0x1Cu << 26;
		switch (rng() % 12)
		{
			case 0:
			case 1:
			{
				// ADD ... DSUBU (0x22-0x23 and 0x2E-0x2F are the subtracts)
				static const uint32_t functs[] = {0x20, 0x21, 0x22, 0x23, 0x2C, 0x2D, 0x2E, 0x2F};
				const uint32_t funct = functs[rng() % 8];
				if (!(funct & 1))
				{
					const bool wide = funct >= 0x2C;
					Bound(words, rs, wide);
					Bound(words, rt, wide);
				}
				words.push_back(R(funct, rs, rt, rd));
				break;
			}
			case 2: words.push_back(R(0x24 + rng() % 4, rs, rt, rd)); break; // AND, OR, XOR, NOR
			case 3: words.push_back(R(0x2A + rng() % 2, rs, rt, rd)); break; // SLT, SLTU
			case 4:
			{
				// ADDI ... XORI: opcodes 8-14 and DADDI, DADDIU (0x18, 0x19)
				static const uint32_t ops[] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x18, 0x19};
				const uint32_t op = ops[rng() % 9];
				if (op == 0x08 || op == 0x18)
					Bound(words, rs, op == 0x18);
				words.push_back(I(op, rs, rd, imm));
				break;
			}
			case 5:
			{
				// SLL, SRL, SRA, DSLL, DSRL, DSRA, DSLL32, DSRL32, DSRA32
				static const uint32_t functs[] = {0x00, 0x02, 0x03, 0x38, 0x3A, 0x3B, 0x3C, 0x3E, 0x3F};
				words.push_back(R(functs[rng() % 9], 0, rt, rd, sa));
				break;
			}
			case 6:
			{
				// SLLV, SRLV, SRAV, DSLLV, DSRLV, DSRAV
				static const uint32_t functs[] = {0x04, 0x06, 0x07, 0x14, 0x16, 0x17};
				words.push_back(R(functs[rng() % 6], rs, rt, rd));
				break;
			}
			case 7: words.push_back(lui(rd, imm)); break;
			case 8:
			{
				// MFHI, MFLO, MFHI1, MFLO1; MTHI, MTLO, MTHI1, MTLO1
				const uint32_t funct = 0x10 + rng() % 4;
				const uint32_t word = funct & 1 ? R(funct, rs, 0, 0) : R(funct, 0, 0, rd);
				words.push_back(rng() % 2 ? word : mmi | word);
				break;
			}
			case 9: // MULT, MULTU, DIV, DIVU and the pipeline-1 forms
			{
				const uint32_t funct = 0x18 + rng() % 4;
				const uint32_t dest = funct < 0x1A ? rd : 0;
				words.push_back((rng() % 2 ? mmi : 0) | R(funct, rs, rt, dest));
				break;
			}
			case 10: // MADD, MADDU, MADD1, MADDU1
				words.push_back(mmi | R((rng() % 2 ? 0x20 : 0) + rng() % 2, rs, rt, rd));
				break;
			case 11: words.push_back(R(0x0A + rng() % 2, rs, rt, rd)); break; // MOVZ, MOVN
		}
	}
} // namespace EeRandomAlu
