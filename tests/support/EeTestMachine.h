#pragma once

// A small EE machine for instruction tests: a low host buffer mapped through
// the real vtlb at guest 0x00100000 (and one page at guest 0), a page of
// counting handlers at 0x10000000, an instruction encoder and a runner that
// decodes through the opcode tables.

#include "ee/R5900.h"
#include "ee/R5900OpcodeTables.h"
#include "memory/vtlb.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace EeTest
{
	constexpr uint32_t RamBase = 0x00100000;
	constexpr uint32_t RamSize = 0x10000;
	constexpr uint32_t LowPageBase = 0;
	constexpr uint32_t CountingPageBase = 0x10000000;
	constexpr uint32_t InstrPc = 0x00001000; // where the tested instruction "sits"

	// Instruction words.
	inline uint32_t R(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0, uint32_t op = 0)
	{
		return (op << 26) | (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
	}
	inline uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm)
	{
		return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
	}
	inline uint32_t RegImm(uint32_t rtCode, uint32_t rs, uint32_t imm) { return I(1, rs, rtCode, imm); }
	inline uint32_t Mmi(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd) { return R(funct, rs, rt, rd, 0, 28); }

	inline uint32_t readCount = 0;
	inline uint32_t lastReadAddr = 0;

	template <typename T>
	T KV_FASTCALL countRead(uint32_t addr)
	{
		++readCount;
		lastReadAddr = addr;
		return T(0x5A5A5A5A);
	}
	inline void KV_FASTCALL countRead64(uint32_t addr, uint64_t* out)
	{
		++readCount;
		lastReadAddr = addr;
		*out = 0x5A5A5A5A5A5A5A5Aull;
	}
	inline void KV_FASTCALL countRead128(uint32_t addr, EeReg128* out)
	{
		++readCount;
		lastReadAddr = addr;
		out->UD[0] = out->UD[1] = 0x5A5A5A5A5A5A5A5Aull;
	}

	class Machine : public ::testing::Test
	{
	protected:
		static inline uint8_t* ram = nullptr;
		static inline uint8_t* lowPage = nullptr;

		static uint8_t* lowAlloc(size_t size)
		{
			// Directly mapped memory must lie below 0x80000000.
			for (uintptr_t hint = 0x30000000; hint < 0x70000000; hint += 0x01000000)
			{
				void* p = mmap((void*)hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
				if (p == MAP_FAILED)
					continue;
				if ((uintptr_t)p < 0x80000000u)
					return static_cast<uint8_t*>(p);
				munmap(p, size);
			}
			return nullptr;
		}

		static void SetUpTestSuite()
		{
			ram = lowAlloc(RamSize);
			lowPage = lowAlloc(VtlbPageSize);
			ASSERT_NE(ram, nullptr);
			ASSERT_NE(lowPage, nullptr);
			vtlbAllocVirtualMap();
			vtlbInit();
			vtlbMapBlock(ram, RamBase, RamSize);
			vtlbMapBlock(lowPage, LowPageBase, VtlbPageSize);
			const vtlbHandler counting = vtlbRegisterHandler(countRead<uint8_t>, countRead<uint16_t>,
				countRead<uint32_t>, countRead64, countRead128, nullptr, nullptr, nullptr, nullptr, nullptr);
			vtlbMapHandler(counting, CountingPageBase, VtlbPageSize);
			vtlbMapVirtual(RamBase, RamBase, RamSize);
			vtlbMapVirtual(LowPageBase, LowPageBase, VtlbPageSize);
			vtlbMapVirtual(CountingPageBase, CountingPageBase, VtlbPageSize);
		}

		void SetUp() override
		{
			std::memset(&cpuRegs, 0, sizeof(cpuRegs));
			std::memset(ram, 0, RamSize);
			std::memset(lowPage, 0, VtlbPageSize);
			readCount = 0;
			cpuRegs.pc = InstrPc + 4;
		}

		// Runs one instruction as the interpreter does: code set, pc past it.
		static void exec(uint32_t word, const char* mnemonic)
		{
			cpuRegs.code = word;
			const R5900OpcodeRecord& rec = r5900OpcodeLookup(word);
			ASSERT_STREQ(rec.name, mnemonic) << "encoder and table disagree";
			rec.interpret();
		}

		static EeReg128& gpr(unsigned n) { return cpuRegs.GPR[n]; }
		static uint64_t sext(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }

		// Fills all 128 bits of a register; the upper half is a marker that
		// instructions writing only d0 must keep.
		static void setReg(unsigned n, uint64_t d0, uint64_t d1 = 0xC0FFEE00DEADBEEFull)
		{
			cpuRegs.GPR[n].UD[0] = d0;
			cpuRegs.GPR[n].UD[1] = d1;
		}

		bool exceptionTaken(uint32_t code) const
		{
			return (cpuRegs.CP0.Cause & 0x7C) == code && cpuRegs.pc == 0x80000180u;
		}
	};
} // namespace EeTest
