// The lane helpers against a model of the four lanes, for every mask, with
// and without a one-lane source and with and without SSE4.1; and the
// pipeline-state comparator.

#include "x86/ZavedErLaneHelpers.h"
#include "x86/zaveder/ZavedErState.h"

#include "common/emitter/EmitterFixture.h"

#include "x86emitter/CpuDetect.h"
#include "x86emitter/IntegerForms.h"
#include "x86emitter/SimdForms.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	using Lanes = uint32_t[4];

	// Patterns a float operation would change: signalling and quiet NaNs,
	// infinities, a denormal, negative zero.
	alignas(16) const uint32_t DestPattern[4] = {0x7F800001, 0x80000000, 0x00000001, 0xFFC00000};
	// The eight words of the two patterns all differ, so a lane taken from the wrong register or
	// position shows up in an integer compare.
	alignas(16) const uint32_t SrcPattern[4] = {0x7FC00005, 0xFF800000, 0x3F800000, 0x807FFFFF};

	// Runs SSE4.1 on and off (off only on hosts without it).
	template <typename Body>
	void ForEachSse41Mode(Body body)
	{
		HostCpuCaps.Identify();
		// The feature bits are global state read while code is emitted, so the detected value is
		// kept here and put back after both modes have run.
		const uint32_t saved = HostCpuCaps.Features;
		for (bool sse41 : {false, true})
		{
			// A host without SSE4.1 can't execute the code emitted for it, so that mode is skipped
			// there.
			if (sse41 && !(saved & CpuFeature_SSE41))
				continue;
			HostCpuCaps.Features = sse41 ? saved : saved & ~uint32_t(CpuFeature_SSE41);
			body(sse41);
		}
		HostCpuCaps.Features = saved;
	}

	// Emits: load XMM3 from `a`, XMM6 from `b`, the body, store both back, RET.
	struct LaneFrame
	{
		// MOVAPS faults on an address that isn't a multiple of 16, hence the alignment. The
		// addresses of both arrays are baked into the emitted code, so that code is valid for this
		// frame alone.
		alignas(16) uint32_t a[4];
		alignas(16) uint32_t b[4];

		// Each call rewinds the buffer and emits over the previous code. The emitted function has
		// no prologue, so the body must leave ESP and the callee-saved registers as it found them.
		void Run(KvTest::CodeBuffer& buffer, const std::function<void()>& body)
		{
			buffer.Rewind();
			uint8_t* entry = xWritePtr;
			xMOVAPS.RegInd(XMM3, xMem::FromPointer(a));
			xMOVAPS.RegInd(XMM6, xMem::FromPointer(b));
			body();
			xMOVAPS.IndReg(xMem::FromPointer(a), XMM3);
			xMOVAPS.IndReg(xMem::FromPointer(b), XMM6);
			xWrite8(0xC3);
			reinterpret_cast<void (*)()>(entry)();
		}
	};

	// Mask bits run from lane 0 at bit 3 to lane 3 at bit 0, so mask 2 gives lane 2. An empty mask
	// or one with several lanes gives -1, which sends the callers to their lane-by-lane model.
	int singleLane(int mask)
	{
		return mask == 8 ? 0 : mask == 4 ? 1
			: mask == 2                  ? 2
			: mask == 1                  ? 3
										 : -1;
	}

	// Mask 10 is 1010 in binary: shifting by 3 - lane finds a set bit for lanes 0 and 2.
	bool inMask(int mask, int lane)
	{
		return (mask >> (3 - lane)) & 1;
	}
} // namespace

TEST(ZavedErLanes, MergeMatchesTheLaneModel)
{
	KvTest::CodeBuffer buffer;
	ASSERT_NE(buffer.Base(), nullptr);
	ForEachSse41Mode([&](bool sse41) {
		for (int mask = 0; mask < 16; ++mask)
			for (bool srcInX : {false, true})
			{
				LaneFrame frame;
				std::memcpy(frame.a, DestPattern, 16);
				std::memcpy(frame.b, SrcPattern, 16);
				frame.Run(buffer, [&] { MergeXmmLanes(XMM3, XMM6, mask, srcInX); });

				uint32_t expected[4];
				std::memcpy(expected, DestPattern, 16);
				const int lane = singleLane(mask);
				// Lane 0 needs no case of its own, since its value is in x with or without srcInX.
				// With several lanes in the mask srcInX makes no difference to the expected
				// result.
				if (srcInX && lane > 0)
					expected[lane] = SrcPattern[0];
				else
					for (int l = 0; l < 4; ++l)
						if (inMask(mask, l))
							expected[l] = SrcPattern[l];
				for (int l = 0; l < 4; ++l)
					EXPECT_EQ(frame.a[l], expected[l]) << "mask " << mask << " srcInX " << srcInX << " sse4.1 " << sse41 << " lane " << l;
				// With srcInX the source register is left unchecked, so the helper is free to
				// shuffle it.
				if (!srcInX)
					EXPECT_EQ(std::memcmp(frame.b, SrcPattern, 16), 0) << "source kept, mask " << mask;
			}
	});
}

