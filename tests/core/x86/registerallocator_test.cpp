// The register allocator: eviction choices, write-back to the guest register
// files (run for real), the delete/flush modes, constant flushing and the
// partial write-back of VU vectors.

#include "x86/RegisterAllocator.h"

#include "ee/FPU.h"
#include "iop/R3000A.h"
#include "support/ConsoleCapture.h"
#include "support/EmittedCode.h"
#include "vu/VUmicro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/mman.h>
#include <vector>

namespace
{
	class AllocatorTest : public KvTest::EmittedCodeTest
	{
	protected:
		void SetUp() override
		{
			EmittedCodeTest::SetUp();
			ResetAllocatorState();
			std::memset(&fpuRegs, 0, sizeof(fpuRegs));
			std::memset(VU0.VF, 0, sizeof(VU0.VF));
			std::memset(VU1.VI, 0, sizeof(VU1.VI));
			std::memset(&VU0.ACC, 0, sizeof(VU0.ACC));
			usage.Reset();
			recCurrentRegUsage = &usage;
		}
		void TearDown() override { recCurrentRegUsage = nullptr; }

		RecRegUsage usage;
	};

	alignas(16) uint32_t pattern[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
} // namespace

// ---- x86 ----

TEST_F(AllocatorTest, X86FreeRegisterRules)
{
	std::vector<int> got;
	for (int i = 0; i < 5; ++i)
	{
		const int r = allocX86reg(-1, X86TYPE_GPR, i + 1, MODE_WRITE);
		got.push_back(r);
	}
	EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 6, 7})); // never EAX, ESP, EBP

	// Everything needed: nothing to hand out.
	EXPECT_EQ(getFreeX86reg(0), -1);

	clearNeededX86regs();
	// The oldest goes first, written back since it is dirty.
	xWritePtr = code;
	EXPECT_EQ(getFreeX86reg(0), 1);
	EXPECT_GT(Emitted(), 0u);
	EXPECT_FALSE(x86RegTable[1].inuse);

	// A temporary goes before an older register.
	initX86regs();
	for (int i = 0; i < 4; ++i)
		allocX86reg(-1, X86TYPE_GPR, i + 1, MODE_READ);
	allocX86reg(-1, X86TYPE_TEMP, 0, MODE_WRITE); // EDI
	clearNeededX86regs();
	EXPECT_EQ(getFreeX86reg(0), 7);

	// A byte register request only sees ECX, EDX and EBX.
	initX86regs();
	allocX86reg(-1, X86TYPE_GPR, 1, MODE_READ);
	allocX86reg(-1, X86TYPE_GPR, 2, MODE_READ);
	allocX86reg(-1, X86TYPE_GPR, 3, MODE_READ);
	EXPECT_EQ(getFreeX86reg(MODE_8BITREG), -1);
	EXPECT_EQ(getFreeX86reg(0), 6);
}

TEST_F(AllocatorTest, X86LoadsByType)
{
	// EE register 0 reads as XOR and no load.
	const int r0 = allocX86reg(-1, X86TYPE_GPR, 0, MODE_READ);
	EXPECT_EQ(Emitted(), 2u);
	EXPECT_EQ(code[0], 0x31);
	EXPECT_EQ(code[1], 0xC0 | (r0 << 3) | r0);

	// A known constant loads as an immediate, after its write-back.
	initX86regs();
	xWritePtr = code;
	eeConstKnownMask |= 1u << 9;
	eeConstValues[9].UD[0] = 0x123456789ull;
	const int r9 = allocX86reg(-1, X86TYPE_GPR, 9, MODE_READ);
	freeX86regs();
	Run();
	EXPECT_EQ(cpuRegs.GPR[9].UD[0], 0x123456789ull);
	EXPECT_TRUE(eeConstWrittenMask >> 9 & 1);
	EXPECT_GE(r9, 1);

	// A short VI loads zero-extended; VI0 as zero.
	VU0.VI[3].UL = 0xFFFF8001;
	static uint32_t out[2];
	const int vi = allocX86reg(-1, X86TYPE_VI, 3, MODE_READ);
	xMovIndReg(xMem32::FromPointer(&out[0]), xReg32(vi));
	const int vi0 = allocX86reg(-1, X86TYPE_VI, 0, MODE_READ);
	xMovIndReg(xMem32::FromPointer(&out[1]), xReg32(vi0));
	out[1] = 0xDEAD;
	Run();
	EXPECT_EQ(out[0], 0x8001u);
	EXPECT_EQ(out[1], 0u);
}

