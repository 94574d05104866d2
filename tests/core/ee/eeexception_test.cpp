// Guest exception entry and its callers, the interrupt-enable test, the EE
// reset and the Deci2 calls.

#include "support/EeInterpFixture.h"

#include "cdvd/CdvdElfInfo.h"
#include "settings/Config.h"
#include "support/ConsoleCapture.h"
#include "ee/FPU.h"
#include "ee/R5900OpcodeTables.h"
#include "iop/IopMem.h"
#include "pluginhost/PluginTables.h"
#include "system/VmHostMemory.h"
#include "settings/TraceLog.h"
#include "memory/vtlb.h"

#include <limits>

using namespace EeAsm;

// The tests put the global CPU state (cpuRegs and the Deci2, ELF and event globals) into a known
// condition, trigger one operation and compare what it left behind. Exceptions are raised at three
// levels: by calling cpuException, through the helpers that call for a trap or an overflow, and by
// running one-step guest programs. Table-driven tests that enter exceptions call SetUp again for
// each row, because an entry changes pc, Status, Cause and EPC. A second fixture does the same for
// Deci2Call, with a parameter block and text placed in guest RAM.
class EeException : public EeInterpMachine
{
};

// The entry's vectors and its EXL/BD/EPC/BEV/ERL rules.
TEST_F(EeException, EntryVectorsAndSavedState)
{
	// Without a delay slot the expected EPC is this value itself; with one it is 4 less, 0x1004,
	// the address of the branch.
	constexpr uint32_t Pc = 0x00001008;
	// A recognisable earlier EPC, so that a row in which EXL or ERL is already set can prove the
	// entry left the register alone.
	constexpr uint32_t OldEpc = 0x11110000;
	struct
	{
		const char* name;
		uint32_t code;
		uint32_t status;
		int32_t inDelaySlot;
		// The expected pc is a base plus an offset. The base is 0x80000000, or 0xBFC00200 with
		// BEV; the offset is 0 for a TLB refill, 0x180 for the general vector and 0x200 for
		// interrupts. An interrupt with BEV therefore lands on 0xBFC00200 + 0x200 = 0xBFC00400.
		// ERL overrides all of this with 0xBFC00000.
		uint32_t pc, epc, cause;
	} cases[] = {
		{"TLB load refill", 0x08, 0, 0, 0x80000000, Pc, 0x08},
		{"TLB store refill, BEV", 0x0C, EeStatus_BEV, 0, 0xBFC00200, Pc, 0x0C},
		{"interrupt", 0x400, 0, 0, 0x80000200, Pc, 0x400},
		{"interrupt, BEV", 0xC00, EeStatus_BEV, 0, 0xBFC00400, Pc, 0xC00},
		{"timer", 0x8000, 0, 0, 0x80000200, Pc, 0x8000},
		{"syscall", 0x20, 0, 0, 0x80000180, Pc, 0x20},
		{"delay slot: EPC names the branch", 0x24, 0, 1, 0x80000180, Pc - 4, 0x24 | EeCause_BD},
		{"EXL set: EPC kept, general vector", 0x08, EeStatus_EXL, 1, 0x80000180, OldEpc, 0x08},
		{"EXL set, BEV", 0x400, EeStatus_EXL | EeStatus_BEV, 0, 0xBFC00380, OldEpc, 0x400},
		{"ERL set: a reset request", 0x30, EeStatus_ERL | EeStatus_EXL, 1, 0xBFC00000, OldEpc, 0x30},
		{"code bits above 15 dropped", 0x10034, 0, 0, 0x80000180, Pc, 0x34},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		KvTest::ConsoleCapture console;
		cpuRegs.pc = Pc;
		cpuRegs.CP0.EPC = OldEpc;
		cpuRegs.CP0.Cause = 0xFFFFFFFF; // every bit not written must be cleared
		cpuRegs.CP0.Status = c.status;
		cpuRegs.inDelaySlot = c.inDelaySlot;

		// The delay slot state is passed as an argument and also stored in cpuRegs, since the
		// entry has to clear the stored flag afterwards.
		cpuException(c.code, c.inDelaySlot);

		EXPECT_EQ(cpuRegs.pc, c.pc);
		EXPECT_EQ(cpuRegs.CP0.EPC, c.epc);
		EXPECT_EQ(cpuRegs.CP0.Cause, c.cause);
		EXPECT_EQ(cpuRegs.inDelaySlot, 0);
		const bool erl = c.status & EeStatus_ERL;
		// An entry sets EXL on top of the existing bits, except under ERL, where Status stays
		// exactly as it was.
		EXPECT_EQ(cpuRegs.CP0.Status, erl ? c.status : c.status | EeStatus_EXL);
		// The delay slot message goes with recording BD. Rows that arrive in a delay slot with EXL
		// or ERL already set must stay silent, because EPC and BD are not updated for them.
		EXPECT_EQ(console.saw(L"branch delay!!"), c.inDelaySlot && !(c.status & (EeStatus_EXL | EeStatus_ERL)));
		EXPECT_EQ(console.saw(L"*Kolvo* FIX ME: Level 2 cpuException"), erl);
	}
}

