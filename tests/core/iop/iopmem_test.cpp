// The IOP memory map: address decoding by page and width, the SIF register
// rule, the cache-isolation bit, code invalidation, and the bounds of every
// page a guest address can form.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"

#include "hw/Hw.h"
#include "memory/Memory.h"

#include <cstring>

namespace
{
	using namespace IopTest;

	enum class Target
	{
		Ram,      // IOP RAM at the offset
		P,        // the page-0x1F00 memory at the offset
		HwImage,  // the hardware image at the offset
		Rom,      // read-only: reads the BIOS at the offset, writes change nothing
		Unmapped, // reads 0, writes change nothing
	};

	struct DecodeCase
	{
		uint32_t addr;
		unsigned bits;
		Target target;
		uint32_t offset;
	};

	uint32_t readN(uint32_t addr, unsigned bits)
	{
		switch (bits)
		{
			case 8: return iopMemRead8(addr);
			case 16: return iopMemRead16(addr);
			default: return iopMemRead32(addr);
		}
	}

	void writeN(uint32_t addr, unsigned bits, uint32_t v)
	{
		switch (bits)
		{
			case 8: iopMemWrite8(addr, uint8_t(v)); break;
			case 16: iopMemWrite16(addr, uint16_t(v)); break;
			default: iopMemWrite32(addr, v); break;
		}
	}

	uint32_t hostN(const uint8_t* p, unsigned bits)
	{
		uint32_t v = 0;
		std::memcpy(&v, p, bits / 8);
		return v;
	}

	bool allZero(const uint8_t* p, size_t n)
	{
		for (size_t i = 0; i < n; ++i)
			if (p[i])
				return false;
		return true;
	}

	class IopMemTest : public IopMachine
	{
	};
} // namespace

TEST_F(IopMemTest, DecodeByPageAndWidth)
{
	const DecodeCase cases[] = {
		{0x00000010, 32, Target::Ram, 0x10},
		{0x80000010, 32, Target::Ram, 0x10},
		{0xA0000010, 32, Target::Ram, 0x10},
		{0x00600010, 32, Target::Ram, 0x10},
		{0x001FFFFC, 32, Target::Ram, 0x1FFFFC},
		{0x807FFFFE, 16, Target::Ram, 0x1FFFFE},
		{0x00123457, 8, Target::Ram, 0x123457},
		{0x00800010, 32, Target::Unmapped, 0},
		{0x1C000000, 32, Target::Unmapped, 0},
		{0x1F000000, 8, Target::P, 0},
		{0xBF00FFFE, 16, Target::P, 0xFFFE},
		{0x1F801450, 32, Target::HwImage, 0x1450},
		{0x1F80F300, 16, Target::HwImage, 0xF300},
		{0xBFC00000, 32, Target::Rom, 0},
		{0x1FC00FF0, 16, Target::Rom, 0xFF0},
		{0x1E000000, 32, Target::Unmapped, 0},   // ROM1 is read-only and blank here
		{0xFFFE0000, 32, Target::Rom, 0x3E0000}, // KSEG2 lands on the last ROM pages
		{0x1F010000, 32, Target::Unmapped, 0},
		{0x20000000, 32, Target::Ram, 0}, // the segment bits are dropped
	};
	const uint32_t value = 0xC3A5965A;
	for (const DecodeCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << c.addr << " " << std::dec << c.bits);
		SetUp();
		const uint32_t mask = c.bits == 32 ? 0xFFFFFFFF : (1u << c.bits) - 1;
		writeN(c.addr, c.bits, value);
		switch (c.target)
		{
			case Target::Ram:
				EXPECT_EQ(hostN(iopMem->Main + c.offset, c.bits), value & mask);
				EXPECT_EQ(readN(c.addr, c.bits), value & mask);
				EXPECT_EQ(readN(c.addr ^ 0x00600000, c.bits), value & mask) << "another mirror";
				break;
			case Target::P:
				EXPECT_EQ(hostN(iopMem->P + c.offset, c.bits), value & mask);
				EXPECT_EQ(readN(c.addr, c.bits), value & mask);
				break;
			case Target::HwImage:
				EXPECT_EQ(hostN(iopHwImage + c.offset, c.bits), value & mask);
				EXPECT_EQ(readN(c.addr, c.bits), value & mask);
				break;
			case Target::Rom:
				EXPECT_EQ(readN(c.addr, c.bits), hostN(eeMemBase->ROM + c.offset, c.bits));
				EXPECT_NE(hostN(eeMemBase->ROM + c.offset, c.bits), value & mask) << "the write changed nothing";
				EXPECT_TRUE(allZero(iopMem->Main, IopRamSize));
				break;
			case Target::Unmapped:
				EXPECT_EQ(readN(c.addr, c.bits), 0u);
				EXPECT_TRUE(allZero(iopMem->Main, IopRamSize));
				EXPECT_TRUE(allZero(iopMem->P, sizeof(iopMem->P)));
				break;
		}
	}
	// The test BIOS's first word, through the IOP's reset vector.
	EXPECT_EQ(iopMemRead32(0xBFC00000), 0x160F0801u);
}