TEST_F(AllocatorTest, X86WriteBackTargets)
{
	struct Case
	{
		int type, reg;
		std::function<uint32_t()> read;
		uint32_t expected;
	};
	const Case cases[] = {
		{X86TYPE_GPR, 5, [] { return cpuRegs.GPR[5].UL[0]; }, 0xCAFE0005},
		{X86TYPE_VI, 17, [] { return VU0.VI[17].UL; }, 0xCAFE0011},
		{X86TYPE_VI | X86TYPE_VU1, 4, [] { return VU1.VI[4].UL; }, 0xDEAD0004}, // short VI: 16 bits stored
		{X86TYPE_VUVAL22 | X86TYPE_VU1, 0, [] { return VU1.VI[22].UL; }, 0xCAFE0016},
		{X86TYPE_PSX, 31, [] { return iopRegs.gpr[31]; }, 0xCAFE001F},
		{X86TYPE_JUMPWB, 0, [] { return recJumpWritebackWord; }, 0xCAFE0000},
	};
	VU1.VI[4].UL = 0xDEAD0000;
	for (const Case& c : cases)
	{
		initX86regs();
		xWritePtr = code;
		const int r = allocX86reg(-1, c.type, c.reg, MODE_WRITE);
		xMovRegImm(xReg32(r), static_cast<int32_t>(0xCAFE0000u | (c.expected & 0xFFFF)));
		freeX86regs();
		Run();
		EXPECT_EQ(c.read(), c.expected) << "type " << c.type;
	}
}

TEST_F(AllocatorTest, X86DeleteModes)
{
	for (int flush = 0; flush < 3; ++flush)
	{
		initX86regs();
		cpuRegs.GPR[7].UL[0] = 0;
		xWritePtr = code;
		const int r = allocX86reg(-1, X86TYPE_GPR, 7, MODE_WRITE);
		xMovRegImm(xReg32(r), 77);
		const size_t before = Emitted();
		deleteX86reg(X86TYPE_GPR, 7, flush);
		const bool stored = Emitted() > before;
		Run();
		EXPECT_EQ(stored, flush != 2) << flush;
		EXPECT_EQ(cpuRegs.GPR[7].UL[0], flush == 2 ? 0u : 77u) << flush;
		EXPECT_EQ(x86RegTable[r].inuse, flush == 1) << flush;
		if (flush == 1)
		{
			EXPECT_EQ(x86RegTable[r].mode, MODE_READ);
		}
	}
}

// ---- MMX ----

TEST_F(AllocatorTest, MmxEvictionFollowsTheUsageFlags)
{
	for (int i = 0; i < 8; ++i)
		allocMMXreg(MMX_GPR + 1 + i, MODE_READ);
	clearNeededMMXregs();
	// Registers 1-8 are live and used but GPR 4 lacks its live bit and
	// GPR 6 is not used: the first of them in table order goes.
	for (int i = 1; i < 9; ++i)
		usage.regs[i] |= EEINST_USED;
	usage.regs[6] &= ~EEINST_USED;
	usage.regs[4] &= ~EEINST_LIVE0;
	EXPECT_TRUE(hasFreeMMXreg());
	const int victim = getFreeMMXreg();
	EXPECT_EQ(mmxRegTable[victim].reg, 4);

	// All live and used: the first GPR register at all.
	initMMXregs();
	usage.Reset();
	for (int i = 0; i < 8; ++i)
		allocMMXreg(MMX_GPR + 1 + i, MODE_READ);
	clearNeededMMXregs();
	for (int i = 1; i < 9; ++i)
		usage.regs[i] |= EEINST_USED;
	EXPECT_FALSE(hasFreeMMXreg());
	EXPECT_EQ(getFreeMMXreg(), 0);

	// FPU registers only: the temporary, else the oldest.
	initMMXregs();
	for (int i = 0; i < 7; ++i)
		allocMMXreg(MMX_FPU + i, MODE_READ);
	allocMMXreg(MMX_TEMP, 0);
	clearNeededMMXregs();
	EXPECT_EQ(mmxRegTable[getFreeMMXreg()].inuse, 0);
	int temp = -1;
	for (int i = 0; i < 8; ++i)
		if (mmxRegTable[i].reg == MMX_TEMP)
			temp = i;
	EXPECT_EQ(temp, 7);
}

