// The IOP DMA channels: the enable bits and the start rule, the SPU2 and
// DEV9 transfers handed to fake plug-ins, the ordering-table clear, the
// completions with their interrupts, and lengths clamped to IOP RAM.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"

#include "iop/IopDma.h"
#include "iop/IopPluginCallbacks.h"
#include "pluginhost/PluginTables.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
	using namespace IopTest;

	struct PluginCall
	{
		std::string what;
		const void* mem;
		// In the unit each plug-in is given: halfwords for SPU2, bytes for DEV9.
		uint32_t size;
		bool operator==(const PluginCall& o) const { return what == o.what && mem == o.mem && size == o.size; }
	};
	std::vector<PluginCall> pluginCalls;
	std::vector<uint32_t> asyncCalls;

	// The fakes only record the call and move no data. They don't report completion either, so an
	// SPU2 channel stays busy until a test calls spu2DmaCore0Done or spu2DmaCore1Done.
	void KV_PLUGIN_CALL fakeRead4(uint16_t* mem, uint32_t size) { pluginCalls.push_back({"read4", mem, size}); }
	void KV_PLUGIN_CALL fakeRead7(uint16_t* mem, uint32_t size) { pluginCalls.push_back({"read7", mem, size}); }
	void KV_PLUGIN_CALL fakeWrite4(uint16_t* mem, uint32_t size) { pluginCalls.push_back({"write4", mem, size}); }
	void KV_PLUGIN_CALL fakeWrite7(uint16_t* mem, uint32_t size) { pluginCalls.push_back({"write7", mem, size}); }
	void KV_PLUGIN_CALL fakeInterrupt4() { pluginCalls.push_back({"interrupt4", nullptr, 0}); }
	void KV_PLUGIN_CALL fakeDev9Read(uint32_t* mem, int32_t size) { pluginCalls.push_back({"dev9read", mem, uint32_t(size)}); }
	void KV_PLUGIN_CALL fakeDev9Write(uint32_t* mem, int32_t size) { pluginCalls.push_back({"dev9write", mem, uint32_t(size)}); }
	void KV_PLUGIN_CALL fakeAsync(uint32_t cycles) { asyncCalls.push_back(cycles); }

	class IopDmaTest : public IopMachine
	{
	protected:
		decltype(SPU2readDMA4Mem) m_read4 = nullptr;
		decltype(SPU2readDMA7Mem) m_read7 = nullptr;
		decltype(SPU2writeDMA4Mem) m_write4 = nullptr;
		decltype(SPU2writeDMA7Mem) m_write7 = nullptr;
		decltype(SPU2interruptDMA4) m_interrupt4 = nullptr;
		decltype(SPU2async) m_async = nullptr;
		decltype(DEV9readDMA8Mem) m_dev9Read = nullptr;
		decltype(DEV9writeDMA8Mem) m_dev9Write = nullptr;

		void SetUp() override
		{
			m_read4 = SPU2readDMA4Mem;
			m_read7 = SPU2readDMA7Mem;
			m_write4 = SPU2writeDMA4Mem;
			m_write7 = SPU2writeDMA7Mem;
			m_interrupt4 = SPU2interruptDMA4;
			m_async = SPU2async;
			m_dev9Read = DEV9readDMA8Mem;
			m_dev9Write = DEV9writeDMA8Mem;
			SPU2readDMA4Mem = fakeRead4;
			SPU2readDMA7Mem = fakeRead7;
			SPU2writeDMA4Mem = fakeWrite4;
			SPU2writeDMA7Mem = fakeWrite7;
			SPU2interruptDMA4 = fakeInterrupt4;
			// Left null so that transfers run without the SPU2 catch-up;
			// Spu2CatchesUpBeforeATransfer installs its own fake.
			SPU2async = nullptr;
			DEV9readDMA8Mem = fakeDev9Read;
			DEV9writeDMA8Mem = fakeDev9Write;
			IopMachine::SetUp();
			counterEventsFarAway();
			// Cleared after the machine's own set-up, so a test sees only the calls it causes.
			// Tests that call SetUp between cases rely on this as well.
			pluginCalls.clear();
			asyncCalls.clear();
		}

		void TearDown() override
		{
			SPU2readDMA4Mem = m_read4;
			SPU2readDMA7Mem = m_read7;
			SPU2writeDMA4Mem = m_write4;
			SPU2writeDMA7Mem = m_write7;
			SPU2interruptDMA4 = m_interrupt4;
			SPU2async = m_async;
			DEV9readDMA8Mem = m_dev9Read;
			DEV9writeDMA8Mem = m_dev9Write;
			IopMachine::TearDown();
		}

		static uint32_t reg(unsigned channel, uint32_t offset) { return 0x1F800000 + iopDmaChannelBase(channel) + offset; }

		// MADR and BCR as plain stores, then the CHCR write that may start the channel.
		static void start(unsigned channel, uint32_t madr, uint32_t bcr, uint32_t chcr)
		{
			// The address and length must be in place before CHCR, whose write may start the
			// transfer at once from the values stored by then.
			iopMemWrite32(reg(channel, IopDmaMadrOffset), madr);
			iopMemWrite32(reg(channel, IopDmaBcrOffset), bcr);
			iopMemWrite32(reg(channel, IopDmaChcrOffset), chcr);
		}

		// Reads the register storage directly, without going through the bus read path.
		static uint32_t chcr(unsigned channel) { return iopHwReg32(iopDmaChannelBase(channel) + IopDmaChcrOffset); }

		static void enableAll()
		{
			// Sets the top bit of every 4-bit group, which includes the enable bits 19, 3 and 7
			// that EnableBitsGateTheStart checks one at a time. It is stored directly, not through
			// a bus write.
			iopHwReg32(IopHw_Dpcr) = 0x88888888;
			iopHwReg32(IopHw_Dpcr2) = 0x88888888;
		}
	};
} // namespace

