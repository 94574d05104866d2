// The IOP hardware registers: the interrupt controller, the DMA interrupt
// registers, narrow writes, the STDOUT line buffer and the register names.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"

#include "scheduler/EeEventScheduler.h"
#include "settings/TraceLog.h"

namespace
{
	using namespace IopTest;

	// Gives each test a machine with the counter events moved out of the way, so that a test sees
	// the interrupts and events it raises itself. Tests prepare registers by storing straight into
	// the hardware image, then go through the iopMem accessors or the DMA interrupt calls, and
	// compare the image afterwards. The IOP output switch is global, so it is saved here and put
	// back before the machine is torn down.
	class IopHwTest : public IopMachine
	{
	protected:
		bool m_savedIopOut = false;

		void SetUp() override
		{
			IopMachine::SetUp();
			counterEventsFarAway();
			// A second SetUp() in the same test overwrites the saved value, so a test must not
			// change the switch before calling it again.
			m_savedIopOut = ConsoleLogs.IOPout.Enabled;
		}

		void TearDown() override
		{
			ConsoleLogs.IOPout.Enabled = m_savedIopOut;
			IopMachine::TearDown();
		}
	};
} // namespace

TEST_F(IopHwTest, ICtrlReadClears)
{
	ictrl() = 0x12345678;
	EXPECT_EQ(iopMemRead32(0x1F801078), 0x12345678u);
	EXPECT_EQ(ictrl(), 0u);
	EXPECT_EQ(iopMemRead32(0x1F801078), 0u);

	ictrl() = 0x12345678;
	// 0xBF80107A is 0x1F80107A with other segment bits, two bytes into I_CTRL.
	EXPECT_EQ(iopMemRead16(0xBF80107A), 0x1234u) << "the upper half";
	EXPECT_EQ(ictrl(), 0u) << "clears the whole register";

	ictrl() = 0x5;
	EXPECT_EQ(iopMemRead8(0x1F801078), 0x5u) << "byte reads are plain";
	EXPECT_EQ(ictrl(), 0x5u);
}

TEST_F(IopHwTest, IStatAcknowledge)
{
	// A written word is ANDed into I_STAT: 0x00FF00FF & 0xFFFFFFF7 = 0x00FF00F7. A halfword does
	// this to its own half only: 0x00FF & 0xFFF0 = 0x00F0 above, with 0x00FF kept below.
	struct
	{
		const char* name;
		unsigned bits;
		uint32_t addr;
		uint32_t value;
		uint32_t expected;
	} cases[] = {
		{"a 0 bit clears its line", 32, 0x1F801070, 0xFFFFFFF7, 0x00FF00F7},
		{"all ones change nothing", 32, 0x1F801070, 0xFFFFFFFF, 0x00FF00FF},
		{"low half", 16, 0x1F801070, 0xFF0F, 0x00FF000F},
		{"upper half", 16, 0x1F801072, 0xFFF0, 0x00F000FF},
		{"byte writes are plain", 8, 0x1F801070, 0x01, 0x00FF0001},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		SetUp();
		istat() = 0x00FF00FF;
		imask() = 0xAAAA5555;
		if (c.bits == 32)
			iopMemWrite32(c.addr, c.value);
		else if (c.bits == 16)
			iopMemWrite16(c.addr, uint16_t(c.value));
		else
			iopMemWrite8(c.addr, uint8_t(c.value));
		EXPECT_EQ(istat(), c.expected);
		EXPECT_EQ(imask(), 0xAAAA5555u) << "the next register keeps its bytes";
	}
}

TEST_F(IopHwTest, MaskAndCtrlWritesRunTheInterruptTest)
{
	eventTestActive = 0;
	istat() = 0x8;
	iopEventPending = false;
	iopMemWrite32(0x1F801074, 0x8);
	EXPECT_FALSE(iopEventPending) << "I_CTRL is still 0";
	iopMemWrite16(0x1F801078, 1);
	EXPECT_TRUE(iopEventPending);
	EXPECT_EQ(imask(), 0x8u);
	EXPECT_EQ(ictrl(), 1u);
}

