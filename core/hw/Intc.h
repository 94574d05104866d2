#pragma once

// The EE's two hardware interrupt inputs: INT0 from the interrupt controller
// (INTC_STAT/INTC_MASK) and INT1 from the DMA controller (DMAC_STAT). Units
// raise them only through the operations here; the event test takes them.

#include <cstdint>

// INTC lines.
enum EeIntcLine : unsigned
{
	INTC_GS = 0,
	INTC_SBUS = 1,
	INTC_VBLANK_S = 2,
	INTC_VBLANK_E = 3,
	INTC_VIF0 = 4,
	INTC_VIF1 = 5,
	INTC_VU0 = 6,
	INTC_VU1 = 7,
	INTC_IPU = 8,
	INTC_TIM0 = 9,
	INTC_TIM1 = 10,
	INTC_TIM2 = 11,
	INTC_TIM3 = 12,
};

// DMAC interrupts besides the ten channels (0-9).
enum EeDmacInterrupt : unsigned
{
	DMAC_STALL_INT = 13,
	DMAC_MFIFO_EMPTY_INT = 14,
	DMAC_BUSERR_INT = 15,
};

constexpr uint32_t DmacStat_BusError = 1u << DMAC_BUSERR_INT;

// Sets INTC_STAT bit `line` (0-31) and brings the event test forward when the
// line is unmasked and Status lets INT0 in.
void intcRaiseInterrupt(unsigned line);
// From a thread other than the EE's (the VU1 thread), which must not touch
// EE hardware state: the line waits in an atomic until the EE's next event
// test raises it as intcRaiseInterrupt does.
void intcPostInterrupt(unsigned line);
// EE thread, at its event test: raises the lines posted since the last call.
void intcTakePostedInterrupts();
// EE thread, at a hardware reset: forgets the lines posted before it.
void intcDropPostedInterrupts();
// Sets DMAC_STAT bit `n` (0-15) and brings the event test forward when its
// mask bit is set and Status lets INT1 in. DMAE is not looked at.
void dmacRaiseInterrupt(unsigned n);
// DMAC interrupt 14; the MFIFO's drain unit loses its FIFO count.
void dmacMfifoEmptyInterrupt();

// The next event test no later than 4 cycles from now; inside the event test
// the IOP's current run also ends early.
void eeHwBringEventTestForward();

// After a mask write (INTC_MASK, DMAC_STAT): brings the event test forward
// when an unmasked interrupt is now pending and Status lets it in.
void intcTestPendingAfterWrite();
void dmacTestPendingAfterWrite();

// What the event test checks: INT0 (Cause bit 10) and INT1 (Cause bit 11).
bool intcInt0Pending();
bool dmacInt1Pending();
