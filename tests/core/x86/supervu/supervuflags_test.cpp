// SuperVU's MAC and status update, run: the flags of results under full and
// single-field masks, a clamped infinity, the sticky bits carried over, the
// spill of XMM1 when no scratch register is free, and the clamp-only path
// when nobody reads the flags.

#include "x86/supervu/SuperVuFlags.h"

#include "x86/RegisterAllocator.h"
#include "x86/supervu/SuperVuCompileState.h"
#include "x86/supervu/SuperVuOpInfo.h"
#include "x86/supervu/SuperVuPipeline.h"

#include "settings/Config.h"
#include "vu/VUmicro.h"

#include "support/EmittedCode.h"
#include "support/X86Disassembly.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	// Emits svuUpdateFlags for a result held in an XMM register, runs it, and checks the MAC and
	// status words it stores and the lanes it leaves behind. The fixture supplies the pair's two
	// flag cells and a previous status word from which the sticky bits are carried on. The VU mask
	// comes from VU1.code and the register choices from the info word, and both must be set before
	// the update is emitted.
	constexpr uint32_t One = 0x3F800000, MinusTwo = 0xC0000000, MinusThree = 0xC0400000, PlusInf = 0x7F800000;

	class SuperVuFlagsTest : public KvTest::EmittedCodeTest
	{
	protected:
		SuperVuInstr pair;
		uint32_t mac = 0, status = 0, previous = 0;
		RecompilerSettings savedRecompiler;

		void SetUp() override
		{
			KvTest::EmittedCodeTest::SetUp();
			savedRecompiler = EmuConfig.Cpu.Recompiler;
			svuCurUnit = 1;
			// Both allocators start empty, so that the scratch registers the update asks for are
			// free unless a test takes them.
			initX86regs();
			initXMMregs();
			pair.macCell = &mac;
			pair.statusCell = &status;
			svuCurInstr = &pair;
			// The update reads the older status through this pointer, so a test sets the carried
			// bits by writing to previous.
			svuStatusLast = &previous;
			svuMacLast = &mac;
		}

		void TearDown() override
		{
			EmuConfig.Cpu.Recompiler = savedRecompiler;
			svuCurInstr = nullptr;
			svuStatusLast = svuMacLast = nullptr;
			initXMMregs();
			initX86regs();
		}

		// The temporary's register number goes in at bit 24; without SvuInfoComputesFlags the
		// update treats its flags as unread.
		static uint32_t Info(int temp, bool flags)
		{
			return SvuInfoAlwaysSet | (flags ? SvuInfoComputesFlags : 0) | (uint32_t)temp << 24;
		}

		// The update of XMM `reg` holding `lanes` under `mask`; the register's lanes afterwards.
		std::vector<uint32_t> Update(const uint32_t (&lanes)[4], unsigned mask, int reg, uint32_t info)
		{
			// Aligned because MOVAPS faults on an address that is not a multiple of 16, and static
			// because the emitted code refers to it by address.
			alignas(16) static uint32_t cell[4];
			std::memcpy(cell, lanes, 16);
			VU1.code = mask << 21;
			xMOVAPS.RegInd(xRegXmm(reg), xMem::FromPointer(cell));
			svuUpdateFlags(VU1, reg, info);
			xMOVAPS.IndReg(xMem::FromPointer(cell), xRegXmm(reg));
			// Everything above only emitted code, so setting the cells here still comes before the
			// stores. The 0xFFFF half must survive, which shows that only the low 16 bits are
			// written.
			mac = status = 0xFFFF0000; // the upper halves stay
			Run();
			return {cell[0], cell[1], cell[2], cell[3]};
		}
	};
} // namespace

