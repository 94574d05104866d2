// The register allocator: the code it emits runs against VU1's register file
// and is compared with what the VU registers must hold afterwards.

#include "x86/zaveder/MicroRegAllocator.h"

#include "vu/VUmicro.h"

#include "common/emitter/EmitterFixture.h"
#include "support/ConsoleCapture.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/SimdForms.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	// Aligned to 16 bytes because MOVAPS faults on any other address.
	alignas(16) uint32_t probe[4];
	alignas(16) const uint32_t newLanes[4] = {0xAAAA0001, 0xAAAA0002, 0xAAAA0003, 0xAAAA0004};

	// VF n = {n00, n01, n02, n03} (hex digits), ACC and I likewise recognisable.
	void fillRegisters()
	{
		// Each lane names its origin: lane 2 of VF5 holds 0x502. VF0 gets the pattern too, instead
		// of its architectural constant, so a stray store to it can be seen.
		for (uint32_t n = 0; n < 32; ++n)
			for (uint32_t lane = 0; lane < 4; ++lane)
				VU1.VF[n].UL[lane] = (n << 8) | lane;
		for (uint32_t lane = 0; lane < 4; ++lane)
			VU1.ACC.UL[lane] = 0xACC0 | lane;
		VU1.VI[REG_I].UL = 0x11111111;
		VU1.VI[REG_I].words[1] = VU1.VI[REG_I].words[2] = VU1.VI[REG_I].words[3] = 0x99;
		std::memset(probe, 0, sizeof(probe));
	}

	uint32_t original(uint32_t n, uint32_t lane) { return (n << 8) | lane; }

	// Each test builds code through the allocator, runs it and compares memory. Some also read the
	// allocator's slots, which describe the registers at the current point of emission and not
	// while the code runs.
	class MicroRegAllocatorTest : public ::testing::Test
	{
	protected:
		KvTest::CodeBuffer buffer;
		MicroRegAllocator alloc{1};

		void SetUp() override
		{
			HostCpuCaps.Identify();
			fillRegisters();
			buffer.Rewind();
		}

		// Emits the body and RET, then runs it.
		void Run(const std::function<void()>& body)
		{
			// The body runs first, while code is being emitted; the emitted code runs after the
			// RET has been added. Checks inside a body can therefore see the slots and the write
			// pointer, but the probe and the VU registers have to be checked after Run.
			uint8_t* entry = xWritePtr;
			body();
			xWrite8(0xC3);
			reinterpret_cast<void (*)()>(entry)();
		}

		// Overwrites lane x of reg (a one-lane write's value) or all lanes.
		static void setLaneX(const xRegXmm& reg) { xMOVSS.RegInd(reg, xMem::FromPointer(&newLanes[0])); }
		static void setAll(const xRegXmm& reg) { xMOVAPS.RegInd(reg, xMem::FromPointer(newLanes)); }
		static void toProbe(const xRegXmm& reg) { xMOVAPS.IndReg(xMem::FromPointer(probe), reg); }
	};
} // namespace

TEST_F(MicroRegAllocatorTest, ReadingTwiceLoadsOnce)
{
	Run([&] {
		const xRegXmm a = alloc.Acquire(5);
		// Ends the use of the register. Until then its slot counts as needed and isn't picked for
		// another value.
		alloc.clearNeeded(a);
		uint8_t* before = xWritePtr;
		const xRegXmm b = alloc.Acquire(5);
		// An unmoved write pointer proves that no load was emitted.
		EXPECT_EQ(xWritePtr, before) << "the cached copy is used";
		EXPECT_EQ(a, b);
		toProbe(b);
		alloc.clearNeeded(b);
		before = xWritePtr;
		alloc.WriteBackAll();
		EXPECT_EQ(xWritePtr, before) << "a clean register is not stored";
	});
	for (uint32_t lane = 0; lane < 4; ++lane)
		EXPECT_EQ(probe[lane], original(5, lane));
}

TEST_F(MicroRegAllocatorTest, OneLaneWriteOfACachedRegisterClonesTheLaneIntoX)
{
	Run([&] {
		const xRegXmm cached = alloc.Acquire(3);
		alloc.clearNeeded(cached);
		// The mask has x as 8, y as 4, z as 2 and w as 1, so this writes y. A one-lane value is
		// worked on in lane x, which is why the probe must find the old y there.
		const xRegXmm y = alloc.Acquire(3, 3, 4);
		EXPECT_NE(y, cached);
		toProbe(y);
		setLaneX(y);
		alloc.clearNeeded(y); // merged into the clean full copy
		// The new lane is merged into the cached full copy, which is then dirty as a whole, and
		// the working slot is freed. One full store at the end is enough.
		EXPECT_EQ(alloc.slots[cached.Id].dirtyLanes, 15);
		EXPECT_EQ(alloc.slots[y.Id].vfReg, -1);
		alloc.WriteBackAll();
	});
	EXPECT_EQ(probe[0], original(3, 1)) << "lane y arrives in lane x";
	EXPECT_EQ(VU1.VF[3].UL[0], original(3, 0));
	EXPECT_EQ(VU1.VF[3].UL[1], newLanes[0]);
	EXPECT_EQ(VU1.VF[3].UL[2], original(3, 2));
	EXPECT_EQ(VU1.VF[3].UL[3], original(3, 3));
}

