// The EE hardware register image: the handler sets each page gets, the
// register names, and the start values of the hardware reset.

#include "support/MemmapMachine.h"

#include "settings/Config.h"
#include "gs/Gif.h"
#include "gs/Gs.h"
#include "hw/FrameLimiter.h"

#include <cstring>
#include <set>
#include <string>

using namespace MemmapTest;

namespace
{
	// Checks the tables and start values beneath the register accesses: which vtlb handlers serve
	// each hardware page, which name an address gets, and what the hardware and GIF resets leave
	// behind. The machine is reset before each test. EmuConfig, the handler table and the frame
	// limiter's clock are shared with other tests, so a test that changes one puts it back itself,
	// and a changed IntcStat setting counts only after eeMemRebindSpeedhackHandlers.
	class EeHwImage : public ::testing::Test
	{
	protected:
		void SetUp() override { Machine::Get().Reset(); }
	};

	// The handlers expected for one page. There is no 8-bit field because all pages share
	// eeHwRead8. The 32-bit write handler is the one that differs on every page, even where the
	// reads are shared.
	struct PageRow
	{
		unsigned page;
		vtlbMemR16FP r16;
		vtlbMemR32FP r32;
		vtlbMemR64FP r64;
		vtlbMemR128FP r128;
		vtlbMemW32FP w32;
	};

	// Pages 8-E read through page 8's set; page 6 through page 4's, except
	// for its own 64-bit read.
	const PageRow pageRows[] = {
		{0x0, eeHwRead16<0x0>, eeHwRead32<0x0>, eeHwRead64<0x0>, eeHwRead128<0x0>, eeHwWrite32<0x0>},
		{0x1, eeHwRead16<0x1>, eeHwRead32<0x1>, eeHwRead64<0x1>, eeHwRead128<0x1>, eeHwWrite32<0x1>},
		{0x2, eeHwRead16<0x2>, eeHwRead32<0x2>, eeHwRead64<0x2>, eeHwRead128<0x2>, eeHwWrite32<0x2>},
		{0x3, eeHwRead16<0x3>, eeHwRead32<0x3>, eeHwRead64<0x3>, eeHwRead128<0x3>, eeHwWrite32<0x3>},
		{0x4, eeHwRead16<0x4>, eeHwRead32<0x4>, eeHwRead64<0x4>, eeHwRead128<0x4>, eeHwWrite32<0x4>},
		{0x5, eeHwRead16<0x5>, eeHwRead32<0x5>, eeHwRead64<0x5>, eeHwRead128<0x5>, eeHwWrite32<0x5>},
		{0x6, eeHwRead16<0x4>, eeHwRead32<0x4>, eeHwRead64<0x6>, eeHwRead128<0x4>, eeHwWrite32<0x6>},
		{0x7, eeHwRead16<0x7>, eeHwRead32<0x7>, eeHwRead64<0x7>, eeHwRead128<0x7>, eeHwWrite32<0x7>},
		{0x8, eeHwRead16<0x8>, eeHwRead32<0x8>, eeHwRead64<0x8>, eeHwRead128<0x8>, eeHwWrite32<0x8>},
		{0x9, eeHwRead16<0x8>, eeHwRead32<0x8>, eeHwRead64<0x8>, eeHwRead128<0x8>, eeHwWrite32<0x9>},
		{0xA, eeHwRead16<0x8>, eeHwRead32<0x8>, eeHwRead64<0x8>, eeHwRead128<0x8>, eeHwWrite32<0xA>},
		{0xB, eeHwRead16<0x8>, eeHwRead32<0x8>, eeHwRead64<0x8>, eeHwRead128<0x8>, eeHwWrite32<0xB>},
		{0xC, eeHwRead16<0x8>, eeHwRead32<0x8>, eeHwRead64<0x8>, eeHwRead128<0x8>, eeHwWrite32<0xC>},
		{0xD, eeHwRead16<0x8>, eeHwRead32<0x8>, eeHwRead64<0x8>, eeHwRead128<0x8>, eeHwWrite32<0xD>},
		{0xE, eeHwRead16<0x8>, eeHwRead32<0x8>, eeHwRead64<0x8>, eeHwRead128<0x8>, eeHwWrite32<0xE>},
		{0xF, eeHwRead16<0xF>, eeHwRead32<0xF>, eeHwRead64<0xF>, eeHwRead128<0xF>, eeHwWrite32<0xF>},
	};