TEST_F(IopHwTest, DicrWriteOneToClear)
{
	// In the first row the flag byte 0x83 loses the written bit 0x01 and becomes 0x82, with bit 31
	// kept although it was written 0. The lower 24 bits are simply replaced, which gives
	// 0x82550000.
	struct
	{
		const char* name;
		unsigned bits;
		uint32_t addr;
		uint32_t before;
		uint32_t value;
		uint32_t expected;
	} cases[] = {
		{"flag written 1 clears, enables as written", 32, 0x1F8010F4, 0x837F0000, 0x01550000, 0x82550000},
		{"0 keeps the flags, clears the enables", 32, 0x1F8010F4, 0x837F1234, 0, 0x83000000},
		{"upper half: the same on bits 16-31", 16, 0x1F8010F6, 0x837F1234, 0x0255, 0x81551234},
		{"low half: plain bits only", 16, 0x1F8010F4, 0x837F1234, 0xFFFF, 0x837FFFFF},
		{"DICR2 follows the same rule", 32, 0x1F801574, 0x0C0C0000, 0x04000001, 0x08000001},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Also rounds a halfword address down to its register: 0x1F8010F6 gives 0x10F4.
		const uint32_t reg = c.addr & 0xFFFC;
		iopHwReg32(reg) = c.before;
		if (c.bits == 32)
			iopMemWrite32(c.addr, c.value);
		else
			iopMemWrite16(c.addr, uint16_t(c.value));
		EXPECT_EQ(iopHwReg32(reg), c.expected);
	}
}

TEST_F(IopHwTest, DmaInterruptsNeedTheirEnable)
{
	// With the enable bit clear not even the channel's flag is set, so nothing is left to fire
	// later.
	iopDmaInterrupt(4);
	EXPECT_EQ(iopHwReg32(IopHw_Dicr), 0u);
	EXPECT_EQ(istat(), 0u);
	EXPECT_EQ(cause(), 0u);

	// Channel n has its enable at bit 16 + n and its flag at bit 24 + n: 20 and 28 for channel 4.
	iopHwReg32(IopHw_Dicr) = 1u << 20;
	iopDmaInterrupt(4);
	EXPECT_EQ(iopHwReg32(IopHw_Dicr), (1u << 20) | (1u << 28));
	EXPECT_EQ(istat(), 1u << IopInt_Dma);
	EXPECT_EQ(cause(), 1u << 13);

	// DICR2 counts from channel 7, so channel 8 uses bits 17 and 25. The CAUSE bit is 9 plus the
	// channel in both checks: 13 for channel 4, 17 for channel 8.
	iopHwReg32(IopHw_Dicr2) = 1u << 17;
	iopDmaInterrupt2(8);
	EXPECT_EQ(iopHwReg32(IopHw_Dicr2), (1u << 17) | (1u << 25));
	EXPECT_TRUE(cause() & (1u << 17));

	iopDmaInterrupt(7);   // not a DICR channel
	iopDmaInterrupt2(14); // nor a DICR2 one
	EXPECT_EQ(iopHwReg32(IopHw_Dicr), (1u << 20) | (1u << 28));
}

TEST_F(IopHwTest, StdoutAssemblesLines)
{
	ConsoleLogs.IOPout.Enabled = true;
	KvTest::ConsoleCapture console;
	// The carriage return is dropped and each newline sends the line, so five bytes give two
	// lines.
	for (uint8_t b : {'A', '\r', '\n', 'B', '\n'})
		iopMemWrite8(0x1F80380C, b);
	const auto lines = console.lines();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0].text, L"A\n");
	EXPECT_EQ(lines[1].text, L"B\n");
	EXPECT_EQ(lines[0].color, ConsoleColor::Yellow);
	EXPECT_TRUE(lines[0].raw);
	EXPECT_EQ(iopHwImage[0x380C], '\n') << "the byte is stored too";

	// A line without its end comes out when the buffer is full.
	for (int i = 0; i < 1030; ++i)
		iopMemWrite8(0x1F80380C, 'x');
	ASSERT_EQ(console.lines().size(), 3u);
	EXPECT_EQ(console.lines()[2].text, wxString(1023, L'x'));

	ConsoleLogs.IOPout.Enabled = false;
	// Seven of the 1030 characters are still buffered after the flush at 1023, so with output on
	// this newline would make a fourth line.
	iopMemWrite8(0x1F80380C, '\n');
	EXPECT_EQ(console.lines().size(), 3u) << "with IOP output off nothing is written";
}

