// EE hardware register accesses: how each width reduces per page, the
// narrow-write merge and the registers that never merge, the clear/toggle
// registers, DMAC_CTRL and DMAC_ENABLEW replaying queued starts, page F's
// special registers and the MCH RDRAM answers.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"

#include "hw/Counters.h"
#include "hw/Dmac.h"
#include "settings/Config.h"
#include "scheduler/EeEventScheduler.h"
#include "iop/IopHw.h"

#include <cstring>

using namespace MemmapTest;

namespace
{
	// Checks what guest-sized loads and stores do to the EE's hardware registers and to the units
	// behind them. The tests seed or inspect the register image directly with eeHwReg32, which
	// runs no handler, and go through the vtlb calls at K1 | address when the handler's behaviour
	// is wanted. State carries on from step to step inside a test, so the order of the writes
	// matters, and the fixture sets the cycle, the pending events, the DMA queue and the counters
	// before each one.
	constexpr uint32_t K1 = 0xA0000000; // uncached view of the physical window

	// EmuConfig is global and outlives a test, so it is saved before and put back after each one.
	// Tests can then switch game fixes on without undoing them.
	class HwAccess : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_saved = EmuConfig;
			Machine::Get().Reset();
			cpuRegs.cycle = 1000;
			cpuRegs.CP0.Status = 0;
			cpuRegs.pendingEvents = 0;
			// The replay test compares the whole queue word with one channel's bit, so a start
			// left over from elsewhere would fail it.
			dmaQueuedChannels = 0;
			eeCountersReset();
		}
		void TearDown() override { EmuConfig = m_saved; }
		EmuCoreSettings m_saved;
	};

	uint64_t read64(uint32_t addr)
	{
		// The fill pattern shows whether a handler wrote the destination at all: a read that
		// leaves it alone returns 0xEE in every byte.
		uint64_t v = 0xEEEEEEEEEEEEEEEEull;
		vtlbRead64(K1 | addr, &v);
		return v;
	}
	EeReg128 read128(uint32_t addr)
	{
		EeReg128 v;
		std::memset(&v, 0xEE, sizeof(v));
		vtlbRead128(K1 | addr, &v);
		return v;
	}

	TEST_F(HwAccess, ReadWidthsReduceToThePagesWordRead)
	{
		eeHwReg32(DMAC_PCR) = 0x89ABCDEF;
		// Non-zero on purpose. If a wide read took its upper words from the image instead of
		// filling them with zero, this value would appear in them.
		eeHwReg32(DMAC_PCR + 4) = 0x11111111; // slot memory beyond the register
		EXPECT_EQ(vtlbRead16(K1 | (DMAC_PCR + 2)), 0x89ABu);
		EXPECT_EQ(vtlbRead8(K1 | (DMAC_PCR + 1)), 0xCDu);
		EXPECT_EQ(read64(DMAC_PCR), 0x89ABCDEFull); // zero-extended word
		const EeReg128 q = read128(DMAC_PCR);
		EXPECT_EQ(q.UL[0], 0x89ABCDEFu);
		EXPECT_EQ(q.UL[1] | q.UL[2] | q.UL[3], 0u);

		// Counters: the running count for 16/32/64-bit reads, the image byte for 8-bit ones.
		vtlbWrite32(K1 | RCNT0_MODE, RcntMode_Count);
		// With only the count bit set in the mode, the counter advances once every two cycles, so
		// 0x246 cycles give a count of 0x123.
		cpuRegs.cycle += 2 * 0x123;
		EXPECT_EQ(vtlbRead32(K1 | RCNT0_COUNT), 0x123u);
		EXPECT_EQ(vtlbRead16(K1 | RCNT0_COUNT), 0x123u);
		EXPECT_EQ(vtlbRead16(K1 | (RCNT0_COUNT + 2)), 0u);
		EXPECT_EQ(read64(RCNT0_COUNT), 0x123ull);
		// A byte taken from the running count would be 0x23. The image word is not updated by
		// counting, so the byte is 0.
		EXPECT_EQ(vtlbRead8(K1 | RCNT0_COUNT), 0u);

		// Page F: wide reads leave the destination alone outside the SIF2 registers.
		EXPECT_EQ(read128(INTC_STAT).UL[0], 0xEEEEEEEEu);
	}

	// A merge fills the rest of the word from the image before writing it, which would be wrong
	// where a 1 bit clears or toggles. With INTC_STAT at 0x301, a byte write of 0x01 to byte 1
	// would merge to 0x101 and clear bits 0 and 8, leaving 0x200. Unmerged it is 0x100, and 0x201
	// remains.
	TEST_F(HwAccess, NarrowWritesMergeExceptIntoTheClearAndToggleRegisters)
	{
		struct Row
		{
			const char* what;
			uint32_t addr, before;
			unsigned width;
			uint32_t value;
			// The image word that is seeded and checked. It differs from the accessed address for
			// narrow offsets and for the DMAC_STAT alias.
			uint32_t word, after;
		};
		const Row rows[] = {
			{"INTC_STAT byte 1 clears bit 8 only", 0x1000F001, 0x00000301, 1, 0x01, INTC_STAT, 0x00000201},
			{"INTC_MASK halfword toggles", 0x1000F010, 0x00000005, 2, 0x0006, INTC_MASK, 0x00000003},
			{"DMAC_STAT upper halfword toggles the masks", 0x1000E012, 0x0003000F, 2, 0xFFFF, DMAC_STAT, 0xFFFC000F},
			{"DMAC_STAT alias", 0x1000E100, 0x0000000F, 1, 0x05, DMAC_STAT, 0x0000000A},
			{"reserved page-F word merges", 0x1000F022, 0xAABBCCDD, 1, 0x11, 0x1000F020, 0xAA11CCDD},
			{"DMA register merges", 0x1000B012, 0x12345678, 2, 0xBEEF, fromIPU_MADR, 0xBEEF5678},
			{"SBUS_F240 keeps all bits but 8", 0x1000F241, 0x00000000, 1, 0xFF, SBUS_F240, 0x00000100},
		};
		for (const Row& r : rows)
		{
			SCOPED_TRACE(r.what);
			eeHwReg32(r.word) = r.before;
			if (r.width == 1)
				vtlbWrite8(K1 | r.addr, uint8_t(r.value));
			else
				vtlbWrite16(K1 | r.addr, uint16_t(r.value));
			EXPECT_EQ(eeHwReg32(r.word), r.after);
		}
		EXPECT_EQ(eeHwReg32(0x1000E100), 0u); // the alias's own word is never written
	}

	TEST_F(HwAccess, WideWritesUseOnlyTheLowWord)
	{
		// The upper half must not reach DMAC_CTRL + 4. Bit 0 of the lower half is clear, so DMAE
		// stays off.
		const uint64_t ctrl = 0x123456780000FF00ull;
		vtlbWrite64(K1 | DMAC_CTRL, &ctrl);
		EXPECT_EQ(eeHwReg32(DMAC_CTRL), 0x0000FF00u);
		EXPECT_EQ(eeHwReg32(DMAC_CTRL + 4), 0u);

		EeReg128 target;
		target.UL[0] = 0xFFFF0042;
		target.UL[1] = target.UL[2] = target.UL[3] = 0x99999999;
		vtlbWrite128(K1 | RCNT1_TARGET, &target);
		// The upper half of the written word is not part of the 16-bit target, so only the low 16
		// bits are compared.
		EXPECT_EQ(eeCounters[1].target & 0xFFFF, 0x42u);
	}

	TEST_F(HwAccess, PageFRegistersActByTheirSlot)
	{
		eeHwReg32(SBUS_F220) = 0x0F;
		// The write sets bits in the slot's first word: 0x0F | 0xF0 gives 0xFF.
		vtlbWrite32(K1 | (SBUS_F220 + 8), 0xF0); // any word of the slot
		EXPECT_EQ(eeHwReg32(SBUS_F220), 0xFFu);
		vtlbWrite32(K1 | SBUS_F230, 0xFF);
		eeHwReg32(SBUS_F230) = 0xFF;
		// Here a 1 bit clears: 0xFF & ~0x0F leaves 0xF0.
		vtlbWrite32(K1 | SBUS_F230, 0x0F);
		EXPECT_EQ(eeHwReg32(SBUS_F230), 0xF0u);
		// Reads lay the fixed bits 0xF0000102 over the stored word, so the guest sees the same
		// value after storing ones and after storing zeros.
		vtlbWrite32(K1 | SBUS_F240, 0xFFFFFFFF);
		EXPECT_EQ(vtlbRead32(K1 | SBUS_F240), 0xF0000102u | 0x100);
		vtlbWrite32(K1 | SBUS_F240, 0);
		EXPECT_EQ(vtlbRead32(K1 | SBUS_F240), 0xF0000102u);
		EXPECT_EQ(eeHwReg32(SBUS_F260), 0x1D000060u);
		EXPECT_EQ(vtlbRead32(K1 | SBUS_F260), 0u); // always reads 0
		// The written value is dropped and the image word goes from its start value to 0.
		vtlbWrite32(K1 | SBUS_F260, 0x1234);
		EXPECT_EQ(eeHwReg32(SBUS_F260), 0u);
		vtlbWrite32(K1 | SIO_ISR, 7);
		EXPECT_EQ(vtlbRead32(K1 | SIO_ISR), 0u);

		vtlbWrite32(K1 | 0x1000F300, 0xCAFEF00D); // the IOP's word at 0x1F801814
		uint32_t iopWord;
		std::memcpy(&iopWord, &iopHwImage[0x1814], 4);
		EXPECT_EQ(iopWord, 0xCAFEF00Du);
		EXPECT_EQ(eeHwReg32(0x1000F300), 0u);
		EXPECT_EQ(vtlbRead32(K1 | 0x1000F300), 0xCAFEF00Du);

		vtlbWrite32(K1 | DMAC_ENABLER, 0x55); // read only through its own address
		EXPECT_EQ(eeHwReg32(DMAC_ENABLER), 0x55u);
	}

	// MCH_DRD answers according to the command last written to MCH_RICM. Command 0x021 answers
	// 0x1F once for each of two devices and then 0, so every read of it moves the device count and
	// the steps cannot be reordered.
	TEST_F(HwAccess, MchAnswersTheRdramInitialisation)
	{
		struct Step
		{
			uint32_t ricm;
			uint32_t drd;
		};
		// Device count reset (bits 16-27 0x021, bits 6-9 1), then reads with bits 6-9 clear.
		vtlbWrite32(K1 | MCH_RICM, 0x80210040);
		EXPECT_EQ(eeHwReg32(MCH_RICM), 0x00210040u); // bit 31 never sticks
		EXPECT_EQ(vtlbRead32(K1 | MCH_RICM), 0u);
		EXPECT_EQ(vtlbRead32(K1 | MCH_DRD), 0u); // bits 6-9 set: nothing
		const Step steps[] = {
			{0x00210000, 0x1F},
			{0x00210000, 0x1F},
			{0x00210000, 0},
			{0x00230000, 0x0D0D},
			{0x00240000, 0x90},
			{0x00400015, 0x15},
			{0x00550000, 0},
		};
		for (const Step& s : steps)
		{
			vtlbWrite32(K1 | MCH_RICM, s.ricm);
			EXPECT_EQ(vtlbRead32(K1 | MCH_DRD), s.drd) << std::hex << s.ricm;
		}
		// MCH_DRD bit 7 keeps the device count.
		eeHwReg32(MCH_DRD) = 0x80;
		// The count already stands past the second device. As bit 7 holds off the restart, the
		// next read gives 0 and not 0x1F.
		vtlbWrite32(K1 | MCH_RICM, 0x00210040);
		vtlbWrite32(K1 | MCH_RICM, 0x00210000);
		EXPECT_EQ(vtlbRead32(K1 | MCH_DRD), 0u);
	}

	// A start (CHCR bit 8) made while the DMAC is off or suspended is only queued, here as bit 3
	// for fromIPU. It is replayed when DMAE goes from 0 to 1, or when the suspend in DMAC_ENABLEW
	// is lifted.
	TEST_F(HwAccess, DmacCtrlAndEnablewReplayQueuedStarts)
	{
		vtlbWrite32(K1 | DMAC_CTRL, 0);
		vtlbWrite32(K1 | fromIPU_CHCR, 0x100);
		EXPECT_EQ(dmaQueuedChannels, 1u << 3);
		vtlbWrite32(K1 | DMAC_CTRL, 0); // DMAE stays off: nothing
		EXPECT_EQ(dmaQueuedChannels, 1u << 3);
		vtlbWrite32(K1 | DMAC_CTRL, 1);
		EXPECT_EQ(dmaQueuedChannels, 0u);
		EXPECT_NE(cpuRegs.pendingEvents & (1u << EeEvent_FromIpuDma), 0u);

		cpuRegs.pendingEvents = 0;
		// The channel must be stopped first, so that the next CHCR write is a new start.
		vtlbWrite32(K1 | fromIPU_CHCR, 0); // stop
		vtlbWrite32(K1 | DMAC_ENABLEW, 0x10000);
		vtlbWrite32(K1 | fromIPU_CHCR, 0x100);
		EXPECT_EQ(dmaQueuedChannels, 1u << 3);
		vtlbWrite32(K1 | DMAC_CTRL, 1); // DMAE was on already: no replay
		EXPECT_EQ(dmaQueuedChannels, 1u << 3);
		vtlbWrite32(K1 | DMAC_ENABLEW, 0);
		EXPECT_EQ(dmaQueuedChannels, 0u);
		EXPECT_EQ(eeHwReg32(DMAC_ENABLER), 0u);
	}

	// A write is dropped only if the hack is on, DMAE is set and the channel's own CHCR has its
	// start bit. DMAC_PCR belongs to no channel, so it is stored even then.
	TEST_F(HwAccess, DmaBusyHackDropsRegisterWritesOfARunningChannel)
	{
		struct Row
		{
			bool hack, dmae;
			uint32_t addr;
			bool stored;
		};
		const Row rows[] = {
			{true, true, VIF1_MADR, false},
			{true, false, VIF1_MADR, true},
			{false, true, VIF1_MADR, true},
			{true, true, DMAC_PCR, true},
		};
		for (const Row& r : rows)
		{
			EmuConfig.Gamefixes.DMABusyHack = r.hack;
			eeHwReg32(DMAC_CTRL) = r.dmae;
			// Seeded in the image, so the channel looks busy without a transfer being started.
			eeHwReg32(VIF1_CHCR) = 0x100;
			eeHwReg32(r.addr) = 0;
			vtlbWrite32(K1 | r.addr, 0x4000);
			EXPECT_EQ(eeHwReg32(r.addr), r.stored ? 0x4000u : 0u) << r.hack << r.dmae << std::hex << r.addr;
		}
		// The CHCR itself always reaches the controller: a stop.
		vtlbWrite32(K1 | VIF1_CHCR, 0);
		EXPECT_EQ(eeHwReg32(VIF1_CHCR), 0u);
	}

	TEST_F(HwAccess, DmaPageReadRules)
	{
		eeHwReg32(VIF1_MADR) = 0x1000;
		eeHwReg32(VIF1_QWC) = 3;
		EXPECT_EQ(vtlbRead32(K1 | VIF1_MADR), 0x1000u);
		EmuConfig.Gamefixes.VIFFIFOHack = true;
		// With the hack on, the read adds the remaining quadwords to the address: 0x1000 + 3 * 16
		// = 0x1030. Byte reads must be cut from this sum and not from the image.
		EXPECT_EQ(vtlbRead32(K1 | VIF1_MADR), 0x1030u);
		const uint8_t bytes[] = {vtlbRead8(K1 | VIF1_MADR), vtlbRead8(K1 | (VIF1_MADR + 1)),
			vtlbRead8(K1 | (VIF1_MADR + 2)), vtlbRead8(K1 | (VIF1_MADR + 3))};
		EXPECT_EQ(bytes[0], 0x30);
		EXPECT_EQ(bytes[1], 0x10);
		EXPECT_EQ(bytes[2] | bytes[3], 0);

		struct Row
		{
			uint32_t vif1Chcr, gifStat;
			uint32_t read;
		};
		// GIF_CHCR reads with its start bit hidden, 0x145 as 0x045, when VIF1's channel is
		// stopped, GIF_STAT bit 1 is set and bits 10-11 are not 3. Each 0x145 row breaks one of
		// these conditions.
		const Row rows[] = {
			{0, 0x002, 0x045},
			{0x100, 0x002, 0x145},
			{0, 0x000, 0x145},
			{0, 0xC02, 0x145},
			{0, 0x402, 0x045},
		};
		for (const Row& r : rows)
		{
			eeHwReg32(GIF_CHCR) = 0x145;
			eeHwReg32(VIF1_CHCR) = r.vif1Chcr;
			eeHwReg32(GIF_STAT) = r.gifStat;
			EXPECT_EQ(vtlbRead32(K1 | GIF_CHCR), r.read) << std::hex << r.vif1Chcr << " " << r.gifStat;
		}
	}
} // namespace
