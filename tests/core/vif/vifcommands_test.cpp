// The VIF command processor: each command through transfer blocks built
// here, streams split at every word boundary, the VIF0/VIF1 differences,
// MPG wrap, UNPACK across blocks, waits, interrupts and unknown commands.

#include "vif/VifCommands.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "gs/Gif.h"
#include "hw/Hw.h"
#include "settings/Config.h"
#include "vif/Vif.h"
#include "vif/VifHw.h"
#include "vif/newVif.h"
#include "vu/MTVU.h"
#include "vu/VUmicro.h"

#include "support/ConsoleCapture.h"
#include "support/NullVuProvider.h"

#include "gs/Gif.h"
#include "support/NullVuProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
	alignas(16) uint8_t vu0Mem[Vu0MemorySize];
	alignas(16) uint8_t vu1Mem[Vu1MemorySize];
	alignas(16) uint8_t vu0Micro[Vu0MemorySize];
	alignas(16) uint8_t vu1Micro[Vu1MemorySize];

	constexpr uint32_t Stat_VEW = 1u << 2;
	constexpr uint32_t GifStat = 0x10003020;

	uint32_t vifcode(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0, bool ibit = false)
	{
		return (ibit ? 0x80000000u : 0) | (cmd << 24) | ((num & 0xFF) << 16) | (imm & 0xFFFF);
	}

	// Records the micro-memory ranges an MPG clears.
	struct RecordingVuProvider : KvTest::NullVuProvider
	{
		std::vector<std::pair<uint32_t, uint32_t>> cleared;
		const char* GetShortName() const override { return "recording"; }
		void Clear(uint32_t offset, uint32_t size) override { cleared.push_back({offset, size}); }
	};

	class VifCommandsTest : public ::testing::Test
	{
	protected:
		BaseVuCpuProvider* savedVu0 = nullptr;
		BaseVuCpuProvider* savedVu1 = nullptr;
		RecordingVuProvider recorder;
		// Micro programs are started, not run: the VIF's side is under test.
		KvTest::NullVuProvider idleVu0{0}, idleVu1{1};
		uint8_t* savedData[2] = {};
		uint8_t* savedMicro[2] = {};

		void SetUp() override
		{
			savedVu0 = vu0Provider;
			savedVu1 = vu1Provider;
			for (int i = 0; i < 2; ++i)
			{
				savedData[i] = vuUnitRegs(i).dataMemory;
				savedMicro[i] = vuUnitRegs(i).microMemory;
			}
			reset();
		}

		// Every unit the VIF touches back to its start state.
		void reset()
		{
			VU0.dataMemory = vu0Mem;
			VU1.dataMemory = vu1Mem;
			VU0.microMemory = vu0Micro;
			VU1.microMemory = vu1Micro;
			std::memset(vu0Mem, 0, sizeof(vu0Mem));
			std::memset(vu1Mem, 0, sizeof(vu1Mem));
			std::memset(vu0Micro, 0, sizeof(vu0Micro));
			std::memset(vu1Micro, 0, sizeof(vu1Micro));
			std::memset(eeHwImage, 0, sizeof(eeHwImage));
			gifUnit.Reset(false); // no path holds data from an earlier case
			std::memset(&cpuRegs, 0, sizeof(cpuRegs));
			eeNextEventCycle = 0;
			EmuConfig.Gamefixes.bitset = 0;
			EmuConfig.Cpu.Recompiler.UseZavedER1 = false;
			EmuConfig.Speedhacks.vuThread = false;
			vif0Reset();
			vif1Reset();
			vif0Cycles = vif1Cycles = 0;
			gifUnit.Reset(false);
			vu0Provider = &idleVu0;
			vu1Provider = &idleVu1;
		}

		void TearDown() override
		{
			vu0Provider = savedVu0;
			vu1Provider = savedVu1;
			for (int i = 0; i < 2; ++i)
			{
				vuUnitRegs(i).dataMemory = savedData[i];
				vuUnitRegs(i).microMemory = savedMicro[i];
			}
			EmuConfig.Cpu.Recompiler.UseZavedER1 = false;
			EmuConfig.Speedhacks.vuThread = false;
		}

		static bool feed(unsigned vif, const std::vector<uint32_t>& words, size_t from = 0, size_t to = SIZE_MAX)
		{
			to = std::min(to, words.size());
			if (from >= to)
				return true;
			return vif ? vif1TransferBlock(words.data() + from, int(to - from), false)
					   : vif0TransferBlock(words.data() + from, int(to - from), false);
		}

		static void startChannel(unsigned vif, uint32_t qwc)
		{
			vifChcr(vif) = 1u << 8 | 1; // STR, from memory
			vifQwc(vif) = qwc;
		}

		static bool eventPending(unsigned source) { return (cpuRegs.pendingEvents >> source) & 1; }
	};

	// A stream of every command that works without waiting, with data that
	// land in registers, row/column, micro memory and data memory.
	std::vector<uint32_t> everyCommandStream(unsigned vif)
	{
		std::vector<uint32_t> w = {
			vifcode(0x01, 0, 0x0404),                                               // STCYCL CL 4 WL 4
			vifcode(0x05, 0, 1),                                                    // STMOD offset
			vifcode(0x04, 0, 0x123),                                                // ITOP
			vifcode(0x07, 0, 0xBEEF),                                               // MARK
			vifcode(0x20), 0xE4E4E4E4,                                              // STMASK
			vifcode(0x30), 1, 2, 3, 4,                                              // STROW
			vifcode(0x31), 5, 6, 7, 8,                                              // STCOL
			vifcode(0x4A, 2, 0x10), 0x11111111, 0x22222222, 0x33333333, 0x44444444, // MPG
			vifcode(0x7C, 2, 0x20),                                                 // UNPACK V4-32, masked
		};
		for (uint32_t i = 0; i < 8; ++i)
			w.push_back(0x100 * (i + 1));
		w.push_back(vifcode(0x01, 0, 0x0201)); // STCYCL CL 1 WL 2 (filling)
		w.push_back(vifcode(0x05, 0, 2));      // STMOD difference
		w.push_back(vifcode(0x6E, 5, 0x40));   // UNPACK V4-8, 5 quadwords from 3 elements
		w.push_back(0x04030201);
		w.push_back(0x08070605);
		w.push_back(0x0C0B0A09);
		if (vif)
		{
			w.push_back(vifcode(0x03, 0, 0x200)); // BASE
			w.push_back(vifcode(0x02, 0, 0x100)); // OFFSET
			w.push_back(vifcode(0x50, 0, 1));     // DIRECT, one quadword
			for (int i = 0; i < 4; ++i)
				w.push_back(0xD0 + i);
		}
		w.push_back(vifcode(0x00));
		return w;
	}

	TEST_F(VifCommandsTest, EveryCommandGivesTheSameResultSplitAtEveryWord)
	{
		for (unsigned vif = 0; vif < 2; ++vif)
		{
			const std::vector<uint32_t> stream = everyCommandStream(vif);
			uint8_t* mem = vif ? vu1Mem : vu0Mem;
			uint8_t* micro = vif ? vu1Micro : vu0Micro;
			const uint32_t memSize = vif ? Vu1MemorySize : Vu0MemorySize;

			reset();
			feed(vif, stream);
			const std::vector<uint8_t> wholeMem(mem, mem + memSize), wholeMicro(micro, micro + memSize);
			VifRegisters wholeRegs;
			std::memcpy(&wholeRegs, &vifRegsOf(vif), sizeof(VifRegisters));
			const VifState whole = vifStateOf(vif);

			// What the stream does.
			EXPECT_EQ(0u, whole.command);
			EXPECT_EQ(0xBEEFu, wholeRegs.mark);
			EXPECT_EQ(0x123u, wholeRegs.itops);
			EXPECT_EQ(0xE4E4E4E4u, wholeRegs.mask);
			EXPECT_EQ(2u, wholeRegs.mode);
			EXPECT_EQ(1u, wholeRegs.cycle.cl);
			EXPECT_EQ(2u, wholeRegs.cycle.wl);
			EXPECT_EQ(8u, whole.column[3]);
			EXPECT_EQ(0x33333333u, *reinterpret_cast<const uint32_t*>(&wholeMicro[0x10 * 8 + 8]));
			EXPECT_NE(0, std::memcmp(wholeMem.data() + 0x200, std::vector<uint8_t>(32).data(), 32));
			EXPECT_NE(0, std::memcmp(wholeMem.data() + 0x400, std::vector<uint8_t>(80).data(), 80));
			if (vif)
			{
				EXPECT_EQ(0x200u, wholeRegs.base);
				EXPECT_EQ(0x100u, wholeRegs.ofst);
				EXPECT_EQ(0x200u, wholeRegs.tops);
			}

			for (size_t a = 0; a <= stream.size(); ++a)
				for (size_t b = a; b <= stream.size(); b += 3)
				{
					reset();
					feed(vif, stream, 0, a);
					feed(vif, stream, a, b);
					feed(vif, stream, b);
					SCOPED_TRACE(::testing::Message() << "vif " << vif << " split at " << a << ", " << b);
					ASSERT_EQ(0, std::memcmp(mem, wholeMem.data(), memSize));
					ASSERT_EQ(0, std::memcmp(micro, wholeMicro.data(), memSize));
					ASSERT_EQ(0, std::memcmp(&vifRegsOf(vif), &wholeRegs, sizeof(VifRegisters)));
					ASSERT_EQ(0, std::memcmp(vifStateOf(vif).row, whole.row, 32));
					ASSERT_EQ(0u, vifStateOf(vif).command);
				}
		}
	}

	TEST_F(VifCommandsTest, StrowSplitCompletesBeforeTheNextVifcode)
	{
		const std::vector<uint32_t> first = {vifcode(0x30), 10, 20};
		const std::vector<uint32_t> second = {30, 40, vifcode(0x07, 0, 0x1234)};
		feed(0, first);
		EXPECT_EQ(0x30u, vif0State.command);
		EXPECT_EQ(2u, vif0State.dataAddress);
		EXPECT_EQ(0u, vif0Regs.mark);
		feed(0, second);
		const uint32_t row[4] = {10, 20, 30, 40};
		EXPECT_EQ(0, std::memcmp(vif0State.row, row, 16));
		EXPECT_EQ(0x1234u, vif0Regs.mark);
		EXPECT_TRUE(vif0Regs.stat & (1u << 6));
	}

	TEST_F(VifCommandsTest, MarkKeepsTheLowHalfOnly)
	{
		feed(1, {vifcode(0x07, 0xFF, 0xABCD)});
		EXPECT_EQ(0xABCDu, vif1Regs.mark);
	}

	TEST_F(VifCommandsTest, Vif0TreatsVif1OnlyCommandsAsUnknown)
	{
		const uint32_t vif1Only[] = {0x02, 0x03, 0x06, 0x11, 0x13, 0x50, 0x51};
		for (uint32_t cmd : vif1Only)
		{
			reset();
			KvTest::ConsoleCapture capture;
			startChannel(0, 1);
			EXPECT_FALSE(feed(0, {vifcode(cmd, 0, 5), vifcode(0x07, 0, 9)})) << cmd;
			EXPECT_TRUE(vif0Regs.stat & (1u << 13)) << "ER1";
			EXPECT_EQ(2u, vif0State.stallReason);
			EXPECT_EQ(0u, vif0Regs.mark) << "the VIF stops after the unknown command";
			EXPECT_EQ(1, capture.count(wxString::Format(L"Vif0: Unknown VifCmd! [%x]", cmd)));
		}
		// The same codes do their work on VIF1.
		reset();
		feed(1, {vifcode(0x03, 0, 0x155)});
		EXPECT_EQ(0x155u, vif1Regs.base);
		EXPECT_FALSE(vif1Regs.stat & (1u << 13));
	}

	TEST_F(VifCommandsTest, UnknownCommandsWithErrorMaskAreConsumedSilently)
	{
		for (uint32_t cmd : {0x67u, 0x77u, 0x7Bu, 0x08u, 0x4Bu})
		{
			reset();
			KvTest::ConsoleCapture capture;
			vif1Regs.err = 1u << 2; // ME1
			startChannel(1, 1);
			EXPECT_TRUE(feed(1, {vifcode(cmd, 0xFF, 0xFFFF), vifcode(0x07, 0, 9)}));
			EXPECT_EQ(9u, vif1Regs.mark);
			EXPECT_FALSE(vif1Regs.stat & (1u << 13));
			EXPECT_TRUE(capture.lines().empty());
		}
	}

	TEST_F(VifCommandsTest, MpgWrapsAtTheEndOfMicroMemoryOnBothPaths)
	{
		std::vector<uint32_t> words = {vifcode(0x4A, 0, 0x1FF)};
		for (uint32_t i = 0; i < 512; ++i)
			words.push_back(0xA0000000 + i);
		vu0Provider = &recorder;
		feed(0, words);
		const uint32_t* micro = reinterpret_cast<const uint32_t*>(vu0Micro);
		EXPECT_EQ(0xA0000000u, micro[1022]);
		EXPECT_EQ(0xA0000001u, micro[1023]);
		EXPECT_EQ(0xA0000002u, micro[0]);
		EXPECT_EQ(0xA00001FFu, micro[509]);
		EXPECT_EQ(0u, micro[510]);
		EXPECT_EQ(2040u, vif0State.dataAddress);
		// Both pieces are cleared of stale code.
		const std::vector<std::pair<uint32_t, uint32_t>> cleared = {{4088, 8}, {0, 2040}};
		EXPECT_EQ(cleared, recorder.cleared);

		// VIF1 on the VU1 thread: the same split at 16 KB.
		for (bool thread : {false, true})
		{
			reset();
			EmuConfig.Cpu.Recompiler.UseZavedER1 = thread;
			EmuConfig.Speedhacks.vuThread = thread;
			words[0] = vifcode(0x4A, 0, 0x7FF);
			feed(1, words);
			mtvuThread.WaitForVu();
			const uint32_t* micro1 = reinterpret_cast<const uint32_t*>(vu1Micro);
			EXPECT_EQ(0xA0000000u, micro1[4094]) << thread;
			EXPECT_EQ(0xA0000001u, micro1[4095]) << thread;
			EXPECT_EQ(0xA0000002u, micro1[0]) << thread;
			EXPECT_EQ(0xA00001FFu, micro1[509]) << thread;
			EXPECT_EQ(2040u, vif1State.dataAddress) << thread;
		}
	}

	// Micro memory with guard bytes right after it, as the VU's data memory
	// follows it in the reserve: an MPG that runs past the end must wrap to
	// the start and leave the guard alone, inline and on the VU1 thread.
	TEST_F(VifCommandsTest, MpgPastTheEndWrapsAndNeverWritesPastTheMicroMemory)
	{
		constexpr uint32_t GuardBytes = 64;
		constexpr uint8_t GuardFill = 0xEE;
		struct Case
		{
			unsigned vif;
			bool thread;
			uint32_t imm;   // start, in 8-byte instructions
			uint32_t num;   // instructions
			size_t splitAt; // data words in the first transfer block
		} cases[] = {
			{0, false, 0x1FE, 4, 8}, // one block: 16 bytes to the end of 4 KB, 16 wrapped
			{0, false, 0x1FF, 2, 2}, // the second block starts exactly at the end
			{1, false, 0x7FE, 4, 8}, // the same at 16 KB
			{1, false, 0x7FF, 2, 2},
			{1, true, 0x7FE, 4, 8}, // queued for the VU1 thread
			{1, true, 0x7FF, 2, 2},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << "VIF" << c.vif << (c.thread ? " thread" : " inline") << " imm "
											<< c.imm << " split " << c.splitAt);
			reset();
			EmuConfig.Cpu.Recompiler.UseZavedER1 = c.thread;
			EmuConfig.Speedhacks.vuThread = c.thread;
			const uint32_t size = c.vif ? Vu1MemorySize : Vu0MemorySize;
			alignas(16) static uint8_t guarded[Vu1MemorySize + GuardBytes];
			std::memset(guarded, 0, size);
			std::memset(guarded + size, GuardFill, GuardBytes);
			vuUnitRegs(c.vif).microMemory = guarded;

			std::vector<uint32_t> words = {vifcode(0x4A, c.num, c.imm)};
			for (uint32_t i = 0; i < 2 * c.num; ++i)
				words.push_back(0xB0000000 + i);
			feed(c.vif, words, 0, 1 + c.splitAt);
			feed(c.vif, words, 1 + c.splitAt);
			mtvuThread.WaitForVu();

			const uint32_t* micro = reinterpret_cast<const uint32_t*>(guarded);
			const uint32_t start = c.imm * 2, end = size / 4, wrapped = 2 * c.num - (end - start);
			EXPECT_EQ(0u, micro[start - 1]) << "nothing before the start";
			for (uint32_t i = 0; i < 2 * c.num; ++i)
				EXPECT_EQ(0xB0000000 + i, micro[(start + i) % end]) << "word " << i;
			EXPECT_EQ(0u, micro[wrapped]) << "nothing after the wrapped part";
			EXPECT_EQ(GuardBytes, std::count(guarded + size, guarded + size + GuardBytes, GuardFill))
				<< "bytes past the micro memory written";
			EXPECT_EQ(4 * wrapped, vifStateOf(c.vif).dataAddress);
		}
	}

	TEST_F(VifCommandsTest, MpgWaitsForABusyVu)
	{
		startChannel(0, 4);
		vif0Regs.stat |= Stat_VEW;
		EXPECT_FALSE(feed(0, {vifcode(0x4A, 1, 0), 1, 2}));
		EXPECT_EQ(0x4Au, vif0State.command);
		EXPECT_EQ(0u, vif0State.commandPhase) << "the MPG is retried after the VU has finished";
		EXPECT_TRUE(vif0State.waitingForVu);
		EXPECT_EQ(3u, vif0State.blockWords);
	}

	TEST_F(VifCommandsTest, UnpackWithFillingWritesEveryQuadword)
	{
		// V4-32, NUM 4, CL 1 WL 2: 8 data words; the source moves after the first and the third.
		std::vector<uint32_t> w = {vifcode(0x01, 0, 0x0201), vifcode(0x6C, 4, 0)};
		for (uint32_t i = 0; i < 8; ++i)
			w.push_back(i + 1);
		w.push_back(vifcode(0x07, 0, 7));
		feed(0, w);
		const uint32_t* q = reinterpret_cast<const uint32_t*>(vu0Mem);
		const uint32_t expect[16] = {1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 0, 0, 0, 0};
		EXPECT_EQ(0, std::memcmp(q, expect, sizeof(expect)));
		EXPECT_EQ(7u, vif0Regs.mark) << "exactly the 8 data words were taken";

		// NUM 3, CL 1 WL 4: the partial cycle reads min(NUM % WL, CL) = 1 element.
		reset();
		feed(0, {vifcode(0x01, 0, 0x0401), vifcode(0x6C, 3, 0), 1, 2, 3, 4, vifcode(0x07, 0, 9)});
		EXPECT_EQ(9u, vif0Regs.mark) << "exactly the 4 data words were taken";
		EXPECT_EQ(0, std::memcmp(q, expect, 16));
	}

	// VIF1's FLG bit adds TOPS to the UNPACK's address.
	TEST_F(VifCommandsTest, Vif1UnpackWithFlgAddsTops)
	{
		vif1Regs.tops = 0x40;
		feed(1, {vifcode(0x6C, 1, 0x8010), 0x11, 0x22, 0x33, 0x44, vifcode(0x6C, 1, 0x0010), 0x55, 0x66, 0x77, 0x88});
		EXPECT_EQ(0x11u, reinterpret_cast<const uint32_t*>(vu1Mem + 0x50 * 16)[0]);
		EXPECT_EQ(0x55u, reinterpret_cast<const uint32_t*>(vu1Mem + 0x10 * 16)[0]);
	}

	// With VU1 on its thread STROW hands the row to the thread's copy, and an
	// UNPACK that changes the row (difference mode) hands on the new one.
	TEST_F(VifCommandsTest, StrowAndUnpackRowsReachTheVu1Thread)
	{
		EmuConfig.Cpu.Recompiler.UseZavedER1 = true;
		EmuConfig.Speedhacks.vuThread = true;
		feed(1, {vifcode(0x30), 1, 2, 3, 4});
		mtvuThread.WaitForVu();
		const uint32_t row[4] = {1, 2, 3, 4};
		EXPECT_EQ(0, std::memcmp(mtvuThread.vifCopy, row, 16));
		feed(1, {vifcode(0x05, 0, 2), vifcode(0x6C, 1, 0), 10, 20, 30, 40});
		mtvuThread.WaitForVu();
		const uint32_t sum[4] = {11, 22, 33, 44};
		EXPECT_EQ(0, std::memcmp(vif1State.row, sum, 16));
		EXPECT_EQ(0, std::memcmp(mtvuThread.vifCopy, sum, 16));
	}

	TEST_F(VifCommandsTest, UnpackWithWl0AndCl4IsDropped)
	{
		feed(1, {vifcode(0x01, 0, 0x0004), vifcode(0x6C, 1, 0), vifcode(0x07, 0, 0x42), 0, 0, 0});
		EXPECT_EQ(0x42u, vif1Regs.mark) << "the data words are read as vifcodes";
		EXPECT_EQ(0u, vif1State.command);
		EXPECT_EQ(0, vu1Mem[0]);
	}

	TEST_F(VifCommandsTest, UnpackSplitInSkippingModeRunsOnceFromTheBuffer)
	{
		// V2-16, NUM 6, CL 3 WL 2 (skipping): quadwords at 0, 1, 3, 4, 6, 7.
		std::vector<uint32_t> w = {vifcode(0x01, 0, 0x0203), vifcode(0x65, 6, 0x10)};
		for (uint32_t i = 0; i < 6; ++i)
			w.push_back((i + 1) | (0x8000 + i) << 16);
		feed(1, w, 0, 4);
		EXPECT_EQ(4u, vif1Regs.num) << "NUM counts down by the elements buffered";
		EXPECT_EQ(8u, nVif[1].bufferBytes);
		EXPECT_EQ(0, vu1Mem[0x100]) << "nothing is written before all data are there";
		feed(1, w, 4);
		EXPECT_EQ(0u, vif1Regs.num);
		EXPECT_EQ(0u, nVif[1].bufferBytes);
		const uint32_t* q = reinterpret_cast<const uint32_t*>(vu1Mem + 0x100);
		const unsigned slots[] = {0, 1, 3, 4, 6, 7};
		for (unsigned e = 0; e < 6; ++e)
		{
			EXPECT_EQ(e + 1, q[slots[e] * 4]) << e;
			EXPECT_EQ(0xFFFF8000u + e, q[slots[e] * 4 + 1]) << e;
		}
		EXPECT_EQ(0u, q[2 * 4]);
	}

	TEST_F(VifCommandsTest, UnpackSetupForgetsStaleBufferedBytes)
	{
		const std::vector<uint8_t> junk(100, 0xEE);
		nVif[0].Append(junk.data(), junk.size());
		feed(0, {vifcode(0x6C, 1, 0), 1, 2});
		feed(0, {3, 4});
		const uint32_t expect[4] = {1, 2, 3, 4};
		EXPECT_EQ(0, std::memcmp(vu0Mem, expect, 16));
	}

	TEST_F(VifCommandsTest, MscalQueuesAndStartsWithTheDoubleBuffer)
	{
		vu1Provider = savedVu1; // this program runs on the VU1 interpreter
		vif1Regs.itops = 0x2A;
		// A program at 0x200 that ends after two pairs (NOP with the E bit, then NOP).
		const uint32_t program[4] = {0x8000033C, 0x400002FF, 0x8000033C, 0x000002FF};
		std::memcpy(vu1Micro + 0x200, program, sizeof(program));
		feed(1, {vifcode(0x03, 0, 0x10), vifcode(0x02, 0, 0x20), vifcode(0x14, 0, 0x40)});
		EXPECT_FALSE(vif1Regs.stat & Stat_VEW) << "the program ran to its end, which clears VEW";
		EXPECT_EQ(0x2Au, vif1Regs.itop);
		EXPECT_EQ(0x10u, vif1Regs.top) << "TOP from TOPS = BASE after OFFSET";
		EXPECT_EQ(0x30u, vif1Regs.tops) << "TOPS = BASE + OFST";
		EXPECT_TRUE(vif1Regs.stat & (1u << 7)) << "DBF";
		EXPECT_FALSE(vif1State.programQueued) << "started at the end of the block";
		EXPECT_EQ(0x200u, vif1State.queuedStartAddress);
		EXPECT_EQ(0x210u, VU1.VI[REG_TPC].UL) << "the program ran from 0x200 to its end";
		EXPECT_TRUE(eventPending(EeEvent_Vif1VuFinish));

		// The next one takes the other half: TOP from the old TOPS, TOPS = BASE, DBF clear.
		feed(1, {vifcode(0x14, 0, 0x40)});
		EXPECT_EQ(0x30u, vif1Regs.top);
		EXPECT_EQ(0x10u, vif1Regs.tops);
		EXPECT_FALSE(vif1Regs.stat & (1u << 7)) << "DBF";
	}

	TEST_F(VifCommandsTest, MscalWhileTheVuRunsWaitsForItsEnd)
	{
		startChannel(1, 1);
		vif1Regs.stat |= Stat_VEW | (1u << 7);
		vif1Regs.base = 0x100;
		vif1Regs.tops = 0x180;
		vif1Regs.itops = 5;
		EXPECT_FALSE(feed(1, {vifcode(0x14, 0, 8), vifcode(0x07, 0, 1)}));
		EXPECT_EQ(0x14u, vif1State.command) << "kept for the VU-finish event";
		EXPECT_TRUE(vif1State.waitingForVu);
		EXPECT_EQ(0u, vif1Regs.mark);
		EXPECT_EQ(1u, vif1State.blockWords) << "the MSCAL word is consumed";

		// The VU ends: the start goes at once (no later block may come).
		vif1Regs.stat &= ~Stat_VEW;
		vif1State.waitingForVu = false;
		vifExecQueuedMicro(1);
		EXPECT_EQ(0u, vif1State.command);
		EXPECT_FALSE(vif1State.programQueued) << "started";
		EXPECT_EQ(64u, vif1State.queuedStartAddress);
		EXPECT_TRUE(vif1Regs.stat & Stat_VEW);
		EXPECT_TRUE(eventPending(EeEvent_Vif1VuFinish));
		EXPECT_EQ(5u, vif1Regs.itop);
		EXPECT_EQ(0x180u, vif1Regs.top);
		EXPECT_EQ(0x100u, vif1Regs.tops) << "DBF was set: TOPS = BASE";
		EXPECT_FALSE(vif1Regs.stat & (1u << 7));
	}

	// Without DMA (FIFO writes) a start behind a busy VU keeps the words after
	// it, also those of later writes, up to the unit's buffer (a full buffer
	// is reported in a few lines, not one per write), and runs them in order
	// once the VU has ended.
	TEST_F(VifCommandsTest, FifoWordsBehindAStartThatWaitsAreKeptUntilTheVuEnds)
	{
		KvTest::ConsoleCapture capture;
		vif1Regs.stat |= Stat_VEW;
		const uint32_t first[4] = {vifcode(0x14, 0, 8), vifcode(0x07, 0, 1), 0, 0};
		vifTransferFifoWords(1, first, 4);
		EXPECT_TRUE(vif1State.waitingForVu);
		EXPECT_EQ(0x14u, vif1State.command);
		EXPECT_EQ(0u, vif1Regs.mark) << "the MARK behind the start waits";
		EXPECT_EQ(12u, nVif[1].bufferBytes);

		const uint32_t nops[4] = {};
		for (int i = 0; i < 300; ++i)
			vifKeepFifoWords(1, nops, 4);
		EXPECT_EQ(nVifBufferSize, nVif[1].bufferBytes);
		EXPECT_LE(capture.countStartingWith(L"VIF1 FIFO full while VU1 runs"), 7);
		EXPECT_GE(capture.countStartingWith(L"VIF1 FIFO full while VU1 runs"), 1);

		// The VU ends: the start goes at once, then the kept words.
		vif1Regs.stat &= ~Stat_VEW;
		vif1State.waitingForVu = false;
		vifExecQueuedMicro(1);
		vifResumeFifoWords(1);
		EXPECT_EQ(64u, vif1State.queuedStartAddress);
		EXPECT_FALSE(vif1State.programQueued);
		EXPECT_EQ(1u, vif1Regs.mark);
		EXPECT_EQ(0u, nVif[1].bufferBytes);
		EXPECT_EQ(0u, vif1State.command);
	}

	TEST_F(VifCommandsTest, ItopsOverrunIsReportedAndMasked)
	{
		KvTest::ConsoleCapture capture;
		vif0Regs.itops = 0x1FF;
		feed(0, {vifcode(0x17)});
		EXPECT_EQ(0xFFu, vif0Regs.itop);
		EXPECT_EQ(0xFFFFFFFFu, vif0State.queuedStartAddress);
		EXPECT_EQ(1, capture.count(L"VIF0 ITOP overrun! 1ff"));
	}

	TEST_F(VifCommandsTest, FlushesWaitForTheVuAndThePaths)
	{
		// FLUSHE behind a busy VU: the word goes, the VIF stops.
		startChannel(0, 1);
		vif0Regs.stat |= Stat_VEW;
		EXPECT_FALSE(feed(0, {vifcode(0x10), vifcode(0x07, 0, 1)}));
		EXPECT_TRUE(vif0State.waitingForVu);
		EXPECT_EQ(1u, vif0State.stallReason);
		EXPECT_EQ(0u, vif0Regs.mark);

		// FLUSH waits for PATH1/2 (APATH 1 or 2), FLUSHA for any active path.
		struct Case
		{
			uint32_t cmd;
			unsigned apath;
			bool waits;
		} cases[] = {{0x11, 1, true}, {0x11, 2, true}, {0x11, 3, false}, {0x11, 0, false},
			{0x13, 3, true}, {0x13, 1, true}, {0x13, 0, false}};
		for (const Case& c : cases)
		{
			reset();
			startChannel(1, 1);
			eeHwReg32(GifStat) = c.apath << 10;
			const bool went = feed(1, {vifcode(c.cmd), vifcode(0x07, 0, 1)});
			SCOPED_TRACE(::testing::Message() << std::hex << c.cmd << " apath " << c.apath);
			EXPECT_EQ(!c.waits, went);
			EXPECT_EQ(c.waits, (vif1Regs.stat & (1u << 3)) != 0) << "VGW";
			EXPECT_EQ(c.waits ? 2u : 0u, vif1State.blockWords) << "a wait leaves the word in the block";
			EXPECT_EQ(c.waits ? c.cmd : 0u, vif1State.command);
		}
	}

	TEST_F(VifCommandsTest, FlushAndMscalfWaitForAPathWithDataLeft)
	{
		// PATH1 (index 0) in the middle of a packet, PATH3 with data left.
		struct Case
		{
			uint32_t cmd;
			unsigned path;
			bool waits;
		} cases[] = {{0x11, 0, true}, {0x11, 2, false}, {0x13, 2, true}, {0x15, 1, true}, {0x15, 2, false}};
		for (const Case& c : cases)
		{
			reset();
			startChannel(1, 1);
			GifPath& path = gifUnit.path[c.path];
			const GifPathState savedState = path.state;
			path.state = GifPathState::Packed;
			const bool went = feed(1, {vifcode(c.cmd, 0, 4), vifcode(0x07, 0, 1)});
			path.state = savedState;
			SCOPED_TRACE(::testing::Message() << std::hex << c.cmd << " path " << c.path);
			EXPECT_EQ(!c.waits, went);
			EXPECT_EQ(c.waits, (vif1Regs.stat & (1u << 3)) != 0) << "VGW";
			// MSCALF starts its program even while it makes the VIF wait for the paths.
			if (c.cmd == 0x15)
			{
				EXPECT_TRUE(vif1Regs.stat & Stat_VEW);
				EXPECT_EQ(32u, VU1.VI[REG_TPC].UL);
			}
		}
	}

	TEST_F(VifCommandsTest, AWaitOutsideADmaEndsTheBlockInsteadOfSpinning)
	{
		eeHwReg32(GifStat) = 1u << 10;
		EXPECT_TRUE(feed(1, {vifcode(0x11), vifcode(0x07, 0, 1)}));
		EXPECT_EQ(0x11u, vif1State.command);
		EXPECT_EQ(0u, vif1Regs.mark);
	}

	TEST_F(VifCommandsTest, InterruptBitStopsAfterTheCommandIsDone)
	{
		startChannel(0, 2);
		EXPECT_FALSE(feed(0, {vifcode(0x30, 0, 0, true), 1, 2, 3, 4, vifcode(0x07, 0, 1), 0, 0}));
		EXPECT_EQ(1u, vif0State.interruptsPending);
		EXPECT_EQ(4u, vif0State.row[3]) << "the command's data are taken";
		EXPECT_EQ(0u, vif0Regs.mark) << "the next vifcode is not read";
		EXPECT_EQ(2u, vif0State.stallReason);
		EXPECT_TRUE(vif0State.stalled);

		// The i-bit masked by ERR.MII is not counted.
		reset();
		vif0Regs.err = 1;
		feed(0, {vifcode(0x07, 0, 3, true), vifcode(0x04, 0, 9)});
		EXPECT_EQ(0u, vif0State.interruptsPending);
		EXPECT_EQ(9u, vif0Regs.itops);

		// Outside a DMA the pending interrupt keeps the next vifcode back too.
		reset();
		feed(1, {vifcode(0x07, 0, 3, true), vifcode(0x04, 0, 9)});
		EXPECT_EQ(3u, vif1Regs.mark);
		EXPECT_EQ(0u, vif1Regs.itops);
	}

	TEST_F(VifCommandsTest, NopBeforeMskpath3Stalls)
	{
		startChannel(1, 1);
		EXPECT_FALSE(feed(1, {vifcode(0x00), vifcode(0x06, 0, 0x8000), 0, 0}));
		EXPECT_EQ(1u, vif1State.stallReason);
		EXPECT_EQ(0u, vif1Regs.mskpath3);
		vif1State.stalled = false;
		feed(1, {vifcode(0x06, 0, 0x8000)});
		EXPECT_EQ(1u, vif1Regs.mskpath3);
		EXPECT_TRUE(eeHwReg32(GifStat) & 2) << "M3P";
		feed(1, {vifcode(0x06, 0, 0)});
		EXPECT_EQ(0u, vif1Regs.mskpath3);
		EXPECT_FALSE(eeHwReg32(GifStat) & 2);
	}

	TEST_F(VifCommandsTest, DirectHandsItsQuadwordsToPath2AndLetsTheGifRun)
	{
		startChannel(1, 3);
		EXPECT_FALSE(feed(1, {vifcode(0x51, 0, 2), 1, 2, 3, 4, 5, 6, 7, 8, vifcode(0x07, 0, 1), 0, 0, 0}));
		EXPECT_EQ(0u, vif1State.command);
		EXPECT_EQ(0u, vif1State.dataWords);
		EXPECT_EQ(1u, vif1State.stallReason) << "a finished DIRECT stops the VIF";
		EXPECT_EQ(0u, vif1Regs.mark);
		EXPECT_FALSE(vif1Regs.stat & (1u << 3));

		// IMMEDIATE 0 means 65536 quadwords: a block of 8 words is only the start.
		reset();
		feed(1, {vifcode(0x50, 0, 0), 1, 2, 3, 4, 5, 6, 7, 8});
		EXPECT_EQ(0x40000u - 8, vif1State.dataWords);
		EXPECT_EQ(0x50u, vif1State.command);
	}

	TEST_F(VifCommandsTest, TransferBlockAccountsTheWordsConsumed)
	{
		// A chain block (cnt tag) of 3 quadwords whose second command stalls.
		vifChcr(1) = 1u << 8 | 1u << 2 | 1 | 1u << 28;
		vifQwc(1) = 3;
		vifMadr(1) = 0x1000;
		vif1Regs.stat |= Stat_VEW;
		const std::vector<uint32_t> w = {vifcode(0x00), vifcode(0x00), vifcode(0x00), vifcode(0x00),
			vifcode(0x01, 0, 0x101), vifcode(0x10), vifcode(0x00), vifcode(0x00), 0, 0, 0, 0};
		EXPECT_FALSE(feed(1, w));
		// 6 words: one whole quadword and two words of the next.
		EXPECT_EQ(2u, vifQwc(1));
		EXPECT_EQ(0x1010u, vifMadr(1));
		EXPECT_EQ(0x1010u, vifTadr(1)) << "a cnt tag's TADR follows MADR";
		EXPECT_EQ(2u, vif1State.vifoffset);
		EXPECT_TRUE(vif1State.offsetPending);
		EXPECT_EQ(3u, vif1Cycles);

		// The next step goes on two words into the quadword.
		vif1Regs.stat &= ~Stat_VEW;
		vif1State.stalled = false;
		vif1State.waitingForVu = false;
		EXPECT_TRUE(feed(1, w, 6));
		EXPECT_EQ(0u, vifQwc(1));
		EXPECT_EQ(0x1030u, vifMadr(1));
		EXPECT_FALSE(vif1State.offsetPending);
		EXPECT_EQ(0u, vif1State.vifoffset);
		EXPECT_EQ(0, vif1State.progressFlags & VifProgress_Transferring);
	}

	TEST_F(VifCommandsTest, FifoWritesLeaveAnIdleChannelsCountAlone)
	{
		vifQwc(0) = 0;
		feed(0, {vifcode(0x00), vifcode(0x00), vifcode(0x00), vifcode(0x00)});
		EXPECT_EQ(0u, vifQwc(0));
		EXPECT_EQ(2u, vif0Cycles);
	}

	TEST_F(VifCommandsTest, TagWordsKeepTheirOffset)
	{
		// Two tag words (as after a TTE tag): the offset says how much of the quadword is done.
		vif0State.vifoffset = 2;
		vif0State.offsetPending = true;
		const uint32_t tag[2] = {vifcode(0x07, 0, 5), vifcode(0x04, 0, 6)};
		EXPECT_TRUE(vif0TransferBlock(tag, 2, true));
		EXPECT_EQ(0u, vif0State.vifoffset);
		EXPECT_FALSE(vif0State.offsetPending);
		EXPECT_EQ(6u, vif0Regs.itops);
	}
} // namespace
