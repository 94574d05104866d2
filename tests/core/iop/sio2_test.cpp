// The SIO2 port through the IOP's memory map and its DMA channels: command
// words matched to the bytes sent, the response FIFO and its overrun, the
// CTRL start and reset, the RECV3 latch, a full response buffer, DMA 11 and
// 12 with their events, the savestate section with corrupt values, and a
// card command answered by the built-in plug-in from a real card file.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"
#include "support/McdTestSettings.h"
#include "support/SioDevices.h"
#include "support/TempDir.h"

#include "iop/FileMcd.h"
#include "iop/IopDma.h"
#include "iop/Sio.h"
#include "iop/Sio2.h"
#include "pluginhost/PluginApi.h"
#include "settings/Config.h"
#include "system/SaveState.h"

#include <vector>

namespace
{
	using namespace IopTest;
	using Bytes = std::vector<uint8_t>;

	constexpr uint32_t Send3 = 0x1F808200;
	constexpr uint32_t DataIn = 0x1F808260;
	constexpr uint32_t Fifo = 0x1F808264;
	constexpr uint32_t Ctrl = 0x1F808268;
	constexpr uint32_t Recv1 = 0x1F80826C;
	constexpr uint32_t Recv2 = 0x1F808270;
	constexpr uint32_t Recv3 = 0x1F808274;

	class Sio2Test : public IopMachine
	{
	protected:
		SioTest::FakePad m_pad;

		void SetUp() override
		{
			IopMachine::SetUp();
			counterEventsFarAway();
			sio2 = Sio2State{};
			iopMemWrite32(Ctrl, 0); // the reset every exchange starts with
		}

		// Command words, then the bytes through the data register.
		static void send(const std::vector<uint32_t>& words, const Bytes& bytes)
		{
			for (size_t i = 0; i < words.size(); ++i)
				iopMemWrite32(Send3 + 4 * uint32_t(i), words[i]);
			for (uint8_t b : bytes)
				iopMemWrite8(DataIn, b);
		}

		static Bytes fifo(size_t count)
		{
			Bytes out;
			for (size_t i = 0; i < count; ++i)
				out.push_back(iopMemRead8(Fifo));
			return out;
		}

		// A command word: port, bytes sent, response bytes.
		static uint32_t word(uint32_t port, uint32_t sent, uint32_t answered) { return port | sent << 8 | answered << 18; }
	};
} // namespace

TEST_F(Sio2Test, CommandWordsStartTransfersOnTheirPorts)
{
	send({0x000C0200, 0x000C0301}, {0x01, 0x42, 0x01, 0x42, 0x00});
	using Call = SioTest::FakePad::Call;
	EXPECT_EQ(SioTest::FakePad::calls, (std::vector<Call>{{'s', 1, 0}, {'p', 0x42, 0}, {'s', 2, 0}, {'p', 0x42, 0}, {'p', 0, 0}}))
		<< "port 0 starts at the first byte, port 1 at the third";
	EXPECT_EQ(sio2.sendSize, 5);
	EXPECT_EQ(sio2.cmdIndex, 2u);

	iopMemWrite32(Ctrl, 1);
	EXPECT_NE(iopHwReg32(IopHw_IStat) & (1u << 17), 0u) << "the start raises line 17 at once";
	EXPECT_EQ(iopMemRead32(Ctrl), 0u);
	EXPECT_EQ(iopMemRead32(Recv1), 0x1100u);
	EXPECT_EQ(iopMemRead32(Recv2), 0xFu);
	EXPECT_EQ(fifo(5), (Bytes{0x41, 0xBD, 0x42, 0xBD, 0xFF}));

	KvTest::ConsoleCapture capture;
	EXPECT_EQ(fifo(1), Bytes{0}) << "at the send size: the byte an earlier transfer left";
	EXPECT_EQ(fifo(1), Bytes{0});
	EXPECT_EQ(capture.count(L"*KOLVO*: buffer overrun"), 1);

	iopMemWrite32(Ctrl, 0);
	EXPECT_EQ(sio.control, 0x40);
	EXPECT_EQ(sio.status, 5);
	EXPECT_EQ(sioMode, SioMode_Start);
	EXPECT_EQ(sio2.sendSize, 0);
}