// Accesses whose bytes run past a 64 KB page take each byte from its own page.
TEST_F(IopMemTest, AccessesAcrossAPageEnd)
{
	setRam32(0, 0x44332211);
	iopMem->Main[0x1FFFFE] = 0xAA;
	iopMem->Main[0x1FFFFF] = 0xBB;
	EXPECT_EQ(iopMemRead32(0x001FFFFE), 0x2211BBAAu) << "RAM's last page runs on into its next mirror";

	iopMemWrite32(0x1F00FFFE, 0x55667788);
	EXPECT_EQ(iopMem->P[0xFFFE], 0x88);
	EXPECT_EQ(iopMem->P[0xFFFF], 0x77);
	EXPECT_TRUE(allZero(iopMem->Sif, sizeof(iopMem->Sif))) << "the bytes past page 0x1F00 are unmapped";

	iopMemWrite32(0x801FFFFD, 0x01020304);
	EXPECT_EQ(ram32(0x1FFFFC) >> 8, 0x020304u);
	EXPECT_EQ(iopMem->Main[0], 0x01) << "the last byte wraps into the mirror";
	EXPECT_TRUE(allZero(iopMem->P, 0x10)) << "never into the memory after RAM";

	EXPECT_EQ(iopMemRead32(0xFFFFFFFE) & 0xFFFF0000u, 0x22010000u) << "the top of the space wraps to address 0";
}

// Every guest address reaches only the IOP's own memory, ROM or a handler.
TEST_F(IopMemTest, EveryPageEdgeStaysInsideItsMemory)
{
	KvTest::ConsoleCapture console;
	const uint8_t* ioBegin = reinterpret_cast<const uint8_t*>(iopMem);
	const uint8_t* ioEnd = ioBegin + sizeof(IopMemoryLayout);
	const uint8_t* romBegin = eeMemBase->ROM;
	const uint8_t* romEnd = eeMemBase->ROM1 + sizeof(eeMemBase->ROM1);
	const uint8_t* hwBegin = iopHwImage;
	const uint8_t* hwEnd = iopHwImage + IopHwSize;
	auto inside = [&](const void* p, unsigned bytes) {
		const uint8_t* b = static_cast<const uint8_t*>(p);
		return (b >= ioBegin && b + bytes <= ioEnd) || (b >= romBegin && b + bytes <= romEnd) ||
			(b >= hwBegin && b + bytes <= hwEnd);
	};

	const uint32_t edges[] = {0x0000, 0x0001, 0x00FF, 0x0100, 0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF};
	for (uint32_t page = 0; page < 0x2000; ++page)
	{
		for (uint32_t edge : edges)
		{
			const uint32_t addr = 0x80000000 | (page << 16) | edge;
			if (const void* p = iopMemReadPtr(addr))
			{
				ASSERT_TRUE(inside(p, 1)) << std::hex << addr;
			}
			if (const void* p = iopMemWritePtr(addr))
			{
				ASSERT_TRUE(inside(p, 1)) << std::hex << addr;
			}
			iopMemRead8(addr);
			iopMemRead16(addr);
			iopMemRead32(addr);
			if (page == 0x1F80)
				continue; // registers with side effects: their own tests
			iopMemWrite8(addr, 0x5A);
			iopMemWrite16(addr, 0x5A5A);
			iopMemWrite32(addr, 0x5A5A5A5A);
		}
	}
	EXPECT_EQ(std::memcmp(eeMemBase->ROM, "\x01\x08\x0F\x16", 4), 0) << "ROM writes changed nothing";
}

