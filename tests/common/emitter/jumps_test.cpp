// Forward and backward jumps, short and near, patched later; and emitted
// routines run for real.

#include "RunHarness.h"

#include "support/ConsoleCapture.h"

using namespace KvTest;

TEST(Jumps, ForwardJumpsPatchTheirDisplacement)
{
	struct Case
	{
		// A negative cc makes the jump unconditional; size is the width of the displacement in
		// bytes, 1 or 4.
		int size, cc;
		int gap;
		const char* opcode;
	};
	const Case cases[] = {
		{1, Cond_Always, 10, "EB "},
		{1, Cond_NE, 127, "75 "},
		{4, Cond_Always, 300, "E9 "},
		{4, Cond_E, 0, "0F 84 "},
		{4, Cond_G, 70000, "0F 8F "},
	};
	CodeBuffer buffer;
	for (const Case& c : cases)
	{
		buffer.Rewind();
		uint8_t* start = xWritePtr;
		xFwdJump jump(c.size, c.cc);
		// Near conditional jumps have a two-byte opcode, 0F 8x; EB, 7x and E9 are one byte.
		const int opcodeLength = (c.size == 4 && c.cc >= 0) ? 2 : 1;
		EXPECT_EQ(jump.AfterDisplacement, start + opcodeLength + c.size);
		EXPECT_EQ(HexBytes(std::vector<uint8_t>(start, start + opcodeLength)), c.opcode);
		// Moving the pointer stands in for emitting gap bytes. The distance counts from the end of
		// the jump, so it equals gap exactly.
		xWritePtr += c.gap;
		EXPECT_EQ(jump.SetTarget(c.size), c.gap);
		int32_t stored;
		if (c.size == 1)
			stored = static_cast<int8_t>(jump.AfterDisplacement[-1]);
		else
			std::memcpy(&stored, jump.AfterDisplacement - 4, 4);
		EXPECT_EQ(stored, c.gap);
	}
}

TEST(Jumps, PatchJ8ReportsDistancesOverAByte)
{
	CodeBuffer buffer;
	struct Case
	{
		int distance;
		uint8_t stored;
		bool reported;
	};
	// The byte is stored even when the distance is reported. -2 fits a signed byte, yet it is
	// expected to be reported like 128.
	const Case cases[] = {{0, 0, false}, {127, 0x7F, false}, {128, 0x80, true}, {-2, 0xFE, true}};
	for (const Case& c : cases)
	{
		ConsoleCapture capture;
		buffer.Rewind();
		// Starting 200 bytes in keeps the backward case inside the buffer: distance -2 puts the
		// write pointer at slot - 1.
		uint8_t* slot = xWritePtr + 200;
		xWritePtr = slot + 1 + c.distance;
		xPatchJ8(slot);
		EXPECT_EQ(*slot, c.stored) << c.distance;
		const auto lines = capture.lines();
		EXPECT_EQ(lines.size(), c.reported ? 1u : 0u) << c.distance;
		if (c.reported && !lines.empty())
		{
			EXPECT_EQ(lines[0].text, wxString(L"j8 greater than 0x7f!!"));
			EXPECT_EQ(lines[0].color, ConsoleColor::BoldRed);
		}
	}
}

TEST(Jumps, AutoJumpStaysNearAndLeavesTheCodeInPlace)
{
	CodeBuffer buffer;
	for (int cc : {static_cast<int>(Cond_Always), static_cast<int>(Cond_NE)})
	{
		buffer.Rewind();
		uint8_t* site = xWritePtr;
		uint8_t* body;
		const int length = cc < 0 ? 5 : 6;
		{
			// The target is set when this object leaves the block, so the distance may be read
			// only after the closing brace.
			xAutoJump jump(cc);
			body = xWritePtr;
			// A relative reference inside the jumped-over range: it must still
			// hold after the target is set.
			xFwdJump inner(4);
			xWritePtr += 100;
			inner.SetTarget(4);
		}
		EXPECT_EQ(body, site + length);
		// The inner jump takes 5 bytes and the gap 100, hence 105. The pointer must not move back,
		// since the outer jump keeps its near form.
		EXPECT_EQ(xWritePtr, body + 105);
		int32_t distance;
		std::memcpy(&distance, body - 4, 4);
		EXPECT_EQ(distance, 105);
		EXPECT_EQ(body[0], 0xE9);
		std::memcpy(&distance, body + 1, 4);
		EXPECT_EQ(distance, 100);
	}
}

namespace
{
	typedef int(__attribute__((cdecl)) * BinaryFn)(int, int);
}

TEST(Jumps, RunsEmittedRoutines)
{
	CodeBuffer buffer;

	// int add(int a, int b): the stack arguments, cdecl.
	BinaryFn add = reinterpret_cast<BinaryFn>(xWritePtr);
	xMovRegInd(EAX, xMem32(ESP + 4));
	xADD.RegInd(EAX, xMem32(ESP + 8));
	xWrite8(0xC3);
	EXPECT_EQ(add(2, 3), 5);
	EXPECT_EQ(add(-7, 0x7FFFFFFF), 0x7FFFFFF8);

	// int sum(int n, int step): a backward near jump, a short forward exit
	// and a conditional move.
	BinaryFn sum = reinterpret_cast<BinaryFn>(xWritePtr);
	xMovRegInd(ECX, xMem32(ESP + 4));
	xMovRegImm(EAX, 0);
	uint8_t* loop = xWritePtr;
	// Testing before the first addition lets n = 0 leave with the sum still 0.
	xTestRegReg(ECX, ECX);
	xFwdJump done(1, Cond_E);
	xADD.RegInd(EAX, xMem32(ESP + 8));
	xDEC.Reg(ECX);
	uint8_t* back = xJccRel32(Cond_NE, 0);
	// The distance counts from the end of the four-byte slot, hence back + 4; it is negative and
	// is stored in two's complement.
	xPatch32(back, static_cast<uint32_t>(loop - (back + 4)));
	done.SetTarget(1);
	xMovRegImm(EDX, -1);
	xCmpRegImm(EAX, 1000);
	// cmov takes no immediate, so EDX carries the -1. A sum of 100 * 100 = 10000 is over 1000 and
	// becomes -1, while 30 stays.
	xCMOVG.RegReg(EAX, EDX);
	xWrite8(0xC3);
	EXPECT_EQ(sum(0, 5), 0);
	EXPECT_EQ(sum(10, 3), 30);
	EXPECT_EQ(sum(100, 100), -1);

	// An indirect call through memory to a routine emitted above.
	static uint32_t target;
	target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(add));
	BinaryFn viaCall = reinterpret_cast<BinaryFn>(xWritePtr);
	xMovRegInd(EAX, xMem32(ESP + 8));
	xWrite8(0x50); // push eax
	// The push lowered ESP by 4, so offset 8 now reads the first argument, where it read the
	// second before.
	xMovRegInd(EAX, xMem32(ESP + 8));
	xWrite8(0x50);
	xCALL.Ind(xMem32::FromPointer(&target));
	// Under cdecl the caller drops the two pushed arguments; otherwise ret would pop one of them
	// as its return address.
	xADD.RegImm(ESP, 8);
	xWrite8(0xC3);
	EXPECT_EQ(viaCall(40, 2), 42);
}
