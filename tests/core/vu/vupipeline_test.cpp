// The pipeline model's services on one unit's record: stalls, waits,
// retirement order, the flush and the full FMAC pipe.

#include "vu/VuPipeline.h"

#include "support/VuTestUnit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	// Calls the pipeline services directly on VU1's record, without any micro program. A test
	// places entries at chosen start cycles, sets cycleCount, calls one service and checks the
	// count, the flags and the entries left busy.
	class VuPipelineTest : public ::testing::Test
	{
	protected:
		VuRegisters& vu = VU1;
		void SetUp() override
		{
			VuTest::ClearUnits();
			// Empty pipes make new entries fill the slots from 0 upwards, which the tests that
			// name a slot rely on.
			std::memset(vu.fmacPipe, 0, sizeof(vu.fmacPipe));
			std::memset(&vu.fdivPipe, 0, sizeof(vu.fdivPipe));
			std::memset(&vu.efuPipe, 0, sizeof(vu.efuPipe));
			// Starting at 100 leaves room to place entries in the past, such as at 97 or 91.
			vu.cycleCount = 100;
		}

		// An FMAC entry as the step makes it, started at `start` with flags mac/status/clip.
		void AddFmac(uint32_t start, uint8_t reg, uint8_t fields, uint32_t mac, uint32_t viWrite = 0)
		{
			// vuAddFmacEntry stamps the entry with the current cycleCount, so the clock is moved
			// to `start` for the call and put back afterwards.
			const uint32_t now = vu.cycleCount;
			vu.cycleCount = start;
			vu.macAccum = mac;
			// Three different values, so that a flag landing in the wrong register shows: mac 0x10
			// goes with status 0x11 and clip 0x12.
			vu.statusAccum = mac + 1;
			vu.clipAccum = mac + 2;
			VuInstructionRegUsage u = {};
			u.pipeKind = VuPipeFmac;
			u.vfDest = reg;
			u.vfDestFields = fields;
			u.viWriteMask = viWrite;
			vuAddFmacEntry(vu, u);
			vu.cycleCount = now;
		}

		unsigned Busy() const
		{
			unsigned n = 0;
			for (const FmacPipeEntry& e : vu.fmacPipe)
				n += e.busy;
			return n;
		}
	};
} // namespace

TEST_F(VuPipelineTest, StallOnlyOnASharedField)
{
	AddFmac(100, 5, 8, 0x10);
	vuTestFmacStall(vu, 5, 4 | 2); // y, z: not pending
	EXPECT_EQ(vu.cycleCount, 100u);
	EXPECT_EQ(Busy(), 1u);
	vuTestFmacStall(vu, 6, 8); // another register
	EXPECT_EQ(vu.cycleCount, 100u);
	// The mask shares x with the pending write, and one common field is enough: 100 + 3 + 1 = 104.
	// The entry retires during the stall, so its flags are visible at once.
	vuTestFmacStall(vu, 5, 8 | 1);
	EXPECT_EQ(vu.cycleCount, 104u) << "start + latency + 1";
	EXPECT_EQ(Busy(), 0u);
	EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x10u);
	EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x11u);
	EXPECT_EQ(vu.VI[REG_CLIP_FLAG].UL, 0x12u);
}

TEST_F(VuPipelineTest, AccumulatorAndClipEntriesNeverStall)
{
	AddFmac(100, 0, 15, 0x20);                 // MULA: no VF written
	AddFmac(100, 0, 0, 0x30, VuUsageClipFlag); // CLIP
	EXPECT_EQ(vu.fmacPipe[0].reg, 0);
	// The fields passed in were 15, but with destination 0 the entry keeps none, so a read of VF0
	// cannot match it.
	EXPECT_EQ(vu.fmacPipe[0].fieldMask, 0u);
	EXPECT_EQ(vu.fmacPipe[1].reg, -18);
	for (uint32_t reg = 0; reg < 32; ++reg)
		vuTestFmacStall(vu, reg, 15);
	EXPECT_EQ(vu.cycleCount, 100u);
	// Age 3 equals the latency, so both entries are due. They started together, which leaves slot
	// order to decide whose flags stay.
	vu.cycleCount = 103;
	vuTestPipes(vu);
	EXPECT_EQ(Busy(), 0u);
	EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x30u) << "the higher slot's flags land last";
}