TEST_F(AllocatorTest, MmxWriteBackTargets)
{
	alignas(8) static uint64_t source = 0x8877665544332211ull;
	struct Case
	{
		int reg;
		std::function<uint64_t()> read;
		uint64_t expected;
	};
	const Case cases[] = {
		{MMX_GPR + 3, [] { return cpuRegs.GPR[3].UD[0]; }, 0x8877665544332211ull},
		{MMX_HI, [] { return cpuRegs.HI.UD[0]; }, 0x8877665544332211ull},
		{MMX_LO, [] { return cpuRegs.LO.UD[0]; }, 0x8877665544332211ull},
		{MMX_FPU + 12, [] { return uint64_t(fpuRegs.fpr[12].UL) | uint64_t(fpuRegs.fpr[13].UL) << 32; }, 0x44332211ull},
		{MMX_FPUACC, [] { return uint64_t(fpuRegs.ACC.UL); }, 0x44332211ull},
	};
	for (const Case& c : cases)
	{
		initMMXregs();
		xWritePtr = code;
		const int m = allocMMXreg(c.reg, MODE_WRITE);
		xSimdOpcode(0, 0x6F).RegInd(xRegMmx(m), xMem::FromPointer(&source)); // MOVQ mm, [source]
		freeMMXregs();
		Run();
		EXPECT_EQ(c.read(), c.expected) << "reg " << c.reg;
		EXPECT_TRUE(mmxRegsUsed);
	}

	// The low word stored sign-extended.
	initMMXregs();
	xWritePtr = code;
	static uint32_t negative = 0x80000001;
	const int m = allocMMXreg(MMX_GPR + 8, MODE_WRITE);
	xSimdOpcode(0, 0x6E).RegInd(xRegMmx(m), xMem::FromPointer(&negative)); // MOVD
	storeMMXregLo(m, 8);
	EXPECT_FALSE(mmxRegTable[m].inuse);
	Run();
	EXPECT_EQ(cpuRegs.GPR[8].UD[0], 0xFFFFFFFF80000001ull);
}

// ---- XMM ----

TEST_F(AllocatorTest, XmmEvictionAndExhaustion)
{
	for (int i = 0; i < 8; ++i)
		allocGPRtoXMMreg(1 + i, MODE_READ);
	KvTest::ConsoleCapture capture;
	EXPECT_EQ(getFreeXMMreg(), -1);
	ASSERT_EQ(capture.lines().size(), 1u);
	EXPECT_EQ(capture.lines()[0].text, wxString(L"*KOLVO*: XMM Reg Allocation Error in getFreeXMMreg()!"));
	EXPECT_FALSE(hasFreeXMMreg());

	clearNeededXMMregs();
	// GPR 5 is dead in both halves: it goes first.
	usage.regs[5] &= ~(EEINST_LIVE0 | EEINST_LIVE2);
	int victim = getFreeXMMreg();
	EXPECT_EQ(victim, 4);
	// Then one not wanted in an XMM register (all lack 0x20 here): table order.
	usage.regs[5] |= EEINST_LIVE0;
	allocGPRtoXMMreg(5, MODE_READ);
	clearNeededXMMregs();
	victim = getFreeXMMreg();
	EXPECT_EQ(victim, 0);

	// Only non-GPR contents: the temporary, else the oldest.
	initXMMregs();
	for (int i = 0; i < 7; ++i)
		allocFPtoXMMreg(-1, i, MODE_READ);
	allocTempXMMreg(true, -1);
	clearNeededXMMregs();
	EXPECT_EQ(getFreeXMMreg(), 7);
	EXPECT_TRUE(xmmRegTable[0].inuse);
	xmmRegTable[7] = {1, 9, XMMTYPE_FPREG, MODE_READ, 0, 0, 60000};
	EXPECT_EQ(getFreeXMMreg(), 0); // smallest counter
}