// Loads and stores to a page no mapping covers, through the instructions.
TEST_F(EeException, TlbMissOfLoadsAndStores)
{
	struct
	{
		const char* name;
		uint32_t word;
		uint32_t code;
		uint32_t status;
		uint32_t vector;
	} cases[] = {
		{"load", lw(t0, a0, 0x10), 0x08, 0, 0x80000000},
		{"store", sw(t0, a0, 0x10), 0x0C, 0, 0x80000000},
		{"load, BEV", lw(t0, a0, 0x10), 0x08, EeStatus_BEV, 0xBFC00200},
	};
	const uint32_t addr = UnmappedAddress + 0x12340;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		KvTest::ConsoleCapture console;
		program(ProgramBase, {c.word});
		// The instructions add an offset of 0x10, so the base is lowered by the same amount to
		// make the access hit addr exactly.
		gpr(a0).UD[0] = addr - 0x10;
		gpr(t0).UD[0] = 0x77;
		cpuRegs.CP0.Status = c.status;
		cpuRegs.CP0.Context = 0xFF80000F; // bits outside 4-22 stay
		cpuRegs.CP0.EntryHi = 0x00001FFF; // bits 0-12 stay

		runFrom(ProgramBase, 1);

		EXPECT_EQ(cpuRegs.pc, c.vector);
		// EPC has to name the load or store itself, so that returning from the handler runs it
		// again.
		EXPECT_EQ(cpuRegs.CP0.EPC, ProgramBase);
		EXPECT_EQ(cpuRegs.CP0.Cause, c.code);
		EXPECT_EQ(cpuRegs.CP0.BadVaddr, addr);
		// The address without its low 13 bits goes into bits 4-22, so the preset bits 0-3 and
		// 23-31 must survive the merge. With a base aligned to 8 KB, the 0x12340 part gives
		// 0x12340 >> 13 = 9, which is stored as 0x90.
		EXPECT_EQ(cpuRegs.CP0.Context, 0xFF80000Fu | ((addr >> 13) << 4));
		// The low 13 bits keep their preset ones and the address supplies the rest. The address's
		// own low bits must not leak in.
		EXPECT_EQ(cpuRegs.CP0.EntryHi, 0x00001FFFu | (addr & 0xFFFFE000u));
		EXPECT_TRUE(console.saw(L"cpuTlbMiss pc:"));
	}
}

// Instruction exceptions report their own address, or the branch's in a delay slot.
TEST_F(EeException, InstructionExceptionsThroughTheLoop)
{
	struct
	{
		const char* name;
		uint32_t word;
		uint32_t code;
	} cases[] = {
		{"trap", teq(zero, zero), 0x34},
		{"syscall", syscall(), 0x20},
		{"break", brk(), 0x24},
	};
	for (const auto& c : cases)
	{
		for (bool inDelaySlot : {false, true})
		{
			SCOPED_TRACE(std::string(c.name) + (inDelaySlot ? " in a delay slot" : ""));
			SetUp();
			KvTest::ConsoleCapture console;
			// With the jump in front, the tested instruction sits at ProgramBase + 4 and a single
			// step runs both. EPC is therefore ProgramBase in both variants, and just the BD bit
			// tells them apart. The jump target 0x2000 must not win over the exception vector.
			if (inDelaySlot)
				program(ProgramBase, {j(0x2000), c.word});
			else
				program(ProgramBase, {c.word});

			runFrom(ProgramBase, 1);

			EXPECT_EQ(cpuRegs.pc, 0x80000180u);
			EXPECT_EQ(cpuRegs.CP0.Cause, c.code | (inDelaySlot ? EeCause_BD : 0));
			EXPECT_EQ(cpuRegs.CP0.EPC, ProgramBase);
			EXPECT_EQ(cpuRegs.inDelaySlot, 0);
		}
	}
}