TEST_F(IopHwTest, NarrowWritesStoreExactlyTheirWidth)
{
	iopHwReg32(0x1450) = 0x11223344;
	iopMemWrite16(0x1F801450, 0xAAAA);
	EXPECT_EQ(iopHwReg32(0x1450), 0x1122AAAAu);
	// Bytes are little-endian: offset 3 is the top byte of the word.
	iopMemWrite8(0x1F801453, 0xBB);
	EXPECT_EQ(iopHwReg32(0x1450), 0xBB22AAAAu);

	iopHwReg32(0x4000) = 0x11223344;
	iopMemWrite16(0x1F804002, 0xCCCC);
	EXPECT_EQ(iopHwReg32(0x4000), 0xCCCC3344u) << "the generic pages too";

	iopHwReg32(0x1C00) = 0x55667788;
	iopMemWrite32(0x1F801C00, 0xFFFFFFFF);
	EXPECT_EQ(iopHwReg32(0x1C00), 0x55667788u) << "32-bit SPU2 writes reach neither the plug-in nor the image";

	iopHwReg32(0x8300) = 0x1;
	iopMemWrite32(0x1F808300, 0x2);
	EXPECT_EQ(iopHwReg32(0x8300), 0x1u) << "page 8 ignores word writes above the SIO2 registers";
}

// Byte accesses to page 1 are plain image accesses except at the registers
// of the units behind it (here the CD-ROM controller, not in the image).
TEST_F(IopHwTest, ByteAccessesOfPageOne)
{
	// The controller column counts only where plain is false.
	const struct
	{
		uint32_t addr;
		bool plain;
		uint8_t controller; // what the controller answers after its reset
	} cases[] = {
		{0x1F801800, false, 0x18},
		{0x1F801801, false, 0},
		{0x1F801802, false, 0},
		{0x1F801803, false, 0},
		{0x1F801804, true, 0},
		{0x1F801070, true, 0},
		{0x1F8010F7, true, 0},
		{0x1F8010C8, true, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << c.addr);
		const uint32_t off = c.addr & 0xFFFF;
		// The image gets a value that differs from each controller answer, so the read shows which
		// side replied. The write then uses the complement, so a store into the image can't go
		// unnoticed. The read comes first because the expected answers are those after a reset.
		iopHwImage[off] = 0x5A;
		EXPECT_EQ(iopMemRead8(c.addr), c.plain ? 0x5A : c.controller);
		iopMemWrite8(c.addr, 0xA5);
		EXPECT_EQ(iopHwImage[off], c.plain ? 0xA5 : 0x5A);
	}
	// Relies on the rows sharing one machine without a new SetUp(). An acknowledge would have left
	// 0x5A & 0xA5 = 0.
	EXPECT_EQ(istat(), 0xA5u) << "a byte write to I_STAT stores, it does not acknowledge";
}

TEST_F(IopHwTest, RegisterNames)
{
	// The name depends on the width as well as the address: a word at 0x1F801048 spans two 16-bit
	// registers and names both, while a halfword in the upper part of a 32-bit register gets the
	// suffix _hi.
	struct
	{
		uint32_t addr;
		unsigned bits;
		const char* name;
	} cases[] = {
		{0x1F801070, 32, "IREG"},
		{0x1F801072, 16, "IREG_hi"},
		{0x1F801048, 16, "SIO MODE"},
		{0x1F801048, 32, "SIO_MODE+CTRL"},
		{0x1F8010A4, 16, "DMA2 BCR_size"},
		{0x1F8010A4, 32, "DMA2 BCR"},
		{0x1F8010C0, 32, "[SPU]DMA4 MADR"},
		{0x1F801500, 32, "[SPU2]DMA7 MADR"},
		{0x1F801574, 32, "DMA ICR2"},
		{0x1F801104, 32, "CNT16_MODE"},
		{0x1F80148A, 16, "CNT32_TARGET_hi"},
		{0x1F801650, 32, "USB"},
		{0x1F801D00, 16, "SPU2"},
		{0x1F808210, 32, "SIO2 param"},
		{0x1F808248, 32, "SIO2 send"},
		{0x1F80380C, 8, "STDOUT"},
		{0x1F801020, 32, "SSBUS com_delay"},
		{0x1F801420, 32, "SSBUS dev9_delay1"},
	};
	for (const auto& c : cases)
		EXPECT_STREQ(iopHwRegisterName(c.addr, c.bits), c.name) << std::hex << c.addr;
}