TEST_F(AllocatorTest, XmmWriteBackTargets)
{
	struct Case
	{
		std::function<int()> alloc;
		const void* location;
		size_t bytes;
	};
	const Case cases[] = {
		{[] { return allocGPRtoXMMreg(6, MODE_WRITE); }, &cpuRegs.GPR[6], 16},
		{[] { return allocFPtoXMMreg(-1, 30, MODE_WRITE); }, &fpuRegs.fpr[30], 4},
		{[] { return allocFPACCtoXMMreg(MODE_WRITE); }, &fpuRegs.ACC, 4},
		{[] { return allocVFtoXMMreg(-1, 2, MODE_WRITE); }, &VU0.VF[2], 16},
		{[] { return allocACCtoXMMreg(-1, MODE_WRITE); }, &VU0.ACC, 16},
	};
	for (const Case& c : cases)
	{
		initXMMregs();
		// A 4-byte target and the word after it, which the write-back must leave alone.
		std::memset(const_cast<void*>(c.location), 0, c.bytes == 4 ? 8 : c.bytes);
		xWritePtr = code;
		const int x = c.alloc();
		xMOVAPS.RegInd(xRegXmm(x), xMem::FromPointer(pattern));
		freeXMMregs();
		Run();
		EXPECT_EQ(std::memcmp(c.location, pattern, c.bytes), 0) << c.bytes;
		if (c.bytes == 4)
		{
			EXPECT_EQ(static_cast<const uint32_t*>(c.location)[1], 0u);
		}
	}
}

TEST_F(AllocatorTest, PartialVfWriteBack)
{
	struct Case
	{
		int mode;
		bool freeRegister; // an unused XMM register for the z word
		uint32_t expected[4];
	};
	const Case cases[] = {
		{MODE_VUXY, true, {0x11111111, 0x22222222, 0, 0}},
		{MODE_VUXYZ, true, {0x11111111, 0x22222222, 0x33333333, 0}},
		{MODE_VUXYZ, false, {0x11111111, 0x22222222, 0x33333333, 0}},
		{0, true, {0x11111111, 0x22222222, 0x33333333, 0x44444444}},
	};
	alignas(16) static uint32_t after[4];
	for (const Case& c : cases)
	{
		initXMMregs();
		std::memset(&VU0.VF[7], 0, 16);
		xWritePtr = code;
		if (!c.freeRegister)
			for (int i = 1; i < 8; ++i)
				xmmRegTable[i] = {1, uint8_t(i), XMMTYPE_TEMP, 0, 1, 0, 0};
		const int x = allocVFtoXMMreg(c.freeRegister ? -1 : 0, 7, MODE_WRITE | c.mode);
		xMOVAPS.RegInd(xRegXmm(x), xMem::FromPointer(pattern));
		freeXMMreg(x);
		xMOVAPS.IndReg(xMem::FromPointer(after), xRegXmm(x));
		Run();
		EXPECT_EQ(std::memcmp(&VU0.VF[7], c.expected, 16), 0) << c.mode << " " << c.freeRegister;
		// The register itself comes out of the SHUFPS pair unchanged.
		EXPECT_EQ(std::memcmp(after, pattern, 16), 0);
		EXPECT_EQ(xmmRegTable[x].mode & (MODE_VUXY | MODE_VUXYZ | MODE_WRITE), 0);
	}
}

