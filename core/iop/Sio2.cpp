/*
 * Emulates the SIO2 packet port on top of the SIO state machine, moving each byte as soon as it is
 * written. Bytes from DMA channel 11 pass through sio2SerialIn, which picks the command word,
 * sends the byte with sioWrite8 and appends the answer to the response buffer in sio2. The FIFO
 * read and channel 12 drain that buffer through readPos. A control write without the start bit
 * empties the buffer and rewinds the command table, so it has to come before a new batch of bytes.
 * One with the start bit rewinds readPos and raises the interrupt.
 */
#include "iop/Sio2.h"

#include "iop/IopDma.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "iop/Sio.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

#include <algorithm>

Sio2State sio2;

namespace
{
	enum Sio2Register : uint32_t
	{
		Sio2_Send3 = 0x8200,
		Sio2_Send12 = 0x8240,
		Sio2_DataIn = 0x8260,
		Sio2_Fifo = 0x8264,
		Sio2_Ctrl = 0x8268,
		Sio2_Recv1 = 0x826C,
		Sio2_Recv2 = 0x8270,
		Sio2_Recv3 = 0x8274,
		Sio2_8278 = 0x8278,
		Sio2_827C = 0x827C,
		Sio2_Intr = 0x8280,
	};

	constexpr uint32_t Sio2Recv2 = 0xF;
	constexpr uint32_t Sio2CtrlStart = 1;
	constexpr uint32_t SioResetControl = 0x40;
	constexpr uint32_t DmaInChcr = 0x01000201;
	constexpr uint32_t DmaOutChcr = 0x41000200;
	constexpr unsigned DmaInChannel = 11;
	constexpr unsigned DmaOutChannel = 12;

	bool isMcdResult(uint32_t v) { return v == 0x8C || v == 0x8B || v == 0x83; }

	// The send1/send2 word of a port-parameter address.
	uint32_t& portParameter(uint32_t offset)
	{
		// Each index covers a pair of words eight bytes apart, and bit 2 picks the half: 0x824C
		// gives index 1 and send2[1].
		const uint32_t i = (offset - Sio2_Send12) / 8;
		return (offset & 4) ? sio2.send2[i] : sio2.send1[i];
	}

	// Values a savestate can hold that the port cannot use.
	void clampRestoredState()
	{
		// These fields index buf and send3, so they are bounded before use. The ends are included
		// because a full buffer and a used-up command table are normal states, and 0x1FF is the
		// largest count a command word can hold.
		sio2.sendSize = std::clamp<int32_t>(sio2.sendSize, 0, int32_t(Sio2BufferSize));
		sio2.readPos = std::clamp<int32_t>(sio2.readPos, 0, int32_t(Sio2BufferSize));
		sio2.cmdIndex = std::min<uint32_t>(sio2.cmdIndex, Sio2CommandCount);
		sio2.cmdBytesLeft = std::min<uint32_t>(sio2.cmdBytesLeft, 0x1FF);
	}
} // namespace

uint32_t sio2CommandInUse()
{
	// sio2SerialIn advances cmdIndex as it starts a command, so the word in use is one behind.
	// Before the first command this gives send3[0].
	const uint32_t index = sio2.cmdIndex ? sio2.cmdIndex - 1 : 0;
	return index < Sio2CommandCount ? sio2.send3[index] : 0;
}

bool sio2Read32(uint32_t addr, uint32_t& value)
{
	const uint32_t a = addr & 0xFFFC;
	if (a >= Sio2_Send3 && a < Sio2_Send12)
		value = sio2.send3[(a - Sio2_Send3) / 4];
	else if (a >= Sio2_Send12 && a < Sio2_DataIn)
		value = portParameter(a);
	else if (a == Sio2_Ctrl)
		value = sio2.ctrl;
	else if (a == Sio2_Recv1)
		value = sio2.recv1;
	else if (a == Sio2_Recv2)
		value = Sio2Recv2;
	else if (a == Sio2_Recv3)
		value = sio2ReadRecv3();
	else if (a == Sio2_8278)
		value = sio2.reg8278;
	else if (a == Sio2_827C)
		value = sio2.reg827C;
	else if (a == Sio2_Intr)
		value = sio2.intr;
	else
		return false;
	return true;
}

bool sio2Write32(uint32_t addr, uint32_t value)
{
	const uint32_t a = addr & 0xFFFC;
	if (a >= Sio2_Send3 && a < Sio2_Send12)
		sio2.send3[(a - Sio2_Send3) / 4] = value;
	else if (a >= Sio2_Send12 && a < Sio2_DataIn)
		portParameter(a) = value;
	else if (a == Sio2_Ctrl)
		sio2WriteCtrl(value);
	else if (a == Sio2_8278)
		sio2.reg8278 = value;
	else if (a == Sio2_827C)
		sio2.reg827C = value;
	else if (a == Sio2_Intr)
		sio2.intr = value;
	else
		return false;
	return true;
}