TEST(ZavedErLanes, MergeOfARegisterWithItselfEmitsNothing)
{
	KvTest::CodeBuffer buffer;
	ASSERT_NE(buffer.Base(), nullptr);
	for (int mask = 0; mask < 16; ++mask)
		EXPECT_TRUE(buffer.Emit([&] { MergeXmmLanes(XMM2, XMM2, mask, true); }).empty());
	EXPECT_TRUE(buffer.Emit([&] { MergeXmmLanes(XMM2, XMM4, 0); }).empty());
}

TEST(ZavedErLanes, StoreWritesOnlyTheLanesOfTheMask)
{
	KvTest::CodeBuffer buffer;
	ASSERT_NE(buffer.Base(), nullptr);
	// 16 guard bytes on each side of the target.
	alignas(16) uint8_t memory[48];
	uint8_t* const target = memory + 16;
	ForEachSse41Mode([&](bool sse41) {
		for (int mask = 0; mask < 16; ++mask)
			for (bool viaRegister : {false, true})
			{
				// The bytes 0xA0 to 0xCF are distinct, so a store that strays into a guard area or
				// a lane outside the mask changes a byte the compare below sees.
				for (int i = 0; i < 48; ++i)
					memory[i] = uint8_t(0xA0 + i);
				uint8_t before[48];
				std::memcpy(before, memory, 48);
				LaneFrame frame;
				std::memcpy(frame.a, DestPattern, 16);
				std::memcpy(frame.b, SrcPattern, 16);
				frame.Run(buffer, [&] {
					if (viaRegister)
					{
						// The base is set 0x40 too low and the operand adds it back, which
						// exercises the base-plus-displacement form of the address.
						xMovRegImm(ECX, int32_t(reinterpret_cast<uintptr_t>(target)) - 0x40);
						storeVfLanes(xMem(ECX + 0x40), XMM6, mask);
					}
					else
						storeVfLanes(xMem::FromPointer(target), XMM6, mask);
				});

				uint8_t expected[48];
				std::memcpy(expected, before, 48);
				uint32_t* lanes = reinterpret_cast<uint32_t*>(expected + 16);
				const int lane = singleLane(mask);
				// A one-lane store takes its value from x of the register, not from the lane it
				// writes: mask 2 puts SrcPattern[0] into bytes 8 to 11 of the target. Mask 0 falls
				// to the loop and must write nothing.
				if (lane >= 0)
					lanes[lane] = SrcPattern[0];
				else
					for (int l = 0; l < 4; ++l)
						if (inMask(mask, l))
							lanes[l] = SrcPattern[l];
				for (int i = 0; i < 48; ++i)
					EXPECT_EQ(memory[i], expected[i]) << "mask " << mask << " sse4.1 " << sse41 << " register " << viaRegister << " byte " << i - 16;
			}
	});
}

TEST(ZavedErLanes, LoadTakesOneLaneIntoXOrAllFour)
{
	KvTest::CodeBuffer buffer;
	ASSERT_NE(buffer.Base(), nullptr);
	alignas(16) uint32_t memory[4];
	std::memcpy(memory, SrcPattern, 16);
	for (int mask = 0; mask < 16; ++mask)
	{
		LaneFrame frame;
		std::memcpy(frame.a, DestPattern, 16);
		std::memcpy(frame.b, SrcPattern, 16);
		frame.Run(buffer, [&] { loadVfLanes(xMem::FromPointer(memory), XMM3, mask); });
		const int lane = singleLane(mask);
		// A one-lane load leaves its value in x and zeroes the rest, the layout that a one-lane
		// store and a merge with srcInX expect. Other masks, 0 included, load the full quadword,
		// even the lanes outside the mask.
		if (lane >= 0)
		{
			EXPECT_EQ(frame.a[0], SrcPattern[lane]) << "mask " << mask;
			EXPECT_EQ(frame.a[1] | frame.a[2] | frame.a[3], 0u) << "mask " << mask;
		}
		else
			EXPECT_EQ(std::memcmp(frame.a, SrcPattern, 16), 0) << "mask " << mask;
	}
}