// A VF or ACC register asked for in a given XMM register: a dirty VF held
// there goes home first; a copy held elsewhere moves over with its dirty bit.
TEST_F(AllocatorTest, VuVectorInARequestedRegister)
{
	struct Case
	{
		const char* what;
		std::function<int(int held)> alloc; // returns the register asked for
	};
	const Case cases[] = {
		{"another VF over it", [](int held) { return allocVFtoXMMreg(held, 9, MODE_WRITE) == held ? held : -1; }},
		{"ACC over it", [](int held) { return allocACCtoXMMreg(held, MODE_WRITE) == held ? held : -1; }},
		{"the same VF moved", [](int held) {
			 const int to = (held + 1) % 8;
			 return allocVFtoXMMreg(to, 5, MODE_READ) == to ? to : -1;
		 }},
	};
	for (const Case& c : cases)
	{
		initXMMregs();
		std::memset(&VU0.VF[5], 0, 16);
		xWritePtr = code;
		const int held = allocVFtoXMMreg(-1, 5, MODE_WRITE);
		xMOVAPS.RegInd(xRegXmm(held), xMem::FromPointer(pattern));
		clearNeededXMMregs();
		EXPECT_GE(c.alloc(held), 0) << c.what;
		freeXMMregs();
		Run();
		EXPECT_EQ(std::memcmp(&VU0.VF[5], pattern, 16), 0) << c.what;
	}
}

TEST_F(AllocatorTest, GprToXmmDeleteModes)
{
	for (int flush = 0; flush < 3; ++flush)
	{
		initXMMregs();
		std::memset(&cpuRegs.GPR[12], 0, 16);
		xWritePtr = code;
		const int x = allocGPRtoXMMreg(12, MODE_WRITE);
		xMOVAPS.RegInd(xRegXmm(x), xMem::FromPointer(pattern));
		deleteGPRtoXMMreg(12, flush);
		Run();
		const bool stored = cpuRegs.GPR[12].UL[0] == pattern[0];
		EXPECT_EQ(stored, flush != 2) << flush; // mode 2 frees without writing back
		EXPECT_EQ(xmmRegTable[x].inuse, flush == 1) << flush;
	}
}

TEST_F(AllocatorTest, GprMovesBetweenFiles)
{
	// An MMX copy feeds the low half of the XMM register; the high half
	// comes from memory.
	static uint64_t low = 0x0102030405060708ull;
	cpuRegs.GPR[3].UD[0] = 0xAAAAAAAAAAAAAAAAull;
	cpuRegs.GPR[3].UD[1] = 0xBBBBBBBBBBBBBBBBull;
	const int m = allocMMXreg(MMX_GPR + 3, MODE_WRITE);
	xSimdOpcode(0, 0x6F).RegInd(xRegMmx(m), xMem::FromPointer(&low));
	const int x = allocGPRtoXMMreg(3, MODE_READ);
	EXPECT_FALSE(mmxRegTable[m].inuse);
	alignas(16) static EeReg128 seen;
	xMOVAPS.IndReg(xMem::FromPointer(&seen), xRegXmm(x));
	Run();
	EXPECT_EQ(seen.UD[0], low);
	EXPECT_EQ(seen.UD[1], 0xBBBBBBBBBBBBBBBBull);
	EXPECT_EQ(cpuRegs.GPR[3].UD[0], low); // the dirty MMX value went home

	// And back: the upper half is stored, the lower half moves to MMX.
	initMMXregs();
	initXMMregs();
	xWritePtr = code;
	const int x2 = allocGPRtoXMMreg(4, MODE_WRITE);
	xMOVAPS.RegInd(xRegXmm(x2), xMem::FromPointer(pattern));
	const int m2 = allocMMXreg(MMX_GPR + 4, MODE_READ);
	EXPECT_FALSE(xmmRegTable[x2].inuse);
	EXPECT_TRUE(mmxRegTable[m2].mode & MODE_WRITE);
	freeMMXregs();
	Run();
	EXPECT_EQ(std::memcmp(&cpuRegs.GPR[4], pattern, 16), 0);
}

