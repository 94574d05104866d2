// INTC and DMAC interrupts: when a raise brings the event test forward, the
// IOP's run cut short inside the event test, the INT0/INT1 pending tests and
// the MFIFO-empty interrupt.

#include "support/MemmapMachine.h"

#include "hw/Dmac.h"
#include "scheduler/EeEventScheduler.h"
#include "iop/R3000A.h"

using namespace MemmapTest;

namespace
{
	// Checks how an interrupt travels from its raise to the point where the EE can take it. A
	// raise records its status bit and, if the interrupt could be taken now, moves
	// eeNextEventCycle to four cycles from now. Inside the event test it also cuts the IOP's run
	// short, and the pending tests then decide whether INT0 or INT1 is due. With the cycle at 1000
	// and the next event at 5000, a result of 1004 means brought forward and 5000 means left
	// alone.
	constexpr uint32_t Enabled = EeStatus_IE | EeStatus_EIE | EeStatus_IM2 | EeStatus_IM3;

	class Intc : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Machine::Get().Reset();
			cpuRegs.cycle = 1000;
			eeNextEventCycle = 5000;
			cpuRegs.CP0.Status = Enabled;
		}
		// Status and eventTestActive are globals, so they are cleared here even when a test stops
		// halfway.
		void TearDown() override
		{
			cpuRegs.CP0.Status = 0;
			eventTestActive = 0;
		}
	};

	// Shared by the INTC and DMAC tests. maskSet stands for a bit of INTC_MASK in one and for a
	// bit in the upper half of DMAC_STAT in the other.
	struct RaiseRow
	{
		const char* what;
		uint32_t status;
		bool maskSet;
		bool forward;
	};

	// The first row meets all conditions, and each later row takes away one.
	const RaiseRow raiseRows[] = {
		{"enabled and unmasked", Enabled, true, true},
		{"masked", Enabled, false, false},
		{"EXL", Enabled | EeStatus_EXL, true, false},
		{"ERL", Enabled | EeStatus_ERL, true, false},
		{"no IE", Enabled & ~EeStatus_IE, true, false},
		{"no EIE", Enabled & ~EeStatus_EIE, true, false},
		{"no IM bit", Enabled & ~(EeStatus_IM2 | EeStatus_IM3), true, false},
	};

	TEST_F(Intc, IntcLineSetsItsBitAlwaysAndComesForwardOnlyWhenItCanBeTaken)
	{
		for (const RaiseRow& r : raiseRows)
		{
			SCOPED_TRACE(r.what);
			eeHwReg32(INTC_STAT) = 0;
			eeHwReg32(INTC_MASK) = r.maskSet ? (1u << INTC_TIM2) : 0;
			cpuRegs.CP0.Status = r.status;
			eeNextEventCycle = 5000;
			intcRaiseInterrupt(INTC_TIM2);
			// The status bit is set in every row, so an interrupt that cannot be taken yet is not
			// lost.
			EXPECT_EQ(eeHwReg32(INTC_STAT), 1u << INTC_TIM2);
			EXPECT_EQ(eeNextEventCycle, r.forward ? 1004u : 5000u);
		}
	}

	TEST_F(Intc, DmacInterruptSetsItsBitAlwaysAndComesForwardOnlyWhenItCanBeTaken)
	{
		for (const RaiseRow& r : raiseRows)
		{
			SCOPED_TRACE(r.what);
			// A channel's mask bit lies 16 above its status bit: bit 22 for channel 6.
			eeHwReg32(DMAC_STAT) = r.maskSet ? (1u << (16 + 6)) : 0;
			eeHwReg32(DMAC_CTRL) = 0; // DMAE is not looked at by the raise
			cpuRegs.CP0.Status = r.status;
			eeNextEventCycle = 5000;
			dmacRaiseInterrupt(6);
			EXPECT_EQ(eeHwReg32(DMAC_STAT) & 0xFFFF, 1u << 6);
			EXPECT_EQ(eeNextEventCycle, r.forward ? 1004u : 5000u);
		}
	}

	// No mask bit is set here, so the raise only records the error. dmacInt1Pending, in contrast,
	// counts a bus error without asking for a mask bit.
	TEST_F(Intc, BusErrorThroughTheRaiseNeedsTheTopMaskBit)
	{
		dmacRaiseInterrupt(DMAC_BUSERR_INT);
		EXPECT_EQ(eeHwReg32(DMAC_STAT), DmacStat_BusError);
		EXPECT_EQ(eeNextEventCycle, 5000u);
	}

	TEST_F(Intc, BringingForwardNeverPushesTheEventTestLater)
	{
		eeHwReg32(INTC_MASK) = 1u << INTC_VBLANK_S;
		// Already earlier than 1000 + 4, so it must stay.
		eeNextEventCycle = 1002;
		intcRaiseInterrupt(INTC_VBLANK_S);
		EXPECT_EQ(eeNextEventCycle, 1002u);
		eeNextEventCycle = 4000;
		intcRaiseInterrupt(INTC_VBLANK_S);
		EXPECT_EQ(eeNextEventCycle, 1004u);

		// Across the wrap of the cycle counter.
		cpuRegs.cycle = 0xFFFFFFF0;
		// The event is 0x110 cycles ahead, later than the four cycles asked for. Comparing the
		// plain unsigned values would take 0x100 as earlier than 0xFFFFFFF4 and leave it.
		eeNextEventCycle = 0x00000100;
		intcRaiseInterrupt(INTC_VBLANK_S);
		EXPECT_EQ(eeNextEventCycle, 0xFFFFFFF4u);
	}

	TEST_F(Intc, InsideTheEventTestTheIopRunEndsEarly)
	{
		eeHwReg32(INTC_MASK) = 1u << INTC_VIF1;
		for (bool active : {false, true})
		{
			eventTestActive = active;
			// Cutting the run moves what is left of the budget into the break count: 20 + 300 =
			// 320, with 0 left to run. The sum is the same before and after.
			iopSliceBudget = 300;
			iopSliceBreak = 20;
			intcRaiseInterrupt(INTC_VIF1);
			EXPECT_EQ(iopSliceBudget, active ? 0 : 300);
			EXPECT_EQ(iopSliceBreak, active ? 320 : 20); // the run's result stays the same
		}
		eventTestActive = 0;
	}

	TEST_F(Intc, MaskWriteBringsForwardAnInterruptRaisedWhileMasked)
	{
		intcRaiseInterrupt(INTC_IPU);
		EXPECT_EQ(eeNextEventCycle, 5000u);
		// Writes to INTC_MASK toggle, so from a mask of 0 this sets the bit. The write must test
		// again for interrupts that are already recorded.
		vtlbWrite32(0xB000F010, 1u << INTC_IPU);
		EXPECT_EQ(eeNextEventCycle, 1004u);

		dmacRaiseInterrupt(2);
		eeNextEventCycle = 5000;
		// The lower half is 0, so the write toggles the mask on without clearing the status bit
		// just raised.
		vtlbWrite32(0xB000E010, 1u << (16 + 2));
		EXPECT_EQ(eeNextEventCycle, 1004u);
	}

	TEST_F(Intc, Int0PendsOnAnUnmaskedStatusBit)
	{
		EXPECT_FALSE(intcInt0Pending());
		eeHwReg32(INTC_STAT) = 1u << INTC_GS;
		EXPECT_FALSE(intcInt0Pending());
		eeHwReg32(INTC_MASK) = 1u << INTC_GS;
		EXPECT_TRUE(intcInt0Pending());
	}

	// A channel interrupt pends when its status and mask bits are both set: 0x00040004 has bit 2
	// and bit 18. Bits 16-23 of DMAC_ENABLER are the suspend byte. INT1 is held back only by the
	// value 1, but dmacEnabled refuses 2 and 0xFF too.
	TEST_F(Intc, Int1PendsWithDmaeUnlessTheSuspendByteIsExactlyOne)
	{
		struct Row
		{
			uint32_t stat, ctrl, enabler;
			bool pending; // the event test's INT1
			bool enabled; // what a channel start asks of the DMAC
		};
		const Row rows[] = {
			{0x00040004, 1, 0x1201, true, true},
			{0x00040004, 0, 0x1201, false, false},
			{0x00040000, 1, 0x1201, false, true},
			{0x00000004, 1, 0x1201, false, true},
			{0x00008000, 1, 0x1201, true, true},       // a bus error has no mask bit
			{0x00040004, 1, 0x00011201, false, false}, // suspended
			{0x00040004, 1, 0x00021201, true, false},  // the two tests differ here
			{0x00040004, 1, 0x00FF1201, true, false},
		};
		for (const Row& r : rows)
		{
			eeHwReg32(DMAC_STAT) = r.stat;
			eeHwReg32(DMAC_CTRL) = r.ctrl;
			eeHwReg32(DMAC_ENABLER) = r.enabler;
			EXPECT_EQ(dmacInt1Pending(), r.pending) << std::hex << r.stat << " " << r.ctrl << " " << r.enabler;
			EXPECT_EQ(dmacEnabled(), r.enabled) << std::hex << r.stat << " " << r.ctrl << " " << r.enabler;
		}
	}

	// Bits 2-3 of DMAC_CTRL select the drain unit, 2 for VIF1 and 3 for GIF. Status bit 14 is
	// raised for all four values, but only the selected unit loses its count.
	TEST_F(Intc, MfifoEmptyClearsTheFifoCountOfTheDrainUnit)
	{
		for (uint32_t mfd = 0; mfd < 4; ++mfd)
		{
			SCOPED_TRACE(mfd);
			eeHwReg32(DMAC_STAT) = 0;
			eeHwReg32(DMAC_CTRL) = 1 | (mfd << 2);
			// The low bits, 4 here and 2 in GIF_STAT, show that the rest of the register is kept.
			eeHwReg32(VIF1_STAT) = 0x1F000004;
			eeHwReg32(GIF_STAT) = 0x1F000002;
			dmacMfifoEmptyInterrupt();
			EXPECT_EQ(eeHwReg32(DMAC_STAT), 1u << 14);
			EXPECT_EQ(eeHwReg32(VIF1_STAT), mfd == 2 ? 0x4u : 0x1F000004u);
			EXPECT_EQ(eeHwReg32(GIF_STAT), mfd == 3 ? 0x2u : 0x1F000002u);
		}
	}
} // namespace