TEST_F(VuPipelineTest, SecondReadSeesWhatTheFirstStallLeft)
{
	VuInstructionRegUsage u = {};
	u.vfSrc0 = 2;
	u.vfSrc0Fields = 8;
	u.vfSrc1 = 3;
	u.vfSrc1Fields = 8;
	AddFmac(99, 2, 8, 1);
	AddFmac(100, 3, 8, 2);
	vuCheckFmacReads(vu, u);
	// VF2's stall ends at 99 + 3 + 1 = 103. VF3's entry is then 3 cycles old and retires as well,
	// so the second read finds nothing to wait for; alone it would have stalled to 104.
	EXPECT_EQ(vu.cycleCount, 103u) << "the first stall retires the second entry too";
	EXPECT_EQ(Busy(), 0u);

	vu.cycleCount = 100;
	AddFmac(100, 2, 8, 1);
	AddFmac(102, 3, 8, 2);
	vuCheckFmacReads(vu, u);
	// VF2's stall ends at 104, where VF3's entry is only 2 cycles old and still pending. Its own
	// stall then runs to 102 + 3 + 1 = 106.
	EXPECT_EQ(vu.cycleCount, 106u) << "the second stall counts from where the first left";
}

TEST_F(VuPipelineTest, RetireOrderAndFdivHasTheLastWordOnStatus)
{
	AddFmac(97, 1, 8, 0x100);
	AddFmac(97, 2, 8, 0x200);
	vu.pendingQ.UL = 0x3f800000;
	// This must follow the AddFmac calls, which overwrite statusAccum.
	vu.statusAccum = 0x830;
	// Started at 91 with latency 6, the divide is due at 97, so at 100 one test of the pipes
	// retires it together with both FMAC entries.
	vu.cycleCount = 91;
	VuInstructionRegUsage div = {};
	div.pipeKind = VuPipeFdiv;
	div.viWriteMask = VuUsageQ;
	div.latency = 6;
	vuAddFdivEntry(vu, div);
	vu.cycleCount = 100;
	vuTestPipes(vu);
	EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x200u);
	// The second FMAC entry brought status 0x201; the divide's value replaces it.
	EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x830u);
	EXPECT_EQ(vu.VI[REG_Q].UL, 0x3f800000u);
}

TEST_F(VuPipelineTest, WaitsLandOnTheDueCycleItself)
{
	VuInstructionRegUsage u = {};
	// Both bits are set so that the same record serves both add calls, which make an entry only
	// when their own result is written.
	u.viWriteMask = VuUsageQ | VuUsageP;
	u.latency = 12;
	vu.pendingQ.UL = 7;
	vu.pendingP.UL = 8;
	vu.statusAccum = 0x20;
	vuAddFdivEntry(vu, u);
	u.latency = 43;
	vuAddEfuEntry(vu, u);
	vu.cycleCount = 101;
	vuWaitFdiv(vu);
	// 100 + 12, without the extra cycle of an FMAC stall. The EFU wait below ends in the same way
	// on 100 + 43 = 143.
	EXPECT_EQ(vu.cycleCount, 112u);
	EXPECT_EQ(vu.VI[REG_Q].UL, 7u);
	EXPECT_EQ(vu.VI[REG_STATUS_FLAG].UL, 0x20u);
	vuWaitEfu(vu);
	EXPECT_EQ(vu.cycleCount, 143u);
	EXPECT_EQ(vu.VI[REG_P].UL, 8u);
	// With nothing in flight: no change.
	vuWaitFdiv(vu);
	vuWaitEfu(vu);
	EXPECT_EQ(vu.cycleCount, 143u);
	// WAITQ-like usage (no Q written) makes no entry.
	VuInstructionRegUsage wait = {};
	wait.pipeKind = VuPipeFdiv;
	vuAddFdivEntry(vu, wait);
	vuAddEfuEntry(vu, wait);
	EXPECT_EQ(vu.fdivPipe.busy, 0u);
	EXPECT_EQ(vu.efuPipe.busy, 0u);
}

TEST_F(VuPipelineTest, Flush)
{
	vuFlushPipelines(vu);
	EXPECT_EQ(vu.cycleCount, 101u) << "an empty flush still counts one pass";

	vu.cycleCount = 200;
	AddFmac(200, 4, 15, 0x44);
	vu.cycleCount = 201;
	vuFlushPipelines(vu);
	// The entry is due at 200 + 3 = 203. That pass moves the count to 204 and the empty one that
	// ends the flush to 205.
	EXPECT_EQ(vu.cycleCount, 205u) << "retires in the pass at 203, one more empty pass";
	EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x44u);
	EXPECT_EQ(Busy(), 0u);
}

TEST_F(VuPipelineTest, CycleCountWraps)
{
	vu.cycleCount = 0xFFFFFFFE;
	AddFmac(0xFFFFFFFE, 7, 8, 0x77);
	// Ages are unsigned differences, so they survive the wrap: 0 - 0xFFFFFFFE = 2, one short of
	// the latency. The stall target wraps too: 0xFFFFFFFE + 4 = 2.
	vu.cycleCount = 0;
	vuTestPipes(vu);
	EXPECT_EQ(Busy(), 1u) << "age 2";
	vuTestFmacStall(vu, 7, 8);
	EXPECT_EQ(vu.cycleCount, 2u);
	EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x77u);
}