// The helper expects pc to be already past the trapping instruction, as it is while an instruction
// executes. It takes 4 off before entering the exception, so 0x2004 is reported as 0x2000 in both
// EPC and the log.
TEST_F(EeException, TrapHelperStepsBackAndLogs)
{
	KvTest::ConsoleCapture console;
	cpuRegs.pc = 0x00002004;
	cpuTrapException();
	EXPECT_EQ(cpuRegs.CP0.EPC, 0x00002000u);
	EXPECT_EQ(cpuRegs.CP0.Cause, 0x34u);
	EXPECT_TRUE(console.saw(L"Trap exception at 0x00002000"));
}

// Checked arithmetic: results on the edges, the exception past them.
TEST_F(EeException, CheckedArithmeticOverflowEdges)
{
	constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();
	constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
	constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
	constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();

	struct Case32
	{
		// Returns true on overflow, after entering the exception; otherwise it writes the sum or
		// difference through the reference.
		bool (*op)(int32_t, int32_t, int32_t&);
		int32_t a, b;
		bool overflows;
		// Compared only when the row does not overflow. The subtraction rows sit on both sides of
		// the limit: 0 - Min32 is 2^31 and does not fit, while -1 - Min32 is 2^31 - 1 and does.
		int32_t result;
	} cases32[] = {
		{cpuCheckedAdd32, Max32 - 1, 1, false, Max32},
		{cpuCheckedAdd32, Max32, 1, true, 0},
		{cpuCheckedAdd32, Min32, -1, true, 0},
		{cpuCheckedAdd32, Min32, Max32, false, -1},
		{cpuCheckedSub32, 0, Min32, true, 0},
		{cpuCheckedSub32, -1, Min32, false, Max32},
		{cpuCheckedSub32, Min32, 1, true, 0},
	};
	for (const Case32& c : cases32)
	{
		SCOPED_TRACE(testing::Message() << c.a << (c.op == cpuCheckedAdd32 ? " + " : " - ") << c.b);
		SetUp();
		cpuRegs.pc = 0x00001004;
		// A marker that no row produces as a result, so an overflow that still wrote its output
		// would be noticed.
		int32_t result = 12345;
		EXPECT_EQ(c.op(c.a, c.b, result), c.overflows);
		EXPECT_EQ(result, c.overflows ? 12345 : c.result) << "no result on overflow";
		// On overflow pc goes to the general vector and EPC to 0x1000, one instruction before the
		// preset 0x1004. Without overflow pc must not move at all.
		EXPECT_EQ(cpuRegs.pc, c.overflows ? 0x80000180u : 0x00001004u);
		if (c.overflows)
		{
			EXPECT_EQ(cpuRegs.CP0.EPC, 0x00001000u);
			EXPECT_EQ(cpuRegs.CP0.Cause, 0x30u);
		}
	}

	struct Case64
	{
		// The 64-bit forms follow the same contract as the 32-bit ones, with the limit at 64 bits.
		bool (*op)(int64_t, int64_t, int64_t&);
		int64_t a, b;
		bool overflows;
		int64_t result;
	} cases64[] = {
		{cpuCheckedAdd64, Max64, 1, true, 0},
		{cpuCheckedAdd64, int64_t(Max32), 1, false, int64_t(Max32) + 1}, // no 32-bit limit
		{cpuCheckedAdd64, Min64, Max64, false, -1},
		{cpuCheckedSub64, 0, Min64, true, 0},
		{cpuCheckedSub64, -1, Min64, false, Max64},
	};
	for (const Case64& c : cases64)
	{
		SCOPED_TRACE(testing::Message() << c.a << (c.op == cpuCheckedAdd64 ? " + " : " - ") << c.b);
		SetUp();
		cpuRegs.pc = 0x00001004;
		int64_t result = 12345;
		EXPECT_EQ(c.op(c.a, c.b, result), c.overflows);
		EXPECT_EQ(result, c.overflows ? 12345 : c.result);
		EXPECT_EQ(cpuRegs.CP0.Cause, c.overflows ? 0x30u : 0u);
	}
}

// Both enable bits must be set and both level bits clear. Other Status bits, such as BEV or an
// interrupt mask bit, make no difference to the answer.
TEST_F(EeException, InterruptsEnabledNeedsEieIeAndNoExceptionLevel)
{
	const uint32_t on = EeStatus_EIE | EeStatus_IE;
	struct
	{
		uint32_t status;
		bool enabled;
	} cases[] = {
		{on, true},
		{on | EeStatus_BEV | EeStatus_IM2, true},
		{EeStatus_IE, false},
		{EeStatus_EIE, false},
		{on | EeStatus_EXL, false},
		{on | EeStatus_ERL, false},
	};
	for (const auto& c : cases)
	{
		cpuRegs.CP0.Status = c.status;
		EXPECT_EQ(cpuInterruptsEnabled(), c.enabled) << std::hex << c.status;
	}
}

