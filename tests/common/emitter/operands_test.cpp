// Operands: normalisation, the ModRM/SIB encoder, immediates, pending jumps.

#include "EmitterFixture.h"

#include <thread>

using namespace KvTest;

namespace
{
	// Emits just the addressing bytes, with no opcode before them, so the expected strings start
	// at the ModRM byte.
	std::string Encode(const xMem& mem, int regField = 0)
	{
		CodeBuffer buffer;
		return HexBytes(buffer.Emit([&] { xWriteModRmSib(regField, mem); }));
	}
} // namespace

TEST(Operands, ModRmSibEdgeCases)
{
	struct Case
	{
		const char* what;
		xMem mem;
		const char* bytes;
	};
	// Two registers have special encodings. With mod 00, the EBP number means a bare disp32, so
	// [ebp] carries a zero disp8; the ESP number in rm announces a SIB byte, so [esp] needs the
	// extra 24. In [edx*3+16], SIB 52 is edx + edx*2, followed by displacement 10 hex.
	const Case cases[] = {
		{"[eax]", xMem(EAX + 0), "00 "},
		{"[ebp]", xMem(EBP + 0), "45 00 "},
		{"[esp]", xMem(ESP + 0), "04 24 "},
		{"[esp+8]", xMem(ESP + 8), "44 24 08 "},
		{"[eax+127]", xMem(EAX + 127), "40 7F "},
		{"[eax+128]", xMem(EAX + 128), "80 80 00 00 00 "},
		{"[eax-128]", xMem(EAX - 128), "40 80 "},
		{"[eax-129]", xMem(EAX - 129), "80 7F FF FF FF "},
		{"[ecx*4]", xMem(ECX * 4), "04 8D 00 00 00 00 "},
		{"[edx*3+16]", xMem(EDX * 3 + 16), "44 52 10 "},
		{"absolute", xMem(0x12345678), "05 78 56 34 12 "},
		{"[ebp+esi] (ebp base, zero displacement)", xMem(EBP + ESI), "44 35 00 "},
		{"[eax+esp] (esp moves to the base)", xMem(EAX + ESP), "04 04 "},
		{"[ebp-12]", xMem(xEbpAddress(12)), "45 F4 "},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Encode(c.mem), c.bytes) << c.what;
	// The reg field takes a register number or an opcode extension.
	EXPECT_EQ(Encode(xMem(EAX + 0), 7), "38 ");
}

TEST(Operands, NormalizeAndAddReg)
{
	struct Case
	{
		const char* what;
		xMem mem;
		int base, index, scale;
		int32_t disp;
	};
	// An id of -1 means no register, and scale is a shift count, not a factor. So eax*5 becomes
	// base eax plus index eax with scale 2, that is eax + eax*4. Adding EAX to EAX + EDX folds the
	// repeated register into eax*2 and leaves EDX as the base.
	const Case cases[] = {
		{"lone register", xMem(ECX + 4), -1, 1, 0, 4},
		{"lone esp keeps esp as base", xMem(ESP + 0), 4, 4, 0, 0},
		{"reg + reg", xMem(EBX + ESI), 3, 6, 0, 0},
		{"reg*2", xMem(EDI * 2), -1, 7, 1, 0},
		{"reg*4", xMem(EDI * 4), -1, 7, 2, 0},
		{"reg*8", xMem(EDI * 8), -1, 7, 3, 0},
		{"reg*5", xMem(EAX * 5), 0, 0, 2, 0},
		{"reg*9", xMem(EAX * 9), 0, 0, 3, 0},
		{"reg + itself", xMem(xAddressExpr(EAX).AddReg(EAX)), -1, 0, 1, 0},
		{"reg*2 + itself", xMem(xAddressExpr(EAX * 2).AddReg(EAX)), 0, 0, 1, 0},
		{"(a + b) + a keeps b", xMem(xAddressExpr(EAX, EDX).AddReg(EAX)), 2, 0, 1, 0},
		{"absolute + reg", xMem(xAddressExpr(0x100).AddReg(EDX)), -1, 2, 0, 0x100},
		{"reg + reg*4 + disp", xMem(xAddressExpr(ECX * 4).AddReg(EBX) + 12), 3, 1, 2, 12},
		{"absolute", xMem(0x2000), -1, -1, 0, 0x2000},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.mem.Base.Id, c.base) << c.what;
		EXPECT_EQ(c.mem.Index.Id, c.index) << c.what;
		EXPECT_EQ(c.mem.Scale, c.scale) << c.what;
		EXPECT_EQ(c.mem.Displacement, c.disp) << c.what;
	}
	EXPECT_TRUE(xMem::NeedsSib(xMem(EAX * 2)));
	EXPECT_TRUE(xMem::NeedsSib(xMem(ESP + 0)));
	EXPECT_FALSE(xMem::NeedsSib(xMem(EAX + 8)));
	EXPECT_FALSE(xMem::NeedsSib(xMem(0x10)));
}

