// The IPU's input and output FIFOs: two 8-quadword rings whose fill counts
// live outside them (the bit reader's IFC, IPU_CTRL.OFC).

#include "ipu/Ipu.h"

#include "ee/R5900.h"
#include "scheduler/EeEventScheduler.h"
#include "settings/Config.h"

#include <cstring>

namespace
{
	// The toIPU DMA leaves this as its event delay while it waits for room.
	constexpr uint32_t ToIpuWaitMarker = 0x9999;

	// Ring positions count 32-bit words, four to a quadword, so dropping two bits gives the slot:
	// position 20 is slot 5.
	Quadword& ringSlot(IpuFifoRing& ring, uint32_t pos)
	{
		return ring.data[(pos >> 2) & 7];
	}

	// The mask wraps the position within a ring's 32 words: after 28 comes 0.
	uint32_t nextPos(uint32_t pos) { return (pos + 4) & 0x1F; }

	uint32_t outputCount() { return (ipuRegs().ctrl & IpuCtrl_OFC) >> IpuCtrl_OFC_Shift; }

	void setOutputCount(uint32_t count)
	{
		IpuRegisters& regs = ipuRegs();
		regs.ctrl = (regs.ctrl & ~IpuCtrl_OFC) | ((count << IpuCtrl_OFC_Shift) & IpuCtrl_OFC);
	}
} // namespace

int ipuInFifoRead(Quadword& destination)
{
	// A refill is requested with fewer than three quadwords left. The test stands before the empty
	// check because a read from an empty FIFO must also wake a toIPU transfer that sleeps on the
	// marker.
	if (ipuBits.IFC < 3 && cpuRegs.eventDelay[EeEvent_ToIpuDma] == ToIpuWaitMarker)
		eeScheduleEvent(EeEvent_ToIpuDma, EmuConfig.Gamefixes.EETimingHack ? 8 : 32);

	if (ipuBits.IFC == 0)
		return 0;

	IpuFifoRing& ring = ipuFifo.in;
	destination = ringSlot(ring, ring.readPos);
	ipuBits.IFC--;
	ring.readPos = nextPos(ring.readPos);
	return 1;
}

// Takes only what fits and returns that count, by which the toIPU step advances MADR and lowers
// QWC.
int ipuInFifoWrite(const void* source, int n)
{
	const uint32_t room = ipuBits.IFC < 8 ? 8 - ipuBits.IFC : 0;
	const int take = n < 0 ? 0 : (uint32_t(n) < room ? n : int(room));
	ipuBits.IFC += take;

	IpuFifoRing& ring = ipuFifo.in;
	const uint8_t* bytes = static_cast<const uint8_t*>(source);
	for (int i = 0; i < take; i++)
	{
		memcpy(&ringSlot(ring, ring.writePos), bytes + 16 * i, 16);
		ring.writePos = nextPos(ring.writePos);
	}
	return take;
}

int ipuOutFifoWrite(const void* source, int n)
{
	// A count above 8 would wrap the unsigned subtraction to a huge value; the test turns that
	// into no room.
	const uint32_t room = 8 - outputCount() > 8 ? 0 : 8 - outputCount();
	const int take = n < 0 ? 0 : (uint32_t(n) < room ? n : int(room));
	if (take == 0)
		return 0;
	setOutputCount(outputCount() + take);

	IpuFifoRing& ring = ipuFifo.out;
	const uint8_t* bytes = static_cast<const uint8_t*>(source);
	for (int i = 0; i < take; i++)
	{
		memcpy(&ringSlot(ring, ring.writePos), bytes + 16 * i, 16);
		ring.writePos = nextPos(ring.writePos);
	}
	return take;
}

// The caller keeps n within the output count, as ipu0DmaTransfer does by limiting it to OFC; the
// count is lowered here without a check.
void ipuOutFifoReadBlock(void* destination, int n)
{
	setOutputCount(outputCount() - n);

	IpuFifoRing& ring = ipuFifo.out;
	uint8_t* bytes = static_cast<uint8_t*>(destination);
	for (int i = 0; i < n; i++)
	{
		memcpy(bytes + 16 * i, &ringSlot(ring, ring.readPos), 16);
		ring.readPos = nextPos(ring.readPos);
	}
}

void ipuOutFifoRead(void* destination)
{
	if (outputCount() == 0)
		return;
	ipuOutFifoReadBlock(destination, 1);
}

void ipuInFifoClear()
{
	memset(ipuFifo.in.data, 0, sizeof(ipuFifo.in.data));
	ipuBits.IFC = 0;
	// The fill count stands both in the bit reader and in IPU_CTRL, so the two are cleared
	// together.
	ipuRegs().ctrl &= ~IpuCtrl_IFC;
	ipuFifo.in.readPos = 0;
	ipuFifo.in.writePos = 0;
}

void ipuOutFifoClear()
{
	memset(ipuFifo.out.data, 0, sizeof(ipuFifo.out.data));
	setOutputCount(0);
	ipuFifo.out.readPos = 0;
	ipuFifo.out.writePos = 0;
}

void ipuFifosClear()
{
	ipuInFifoClear();
	ipuOutFifoClear();
}

// Resets only ring contents and positions; the fill counts IFC and OFC stay as they are, unlike in
// ipuFifosClear.
void ipuFifosInit()
{
	for (IpuFifoRing* ring : {static_cast<IpuFifoRing*>(&ipuFifo.in), static_cast<IpuFifoRing*>(&ipuFifo.out)})
	{
		memset(ring->data, 0, sizeof(ring->data));
		ring->readPos = 0;
		ring->writePos = 0;
	}
}