// --------------------------------------------------------------------------------------
//  Reset
// --------------------------------------------------------------------------------------
TEST_F(EeException, ResetValuesAndTheFirstEvent)
{
	// Filling the registers with a nonzero pattern means that a field the reset forgets shows up
	// as 0x5A bytes instead of passing as zero by luck.
	std::memset(&cpuRegs, 0x5A, sizeof(cpuRegs));
	std::memset(&fpuRegs, 0x5A, sizeof(fpuRegs));
	deci2Address = 0x1234;
	deci2Buffer[0] = 'x';
	eeGameStarted = 1;
	ElfEntry = 0x00100000;
	ElfCRC = 0xABCD;
	iopCycleBudget = 77;
	iopRegs.pc = 0;
	std::memset(eeTlb, 0x5A, sizeof(eeTlb));
	DiscSerial = L"SLUS-00000";
	LastELF = L"cdrom0:\\OLD.ELF";
	// Static, so that the lambda below can use it without a capture; a lambda with captures could
	// not be assigned to a plain function pointer.
	static void* usbRam;
	usbRam = &usbRam; // anything but the IOP memory, which may be null here
	const auto savedSetRam = USBsetRAM;
	USBsetRAM = [](void* ram) { usbRam = ram; };
	// Stands in for the real memory object, so the reset can be counted without touching host
	// memory.
	struct CountingVm : VmHostMemory
	{
		int resets = 0;
		void ResetHostMemory() override { ++resets; }
	};
	// The installed unique_ptr takes ownership, and this reference is kept just to read the
	// counter later.
	CountingVm& vm = *new CountingVm;
	InstallVmReserve(std::unique_ptr<VmHostMemory>(&vm));

	eeCpuReset();

	USBsetRAM = savedSetRam;
	// Read before the null reserve is installed, since replacing the owner may destroy the object
	// behind vm.
	const int vmResets = vm.resets;
	InstallVmReserve(nullptr);
	// The fields are ORed together, so one nonzero bit in any of them fails the entry.
	for (const EeTlbEntry& e : eeTlb)
		EXPECT_EQ(e.EntryHi | e.EntryLo0 | e.EntryLo1 | e.PageMask | e.vpn2 | e.pfn0, 0u);
	EXPECT_TRUE(DiscSerial.IsEmpty());
	EXPECT_TRUE(LastELF.IsEmpty());
	EXPECT_EQ(usbRam, (void*)iopMem) << "the USB plug-in is handed the IOP memory";
	EXPECT_EQ(vmResets, 1) << "the VM memory is reset (and the BIOS reloaded) once";

	EXPECT_EQ(cpuRegs.pc, 0xBFC00000u);
	EXPECT_EQ(cpuRegs.cycle, 0u);
	EXPECT_EQ(cpuRegs.CP0.Config, 0x440u);
	EXPECT_EQ(cpuRegs.CP0.Status, 0x70400004u);
	EXPECT_EQ(cpuRegs.CP0.PRId, 0x2E20u);
	EXPECT_EQ(cpuRegs.CP0.EPC, 0u);
	// The upper half of the last general register shows that clearing reaches the end of the
	// 128-bit register array.
	EXPECT_EQ(cpuRegs.GPR[31].UD[1], 0u);
	EXPECT_EQ(cpuRegs.pendingEvents, 0u);
	EXPECT_EQ(fpuRegs.fprc[0], 0x2E00u);
	EXPECT_EQ(fpuRegs.fprc[31], 0x01000001u);
	EXPECT_EQ(fpuRegs.fprc[1], 0u);

	// The first event is due at cycle 4, counted from a last event at 0, so event handling runs
	// almost at once after a reset.
	EXPECT_EQ(eeNextEventCycle, 4u);
	EXPECT_EQ(eeLastEventCycle, 0u);
	EXPECT_EQ(iopCycleBudget, 0);
	EXPECT_EQ(iopRegs.pc, 0xBFC00000u);

	EXPECT_EQ(deci2Address, 0u);
	EXPECT_EQ(deci2Buffer[0], 0);
	EXPECT_EQ(eeGameStarted, 0);
	EXPECT_EQ(eeBootHookPending, uint8_t(EmuConfig.UseFastBoot));
	EXPECT_EQ(ElfEntry, 0xFFFFFFFFu);
	EXPECT_EQ(ElfCRC, 0u);
}