// Eight busy entries: the ninth takes the oldest one's slot, which retires first.
TEST_F(VuPipelineTest, FullFmacPipeReusesTheOldestSlot)
{
	// The start cycles are rotated against the slots: slot 0 starts at 103, slot 4 at 107, slot 5
	// at 100 and slot 7 at 102. The oldest entry is thus not in the first slot.
	for (unsigned i = 0; i < 8; ++i)
		AddFmac(100 + (i + 3) % 8, (uint8_t)(i + 1), 8, 0x1000 + i);
	EXPECT_EQ(Busy(), 8u);
	// By cycle 110 all eight entries are due, yet adding retires just the one whose slot it needs.
	AddFmac(110, 20, 8, 0x2000);
	EXPECT_EQ(Busy(), 8u);
	// The oldest (start 100) was slot 5.
	EXPECT_EQ(vu.fmacPipe[5].reg, 20);
	// The replaced entry's flags land instead of being lost: 0x1000 + 5.
	EXPECT_EQ(vu.VI[REG_MAC_FLAG].UL, 0x1005u);
	for (const FmacPipeEntry& e : vu.fmacPipe)
		EXPECT_NE(e.reg, 6) << "VF6's entry is gone";
}

// The start forms make the entries the add forms make, from explicit values;
// the divider and EFU forms need no Q or P bit.
TEST_F(VuPipelineTest, StartFormsTakeExplicitValues)
{
	const struct
	{
		int32_t reg;
		uint32_t mask;
		// Whether a read of VF5.x one cycle later has to stall.
		bool stallsOnX;
	} cases[] = {
		{5, 8, true},    // a VF write
		{5, 4, false},   // another field of it
		{-18, 0, false}, // clip flag only
		{0, 0, false},   // no register
	};
	for (const auto& c : cases)
	{
		// Run again for each case, so the pipe is empty, the entry lands in slot 0 and the clock
		// is back at 100.
		SetUp();
		vu.macAccum = 0x11;
		vu.statusAccum = 0x22;
		vu.clipAccum = 0x33;
		vuStartFmac(vu, c.reg, c.mask);
		const FmacPipeEntry& e = vu.fmacPipe[0];
		EXPECT_EQ(e.busy, 1u);
		EXPECT_EQ(e.reg, c.reg);
		EXPECT_EQ(e.fieldMask, c.mask);
		EXPECT_EQ(e.startCycle, 100u);
		EXPECT_EQ(e.latency, 3u);
		EXPECT_EQ(e.macFlag, 0x11u);
		EXPECT_EQ(e.statusFlag, 0x22u);
		EXPECT_EQ(e.clipFlag, 0x33u);
		vu.cycleCount = 101;
		vuTestFmacStall(vu, 5, 8);
		// 100 + 3 + 1 when the entry holds VF5.x; otherwise the count stays at 101.
		EXPECT_EQ(vu.cycleCount, c.stallsOnX ? 104u : 101u) << c.reg << "/" << c.mask;
	}

	SetUp();
	vu.pendingQ.UL = 0x40000000;
	vu.pendingP.UL = 0x40400000;
	vu.statusAccum = 0x20;
	// Result and status come from pendingQ, pendingP and statusAccum, so these must be set before
	// the start calls, which take just the latency.
	vuStartFdiv(vu, 6);
	vuStartEfu(vu, 10);
	EXPECT_EQ(vu.fdivPipe.busy, 1u);
	EXPECT_EQ(vu.fdivPipe.result, 0x40000000u);
	EXPECT_EQ(vu.fdivPipe.latency, 6u);
	EXPECT_EQ(vu.fdivPipe.statusFlag, 0x20u);
	EXPECT_EQ(vu.efuPipe.busy, 1u);
	EXPECT_EQ(vu.efuPipe.result, 0x40400000u);
	EXPECT_EQ(vu.efuPipe.latency, 10u);
	// The divide is due at 100 + 6 and the EFU at 100 + 10, so at 106 Q lands while the EFU entry
	// stays busy; P follows at 110.
	vu.cycleCount = 106;
	vuTestPipes(vu);
	EXPECT_EQ(vu.VI[REG_Q].UL, 0x40000000u);
	EXPECT_EQ(vu.efuPipe.busy, 1u);
	vu.cycleCount = 110;
	vuTestPipes(vu);
	EXPECT_EQ(vu.VI[REG_P].UL, 0x40400000u);
}
