#pragma once

// A whole EE memory map (the real EE memory reset, no BIOS file) for tests
// that run guest code through the interpreter loop: programs are placed in
// EE RAM as instruction words and run with eeExecOne / Execute. The event
// test's timed neighbours (counters, hsync) are pushed far away so that a
// test sees only what it sets up.

#include "hw/Counters.h"
#include "hw/Vsync.h"
#include "hw/Hw.h"
#include "memory/Memory.h"
#include "iop/IopCounters.h"
#include "iop/R3000A.h"
#include "ee/R5900.h"
#include "ee/R5900CpuException.h"
#include "scheduler/EeEventScheduler.h"
#include "ee/R5900Interpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace EeAsm
{
	// Register numbers used by the tests.
	enum : uint32_t
	{
		zero = 0,
		at = 1,
		v0 = 2,
		a0 = 4,
		a1 = 5,
		t0 = 8,
		t1 = 9,
		t2 = 10,
		ra = 31,
	};

	inline uint32_t R(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0)
	{
		return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
	}
	inline uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm)
	{
		return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
	}
	// Branch offsets are in instructions, counted from the delay slot.
	inline uint32_t RegImm(uint32_t rtCode, uint32_t rs, int32_t offset) { return I(1, rs, rtCode, uint32_t(offset)); }

	inline uint32_t nop() { return 0; }
	inline uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return I(9, rs, rt, uint32_t(imm)); }
	inline uint32_t lui(uint32_t rt, uint32_t imm) { return I(15, 0, rt, imm); }
	inline uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(13, rs, rt, imm); }
	inline uint32_t lw(uint32_t rt, uint32_t base, int32_t offset) { return I(35, base, rt, uint32_t(offset)); }
	inline uint32_t sw(uint32_t rt, uint32_t base, int32_t offset) { return I(43, base, rt, uint32_t(offset)); }
	inline uint32_t teq(uint32_t rs, uint32_t rt) { return R(52, rs, rt, 0); }
	inline uint32_t syscall() { return 12; }
	inline uint32_t brk() { return 13; }

	inline uint32_t j(uint32_t target) { return (2u << 26) | ((target >> 2) & 0x03FFFFFF); }
	inline uint32_t jal(uint32_t target) { return (3u << 26) | ((target >> 2) & 0x03FFFFFF); }
	inline uint32_t jr(uint32_t rs) { return R(8, rs, 0, 0); }
	inline uint32_t jalr(uint32_t rd, uint32_t rs) { return R(9, rs, 0, rd); }

	inline uint32_t beq(uint32_t rs, uint32_t rt, int32_t off) { return I(4, rs, rt, uint32_t(off)); }
	inline uint32_t bne(uint32_t rs, uint32_t rt, int32_t off) { return I(5, rs, rt, uint32_t(off)); }
	inline uint32_t blez(uint32_t rs, int32_t off) { return I(6, rs, 0, uint32_t(off)); }
	inline uint32_t bgtz(uint32_t rs, int32_t off) { return I(7, rs, 0, uint32_t(off)); }
	inline uint32_t beql(uint32_t rs, uint32_t rt, int32_t off) { return I(20, rs, rt, uint32_t(off)); }
	inline uint32_t bnel(uint32_t rs, uint32_t rt, int32_t off) { return I(21, rs, rt, uint32_t(off)); }
	inline uint32_t blezl(uint32_t rs, int32_t off) { return I(22, rs, 0, uint32_t(off)); }
	inline uint32_t bgtzl(uint32_t rs, int32_t off) { return I(23, rs, 0, uint32_t(off)); }
	inline uint32_t bltz(uint32_t rs, int32_t off) { return RegImm(0, rs, off); }
	inline uint32_t bgez(uint32_t rs, int32_t off) { return RegImm(1, rs, off); }
	inline uint32_t bltzl(uint32_t rs, int32_t off) { return RegImm(2, rs, off); }
	inline uint32_t bgezl(uint32_t rs, int32_t off) { return RegImm(3, rs, off); }
	inline uint32_t bltzal(uint32_t rs, int32_t off) { return RegImm(16, rs, off); }
	inline uint32_t bgezal(uint32_t rs, int32_t off) { return RegImm(17, rs, off); }
	inline uint32_t bltzall(uint32_t rs, int32_t off) { return RegImm(18, rs, off); }
	inline uint32_t bgezall(uint32_t rs, int32_t off) { return RegImm(19, rs, off); }
} // namespace EeAsm

class EeInterpMachine : public ::testing::Test
{
public:
	// A guest address no TLB entry or fixed map covers.
	static constexpr uint32_t UnmappedAddress = 0x30000000;
	// Where the test programs start.
	static constexpr uint32_t ProgramBase = 0x00001000;

protected:
	static inline EeMemoryReserve* s_reserve = nullptr;

	static void SetUpTestSuite()
	{
		s_reserve = new EeMemoryReserve();
		s_reserve->Reserve(reinterpret_cast<void*>(EeMemoryPreferredBase));
		s_reserve->Commit();
		s_reserve->Reset();
	}

	static void TearDownTestSuite()
	{
		delete s_reserve;
		s_reserve = nullptr;
	}

	void SetUp() override
	{
		ASSERT_NE(eeMemBase, nullptr);
		std::memset(eeMemBase->Main, 0, 0x200000);
		std::memset(&eeMemBase->Main[EeBootNameAddress], 0, 0x1000);
		std::memset(&cpuRegs, 0, sizeof(cpuRegs));
		std::memset(eeHwImage, 0, sizeof(eeHwImage));
		cpuRegs.CP0.Status = 0; // BEV, EXL, ERL clear

		interpCycleEighths = 0;
		eeBootHookPending = 0;
		eeNextEventCycle = 0;
		eeLastEventCycle = 0;
		iopCycleBudget = 0;
		eventTestActive = 0;
		cop0LastCountCycle = 0;
		perfLastCycle[0] = perfLastCycle[1] = 0;

		eeCounterEventBase = 0;
		eeCounterEventDelta = FarAway;
		hsyncTimer.startCycle = 0;
		hsyncTimer.length = FarAway;
		vsyncTimer.startCycle = 0;
		vsyncTimer.length = FarAway;

		iopReset();
		// The IOP's next counter event far away (in EE cycles still within
		// a signed word): only the EE's own events come near.
		iopCounterNextDelta = FarAway / 64;
		iopCpu = &iopInterpreterCpu;
		eeCpu = &eeInterpreterCpu;
	}

	static constexpr uint32_t FarAway = 0x40000000;

	// Places instruction words at a guest address of EE RAM (kuseg or kseg0).
	static void program(uint32_t addr, std::initializer_list<uint32_t> words)
	{
		for (uint32_t word : words)
		{
			poke32(addr, word);
			addr += 4;
		}
	}

	static void poke32(uint32_t addr, uint32_t value)
	{
		std::memcpy(&eeMemBase->Main[addr & 0x01FFFFFF], &value, 4);
	}

	static uint32_t peek32(uint32_t addr)
	{
		uint32_t value;
		std::memcpy(&value, &eeMemBase->Main[addr & 0x01FFFFFF], 4);
		return value;
	}

	static void runFrom(uint32_t pc, unsigned instructions)
	{
		cpuRegs.pc = pc;
		for (unsigned i = 0; i < instructions; ++i)
			eeExecOne();
	}

	static EeReg128& gpr(unsigned n) { return cpuRegs.GPR[n]; }
};