TEST_F(IopDmaTest, EnableBitsGateTheStart)
{
	struct
	{
		unsigned channel;
		uint32_t dpcrReg;
		uint32_t enableBit;
		uint32_t chcr;
		const char* call;
	} cases[] = {
		{4, IopHw_Dpcr, 19, 0x01000201, "write4"},
		{7, IopHw_Dpcr2, 3, 0x01000201, "write7"},
		{8, IopHw_Dpcr2, 7, 0x01000201, "dev9write"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.channel);
		SetUp();
		// Every bit except the channel's own is set, and the second half sets that bit alone. The
		// start therefore has to depend on exactly this bit.
		iopHwReg32(c.dpcrReg) = ~(1u << c.enableBit);
		start(c.channel, 0x1000, 0x00010001, c.chcr);
		EXPECT_TRUE(pluginCalls.empty()) << "disabled: nothing moves";
		EXPECT_EQ(chcr(c.channel), c.chcr) << "the value is stored";

		iopHwReg32(c.dpcrReg) = 1u << c.enableBit;
		start(c.channel, 0x1000, 0x00010001, c.chcr);
		ASSERT_EQ(pluginCalls.size(), 1u);
		EXPECT_EQ(pluginCalls[0].what, c.call);
	}

	// Bit 24 clear: no start however enabled.
	SetUp();
	enableAll();
	start(4, 0x1000, 0x00010001, 0x00000201);
	EXPECT_TRUE(pluginCalls.empty());
}

TEST_F(IopDmaTest, Spu2TransfersCountTheirWords)
{
	enableAll();
	struct
	{
		unsigned channel;
		uint32_t madr, bcr, chcr;
		// The memory pointer is left null and filled in by the loop. The size is block count x
		// block size in halfwords: 0x00020010 is 2 x 16 words, or 64 halfwords. A block count of 0
		// still calls the plug-in, with size 0.
		PluginCall expected;
	} cases[] = {
		{4, 0x2000, 0x00020010, 0x01000201, {"write4", nullptr, 64}},
		{4, 0x80002000, 0x00010001, 0x01000200, {"read4", nullptr, 2}},
		{7, 0x00602000, 0x00030004, 0x01000200, {"read7", nullptr, 24}},
		{7, 0x2000, 0x00000010, 0x01000201, {"write7", nullptr, 0}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.expected.what);
		pluginCalls.clear();
		clearCalls.clear();
		// The channels are used again while still busy from an earlier case; a new CHCR write
		// starts them all the same.
		start(c.channel, c.madr, c.bcr, c.chcr);
		PluginCall expected = c.expected;
		// Addresses are cut to the 2 MB of IOP RAM, so 0x80002000 and 0x00602000 both mean 0x2000.
		expected.mem = iopMem->Main + (c.madr & 0x1FFFFF);
		ASSERT_EQ(pluginCalls.size(), 1u);
		EXPECT_EQ(pluginCalls[0], expected);
		EXPECT_TRUE(chcr(c.channel) & IopChcr_Busy) << "busy until the plug-in says it is done";
		if (c.chcr == 0x01000200)
		{
			ASSERT_EQ(clearCalls.size(), 1u) << "memory written by the device drops its code";
			// The plug-in's size is in halfwords and the code clear counts words, hence the
			// division by 2.
			EXPECT_EQ(clearCalls[0], (ClearCall{c.madr & IopRamMask, c.expected.size / 2})) << "at the physical address";
		}
		else
		{
			EXPECT_TRUE(clearCalls.empty());
		}
	}

	KvTest::ConsoleCapture console;
	// This CHCR value matches neither direction, so the channel only logs. The one recorded call
	// is left over from the last case of the loop.
	start(4, 0x3000, 0x00010010, 0x01000000);
	EXPECT_TRUE(console.saw(L"*** DMA 4 - SPU unknown *** 1000000 addr = 3000 size = 10010"));
	EXPECT_EQ(pluginCalls.size(), 1u) << "nothing moved";
	EXPECT_TRUE(chcr(4) & IopChcr_Busy);
}

