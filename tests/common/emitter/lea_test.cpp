// xLea: the chosen sequence per case, and the address it computes for every
// shape, run for real.

#include "RunHarness.h"

using namespace KvTest;

TEST(Lea, ChoosesTheCheapestSequence)
{
	struct Case
	{
		const char* what;
		xReg32 dst;
		xMem mem;
		const char* bytes;
	};
	// A scaled index without a base has only a disp32 form, so [ecx*2+8] spends four bytes on the
	// 8. [ebx+eax] into eax stays a lea because a mov from ebx would overwrite eax before it was
	// added.
	const Case cases[] = {
		{"absolute -> mov imm", EAX, xMem(0x1234), "B8 34 12 00 00 "},
		{"absolute 0 -> xor", EDX, xMem(0), "31 D2 "},
		{"[ecx] -> mov", EAX, xMem(ECX + 0), "89 C8 "},
		{"[eax] into eax -> nothing", EAX, xMem(EAX + 0), ""},
		{"[ecx+8] -> mov, add", EAX, xMem(ECX + 8), "89 C8 83 C0 08 "},
		{"[eax+0x1000] into eax -> add", EAX, xMem(EAX + 0x1000), "05 00 10 00 00 "},
		{"[ecx*2] -> mov, shl", EAX, xMem(ECX * 2), "89 C8 D1 E0 "},
		{"[ecx*8] -> mov, shl 3", EAX, xMem(ECX * 8), "89 C8 C1 E0 03 "},
		{"[ecx*2+8] -> lea with disp32", EAX, xMem(ECX * 2 + 8), "8D 04 4D 08 00 00 00 "},
		{"[esp+8] -> mov, add", EAX, xMem(ESP + 8), "89 E0 83 C0 08 "},
		{"[esp] -> mov", EBX, xMem(ESP + 0), "89 E3 "},
		{"[ebx+ecx] -> mov, add", EAX, xMem(EBX + ECX), "89 D8 01 C8 "},
		{"[ebx+eax] into eax -> lea", EAX, xMem(EBX + EAX), "8D 04 03 "},
		{"[ebx+ecx+4] -> lea disp8", EAX, xMem(EBX + ECX + 4), "8D 44 0B 04 "},
		{"[ebp+ecx] into ecx -> lea mod 01", ECX, xMem(EBP + ECX), "8D 4C 0D 00 "},
		{"[ebx+ecx*4+0x400] -> lea disp32", EDX, xMem(EBX + ECX * 4 + 0x400), "8D 94 8B 00 04 00 00 "},
		{"[eax*3] -> lea", EDX, xMem(EAX * 3), "8D 14 40 "},
	};
	CodeBuffer buffer;
	for (const Case& c : cases)
		EXPECT_EQ(HexBytes(buffer.Emit([&] { xLea(c.dst, c.mem); })), c.bytes) << c.what;
}

TEST(Lea, ComputesEveryShapeForEveryDestination)
{
	CodeBuffer buffer;
	RegisterHarness harness;
	// The values differ from each other, so a mixed-up base or index shows in the result. Entry 4
	// is ESP and is replaced below.
	const uint32_t values[8] = {0x1000, 0x2222, 0x30303, 0x44, 0, 0x5000, 0x66, 0x777777};
	std::memcpy(harness.in.r, values, sizeof(values));
	int checked = 0;
	for (const MemShape& shape : AllMemShapes())
	{
		const xMem mem(shape.expr);
		for (int d = 0; d < 8; ++d)
		{
			// ESP as destination would lose the stack that the routine needs for its return.
			if (d == 4)
				continue;
			buffer.Rewind();
			auto fn = harness.Build(buffer, [&] { xLea(xReg32(d), mem); });
			fn();
			uint32_t regs[8];
			std::memcpy(regs, values, sizeof(regs));
			// ESP has whatever value the call gave it, so the expectation uses the recorded one.
			regs[4] = harness.out.r[4];
			uint32_t expected = static_cast<uint32_t>(mem.Displacement);
			// A lone ESP is normalised to both base and index, and index 4 means no index in a SIB
			// byte. Adding it here would count ESP twice.
			if (!mem.Index.IsEmpty() && mem.Index != ESP)
				expected += regs[mem.Index.Id] << mem.Scale;
			if (!mem.Base.IsEmpty())
				expected += regs[mem.Base.Id];
			ASSERT_EQ(harness.out.r[d], expected) << "lea " << shape.att << " into " << Reg32Name(d);
			++checked;
		}
	}
	// Guards against an almost empty shape list: with seven destinations per shape, passing takes
	// at least 143 shapes.
	EXPECT_GT(checked, 1000);
}