TEST_F(MicroRegAllocatorTest, PartialWritesWithoutAFullCopyAreStoredLaneByLane)
{
	const uint32_t saved = HostCpuCaps.Features;
	// Tries every partial mask with and without SSE4.1 by switching the feature bit off. The
	// second round is skipped on a host that lacks it.
	for (bool sse41 : {false, true})
		for (int mask = 1; mask < 15; ++mask)
		{
			if (sse41 && !(saved & CpuFeature_SSE41))
				continue;
			HostCpuCaps.Features = sse41 ? saved : saved & ~uint32_t(CpuFeature_SSE41);
			fillRegisters();
			buffer.Rewind();
			alloc.ResetSlots();
			const bool single = mask == 8 || mask == 4 || mask == 2 || mask == 1;
			Run([&] {
				const xRegXmm r = alloc.Acquire(-1, 9, mask);
				if (single)
					setLaneX(r);
				else
					setAll(r);
				alloc.clearNeeded(r);
				EXPECT_EQ(alloc.slots[r.Id].vfReg, -1) << "the slot is freed";
				alloc.WriteBackAll();
			});
			for (uint32_t lane = 0; lane < 4; ++lane)
			{
				// 8 >> lane turns a lane number into its mask bit. Mask 5 writes lanes 1 and 3
				// from the same lanes of the register, while mask 4 writes lane 1 from lane x.
				const bool written = mask & (8 >> lane);
				const uint32_t expected = !written ? original(9, lane) : single ? newLanes[0]
																				: newLanes[lane];
				EXPECT_EQ(VU1.VF[9].UL[lane], expected) << "mask " << mask << " sse4.1 " << sse41 << " lane " << lane;
			}
		}
	HostCpuCaps.Features = saved;
}

TEST_F(MicroRegAllocatorTest, TheIRegisterIsBroadcastForReadsAndInXForOneLane)
{
	alignas(16) uint32_t oneLane[4];
	Run([&] {
		const xRegXmm i = alloc.Acquire(MicroRegAllocator::IReg);
		toProbe(i);
		alloc.clearNeeded(i);
		alloc.DropCachedI();
		const xRegXmm w = alloc.Acquire(MicroRegAllocator::IReg, 0, 8);
		xMOVAPS.IndReg(xMem::FromPointer(oneLane), w);
		alloc.clearNeeded(w);
		alloc.WriteBackAll();
	});
	for (uint32_t lane = 0; lane < 4; ++lane)
		EXPECT_EQ(probe[lane], 0x11111111u);
	EXPECT_EQ(oneLane[0], 0x11111111u);
	// A one-lane load leaves the upper lanes zero, unlike the broadcast above.
	EXPECT_EQ(oneLane[1] | oneLane[2] | oneLane[3], 0u);
	EXPECT_EQ(VU1.VI[REG_I].words[1], 0x99u);
}

TEST_F(MicroRegAllocatorTest, FullWritesStayCachedAndReachMemoryOnce)
{
	Run([&] {
		const xRegXmm r = alloc.Acquire(4, 4, 15, false);
		setAll(r);
		alloc.clearNeeded(r);
		EXPECT_EQ(alloc.slots[r.Id].dirtyLanes, 15);
		const xRegXmm again = alloc.Acquire(4);
		EXPECT_EQ(again, r) << "the dirty full copy is read";
		alloc.clearNeeded(again);
		alloc.WriteBackAllKeep(); // stored, slot kept
		// The slot keeps its full dirty mask after the store, so it still counts as unsaved for
		// the final write-back.
		EXPECT_EQ(alloc.slots[r.Id].dirtyLanes, 15);
		alloc.WriteBackAll();
	});
	EXPECT_EQ(std::memcmp(VU1.VF[4].UL, newLanes, 16), 0);
}