// --------------------------------------------------------------------------------------
//  Deci2
// --------------------------------------------------------------------------------------
class EeDeci2 : public EeInterpMachine
{
protected:
	static constexpr uint32_t Block = 0x00010000;
	static constexpr uint32_t TextBase = 0x00020000; // word 4 of the block: text at +12

	// The Deci2 state and the console switch are globals, so they are set here rather than
	// inherited from an earlier test. The switch must be on because sends echo their text through
	// it.
	void SetUp() override
	{
		EeInterpMachine::SetUp();
		deci2Reset();
		ConsoleLogs.EEout.Enabled = true;
	}

	// Main is indexed by the guest address directly, which works because Block lies in RAM.
	static uint32_t* hostBlock() { return reinterpret_cast<uint32_t*>(&eeMemBase->Main[Block]); }

	// Fills the words a send uses and opens the block by setting deci2Address directly. The length
	// includes 12 bytes ahead of the text, so 13 means one character. Word 3 starts out nonzero to
	// make its clearing visible.
	static void prepareSend(uint32_t length, uint32_t textAddress = TextBase)
	{
		uint32_t* block = hostBlock();
		block[1] = length;
		block[3] = 0xFFFFFFFF;
		block[4] = textAddress;
		deci2Address = Block;
	}
};

TEST_F(EeDeci2, CallResults)
{
	// Open takes the block address from word 1 and the handler from word 2.
	uint32_t params[3] = {0, Block, 0x5555};
	struct
	{
		int call;
		int result;
	} cases[] = {{17, -1}, {100, -1}, {4, 1}, {5, 1}, {6, 1}, {7, 0}, {15, 0}, {0, 0}, {2, 1}};
	for (const auto& c : cases)
		EXPECT_EQ(Deci2Call(c.call, params), c.result) << "call " << c.call;

	EXPECT_EQ(Deci2Call(1, params), 1);
	EXPECT_EQ(deci2Address, Block);
	EXPECT_EQ(deci2Handler, 0x5555u);

	EXPECT_EQ(Deci2Call(2, nullptr), 1);
	EXPECT_EQ(deci2Address, 0u);
	EXPECT_EQ(deci2Handler, 0u);

	// A nonzero handler is planted first, so the null open is seen to clear it.
	deci2Handler = 9;
	EXPECT_EQ(Deci2Call(1, nullptr), 1) << "open without a block";
	EXPECT_EQ(deci2Handler, 0u);
}

TEST_F(EeDeci2, SendCopiesBoundedText)
{
	// The text is far longer than the copy limit, and its repeating alphabet would reveal a copy
	// that starts at the wrong offset.
	std::string text(2000, 'a');
	for (size_t i = 0; i < text.size(); ++i)
		text[i] = char('a' + i % 26);
	std::memcpy(&eeMemBase->Main[TextBase + 12], text.c_str(), text.size() + 1);

	struct
	{
		uint32_t length;
		// The smaller of length - 12 and 255: a length of 268 asks for 256 characters and gets
		// 255.
		size_t copied;
	} cases[] = {{12, 0}, {13, 1}, {12 + 255, 255}, {12 + 256, 255}, {1000, 255}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.length);
		KvTest::ConsoleCapture console;
		// With the buffer full of 'z', the string compare below also proves that the send writes
		// its own terminator.
		std::memset(deci2Buffer, 'z', sizeof(deci2Buffer));
		prepareSend(c.length);

		EXPECT_EQ(Deci2Call(3, nullptr), 1);

		EXPECT_EQ(hostBlock()[3], 0u) << "word 3 is cleared in every case";
		if (c.copied == 0)
		{
			EXPECT_EQ(deci2Buffer[0], 'z') << "nothing copied";
			EXPECT_TRUE(console.lines().empty());
		}
		else
		{
			EXPECT_EQ(std::string(deci2Buffer), text.substr(0, c.copied));
			EXPECT_TRUE(console.saw(wxString::FromUTF8(text.substr(0, c.copied).c_str()).ToStdWstring()));
		}
	}
}