TEST_F(IopDmaTest, Spu2CompletionEndsTheChannel)
{
	iopHwReg32(IopHw_Dicr) = 1u << 20;
	// Stored directly, so the channel looks busy without any transfer having started.
	iopHwReg32(iopDmaChannelBase(4) + IopDmaChcrOffset) = 0x01000201;
	spu2DmaCore0Done();
	EXPECT_EQ(pluginCalls, (std::vector<PluginCall>{{"interrupt4", nullptr, 0}}));
	EXPECT_EQ(chcr(4), 0x00000201u);
	// Channel 4 has its interrupt enable at bit 20 and its flag 8 bits higher. The flag is raised
	// only when the enable is set, as the channel 7 half shows: busy clears there too, but DICR2
	// stays 0.
	EXPECT_TRUE(iopHwReg32(IopHw_Dicr) & (1u << 28));
	EXPECT_TRUE(istat() & (1u << IopInt_Dma));

	iopHwReg32(IopHw_Dicr2) = 0;
	iopHwReg32(iopDmaChannelBase(7) + IopDmaChcrOffset) = 0x01000200;
	spu2DmaCore1Done();
	EXPECT_EQ(chcr(7), 0x00000200u);
	EXPECT_EQ(iopHwReg32(IopHw_Dicr2), 0u) << "without its enable no flag";
}

TEST_F(IopDmaTest, Spu2CatchesUpBeforeATransfer)
{
	SPU2async = fakeAsync;
	// The hook has to be set before the init, which is what gives SPU2 its timing entry. The init
	// also sets the counters up afresh, so their events are moved away again.
	iopCountersInit();
	counterEventsFarAway();
	enableAll();
	iopRegs.cycle = 500;
	// Far enough off that the 548 checked at the end can only come from the transfer: 16 words at
	// 3 cycles each make 48, counted from cycle 500.
	iopNextEventCycle = 10000;
	start(4, 0x2000, 0x00010010, 0x01000201);
	// The plug-in gets the elapsed 500 cycles before the transfer, and its period then starts anew
	// at the current cycle.
	EXPECT_EQ(asyncCalls, (std::vector<uint32_t>{500}));
	EXPECT_EQ(iopCounters[6].period, 16 * 3);
	EXPECT_EQ(iopCounters[6].startCycle, 500u);
	EXPECT_EQ(iopCounterNextBase, 500u);
	EXPECT_EQ(iopCounterNextDelta, 48);
	EXPECT_EQ(iopNextEventCycle, 548u);
}

TEST_F(IopDmaTest, OrderingTableClear)
{
	enableAll();
	iopHwReg32(IopHw_Dicr) = 1u << 22;
	// The list is written downwards from MADR, each word holding the address of the one below.
	// Three entries give 0x1000 -> 0x0FFC -> 0x0FF8, and the last holds the end mark 0xFFFFFF.
	start(6, 0x1000, 3, 0x11000002);
	EXPECT_EQ(ram32(0x1000), 0x000FFCu);
	EXPECT_EQ(ram32(0x0FFC), 0x000FF8u);
	EXPECT_EQ(ram32(0x0FF8), 0xFFFFFFu);
	EXPECT_EQ(ram32(0x0FF4), 0u);
	EXPECT_EQ(ram32(0x1004), 0u);
	// Only the busy bit, 24, is cleared; bit 28 of the written 0x11000002 stays.
	EXPECT_EQ(chcr(6), 0x10000002u);
	EXPECT_TRUE(iopHwReg32(IopHw_Dicr) & (1u << 30));
	// The code clear is given the lowest address written, not MADR, because the walk runs
	// downwards.
	EXPECT_EQ(clearCalls, (std::vector<ClearCall>{{0x0FF8, 3}}));

	// Another mode writes nothing but still completes.
	SetUp();
	enableAll();
	iopHwReg32(IopHw_Dicr) = 1u << 22;
	start(6, 0x1000, 3, 0x11000000);
	EXPECT_EQ(ram32(0x1000), 0u);
	EXPECT_EQ(chcr(6), 0x10000000u);
	EXPECT_TRUE(iopHwReg32(IopHw_Dicr) & (1u << 30));
}