TEST_F(MicroRegAllocatorTest, WriteBackAllKeepLeavesPartialRegistersIntact)
{
	const uint32_t saved = HostCpuCaps.Features;
	// Forces the path without SSE4.1. Storing single lanes there must not leave the register
	// rearranged, because the code after the store goes on using it.
	HostCpuCaps.Features = saved & ~uint32_t(CpuFeature_SSE41);
	Run([&] {
		const xRegXmm r = alloc.Acquire(-1, 6, 5); // y and w
		setAll(r);
		alloc.WriteBackAllKeep();
		toProbe(r);
		alloc.clearNeeded(r);
	});
	HostCpuCaps.Features = saved;
	EXPECT_EQ(std::memcmp(probe, newLanes, 16), 0) << "the register is as it was";
	EXPECT_EQ(VU1.VF[6].UL[0], original(6, 0));
	EXPECT_EQ(VU1.VF[6].UL[1], newLanes[1]);
	EXPECT_EQ(VU1.VF[6].UL[2], original(6, 2));
	EXPECT_EQ(VU1.VF[6].UL[3], newLanes[3]);
}

TEST_F(MicroRegAllocatorTest, VfZeroIsNeverStored)
{
	Run([&] {
		const xRegXmm r = alloc.Acquire(0, 0, 15, false);
		setAll(r);
		alloc.clearNeeded(r);
		// Reads lane y of VF5 but names VF0 as the target. The changed value must reach neither
		// register.
		const xRegXmm s = alloc.Acquire(5, 0, 4); // a scratch lane of VF5
		setLaneX(s);
		alloc.clearNeeded(s);
		alloc.WriteBackAll();
	});
	for (uint32_t lane = 0; lane < 4; ++lane)
		EXPECT_EQ(VU1.VF[0].UL[lane], original(0, lane));
	EXPECT_EQ(VU1.VF[5].UL[1], original(5, 1));
}

TEST_F(MicroRegAllocatorTest, LeastRecentlyUsedIsEvictedAndTiesGoToTheHighestSlot)
{
	struct Case
	{
		int lastUse[7];
		uint8_t needed[7];
		int expected;
	};
	// In the first row slots 1 and 3 share the oldest use, and the higher one wins. In the third,
	// slot 6 is the oldest but still needed, so slot 0 with use 2 is taken.
	const Case cases[] = {
		{{5, 3, 9, 3, 7, 8, 6}, {0, 0, 0, 0, 0, 0, 0}, 3}, // tie of 3: slot 3
		{{1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}, 6},
		{{2, 4, 6, 8, 10, 12, 1}, {0, 0, 0, 0, 0, 0, 1}, 0}, // needed slots are not taken
		{{9, 8, 7, 6, 5, 4, 3}, {0, 0, 0, 0, 0, 0, 0}, 6},
	};
	for (const Case& c : cases)
	{
		alloc.ResetSlots();
		// Register numbers from 1 up mark every slot as occupied, with no dirty lanes, so the
		// choice rests on last use and need.
		for (int i = 0; i < 7; ++i)
			alloc.slots[i] = MicroRegSlot{i + 1, 0, c.lastUse[i], c.needed[i]};
		EXPECT_EQ(alloc.PickSlot(), c.expected);
	}
	alloc.ResetSlots();
	alloc.slots[4].vfReg = 2;
	EXPECT_EQ(alloc.PickSlot(), 0) << "a free slot first";

	// Seven registers read in turn: the eighth evicts the first one read.
	Run([&] {
		alloc.ResetSlots();
		for (int n = 1; n <= 7; ++n)
			alloc.clearNeeded(alloc.Acquire(n));
		const xRegXmm r = alloc.Acquire(8);
		// VF1 to VF7 filled slots 0 to 6 in order, so slot 0 is the least recently used when VF8
		// arrives.
		EXPECT_EQ(r.Id, 0);
		toProbe(r);
		alloc.clearNeeded(r);
	});
	EXPECT_EQ(probe[2], original(8, 2));
}

TEST_F(MicroRegAllocatorTest, AnEighthRegisterIsReportedAndStaysWithinSeven)
{
	KvTest::ConsoleCapture console;
	Run([&] {
		// None of these is released, so every slot is still needed when the eighth request comes.
		for (int n = 1; n <= 7; ++n)
			alloc.Acquire(n);
		const xRegXmm r = alloc.Acquire(8);
		EXPECT_GE(r.Id, 0);
		// Even then the result must stay below XMM7, which the run contract uses for Q and P. The
		// load into the slot that was given up still has to work, as the probe shows.
		EXPECT_LT(r.Id, 7);
		toProbe(r);
		alloc.WriteBackAll();
	});
	EXPECT_TRUE(console.saw(L"every register is in use"));
	EXPECT_EQ(probe[1], original(8, 1));
}