TEST_F(EeDeci2, SendWithoutDirectMemoryReadsNothing)
{
	KvTest::ConsoleCapture console;

	// No open block: nothing happens.
	EXPECT_EQ(Deci2Call(3, nullptr), 1);

	// A block address outside directly mapped memory (the hardware registers).
	deci2Address = 0x10000000;
	EXPECT_EQ(Deci2Call(3, nullptr), 1);
	EXPECT_STREQ(deci2Buffer, "");

	// Text that starts in RAM's last unit runs off the end: only what lies in
	// RAM is copied, not the scratch pad that follows it in host memory.
	eeMemBase->Main[EeRamSize - 2] = 'h';
	eeMemBase->Main[EeRamSize - 1] = 'i';
	std::memset(eeMemBase->Scratch, 'X', 64);
	// The address is set back by 12 so that the text begins at RAM's last two bytes. The send asks
	// for 200 characters and may deliver just those two.
	prepareSend(12 + 200, EeRamSize - 2 - 12);
	EXPECT_EQ(Deci2Call(3, nullptr), 1);
	std::memset(eeMemBase->Scratch, 0, 64);
	EXPECT_EQ(hostBlock()[3], 0u);
	EXPECT_STREQ(deci2Buffer, "hi");
}

// A parameter block that runs past its page (RAM's end, where the scratch
// pad follows in host memory; VU0 data memory) or is not word aligned is
// neither read nor written: the call takes its null path with a warning.
TEST_F(EeDeci2, BlocksReachingPastTheirPageAreLeftAlone)
{
	const uint32_t scratchMark = 0x5CA7C4ED;
	std::memcpy(eeMemBase->Scratch, &scratchMark, 4);
	// A send block spans five words, 20 bytes. At EeRamSize - 12 its word 3 would fall on the
	// first scratch pad word, so a stray clear would wipe the mark; at EeRamSize - 16 only word 4
	// crosses the end.
	const uint32_t sendCases[] = {EeRamSize - 12, EeRamSize - 16, 0x11004FF4, Block + 2};
	for (uint32_t at : sendCases)
	{
		SCOPED_TRACE(at);
		KvTest::ConsoleCapture console(true);
		deci2Address = at;
		EXPECT_EQ(deci2ParameterBlock(at, Deci2SendBlockSize), nullptr);
		EXPECT_EQ(Deci2Call(3, nullptr), 1);
		EXPECT_TRUE(console.saw(L"Deci2Call.Send >"));
	}
	uint32_t mark;
	std::memcpy(&mark, eeMemBase->Scratch, 4);
	EXPECT_EQ(mark, scratchMark);
	// Exactly 20 bytes before the end is the last position that fits, and it must still be
	// accepted.
	EXPECT_EQ(deci2ParameterBlock(EeRamSize - 20, Deci2SendBlockSize),
		reinterpret_cast<uint32_t*>(&eeMemBase->Main[EeRamSize - 20]));

	// Open through SYSCALL with its block across RAM's end: nothing is read.
	std::memset(eeMemBase->Scratch, 0x77, 8);
	KvTest::ConsoleCapture console(true);
	deci2Handler = 9;
	deci2Address = 0x1234;
	cpuRegs.GPR[3].UD[0] = 0x7C;
	cpuRegs.GPR[4].UD[0] = 1;
	// The three parameter words start 8 bytes before RAM's end, so the third, the handler, would
	// come from the scratch pad as 0x77777777 if it were read.
	cpuRegs.GPR[5].UD[0] = 0x80000000 | (EeRamSize - 8);
	cpuRegs.code = 0x0000000C;
	cpuRegs.pc = ProgramBase + 4;
	EeInterp::SYSCALL();
	EXPECT_EQ(deci2Handler, 0u);
	EXPECT_EQ(deci2Address, 0x1234u) << "the null open keeps the block address";
	EXPECT_TRUE(console.saw(L"Deci2Call.Open > NULL address ignored."));
	std::memset(eeMemBase->Scratch, 0, 8);
}

// The switch controls the console echo alone. The text must still reach deci2Buffer while it is
// off.
TEST_F(EeDeci2, SendIsSilentWhileTheSourceIsOff)
{
	ConsoleLogs.EEout.Enabled = false;
	std::memcpy(&eeMemBase->Main[TextBase + 12], "quiet", 6);
	prepareSend(12 + 5);
	KvTest::ConsoleCapture console;
	EXPECT_EQ(Deci2Call(3, nullptr), 1);
	EXPECT_STREQ(deci2Buffer, "quiet");
	EXPECT_TRUE(console.lines().empty());
	ConsoleLogs.EEout.Enabled = true;
}
