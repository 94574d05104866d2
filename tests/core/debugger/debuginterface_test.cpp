// The debug interfaces of both CPUs over the EE memory map as the VM host
// builds it: address validity, reads that never touch what is invalid (nor
// raise a guest TLB miss), register names and values, and the shared
// pause and resume operations against a fake core thread.

#include "debugger/DebugInterface.h"

#include "ee/FPU.h"
#include "hw/Vsync.h"
#include "iop/R3000A.h"
#include "system/SysCoreThread.h"
#include "vu/VUmicro.h"

#include "support/MemmapMachine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	class DebugInterfaces : public ::testing::Test
	{
	protected:
		void SetUp() override { MemmapTest::Machine::Get().Reset(); }
	};

	// Writes straight into main memory at a physical offset, past the debug interface, so a read
	// test does not depend on the interface's own writes. The offset is not checked and must lie
	// inside main memory.
	void StoreWord(uint32_t physical, uint32_t word) { std::memcpy(eeMemBase->Main + physical, &word, 4); }
} // namespace

TEST_F(DebugInterfaces, EeAddressValidity)
{
	// A physical page whose entry says "not mapped".
	const uint32_t unmappedPage = 0x01F00000;
	int32_t& entry = vtlbRecord.vtlbPhysicalSpaceMap[unmappedPage >> VtlbPageBits];
	const int32_t savedEntry = entry;
	entry = 0;

	// 0x0007FFFC is refused and 0x00080000 accepted: the EE's low 512 KiB count as invalid. The
	// kseg rows are judged with the top three bits cleared, so 0xB2000000 passes as 0x12000000,
	// while 0xB1000000 fails as 0x11000000 and 0xA2000000 as 0x02000000.
	const struct
	{
		uint32_t address;
		bool valid;
	} cases[] = {
		{0x00000000, false},
		{0x0007FFFC, false},
		{0x00080000, true},
		{0x00100000, true},
		{0xFFFF8000, true},
		{0xFFFFFFFF, true},
		// kseg0/kseg1 and the 0x20000000 mirror fold onto RAM.
		{0x80100000, true},
		{0xA0100000, true},
		{0x20100000, true},
		{0x81FFFFFF, true},
		// kseg0 and kseg1 are the physical address: the boot ROM, the register windows.
		{0xBFC00000, true},
		{0x9FC00000, true},
		{0xBFC00FFC, true},
		{0xB000F000, true},
		{0xB2000000, true},
		{0xB1000000, false},
		{0xA2000000, false},
		// The register windows.
		{0x1000F000, true},
		{0x10000000, true},
		{0x1000FFFF, true},
		{0x12000000, true},
		{0x120010FF, true},
		{0x70000000, true},
		{0x70003FFF, true},
		{0x70004000, false},
		// Handler pages: the VU memory handler, the null region past RAM, the CDVD.
		{0x11000000, false},
		{0x02000000, false},
		{0x1F400000, false},
		{0x12001100, false},
		// Bit 30 outside the windows.
		{0x40000000, false},
		{0x60000000, false},
		// The unmapped physical page, through kuseg and kseg1.
		{unmappedPage, false},
		{unmappedPage + 0xFFC, false},
		{0xA0000000 | unmappedPage, false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(eeDebug.IsValidAddress(c.address), c.valid) << std::hex << c.address;
	entry = savedEntry;
}

TEST_F(DebugInterfaces, EeReadsAtInvalidAddressesTouchNothing)
{
	// A guest TLB miss would disturb the program being debugged, so the recorder and the miss
	// counter are both watched across all the accesses below.
	MemmapTest::TlbMissRecorder misses;
	const unsigned missesBefore = vtlbMissCount;
	// 0x20100000 folds to this word. If the refused Write8 below got through to RAM, its 0x55
	// would turn 0x12345678 into 0x12345655.
	StoreWord(0x00100000, 0x12345678);
	// Valid by the rule, but the virtual page is unmapped until the guest's
	// TLB maps it: 0x20100000 (kuseg above RAM), the scratch pad and the top page.
	for (uint32_t address : {0x00000000u, 0x0007FFFCu, 0x70004000u, 0x02000000u, 0x20100000u, 0x70000000u, 0xFFFF8000u})
	{
		// The narrow reads also return the full 32-bit all-ones value. A real byte is at most 0xFF
		// and a real halfword at most 0xFFFF, so a caller can tell a refused read; for 32 and 64
		// bits the same value may be real data.
		EXPECT_EQ(eeDebug.Read8(address), 0xFFFFFFFFu) << std::hex << address;
		EXPECT_EQ(eeDebug.Read16(address), 0xFFFFFFFFu) << std::hex << address;
		EXPECT_EQ(eeDebug.Read32(address), 0xFFFFFFFFu) << std::hex << address;
		EXPECT_EQ(eeDebug.Read64(address), ~0ull) << std::hex << address;
		const u128 wide = eeDebug.Read128(address);
		// Only the lowest word is all ones in the 128-bit case and the other three are 0, unlike
		// Read64, which fills all its bits.
		EXPECT_EQ(wide.UL[0], 0xFFFFFFFFu);
		EXPECT_EQ(wide.UL[1] | wide.UL[2] | wide.UL[3], 0u);
		eeDebug.Write8(address, 0x55);
	}
	EXPECT_TRUE(misses.misses.empty()) << "a debugger read raised a guest TLB miss";
	EXPECT_EQ(vtlbMissCount, missesBefore);
	EXPECT_EQ(eeDebug.Read32(0x00100000), 0x12345678u) << "RAM itself is untouched";
	// An invalid address disassembles as the word 0xFFFFFFFF that it reads as: opcode 0x3F is sd,
	// both register fields are 31 (ra) and the immediate is 0xFFFF.
	EXPECT_EQ(eeDebug.Disassemble(0), "sd\tra, 0xFFFF(ra)");

	// Once the guest maps the scratch pad, its window reads.
	vtlbMapBuffer(0x70000000, eeMemBase->Scratch);
	// 0x3FFC is the last word of the 16 KiB scratch pad. The first byte in memory is the lowest,
	// so 11 22 33 44 reads as 0x44332211.
	std::memcpy(eeMemBase->Scratch + 0x3FFC, "\x11\x22\x33\x44", 4);
	EXPECT_EQ(eeDebug.Read32(0x70003FFC), 0x44332211u);
	vtlbUnmapVirtual(0x70000000, 0x4000);
}

// Through kseg1 the ROM reads as through kseg0 and its physical address,
// in reads, disassembly and expressions; no kseg1 address is judged by a
// RAM page below it.
TEST_F(DebugInterfaces, EeKsegAddressesAreTheirPhysicalAddress)
{
	uint32_t romWord;
	std::memcpy(&romWord, eeMemBase->ROM + 0x480, 4);
	EXPECT_EQ(eeDebug.Read32(0xBFC00480), romWord);
	EXPECT_EQ(eeDebug.Read32(0x9FC00480), romWord);
	EXPECT_EQ(eeDebug.Read8(0xBFC00001), uint32_t(eeMemBase->ROM[1]));
	EXPECT_EQ(eeDebug.Disassemble(0xBFC00480), eeDebug.Disassemble(0x9FC00480));
	// Equal texts would also result if both addresses were refused, so the text of an invalid
	// address is ruled out as well.
	EXPECT_NE(eeDebug.Disassemble(0xBFC00480), "sd\tra, 0xFFFF(ra)");
	PostfixExpression postfix;
	uint64_t value = 0;
	// Brackets read the memory at the address inside, so the value is the ROM word and not
	// 0xBFC00480. Evaluation works on the postfix form filled here, so the test stops if compiling
	// fails.
	ASSERT_TRUE(eeDebug.CompileExpression("[0xbfc00480]", postfix));
	ASSERT_TRUE(eeDebug.EvaluateExpression(postfix, value));
	EXPECT_EQ(value, romWord);
	for (uint32_t address : {0xB0100000u, 0xB1F00000u, 0xBE000000u})
		EXPECT_EQ(eeDebug.IsValidAddress(address), eeDebug.IsValidAddress(address & 0x1FFFFFFF)) << std::hex << address;
}

TEST_F(DebugInterfaces, EeReadsAndWritesMemory)
{
	StoreWord(0x00100000, 0x27BDFFF0);
	StoreWord(0x00100004, 0x89ABCDEF);
	// Memory is little-endian: the highest byte of 0x27BDFFF0 is at offset 3, and in the 64-bit
	// read the word at offset 4 is the upper half.
	EXPECT_EQ(eeDebug.Read8(0x00100003), 0x27u);
	EXPECT_EQ(eeDebug.Read16(0x80100002), 0x27BDu);
	EXPECT_EQ(eeDebug.Read32(0xA0100000), 0x27BDFFF0u);
	EXPECT_EQ(eeDebug.Read64(0x00100000), 0x89ABCDEF27BDFFF0ull);
	EXPECT_EQ(eeDebug.Read128(0x00100000).UL[1], 0x89ABCDEFu);
	eeDebug.Write8(0x00100001, 0x12);
	EXPECT_EQ(eeDebug.Read32(0x00100000), 0x27BD12F0u);
	EXPECT_EQ(eeDebug.Disassemble(0x00100004), "lwl\tt3, 0xCDEF(t5)");
	// A branch offset of -1 counts from the delay slot, so the target is the branch itself. It is
	// printed as 0x80100000 and not folded to 0x00100000, because the text follows the address
	// asked for.
	StoreWord(0x00100000, 0x1000FFFF);
	EXPECT_EQ(eeDebug.Disassemble(0x80100000), "beq\tzero, zero, ->$0x80100000");
}

// The low addresses 0 and 0x00001000 are valid here, although the EE interface refuses its low 512
// KiB; the two do not share that limit.
TEST_F(DebugInterfaces, IopMemory)
{
	// IOP addresses are judged by the EE's map at the same physical address.
	for (uint32_t address : {0x00000000u, 0x00001000u, 0x001FFFFCu, 0x1000F000u, 0x70003FFFu})
		EXPECT_TRUE(iopDebug.IsValidAddress(address)) << std::hex << address;
	for (uint32_t address : {0x02000000u, 0x40000000u, 0x70004000u, 0x1F801000u, 0x11000000u})
		EXPECT_FALSE(iopDebug.IsValidAddress(address)) << std::hex << address;
	iopMemWrite32(0x00001000, 0x03E00008);
	EXPECT_EQ(iopDebug.Read32(0x00001000), 0x03E00008u);
	EXPECT_EQ(iopDebug.Read8(0x00001003), 0x03u);
	EXPECT_EQ(iopDebug.Read16(0x00001002), 0x03E0u);
	EXPECT_EQ(iopDebug.Disassemble(0x00001000), "jr\t->ra");
	iopDebug.Write8(0x00001000, 0x09);
	EXPECT_EQ(iopDebug.Read32(0x00001000), 0x03E00009u);
	// Reads wider than 32 bits give 0 on the IOP side even at a valid address, so a 0 here says
	// nothing about the memory.
	EXPECT_EQ(iopDebug.Read64(0x00001000), 0u);
	const u128 wide = iopDebug.Read128(0x00001000);
	EXPECT_EQ(wide.UL[0] | wide.UL[1] | wide.UL[2] | wide.UL[3], 0u);
	EXPECT_EQ(iopDebug.Read32(0x02000000), 0xFFFFFFFFu);
	EXPECT_EQ(iopDebug.Read8(0x40000000), 0xFFFFFFFFu);
	EXPECT_EQ(iopDebug.Read64(0x40000000), 0u);
	EXPECT_EQ(iopDebug.Disassemble(0x02000000), "sd\tra, 0xFFFF(ra)");
}

TEST(DebugInterfaceRegisters, NamesSizesAndCounts)
{
	const struct
	{
		DebugInterface* cpu;
		uint32_t category, number;
		const char* name;
	} names[] = {
		{&eeDebug, 0, 0, "r0"},
		{&eeDebug, 0, 29, "sp"},
		{&eeDebug, 0, 32, "pc"},
		{&eeDebug, 0, 33, "hi"},
		{&eeDebug, 0, 34, "lo"},
		{&eeDebug, 0, 35, "Invalid"},
		{&eeDebug, 0, 40, "Invalid"},
		{&eeDebug, 1, 14, "ExceptPC"},
		{&eeDebug, 1, 31, "DESAVE"},
		{&eeDebug, 1, 32, "Invalid"},
		{&eeDebug, 2, 0, "FPR0"},
		{&eeDebug, 2, 31, "FPR31"},
		{&eeDebug, 3, 7, "VF07"},
		{&eeDebug, 4, 15, "VI15"},
		{&eeDebug, 4, 17, "MAC"},
		{&eeDebug, 4, 26, "TPC"},
		{&eeDebug, 4, 29, "VPU-STAT"},
		{&eeDebug, 5, 0, "Invalid"},
		{&eeDebug, 0xFFFFFFFF, 0, "Invalid"},
		{&iopDebug, 0, 31, "ra"},
		{&iopDebug, 0, 33, "hi"},
		{&iopDebug, 0, 35, "Invalid"},
		{&iopDebug, 1, 0, "Invalid"},
	};
	for (const auto& n : names)
		EXPECT_STREQ(n.cpu->GetRegisterName(n.category, n.number), n.name) << n.category << ", " << n.number;

	EXPECT_EQ(eeDebug.GetRegisterCategoryCount(), 5);
	EXPECT_EQ(iopDebug.GetRegisterCategoryCount(), 1);
	// The last column is category 5, one past the end, which has size and count 0. The 35 general
	// registers are the 32 numbered ones with pc, hi and lo at 32, 33 and 34.
	const int eeSizes[] = {128, 32, 32, 128, 32, 0};
	const int eeCounts[] = {35, 32, 32, 32, 32, 0};
	const char* const eeCategories[] = {"GPR", "CP0", "CP1", "CP2f", "CP2i"};
	for (uint32_t cat = 0; cat < 6; ++cat)
	{
		EXPECT_EQ(eeDebug.GetRegisterSize(cat), eeSizes[cat]);
		EXPECT_EQ(eeDebug.GetRegisterCount(cat), eeCounts[cat]);
		EXPECT_EQ(eeDebug.GetRegisterType(cat), cat == 2 ? REGTYPE_FLOAT : REGTYPE_NORMAL);
		if (cat < 5)
			EXPECT_STREQ(eeDebug.GetRegisterCategoryName(cat), eeCategories[cat]);
	}
	EXPECT_EQ(iopDebug.GetRegisterSize(0), 32);
	EXPECT_EQ(iopDebug.GetRegisterCount(0), 35);
	EXPECT_EQ(iopDebug.GetRegisterCount(1), 0);
	EXPECT_EQ(iopDebug.GetRegisterType(0), REGTYPE_NORMAL);
}

TEST(DebugInterfaceRegisters, ValuesAndTexts)
{
	// The setters below write the emulator's global register files, so these three are saved here
	// and put back at the end for the tests that follow.
	const EeRegisterFile savedEe = cpuRegs;
	const IopRegisters savedIop = iopRegs;
	const FpuRegisterFile savedFpu = fpuRegs;

	u128 value = {};
	value.UL[0] = 0x11111111, value.UL[1] = 0x22222222, value.UL[2] = 0x33333333, value.UL[3] = 0x44444444;
	eeDebug.SetRegister(0, 4, value);
	EXPECT_EQ(cpuRegs.GPR[4].UL[3], 0x44444444u);
	// The lowest word is printed first, so the text is not the 128-bit number read from left to
	// right.
	EXPECT_EQ(eeDebug.GetRegisterString(0, 4), L"0x11111111.22222222.33333333.44444444");
	eeDebug.SetRegister(0, 33, value);
	EXPECT_EQ(eeDebug.GetHi().UL[2], 0x33333333u);
	// A register narrower than 128 bits takes the lowest word, 0x11111111, and drops the rest.
	eeDebug.SetRegister(0, 32, value);
	EXPECT_EQ(cpuRegs.pc, 0x11111111u);
	EXPECT_EQ(eeDebug.GetPc(), 0x11111111u);
	EXPECT_EQ(eeDebug.GetRegister(0, 32).UL[1], 0u) << "pc fills the low word only";
	eeDebug.SetRegister(1, 12, value);
	EXPECT_EQ(cpuRegs.CP0.Status, 0x11111111u);
	EXPECT_EQ(eeDebug.GetRegisterString(1, 12), L"0x11111111.00000000.00000000.00000000");
	eeDebug.SetRegister(3, 5, value);
	EXPECT_EQ(VU0.VF[5].UL[3], 0x44444444u);
	eeDebug.SetRegister(4, 26, value);
	EXPECT_EQ(VU0.VI[26].UL, 0x11111111u);
	// The two VU categories give an empty text, which differs from the Invalid returned for a
	// category that does not exist.
	EXPECT_EQ(eeDebug.GetRegisterString(3, 5), L"");
	EXPECT_EQ(eeDebug.GetRegisterString(4, 26), L"");
	// 1.5 is 0x3FC00000 in IEEE single precision: the text shows the number, GetRegister the raw
	// bits.
	fpuRegs.fpr[2].f = 1.5f;
	EXPECT_EQ(eeDebug.GetRegisterString(2, 2), L"1.500000");
	EXPECT_EQ(eeDebug.GetRegister(2, 2).UL[0], 0x3FC00000u);

	iopDebug.SetRegister(0, 31, value);
	EXPECT_EQ(iopRegs.gpr[31], 0x11111111u);
	iopDebug.SetRegister(0, 34, value);
	EXPECT_EQ(iopDebug.GetLo().UL[0], 0x11111111u);
	EXPECT_EQ(iopRegs.gpr[IopGpr_Lo], 0x11111111u);
	iopDebug.SetPc(0xBFC00000);
	EXPECT_EQ(iopDebug.GetRegister(0, 32).UL[0], 0xBFC00000u);
	EXPECT_EQ(iopDebug.GetRegisterString(0, 32), L"0xBFC00000.00000000.00000000.00000000");
	EXPECT_EQ(iopDebug.GetRegisterString(1, 0), L"Invalid");
	EXPECT_EQ(iopDebug.GetRegister(1, 0).UL[0], 0xFFFFFFFFu);
	iopRegs.cycle = 1234;
	cpuRegs.cycle = 5678;
	EXPECT_EQ(iopDebug.GetCycles(), 1234u);
	EXPECT_EQ(eeDebug.GetCycles(), 5678u);

	cpuRegs = savedEe;
	iopRegs = savedIop;
	fpuRegs = savedFpu;
}

namespace
{
	// Counts the pause and resume requests; its worker never starts.
	class CountingCoreThread : public SysCoreThread
	{
	public:
		// The base destructor runs after this body, so by then the state says that no thread
		// exists, whatever state a test left behind.
		~CountingCoreThread() override { setState(ExecMode_NoThreadYet); }
		void setState(int state) { m_ExecMode = state; }
		void Pause() override { ++pauses; }
		void Resume() override { ++resumes; }
		int pauses = 0, resumes = 0;
	};
} // namespace

TEST(DebugInterfaceCoreThread, PausedAliveAndTheRequestsByState)
{
	const uint32_t savedFrames = eeFrameCount;
	CountingCoreThread core;
	SetCoreThread(&core);
	const struct
	{
		int state;
		bool paused, alive;
		int pauses, resumes;
	} cases[] = {
		{SysExecutionStates::ExecMode_NoThreadYet, true, false, 0, 1},
		{SysExecutionStates::ExecMode_Suspended, true, false, 0, 1},
		{SysExecutionStates::ExecMode_Paused, true, true, 0, 1},
		{SysExecutionStates::ExecMode_Opened, false, true, 1, 0},
		{SysExecutionStates::ExecMode_Suspending, false, true, 1, 0},
		{SysExecutionStates::ExecMode_Pausing, false, true, 1, 0},
	};
	for (const auto& c : cases)
	{
		core.setState(c.state);
		core.pauses = core.resumes = 0;
		// With a frame counted, IsAlive depends on the thread state alone; with the count at 0
		// below it must be false in each state.
		eeFrameCount = 1;
		EXPECT_EQ(eeDebug.IsCpuPaused(), c.paused) << "state " << c.state;
		EXPECT_EQ(iopDebug.IsAlive(), c.alive) << "state " << c.state;
		eeFrameCount = 0;
		EXPECT_FALSE(eeDebug.IsAlive()) << "no frame counted yet, state " << c.state;
		// Both requests are sent in each state, through different CPUs, since one core thread
		// serves both. Just one gets through: the pause while the core executes, the resume while
		// it does not.
		eeDebug.PauseCpu();
		iopDebug.ResumeCpu();
		EXPECT_EQ(core.pauses, c.pauses) << "state " << c.state;
		EXPECT_EQ(core.resumes, c.resumes) << "state " << c.state;
	}
	SetCoreThread(nullptr);
	eeFrameCount = savedFrames;
}