TEST_F(SuperVuFlagsTest, FlagsOfTheMaskedLanes)
{
	EmuConfig.Cpu.Recompiler.vuOverflow = true;
	struct Case
	{
		const char* name;
		uint32_t lanes[4];
		unsigned mask;
		uint32_t previous, mac, status;
	};
	// MAC holds zero bits 0-3 and sign bits 4-7, with w lowest. For (1, -2, 0, -0), z and w are
	// zero (0x03) and y is negative (0x40), giving 0x0043; -0 counts as zero, not as negative.
	// Status gets Z and S in bits 0 and 1 and their sticky copies in bits 6 and 7: 0x03 | 0xC0 =
	// 0x00C3.
	const Case cases[] = {
		{"(1, -2, 0, -0) xyzw", {One, MinusTwo, 0, 0x80000000}, 15, 0, 0x0043, 0x00C3},
		{"x = -3: sign only", {MinusThree, 0, 0, 0}, 8, 0, 0x0080, 0x0082},
		{"x = 0 under mask y: nothing", {0, One, 0, 0}, 4, 0, 0, 0},
		{"a clamped +inf is neither sign nor zero", {PlusInf, 0, 0, 0}, 8, 0, 0, 0},
		{"previous status 0x0FFF: bits 4-11 kept, U and O cleared", {0, 0, 0, 0}, 8, 0x0FFF, 0x0008, 0x0FF1},
		{"zero and negative in z and w", {One, One, 0, MinusTwo}, 3, 0x0030, 0x0012, 0x00F3},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		previous = c.previous;
		const std::vector<uint32_t> after = Update(c.lanes, c.mask, 2, Info(5, true));
		EXPECT_EQ(mac, 0xFFFF0000 | c.mac);
		EXPECT_EQ(status, 0xFFFF0000 | c.status);
		// The infinity is the one input the clamp changes; in every other case the register must
		// come back as it was, because later code still uses the result.
		if (c.lanes[0] != PlusInf)
			EXPECT_EQ(after, std::vector<uint32_t>(c.lanes, c.lanes + 4)) << "the result's lanes in order again";
	}
}

TEST_F(SuperVuFlagsTest, WithNoScratchRegisterFreeXmm1IsSpilledAndRestored)
{
	EmuConfig.Cpu.Recompiler.vuOverflow = false;
	// Registers that are both in use and needed cannot be evicted, so asking for a scratch
	// register fails and the spill path is taken.
	for (int i = 0; i < RegTableSize; ++i)
	{
		xmmRegTable[i].inuse = 1;
		xmmRegTable[i].needed = 1;
		xmmRegTable[i].type = XMMTYPE_TEMP;
	}
	alignas(16) static const uint32_t kept[4] = {1, 2, 3, 4};
	alignas(16) static uint32_t xmm1After[4];
	// Gives XMM1 a known value before the update, to be compared with what is stored after it.
	xMOVAPS.RegInd(XMM1, xMem::FromPointer(kept));
	const uint32_t lanes[4] = {MinusThree, 0, One, 0};
	// The result is the op's temporary XMM0.
	alignas(16) static uint32_t cell[4];
	std::memcpy(cell, lanes, 16);
	VU1.code = 15u << 21;
	xMOVAPS.RegInd(XMM0, xMem::FromPointer(cell));
	// Result and temporary are both XMM0 here, so the temporary cannot serve as scratch space
	// either.
	svuUpdateFlags(VU1, 0, Info(0, true));
	xMOVAPS.IndReg(xMem::FromPointer(xmm1After), XMM1);
	Run();
	EXPECT_EQ(std::vector<uint32_t>(xmm1After, xmm1After + 4), std::vector<uint32_t>(kept, kept + 4));
	// x is negative (0x80), y and w are zero (0x04 and 0x01), which makes 0x85.
	EXPECT_EQ(mac & 0xFFFF, 0x0085u);
	EXPECT_EQ(status & 0xFFFF, 0x00C3u);
}

TEST_F(SuperVuFlagsTest, FlagsNobodyReadsOnlyClampWithVuExtraOverflow)
{
	const uint32_t lanes[4] = {PlusInf, 0xFFC00000, One, 0};
	for (bool extra : {false, true})
	{
		SCOPED_TRACE(extra);
		// Stays on in both rounds, so vuExtraOverflow alone decides whether anything is emitted.
		EmuConfig.Cpu.Recompiler.vuOverflow = true;
		EmuConfig.Cpu.Recompiler.vuExtraOverflow = extra;
		uint8_t* const start = xWritePtr;
		VU1.code = 12u << 21;
		svuUpdateFlags(VU1, 2, Info(5, false));
		EXPECT_EQ(xWritePtr == start, !extra) << "nothing emitted without vuExtraOverflow";
		// Takes back the trial emission, because Update emits the same code again and only that
		// copy should run.
		xWritePtr = start;
		const std::vector<uint32_t> after = Update(lanes, 12, 2, Info(5, false));
		EXPECT_EQ(mac, 0xFFFF0000u) << "no flags stored";
		EXPECT_EQ(after[0], extra ? 0x7F7FFFFFu : PlusInf);
		// The negative NaN is clamped to the positive maximum, as the infinity in x is.
		EXPECT_EQ(after[1], extra ? 0x7F7FFFFFu : 0xFFC00000u);
	}
}