	TEST_F(EeHwImage, EveryPageReachesItsHandlerSetAfterReset)
	{
		const EmuCoreSettings saved = EmuConfig;
		// Page F's row expects the plain readers, so the speedhack must be off and the handlers
		// bound again before the table is compared.
		EmuConfig.Speedhacks.IntcStat = false;
		eeMemRebindSpeedhackHandlers();
		const VtlbHandlerTable& t = vtlbRecord.vtlbHandlerTable;
		for (const PageRow& r : pageRows)
		{
			SCOPED_TRACE(r.page);
			// The id is looked up per page, so the test does not depend on the order in which
			// handlers were registered.
			const vtlbHandler id = eeMemHwPageHandler[r.page];
			EXPECT_EQ(PhysicalEntry(EeHwBase + r.page * 0x1000), HandlerEntry(id));
			// The page's last byte must resolve to the same handler as its first.
			EXPECT_EQ(PhysicalEntry(EeHwBase + r.page * 0x1000 + 0xFFF), HandlerEntry(id));
			EXPECT_EQ(t.R8[id], eeHwRead8);
			EXPECT_EQ(t.R16[id], r.r16);
			EXPECT_EQ(t.R32[id], r.r32);
			EXPECT_EQ(t.R64[id], r.r64);
			EXPECT_EQ(t.R128[id], r.r128);
			EXPECT_EQ(t.W32[id], r.w32);
		}
		// The settings go back before the rebind, because the rebind picks its readers from them.
		// The other way round, the table would keep this test's choice.
		EmuConfig = saved;
		eeMemRebindSpeedhackHandlers();
	}

	TEST_F(EeHwImage, PageFTakesTheIntcStatReadersOnlyWhenRegisteredAgain)
	{
		const EmuCoreSettings saved = EmuConfig;
		const VtlbHandlerTable& t = vtlbRecord.vtlbHandlerTable;
		const vtlbHandler id = eeMemHwPageHandler[0xF];

		// Binding with the setting off gives a known start, so the later change can only come from
		// the second rebind.
		EmuConfig.Speedhacks.IntcStat = false;
		eeMemRebindSpeedhackHandlers();
		EmuConfig.Speedhacks.IntcStat = true;
		EXPECT_EQ(t.R32[id], eeHwRead32<0xF>); // the setting alone changes nothing
		eeMemRebindSpeedhackHandlers();
		EXPECT_EQ(t.R16[id], eeHwRead16IntcStat);
		EXPECT_EQ(t.R32[id], eeHwRead32IntcStat);
		EXPECT_EQ(t.R8[id], eeHwRead8); // 8-bit reads never skip
		// Page E stands for the neighbours: the rebind must not give the INTC_STAT readers to the
		// set it shares with page 8.
		EXPECT_EQ(t.R16[eeMemHwPageHandler[0xE]], eeHwRead16<0x8>);

		EmuConfig = saved;
		eeMemRebindSpeedhackHandlers();
	}

	// An address with a register of its own gets that name, and the rest of a unit's range gets a
	// common one: 0x10003C10 is VIF1_FBRST, while 0x10003CF0 is VIF1_reserved. Addresses below
	// 0x10000000 or from 0x1000F600 up have no name and give null.
	TEST_F(EeHwImage, RegisterNamesByExactAddressAndByRange)
	{
		struct Row
		{
			uint32_t addr;
			const char* name;
		};
		const Row rows[] = {
			{0x10003C10, "VIF1_FBRST"},
			{0x10005010, "VIF1_FIFO"},
			{0x10007010, "IPUin_FIFO"},
			{0x10007020, "IPUout_FIFO"},
			{0x10007FF0, "IPUin_FIFO"},
			{0x10003CF0, "VIF1_reserved"},
			{0x1000E100, "DMAC_reserved"},
			{0x1000F5FC, "DMACext_reserved"},
			{0x10000004, "RCNT0_reserved"},
			{0x10000000, "RCNT0_COUNT"},
			{0x10001830, "RCNT3_reserved"}, // counters 2 and 3 have no HOLD
			{0x1000D080, "fromSPR_SADR"},
			{0x1000D480, "toSPR_SADR"},
			{0x1000C030, "SIF0dma_reserved"},
			{0x1000B3F0, "fromIPU_reserved"},
			{0x1000F3E0, "SBUS_reserved"},
			{0x1000F590, "DMAC_ENABLEW"},
			{0x1000F600, nullptr},
			{0x0FFFFFFC, nullptr},
			{0xFFFFFFFF, nullptr},
			{0x1000FFFF, nullptr},
		};
		for (const Row& r : rows)
		{
			const char* name = eeHwRegisterName(r.addr);
			if (!r.name)
				EXPECT_EQ(name, nullptr) << std::hex << r.addr;
			else
				EXPECT_STREQ(name, r.name) << std::hex << r.addr;
		}

		// Every byte of the named part of the window has a name, 173 in all.
		std::set<std::string> names;
		for (uint32_t addr = 0x10000000; addr < 0x1000F600; ++addr)
		{
			const char* name = eeHwRegisterName(addr);
			// This has to end the test, since building a std::string from a null pointer is
			// undefined.
			ASSERT_NE(name, nullptr) << std::hex << addr;
			names.insert(name);
		}
		// The set holds a name once however many addresses share it, so the total changes if a
		// name is lost, added or misspelt in one place.
		EXPECT_EQ(names.size(), 173u);
	}