TEST(Operands, SizesAndConstructions)
{
	int32_t word = 0;
	EXPECT_EQ(xMem(0).GetOperandSize(), 0);
	EXPECT_EQ(xMem8(EAX).GetOperandSize(), 1);
	EXPECT_EQ(xMem16(EAX).GetOperandSize(), 2);
	EXPECT_EQ(xMem32(EAX).GetOperandSize(), 4);
	EXPECT_EQ(xMem128(EAX).GetOperandSize(), 16);
	// The size is not inherited from the source operand: without a second argument it is 1, even
	// for a 32-bit operand.
	EXPECT_EQ(xMemSized(xMem32(EAX)).GetOperandSize(), 1);
	EXPECT_EQ(xMemSized(xMem(EAX), 8).GetOperandSize(), 8);

	const xMem32 fromPointer = xMem32::FromPointer(&word);
	EXPECT_TRUE(fromPointer.IsAbsolute());
	// Displacement is signed, so the cast keeps an address above 0x7FFFFFFF from comparing as
	// negative.
	EXPECT_EQ(static_cast<uint32_t>(fromPointer.Displacement), reinterpret_cast<uintptr_t>(&word));
	EXPECT_EQ(xMem::FromPointer(&word).GetOperandSize(), 0);
	EXPECT_EQ(xMem128::FromPointer(&word).GetOperandSize(), 16);

	// Id 4 is ESP, which checks that building from a bare number still goes through the ESP
	// special case.
	const xMem32 fromId = xMem32::FromRegisterId(4);
	EXPECT_EQ(Encode(fromId), "04 24 ");

	// Copying a normalised operand must not normalise it again.
	const xMem32 scaled(xMem(ECX * 4 + 8));
	EXPECT_EQ(scaled.Scale, 2);
	EXPECT_EQ(Encode(scaled), Encode(xMem(ECX * 4 + 8)));

	xMem32 m(EBX + 0);
	// One dword forward gives 4; adding -8 then gives -4, so displacements may go below zero.
	m.NextDword();
	EXPECT_EQ(m.Displacement, 4);
	m.AddDisplacement(-8);
	EXPECT_EQ(m.Displacement, -4);

	// Assigning registers copies only the number.
	xReg32 r;
	EXPECT_EQ(r.Id, xRegUnassigned);
	r = EDX;
	EXPECT_EQ(r, EDX);
	EXPECT_EQ(XMM7.GetOperandSize(), 16);
	EXPECT_EQ(MM3.GetOperandSize(), 8);
}

TEST(Operands, ImmediatesBySize)
{
	CodeBuffer buffer;
	// An eight-byte operand gets the 32-bit value sign-extended: -1 fills all eight bytes with FF,
	// while 5 is followed by seven zero bytes. Smaller operands keep just the low bytes, so 0x1234
	// for AL leaves 34.
	EXPECT_EQ(HexBytes(buffer.Emit([] { xWriteImm(xMemSized(xMem(0), 8), -1); })), "FF FF FF FF FF FF FF FF ");
	EXPECT_EQ(HexBytes(buffer.Emit([] { xWriteImm(xMemSized(xMem(0), 8), 5); })), "05 00 00 00 00 00 00 00 ");
	EXPECT_EQ(HexBytes(buffer.Emit([] { xWriteImm(AL, 0x1234); })), "34 ");
	EXPECT_EQ(HexBytes(buffer.Emit([] { xWriteImm(AX, 0x12345678); })), "78 56 ");
	EXPECT_EQ(HexBytes(buffer.Emit([] { xWriteImm(EAX, 0x12345678); })), "78 56 34 12 ");
	EXPECT_TRUE(xIsByteDisplacement(127));
	EXPECT_TRUE(xIsByteDisplacement(-128));
	EXPECT_FALSE(xIsByteDisplacement(128));
	EXPECT_FALSE(xIsByteDisplacement(-129));
}

TEST(Operands, PendingJumpSlots)
{
	CodeBuffer buffer;
	// The returned pointer is the displacement slot, not the start of the instruction. Slots are
	// patched out of order below to show that they are independent.
	uint8_t* first = xJneRel32(0);
	uint8_t* second = xJeRel32(0);
	xSetPendingJump(0, first);
	xSetPendingJump(1, second);
	xWritePtr += 20;
	xPatchPendingJump(1);
	// Patching also empties the slot, which is why a second patch further down changes nothing.
	EXPECT_EQ(xGetPendingJump(1), nullptr);
	EXPECT_EQ(first[0], 0);
	EXPECT_EQ(second[0], 20);
	xWritePtr += 3;
	xPatchPendingJump(0);
	// The second jump is 6 bytes long and 20 + 3 bytes were skipped after it, so the distance is
	// 29. It fits the low byte, so checking that byte is enough.
	EXPECT_EQ(first[0], 6 + 23);
	// An empty slot leaves the code alone.
	xPatchPendingJump(0);
	EXPECT_EQ(first[0], 6 + 23);
}

// Each thread emits at its own position.
TEST(Operands, WritePointerIsPerThread)
{
	CodeBuffer buffer;
	uint8_t* mine = xWritePtr;
	// Starts as a non-null value, so the check fails unless the other thread really stored its own
	// null pointer.
	uint8_t* seenByOther = mine;
	// Joining before the read makes the other thread's write visible and avoids a data race.
	std::thread([&] { seenByOther = xWritePtr; }).join();
	EXPECT_EQ(seenByOther, nullptr);
	EXPECT_EQ(xWritePtr, mine);
}