TEST_F(IopMemTest, RegisterPageWidthRules)
{
	iopHwImage[0x3100] = 0x77;
	EXPECT_EQ(iopMemRead8(0x1F803100), 0x10) << "a constant byte whatever the image holds";
	EXPECT_EQ(iopMemRead16(0x1F803100), 0x0077);

	iopHwReg32(0x3010) = 0xAAAABBBB;
	iopMemWrite32(0x1F803010, 0x12345678);
	EXPECT_EQ(iopHwReg32(0x3010), 0xAAAA5678u) << "page 3 keeps only the low half of a word";

	EXPECT_EQ(iopMemRead16(0x1F402004), 0u) << "the CDVD page is 8-bit only";
	EXPECT_EQ(iopMemRead32(0x1F402004), 0u);
	EXPECT_EQ(iopMemRead8(0x1F900000), 0u) << "the SPU2 page is 16-bit only";
	EXPECT_EQ(iopMemRead32(0x1F900000), 0u);
	EXPECT_TRUE(clearCalls.empty()) << "register writes drop no code";
}

TEST_F(IopMemTest, SifRegisterRule)
{
	struct
	{
		const char* name;
		unsigned bits;
		uint32_t addr;
		uint32_t value;
		uint32_t reg; // EE SIF register looked at
		uint32_t before;
		uint32_t after;
	} cases[] = {
		{"F220 clears the bits written", 32, 0x1D000020, 0x20, 0x1000F220, 0x000000FF, 0x000000DF},
		{"F230 sets the bits written", 32, 0x1D000030, 0x20, 0x1000F230, 0x00000001, 0x00000021},
		{"F200 is read-only", 32, 0x1D000000, 0x1234, 0x1000F200, 0x00000055, 0x00000055},
		{"F210 takes the word", 32, 0x1D000010, 0xCAFE1234, 0x1000F210, 0x11111111, 0xCAFE1234},
		{"F210 low half", 16, 0x1D000010, 0x9999, 0x1000F210, 0x11111111, 0x11119999},
		{"F260 any write clears it", 32, 0x1D000060, 0xFFFF, 0x1000F260, 0x12345678, 0},
		{"F260 halfword clears all 32 bits", 16, 0x1D000060, 0xFFFF, 0x1000F260, 0x12345678, 0},
		{"control from F000 with A0", 32, 0x1D000040, 0xA0, 0x1000F240, 0x0000F000, 0x000020A0},
		{"control then 20 clears it again", 32, 0x1D000040, 0x20, 0x1000F240, 0x000020A0, 0x00002080},
		{"control halfword keeps the upper half", 16, 0x1D000040, 0xA0, 0x1000F240, 0x1234F000, 0x123420A0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		eeHwReg32(c.reg) = c.before;
		writeN(c.addr, c.bits, c.value);
		EXPECT_EQ(eeHwReg32(c.reg), c.after);
	}

	eeHwReg32(0x1000F240) = 0x00001234;
	EXPECT_EQ(iopMemRead32(0x1D000040), 0xF0001236u);
	EXPECT_EQ(iopMemRead16(0x1D000040), 0x1236u);
	EXPECT_EQ(iopMemRead16(0x1D000840), 0x1236u) << "a 16-bit read selects by address bits 4-7 alone";
	eeHwReg32(0x1000F260) = 0x77;
	EXPECT_EQ(iopMemRead32(0x1D000060), 0u);

	// Offsets without a register: the SIF area.
	iopMemWrite32(0x1D000050, 0x01020304);
	uint32_t area;
	std::memcpy(&area, iopMem->Sif + 0x50, 4);
	EXPECT_EQ(area, 0x01020304u);

	KvTest::ConsoleCapture console;
	iopMemWrite8(0x1D000081, 0x42);
	EXPECT_EQ(iopMem->Sif[0x81], 0x42);
	EXPECT_EQ(iopMemRead8(0x1D000081), 0x42);
	EXPECT_TRUE(console.saw(L"sw8 [0x1D000081]=0x00000042"));
}

TEST_F(IopMemTest, CacheIsolationDropsTableWrites)
{
	status() |= IopStatus_IsolateCache;
	iopMemWrite32(0x00001000, 0xDEADBEEF);
	iopMemWrite8(0x1F000000, 0x11);
	EXPECT_EQ(ram32(0x1000), 0u);
	EXPECT_EQ(iopMem->P[0], 0);
	EXPECT_TRUE(clearCalls.empty());

	eeHwReg32(0x1000F230) = 0;
	iopMemWrite32(0x1D000030, 0x4);
	EXPECT_EQ(eeHwReg32(0x1000F230), 0x4u) << "the SIF page still takes writes";
	iopMemWrite32(0x1F801450, 0x99);
	EXPECT_EQ(iopHwReg32(0x1450), 0x99u) << "so do the registers";

	status() &= ~IopStatus_IsolateCache;
	iopMemWrite32(0x00001000, 0xDEADBEEF);
	EXPECT_EQ(ram32(0x1000), 0xDEADBEEFu);
}

TEST_F(IopMemTest, EveryRamWriteClearsOneWordAtItsPhysicalAddress)
{
	iopMemWrite8(0x1F000001, 1); // page 0x1F00 holds no code
	iopMemWrite16(0x80001006, 2);
	iopMemWrite32(0xA0600010, 3); // a mirror folds onto RAM
	iopMemWrite8(0x00630003, 4);
	iopMemWrite32(0x1F801450, 4); // register image: no code there
	iopMemWrite32(0x1D000050, 5); // SIF area: neither
	const std::vector<ClearCall> expected = {{0x00001004, 1}, {0x00000010, 1}, {0x00030000, 1}};
	EXPECT_EQ(clearCalls, expected);
}

TEST_F(IopMemTest, PointersThroughTheTables)
{
	EXPECT_EQ(iopMemReadPtr(0x80000010), iopMem->Main + 0x10);
	EXPECT_EQ(iopMemWritePtr(0x00600010), iopMem->Main + 0x10);
	EXPECT_EQ(iopMemReadPtr(0xBFC00004), eeMemBase->ROM + 4);
	EXPECT_EQ(iopMemWritePtr(0xBFC00004), nullptr) << "ROM is not writable";
	EXPECT_EQ(iopMemReadPtr(0x00800000), nullptr);
	EXPECT_EQ(iopMemReadPtr(0x1D00FF10), iopMem->Sif + 0x10) << "the SIF page has 256 bytes behind it";
	EXPECT_EQ(iopMemWritePtr(0x1D000010), nullptr);
}

// The span behind a pointer ends where its buffer ends, never in the next
// mapping: every guest-given length is bounded by it.
TEST_F(IopMemTest, SpansEndWithTheirBuffer)
{
	struct Case
	{
		uint32_t addr;
		uint32_t read, write;
	} cases[] = {
		{0x00000000, IopRamSize, IopRamSize},
		{0x801FFFFF, 1, 1}, // the last byte of RAM; the mirror after it is a new start
		{0x00600010, IopRamSize - 0x10, IopRamSize - 0x10},
		{0xBFC00004, 0x400000 - 4, 0},
		{0x1FFFFFFF, 1, 0}, // the top of the physical space: the last ROM byte
		{0xFFFFFFFF, 1, 0},
		{0x1D00FF10, 0xF0, 0}, // the SIF page has 256 bytes
		{0x1F80FFFE, 2, 2},    // the hardware image alone
		{0x00800000, 0, 0},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(iopMemReadSpan(c.addr), c.read) << std::hex << c.addr;
		EXPECT_EQ(iopMemWriteSpan(c.addr), c.write) << std::hex << c.addr;
	}
}