// ---- constants ----

TEST_F(AllocatorTest, FlushConstRegsPasses)
{
	struct Case
	{
		const char* what;
		std::vector<std::pair<int, uint64_t>> constants;
		std::vector<uint8_t> prefix; // the start of the emitted code
		size_t length;
	};
	const uint8_t xorEax[] = {0x31, 0xC0};
	const Case cases[] = {
		// One XOR, three MOV [slot+4], EAX (5 bytes each), three MOV dword [slot], imm32 (10 each).
		{"three upper words of 0", {{1, 0x11}, {2, 0x22}, {3, 0x33}}, {xorEax[0], xorEax[1], 0xA3}, 2 + 3 * 5 + 3 * 10},
		// A single -1 word and no zero word: stored as an immediate.
		{"one word of -1", {{4, 0xFFFFFFFF12345678ull}}, {0xC7, 0x05}, 2 * 10},
		// Two -1 words: XOR, NOT and two stores through EAX.
		{"two words of -1", {{5, ~0ull}}, {0x31, 0xC0, 0xF7, 0xD0, 0xA3}, 2 + 2 + 2 * 5},
		// Zeros and -1s together: one XOR serves both passes.
		{"zero and -1", {{6, 0xFFFFFFFFull}}, {0x31, 0xC0, 0xA3}, 2 + 5 + 2 + 5},
	};
	for (const Case& c : cases)
	{
		eeConstKnownMask = eeConstWrittenMask = 1;
		std::memset(&cpuRegs, 0x55, sizeof(cpuRegs.GPR));
		xWritePtr = code;
		for (const auto& k : c.constants)
		{
			eeConstKnownMask |= 1u << k.first;
			eeConstValues[k.first].UD[0] = k.second;
		}
		flushConstRegs();
		EXPECT_EQ(Emitted(), c.length) << c.what;
		EXPECT_EQ(std::vector<uint8_t>(code, code + c.prefix.size()), c.prefix) << c.what;
		EXPECT_EQ(eeConstWrittenMask, eeConstKnownMask) << c.what;
		Run();
		for (const auto& k : c.constants)
			EXPECT_EQ(cpuRegs.GPR[k.first].UD[0], k.second) << c.what;
		// Nothing pending any more: a second flush emits nothing.
		flushConstRegs();
		EXPECT_EQ(Emitted(), 0u);
	}
}

TEST_F(AllocatorTest, UsageRecordHelpers)
{
	RecRegUsage records[3];
	for (RecRegUsage& r : records)
		r.Reset();
	EXPECT_EQ(records[0].regs[33], EEINST_LIVE0 | EEINST_LIVE2);
	EXPECT_EQ(records[0].fpuacc, EEINST_LIVE0);
	EXPECT_EQ(records[0].info, 0);
	RecRegUsage::AddXmmGpr(records[2], 9, true);
	RecRegUsage::AddXmmGpr(records[2], 10, true);
	RecRegUsage::AddXmmGpr(records[1], 11, false);
	EXPECT_EQ(records[2].writeType[1], XMMTYPE_GPRREG);
	EXPECT_EQ(records[2].writeReg[1], 10);
	EXPECT_EQ(nextRegUse(records, 3, XMMTYPE_GPRREG, 10), 3);
	EXPECT_EQ(nextRegUse(records, 3, XMMTYPE_GPRREG, 11), 0); // a read is no use here
	EXPECT_EQ(nextRegUse(records, 2, XMMTYPE_GPRREG, 9), 0);
}