void sio2SerialIn(uint8_t value, bool fromDma)
{
	const uint32_t word = sio2.cmdIndex < Sio2CommandCount ? sio2.send3[sio2.cmdIndex] : 0;
	// A zero word ends the table: nothing new starts, yet the byte still goes to the SIO.
	if (word && sio2.cmdBytesLeft == 0)
	{
		// The next command word starts a new SIO transfer on its port.
		sio2.cmdBytesLeft = sio2CommandSendBytes(word);
		sioWriteCtrl16(uint16_t(sio2CommandPort(word) << 13 | 2));
		++sio2.cmdIndex;
		// The byte in hand is the command's first. With a send count of 5, 4 remain after it, and
		// the sixth byte loads the next word. The test keeps a count of 0 from wrapping.
		if (sio2.cmdBytesLeft)
			--sio2.cmdBytesLeft;
	}
	else if (sio2.cmdBytesLeft)
		--sio2.cmdBytesLeft;

	sioWrite8(value);

	// The SIO has already taken the byte, so its state advances even when the response is dropped.
	if (sio2.sendSize >= int32_t(Sio2BufferSize))
	{
		if (fromDma)
			Console.WriteLn("*KOLVO*: sendSize >= %d", int(Sio2BufferSize));
		else
			Console.Warning("*KOLVO*: sendSize >= %d", int(Sio2BufferSize));
		return;
	}
	sio2.buf[sio2.sendSize++] = sioRead8();
}

uint8_t sio2FifoRead()
{
	if (sio2.readPos > sio2.sendSize || sio2.readPos >= int32_t(Sio2BufferSize) || sio2.readPos < 0)
	{
		Console.Error("*KOLVO*: buffer overrun");
		return 0;
	}
	return sio2.buf[sio2.readPos++];
}

void sio2WriteCtrl(uint32_t value)
{
	sio2.ctrl = value;
	if (value & Sio2CtrlStart)
	{
		iopRaiseInterrupt(IopInt_Sio2);
		sio2.readPos = 0;
		// The start bit is not kept, so a later read of the register shows it clear. The responses
		// stay in the buffer for reading.
		sio2.ctrl = value & ~Sio2CtrlStart;
		return;
	}
	sio2.sendSize = 0;
	sio2.cmdIndex = 0;
	sio2.cmdBytesLeft = 0;
	// The SIO's reset control value starts its state machine over on port 0.
	sioWriteCtrl16(SioResetControl);
}

uint32_t sio2ReadRecv3()
{
	// A result code is handed over once. If recv3 holds 0x8C, the first read returns 0x8C and
	// clears it, and the next returns 0x8C0000 from the remembered value.
	if (isMcdResult(sio2.recv3))
	{
		sio.mcdLastResult = sio2.recv3;
		sio2.recv3 = 0;
		return sio.mcdLastResult;
	}
	return sio.mcdLastResult << 16;
}

void sio2DmaIn(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
	if (chcr != DmaInChcr)
		return; // the channel stays busy
	const uint32_t size = bcr & 0xFFFF;
	const uint32_t count = bcr >> 16;
	// Every byte grows the response buffer, so the loop ends with it full at the latest.
	for (uint32_t block = 0; block < count && sio2.sendSize < int32_t(Sio2BufferSize); ++block)
	{
		for (uint32_t i = 0; i < size * 4 && sio2.sendSize < int32_t(Sio2BufferSize); ++i)
			sio2SerialIn(iopMemRead8(madr++), true);
	}
	// The address register is left just past the last byte taken, which may be short of the
	// requested length if the buffer filled.
	iopHwReg32(iopDmaChannelBase(DmaInChannel) + IopDmaMadrOffset) = madr;
	iopScheduleEvent(IopEvent_Sio2In, (size * count) / 4);
}

void sio2DmaOut(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
	if (chcr != DmaOutChcr)
		return;
	const uint32_t size = bcr & 0xFFFF;
	const uint32_t count = bcr >> 16;
	// Two 16-bit factors times 4 can exceed 32 bits, hence the 64-bit product.
	const uint64_t total = uint64_t(count) * size * 4;
	sio2.readPos = 0;
	for (uint64_t i = 0; i < total; ++i)
	{
		// Past the responses the buffer has nothing more to give: the first
		// byte beyond them ends the transfer.
		const bool overrun = sio2.readPos > sio2.sendSize || sio2.readPos >= int32_t(Sio2BufferSize);
		iopMemWrite8(madr++, sio2FifoRead());
		if (overrun || sio2.readPos == sio2.sendSize)
			break;
	}
	iopHwReg32(iopDmaChannelBase(DmaOutChannel) + IopDmaMadrOffset) = madr;
	// The delay follows the requested length, one unit per 32-bit word, even when the loop stopped
	// early.
	iopScheduleEvent(IopEvent_Sio2Out, uint32_t(total / 4));
}

void sio2Dma11Interrupt()
{
	iopDmaFinish(DmaInChannel);
}

void sio2Dma12Interrupt()
{
	iopDmaFinish(DmaOutChannel);
}

void sio2Freeze(SaveStateBase& state)
{
	state.FreezeTag("sio2");
	state.Freeze(sio2);
	if (state.IsLoading())
		clampRestoredState();
}