	// The limiter's clock is read once by each vsync-rate recomputation.
	int clockReads = 0;
	// Each reading returns a new, larger time and is counted, so clockReads tells how often the
	// clock was asked.
	int64_t countingNow() { return ++clockReads; }
	int64_t countingFrequency() { return 1000000000; }
	void noSleep(uint32_t) {}
	// Counts readings and never sleeps, so installing it cannot slow the test down.
	const FrameLimiterClock countingClock = {countingNow, countingFrequency, noSleep};

	TEST_F(EeHwImage, ResetLeavesOnlyTheStartValuesEachTime)
	{
		// The second pass shows that the reset gives the same result when it has already run once.
		for (int pass = 0; pass < 2; ++pass)
		{
			// Every word starts non-zero, so one that the reset misses is found by the loop below.
			std::memset(eeHwImage, 0xA5, sizeof(eeHwImage));
			gsReg64(GsReg_CSR) = 0;
			eeHwReg32(GIF_STAT) = 0x1234;
			gifUnit.signal.pending = true;
			clockReads = 0;
			frameLimiterClock = &countingClock;
			eeHwReset();
			// The host clock is put back before the checks, because a failing ASSERT leaves the
			// test at once and would otherwise leave the counting clock installed.
			frameLimiterClock = &hostFrameLimiterClock;
			EXPECT_EQ(clockReads, 1); // the vsync rate is recomputed once, not again with the GS registers

			// Walks the whole image, so a start value added to the reset must be added here as
			// well.
			for (uint32_t off = 0; off < EeHwSize; off += 4)
			{
				const uint32_t addr = EeHwBase + off;
				uint32_t expected = 0;
				if (addr == SBUS_F260)
					expected = 0x1D000060;
				else if (addr == DMAC_ENABLEW || addr == DMAC_ENABLER)
					expected = 0x1201;
				ASSERT_EQ(eeHwReg32(addr), expected) << std::hex << addr;
			}
			// The same start values seen through the guest's read path.
			EXPECT_EQ(vtlbRead32(0xB000F520), 0x1201u);
			EXPECT_EQ(vtlbRead32(0xB000E010), 0u);
			// CSR was set to 0 before the reset, so this value must have been written by it.
			EXPECT_EQ(gsReg64(GsReg_CSR), 0x551B4000u);
			EXPECT_EQ(gsReg64(GsReg_IMR), 0x7F00u);
			EXPECT_FALSE(gifUnit.signal.pending);
		}
	}

	// Reset takes true for a soft reset. Both kinds clear the GIF registers and the pending
	// signal, but the last transfer type, 0x602 here, survives only the soft one.
	TEST_F(EeHwImage, GifResetKeepsTheLastTransferTypeOnlyWhenSoft)
	{
		for (bool full : {false, true})
		{
			eeHwReg32(GIF_CTRL) = 8;
			eeHwReg32(GIF_MODE) = 4;
			eeHwReg32(GIF_STAT) = 0xFF;
			gifUnit.signal.pending = true;
			gifUnit.signal.data[0] = gifUnit.signal.data[1] = 1;
			gifUnit.lastTransferType = 0x602;
			gifUnit.Reset(!full);
			EXPECT_EQ(eeHwReg32(GIF_CTRL) | eeHwReg32(GIF_MODE) | eeHwReg32(GIF_STAT), 0u);
			EXPECT_FALSE(gifUnit.signal.pending);
			EXPECT_EQ(gifUnit.signal.data[1], 0u);
			EXPECT_EQ(gifUnit.lastTransferType, full ? 0u : 0x602u);
		}
	}
} // namespace