TEST_F(AllocatorTest, X86MovesBetweenRegisters)
{
	// A value in ESI wanted in a byte register moves with MOV and keeps its
	// dirty bit.
	const int esi = allocX86reg(ESI.Id, X86TYPE_GPR, 10, MODE_WRITE);
	ASSERT_EQ(esi, ESI.Id);
	xMovRegImm(ESI, 0x1010);
	const int low = allocX86reg(-1, X86TYPE_GPR, 10, MODE_READ | MODE_8BITREG);
	EXPECT_GE(low, 1);
	EXPECT_LE(low, 3);
	EXPECT_FALSE(x86RegTable[ESI.Id].inuse);
	EXPECT_TRUE(x86RegTable[low].mode & MODE_WRITE);
	freeX86regs();
	Run();
	EXPECT_EQ(cpuRegs.GPR[10].UL[0], 0x1010u);

	// Asking for another register moves it there.
	initX86regs();
	xWritePtr = code;
	const int first = allocX86reg(-1, X86TYPE_GPR, 11, MODE_WRITE);
	xMovRegImm(xReg32(first), 0x2020);
	clearNeededX86regs();
	const int moved = allocX86reg(EDI.Id, X86TYPE_GPR, 11, MODE_READ);
	EXPECT_EQ(moved, EDI.Id);
	EXPECT_FALSE(x86RegTable[first].inuse);
	freeX86regs();
	Run();
	EXPECT_EQ(cpuRegs.GPR[11].UL[0], 0x2020u);
}

TEST_F(AllocatorTest, SignExtensionAndFlagHelpers)
{
	// With a free XMM register, and with none.
	for (bool spare : {true, false})
	{
		initXMMregs();
		std::memset(&cpuRegs.GPR[2], 0, 16);
		xWritePtr = code;
		static uint32_t negative[4] = {0x90000000, 0, 0, 0};
		const int x = allocGPRtoXMMreg(2, MODE_WRITE);
		xMOVUPS.RegInd(xRegXmm(x), xMem::FromPointer(negative));
		if (!spare)
			for (int i = 0; i < 8; ++i)
				if (i != x)
					xmmRegTable[i] = {1, uint8_t(20 + i), XMMTYPE_FPREG, 0, 1, 0, 0};
		signExtendXMMtoMem(xMem::FromPointer(&cpuRegs.GPR[2].UL[0]), x);
		if (spare)
		{
			EXPECT_FALSE(xmmRegTable[x].inuse); // the copy took over the record
		}
		Run();
		EXPECT_EQ(cpuRegs.GPR[2].UD[0], 0xFFFFFFFF90000000ull) << spare;
	}

	// The sign flag as 0 or -1.
	static uint32_t flag;
	for (int32_t v : {-5, 5})
	{
		xWritePtr = code;
		xMovRegImm(EAX, v);
		xTestRegReg(EAX, EAX);
		storeSignFlagToMem(xMem32::FromPointer(&flag));
		Run();
		EXPECT_EQ(flag, v < 0 ? 0xFFFFFFFFu : 0u);
	}

	// The logical forms: AND, OR, XOR and the OR that NOR starts with.
	static uint32_t word;
	const uint32_t results[] = {0x0F00, 0xFFF0, 0xF0F0, 0xFFF0};
	for (int op = 0; op < 4; ++op)
	{
		word = 0xFF00;
		xWritePtr = code;
		xMovRegImm(ECX, 0x0FF0);
		logicalOpIndReg(xMem32::FromPointer(&word), op);
		Run();
		EXPECT_EQ(word, results[op]) << op;

		word = 0xFF00;
		xWritePtr = code;
		xMovRegImm(ECX, 0x0FF0);
		logicalOpRegInd(xMem32::FromPointer(&word), op);
		xMovIndReg(xMem32::FromPointer(&word), ECX);
		Run();
		EXPECT_EQ(word, results[op]) << op;

		word = 0xFF00;
		xWritePtr = code;
		logicalOpIndImm(xMem32::FromPointer(&word), 0x0FF0, op);
		Run();
		EXPECT_EQ(word, results[op]) << op;

		xWritePtr = code;
		xMovRegImm(EAX, 0xFF00);
		logicalOpRegImm(0x0FF0, op);
		xMovIndReg(xMem32::FromPointer(&word), EAX);
		Run();
		EXPECT_EQ(word, results[op]) << op;
	}
}