TEST_F(IopDmaTest, Dev9CompletesAtOnce)
{
	enableAll();
	iopHwReg32(IopHw_Dicr2) = 1u << 17;
	// This CHCR value selects neither read nor write, yet the channel still completes and raises
	// its flag. No done call is needed on this channel, unlike the SPU2 ones.
	start(8, 0x4000, 0x00020004, 0x01000202);
	EXPECT_TRUE(pluginCalls.empty()) << "a mode without a transfer";
	EXPECT_EQ(chcr(8), 0x00000202u);
	EXPECT_TRUE(iopHwReg32(IopHw_Dicr2) & (1u << 25));
	EXPECT_TRUE(cause() & (1u << 17));

	start(8, 0x4000, 0x00020004, 0x01000200);
	EXPECT_EQ(pluginCalls, (std::vector<PluginCall>{{"dev9read", iopMem->Main + 0x4000, 2 * 4 * 8}}));
	EXPECT_EQ(chcr(8), 0x00000200u);
}

TEST_F(IopDmaTest, LengthsAreClampedToIopRam)
{
	enableAll();
	KvTest::ConsoleCapture console;
	// 256 words from 0x100 bytes before the end of RAM.
	start(4, 0x001FFF00, 0x00100010, 0x01000201);
	ASSERT_EQ(pluginCalls.size(), 1u);
	// 0x100 bytes are left before the end of RAM, which is 0x80 halfwords out of the 512 asked
	// for.
	EXPECT_EQ(pluginCalls[0], (PluginCall{"write4", iopMem->Main + 0x1FFF00, 0x80}));
	start(8, 0x801FFFF0, 0x00010100, 0x01000201);
	ASSERT_EQ(pluginCalls.size(), 2u);
	EXPECT_EQ(pluginCalls[1], (PluginCall{"dev9write", iopMem->Main + 0x1FFFF0, 0x10}));
	EXPECT_GE(console.count(L"IOP DMA SPU2 core 0: 1024 bytes at 0x1fff00 run past the end of IOP RAM; cut to 256"), 1);

	// Block counts whose byte length does not fit in 32 bits.
	const struct
	{
		unsigned channel;
		uint32_t madr, bcr, chcr;
		PluginCall expected;
	} huge[] = {
		{4, 0x001FFF00, 0x80008000, 0x01000201, {"write4", iopMem->Main + 0x1FFF00, 0x80}},
		{7, 0x00000000, 0x80008000, 0x01000200, {"read7", iopMem->Main, IopRamSize / 2}},
		{8, 0x001FFFF0, 0x40008000, 0x01000201, {"dev9write", iopMem->Main + 0x1FFFF0, 0x10}},
	};
	for (const auto& c : huge)
	{
		SCOPED_TRACE(c.expected.what);
		pluginCalls.clear();
		start(c.channel, c.madr, c.bcr, c.chcr);
		EXPECT_EQ(pluginCalls, std::vector<PluginCall>{c.expected});
	}
	pluginCalls.clear();

	// The ordering-table walk stops at the start of RAM.
	iopMem->P[0] = 0x5A;
	start(6, 0x00000010, 1000, 0x11000002);
	// From 0x10 down to 0 there is room for five words, so the walk ends after five of the 1000
	// entries.
	EXPECT_EQ(ram32(0x10), 0x0Cu);
	EXPECT_EQ(ram32(0x04), 0x00u);
	EXPECT_EQ(ram32(0x00), 0xFFFFFFu) << "the end mark at the lowest word of RAM";
	EXPECT_EQ(ram32(0x1FFFFC), 0u) << "nothing wrapped to the top";
	EXPECT_TRUE(console.saw(L"OT clear"));

	// A list that ends exactly at the lowest word is not cut.
	KvTest::ConsoleCapture exact;
	// Wipes the first list, so the words checked next come from the second walk.
	std::memset(iopMem->Main, 0, 0x20);
	start(6, 0x00000010, 5, 0x11000002);
	EXPECT_EQ(ram32(0x04), 0x00u);
	EXPECT_EQ(ram32(0x00), 0xFFFFFFu);
	EXPECT_FALSE(exact.saw(L"OT clear"));
}

TEST_F(IopDmaTest, HalfwordChcrWriteStartsTheChannel)
{
	enableAll();
	iopMemWrite32(reg(6, IopDmaMadrOffset), 0x2000);
	iopMemWrite32(reg(6, IopDmaBcrOffset), 2);
	iopMemWrite16(reg(6, IopDmaChcrOffset), 0x0002);
	EXPECT_EQ(ram32(0x2000), 0u) << "bit 24 is not set yet";
	// The upper half completes 0x11000002, so the start has to be judged on the whole register and
	// not on the halfword just written.
	iopMemWrite16(reg(6, IopDmaChcrOffset + 2), 0x1100);
	EXPECT_EQ(ram32(0x2000), 0x1FFCu);
	EXPECT_EQ(ram32(0x1FFC), 0xFFFFFFu);
	EXPECT_EQ(iopMemRead32(reg(6, IopDmaBcrOffset)), 2u) << "the halfword writes left BCR alone";
}