TEST_F(Sio2Test, RegistersAndTheRecv3Latch)
{
	for (uint32_t i = 0; i < 16; ++i)
		iopMemWrite32(Send3 + 4 * i, 0x100 + i);
	for (uint32_t i = 0; i < 4; ++i)
	{
		iopMemWrite32(0x1F808240 + 8 * i, 0xA0 + i);
		iopMemWrite32(0x1F808244 + 8 * i, 0xB0 + i);
	}
	EXPECT_EQ(iopMemRead32(Send3 + 60), 0x10Fu);
	EXPECT_EQ(sio2.send1[3], 0xA3u);
	EXPECT_EQ(sio2.send2[0], 0xB0u);
	EXPECT_EQ(iopMemRead32(0x1F80824C), 0xB1u);
	for (uint32_t addr : {0x1F808278u, 0x1F80827Cu, 0x1F808280u})
	{
		iopMemWrite32(addr, addr ^ 0x5555);
		EXPECT_EQ(iopMemRead32(addr), addr ^ 0x5555);
	}
	iopMemWrite32(Recv2, 0x1234);
	EXPECT_EQ(iopMemRead32(Recv2), 0xFu) << "RECV2 always reads 0xF";

	// A card command leaves 0x8C: read once, then the remembered value shifted.
	SioTest::FakeMcd mcd;
	mcd.card(0, 0).present = true;
	iopMemWrite32(Ctrl, 0);
	send({word(0, 4, 4)}, {0x81, 0x11, 0, 0});
	EXPECT_EQ(iopMemRead32(Recv3), 0x8Cu);
	EXPECT_EQ(iopMemRead32(Recv3), 0x8C0000u);
	EXPECT_EQ(sio.mcdLastResult, 0x8Cu);
}

TEST_F(Sio2Test, FullResponseBufferKeepsItsSize)
{
	iopMemWrite32(Send3, word(0, 0x1FF, 0x1FF));
	for (uint32_t i = 0; i < Sio2BufferSize; ++i)
		iopMemWrite8(DataIn, 0x01);
	EXPECT_EQ(sio2.sendSize, int32_t(Sio2BufferSize));
	const size_t polls = SioTest::FakePad::calls.size();
	KvTest::ConsoleCapture capture;
	for (int i = 0; i < 3; ++i)
		iopMemWrite8(DataIn, 0x01);
	EXPECT_EQ(sio2.sendSize, int32_t(Sio2BufferSize));
	EXPECT_EQ(capture.count(L"*KOLVO*: sendSize >= 8448", ConsoleColor::StrongOrange), 3);
	EXPECT_EQ(SioTest::FakePad::calls.size(), polls + 3) << "the SIO still sees the bytes";
}

TEST_F(Sio2Test, DmaChannels)
{
	const uint32_t base11 = iopDmaChannelBase(11), base12 = iopDmaChannelBase(12);
	const Bytes bytes = {0x01, 0x42, 0x00, 0x00};
	std::memcpy(iopMem->Main + 0x4000, bytes.data(), bytes.size());
	iopMemWrite32(Send3, word(0, 4, 4));

	// Anything but the one CHCR of each channel does nothing.
	sio2DmaIn(0x4000, 0x00010001, 0x01000200);
	EXPECT_EQ(sio2.sendSize, 0);
	EXPECT_EQ(iopRegs.eventMask & (1u << IopEvent_Sio2In), 0u);

	iopHwReg32(base11 + IopDmaChcrOffset) = 0x01000201;
	sio2DmaIn(0x4000, 0x00010001, 0x01000201); // one block of one word
	EXPECT_EQ(sio2.sendSize, 4);
	EXPECT_EQ(iopHwReg32(base11 + IopDmaMadrOffset), 0x4004u);
	EXPECT_NE(iopRegs.eventMask & (1u << IopEvent_Sio2In), 0u);
	sio2Dma11Interrupt();
	EXPECT_EQ(iopHwReg32(base11 + IopDmaChcrOffset) & (1u << 24), 0u);

	// Out: a transfer larger than the responses stops when all are delivered.
	std::memset(iopMem->Main + 0x5000, 0xEE, 64);
	iopHwReg32(base12 + IopDmaChcrOffset) = 0x41000200;
	sio2DmaOut(0x5000, 0x00040004, 0x41000200); // 64 bytes asked
	EXPECT_EQ(Bytes(iopMem->Main + 0x5000, iopMem->Main + 0x5006), (Bytes{0x41, 0xBD, 0xFF, 0xFF, 0xEE, 0xEE}));
	EXPECT_EQ(iopHwReg32(base12 + IopDmaMadrOffset), 0x5004u);
	EXPECT_NE(iopRegs.eventMask & (1u << IopEvent_Sio2Out), 0u);
	sio2Dma12Interrupt();
	EXPECT_EQ(iopHwReg32(base12 + IopDmaChcrOffset) & (1u << 24), 0u);

	// A huge block count with nothing to deliver ends at once.
	iopMemWrite32(Ctrl, 0);
	KvTest::ConsoleCapture capture;
	sio2DmaOut(0x5000, 0xFFFFFFFF, 0x41000200);
	EXPECT_LE(capture.count(L"*KOLVO*: buffer overrun"), 1);
	// A huge input block count stops with the buffer full.
	sio2DmaIn(0x10000, 0xFFFFFFFF, 0x01000201);
	EXPECT_EQ(sio2.sendSize, int32_t(Sio2BufferSize));
	EXPECT_EQ(iopHwReg32(base11 + IopDmaMadrOffset), 0x10000u + Sio2BufferSize);
}