TEST(ZavedErLanes, BroadcastCopiesOneLaneEverywhere)
{
	KvTest::CodeBuffer buffer;
	ASSERT_NE(buffer.Base(), nullptr);
	for (int lane = 0; lane < 4; ++lane)
	{
		LaneFrame frame;
		std::memcpy(frame.a, DestPattern, 16);
		std::memcpy(frame.b, SrcPattern, 16);
		frame.Run(buffer, [&] { broadcastLane(XMM3, XMM6, lane); });
		for (int l = 0; l < 4; ++l)
			EXPECT_EQ(frame.a[l], SrcPattern[lane]) << "lane " << lane;
	}
}

TEST(ZavedErLanes, WaitHookKeepsTheScratchRegisters)
{
	KvTest::CodeBuffer buffer;
	ASSERT_NE(buffer.Base(), nullptr);
	static uint32_t out[3];
	uint8_t* entry = xWritePtr;
	// EAX, ECX and EDX are the registers an ordinary call may destroy. Known values go in before
	// the hook is called and are stored afterwards to show that it keeps them.
	xMovRegImm(EAX, 0x11111111);
	xMovRegImm(ECX, 0x22222222);
	xMovRegImm(EDX, 0x33333333);
	xMovRegImm(EBX, int32_t(reinterpret_cast<uintptr_t>(&mtvuWaitHook)));
	xWrite8(0x53); // PUSH EBX: kept by the frame
	xWrite8(0xFF); // CALL EBX
	xWrite8(0xD3);
	xWrite8(0x5B); // POP EBX
	xMovIndReg(xMem32::FromPointer(&out[0]), EAX);
	xMovIndReg(xMem32::FromPointer(&out[1]), ECX);
	xMovIndReg(xMem32::FromPointer(&out[2]), EDX);
	xWrite8(0xC3);
	// EBX is callee-saved: keep it around the code.
	uint8_t* wrapper = xWritePtr;
	// The inner code overwrites EBX before it pushes it, so its own POP brings back the hook's
	// address. This outer PUSH and POP restore the value the C++ caller had.
	xWrite8(0x53);
	xMovRegImm(EBX, int32_t(reinterpret_cast<uintptr_t>(entry)));
	xWrite8(0xFF);
	xWrite8(0xD3);
	xWrite8(0x5B);
	xWrite8(0xC3);
	reinterpret_cast<void (*)()>(wrapper)();
	EXPECT_EQ(out[0], 0x11111111u);
	EXPECT_EQ(out[1], 0x22222222u);
	EXPECT_EQ(out[2], 0x33333333u);
}

TEST(ZavedErLanes, ComparatorFindsAnyDifferingByte)
{
	KvTest::CodeBuffer buffer;
	ASSERT_NE(buffer.Base(), nullptr);
	const auto compare = reinterpret_cast<MicroStateComparator>(genPipelineStateCompare());
	MicroPipelineState a, b;
	uint8_t* pa = reinterpret_cast<uint8_t*>(&a);
	// Because 7 is odd, the 160 values stay distinct modulo 256, so no two bytes of the state can
	// stand in for each other.
	for (int i = 0; i < 160; ++i)
		pa[i] = uint8_t(i * 7 + 3);
	b = a;
	EXPECT_EQ(compare(&a, &b), 15u);
	// The offsets sit mostly on both sides of 16-byte boundaries and at the end of the 160 bytes,
	// where a block left out of the compare would go unnoticed. Equal states give 15, and a
	// difference must give less, in either argument order.
	for (int at : {0, 1, 15, 16, 31, 32, 63, 64, 100, 127, 128, 158, 159})
	{
		b = a;
		reinterpret_cast<uint8_t*>(&b)[at] ^= 0x80;
		EXPECT_LT(compare(&a, &b), 15u) << "byte " << at;
		EXPECT_LT(compare(&b, &a), 15u) << "byte " << at;
	}
}