TEST_F(Sio2Test, FreezeRoundTripAndCorruptValues)
{
	send({0x000C0200, 0x000C0301}, {0x01, 0x42, 0x01});
	const Sio2State saved = sio2;
	VmStateBuffer buffer;
	{
		SaveStateWriter writer(buffer);
		sio2Freeze(writer);
		EXPECT_EQ(writer.GetCurrentPos(), 32 + 8628);
	}
	sio2 = Sio2State{};
	{
		SaveStateReader reader(buffer);
		sio2Freeze(reader);
	}
	EXPECT_EQ(std::memcmp(&sio2, &saved, sizeof(sio2)), 0);

	Sio2State corrupt = saved;
	corrupt.sendSize = -100;
	corrupt.readPos = 0x7FFFFFFF;
	corrupt.cmdIndex = 0xFFFFFFF0;
	corrupt.cmdBytesLeft = 0xFFFFFFFF;
	std::memcpy(buffer.GetPtr(32), &corrupt, sizeof(corrupt));
	SaveStateReader reader(buffer);
	sio2Freeze(reader);
	EXPECT_GE(sio2.sendSize, 0);
	EXPECT_LE(sio2.readPos, int32_t(Sio2BufferSize));
	EXPECT_LE(sio2.cmdIndex, Sio2CommandCount);
	KvTest::ConsoleCapture capture;
	for (int i = 0; i < 10; ++i)
	{
		iopMemWrite8(DataIn, 0x01);
		iopMemRead8(Fifo);
	}
	sio2.sendSize = 0x7FFFFFFF; // also a value straight in the state
	sio2.readPos = -5;
	iopMemRead8(Fifo);
	iopMemWrite8(DataIn, 0x01);
}

TEST_F(Sio2Test, CardInformationFromARealCardFile)
{
	KvTest::TempDir dir("kv_sio2mcd");
	KvTest::McdTestSettings cards;
	Component_FileMcd* const savedInstance = mcdPluginInstance;
	cards.Folder = dir.path();
	cards.Slots[1].Enabled = false;
	Component_FileMcd* mcd = FileMcdComponentTable.NewInstance(PluginId_Mcd);
	ASSERT_NE(mcd, nullptr);
	mcdPluginInstance = mcd;
	{
		KvTest::ConsoleCapture quiet;
		mcd->api.Open(mcd, nullptr);
	}
	EXPECT_EQ(std::filesystem::file_size(dir / "Mcd001.ps2"), 8650752u);

	Bytes info(13, 0);
	info[0] = 0x81;
	info[1] = 0x26;
	send({word(0, 13, 13)}, info);
	iopMemWrite32(Ctrl, 1);
	EXPECT_EQ(iopMemRead32(Recv1), 0x1100u);
	EXPECT_EQ(iopMemRead32(Recv3), 0x83u);
	const Bytes answer = fifo(13);
	EXPECT_EQ(Bytes(answer.begin() + 2, answer.end()), (Bytes{0x2B, 0x00, 0x02, 0x10, 0x00, 0x00, 0x40, 0x00, 0x00, 0x52, 0x55}));

	// Port 2 has no card: no device.
	iopMemWrite32(Ctrl, 0);
	send({word(1, 4, 4)}, {0x81, 0x26, 0, 0});
	EXPECT_EQ(iopMemRead32(Recv1), 0x1D100u);

	mcd->api.Close(mcd);
	FileMcdComponentTable.DeleteInstance(mcd);
	mcdPluginInstance = savedInstance;
}
