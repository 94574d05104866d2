// The CD-ROM controller's savestate section: any bytes as its fields are
// loaded, then the controller is driven through its registers, its two IOP
// events and its DMA channel (hostile addresses and sizes into a 2 MB IOP
// RAM) by the rest of the input, against a source that answers each read
// with a sector, an error or "not ready". Ends with a save and load.
//
// Input: 6 bytes for the register bytes at the record's start, 86 for the
// fields after the transfer buffer, 8 for the pending code and delay; then
// three bytes per step: an operation and two values.

#include "cdvd/Cdrom.h"
#include "cdvd/CdvdIopEvents.h"
#include "cdvd/CdvdSource.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "system/SaveState.h"

#include "fuzz/FuzzInputFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
	// Bits 0-1: 1 read error, 2 "not ready" once, 3 fetch error; the byte is
	// also the sectors' submode (bit 7: end of record).
	uint8_t answer = 0;
	bool notReadyGiven = false;

	int32_t KV_PLUGIN_CALL fuzzReadTrack(uint32_t, int32_t)
	{
		notReadyGiven = false;
		return (answer & 3) == 1 ? -1 : 0;
	}
	int32_t KV_PLUGIN_CALL fuzzGetBuffer2(uint8_t* dest)
	{
		if ((answer & 3) == 2 && !notReadyGiven)
		{
			notReadyGiven = true;
			return -2;
		}
		std::memset(dest, 0x5A, 2340);
		dest[6] = answer;
		return (answer & 3) == 3 ? -1 : 0;
	}
	int32_t KV_PLUGIN_CALL fuzzGetTN(CdvdTrackCount* count)
	{
		count->firstTrack = 1;
		count->lastTrack = answer;
		return (answer & 3) == 1 ? -1 : 0;
	}
	int32_t KV_PLUGIN_CALL fuzzGetTD(uint8_t track, CdvdTrackPosition* position)
	{
		position->lsn = uint32_t(track) * 0x01010101u;
		position->type = 0;
		return (answer & 3) == 1 ? -1 : 0;
	}

	struct Region
	{
		size_t offset, size;
	};
	constexpr Region StateRegions[] = {
		{0, 6},
		{offsetof(CdromState, transfer) + sizeof(CdromState::transfer), offsetof(CdromState, reserved) - 2358},
		{offsetof(CdromState, pendingCode), CdromFreezeSize - offsetof(CdromState, pendingCode)},
	};
	static_assert(offsetof(CdromState, reserved) - 2358 == 86, "the input layout above");

	void fire(unsigned event)
	{
		iopRegs.eventMask &= ~(1u << event);
		if (event == IopEvent_Cdrom)
			cdromInterrupt();
		else
			cdromReadInterrupt();
	}

	void step(uint8_t op, uint8_t a, uint8_t b)
	{
		switch (op % 12)
		{
			case 0: (void)cdromReadStatus(); break;
			case 1: (void)cdromReadResponse(); break;
			case 2: (void)cdromReadData(); break;
			case 3: (void)cdromReadInterruptFlags(); break;
			case 4: cdromWriteControl(a); break;
			case 5: cdromWriteCommand(a); break;
			case 6: cdromWriteParam(a); break;
			case 7: cdromWriteRequest(a); break;
			case 8: fire(IopEvent_Cdrom); break;
			case 9: fire(IopEvent_CdromRead); break;
			case 10:
			{
				static const uint32_t forms[4] = {0x11000000, 0x11400100, 0x41000200, 0x01000201};
				const uint32_t madr = uint32_t(a) << 24 | uint32_t(b) << 13 | uint32_t(a ^ b);
				const uint32_t bcr = uint32_t(b) << 8 | a;
				cdromDmaTransfer(madr, bcr, forms[(a >> 6) & 3]);
				break;
			}
			default: answer = a; break;
		}
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static IopMemoryLayout* const ram = new IopMemoryLayout();
	static CdvdSourceTable source = [] {
		CdvdSourceTable t{};
		t.readTrack = fuzzReadTrack;
		t.getBuffer2 = fuzzGetBuffer2;
		t.getTN = fuzzGetTN;
		t.getTD = fuzzGetTD;
		return t;
	}();
	KvFuzz::SilenceConsole();
	iopMem = ram;
	cdvdCurrentSource = &source;
	answer = 0;
	iopRegs.eventMask = 0;

	VmStateBuffer buffer(L"cdrom fuzz");
	{
		SaveStateWriter writer(buffer);
		cdromReset();
		cdromFreeze(writer);
	}
	size_t at = 0;
	for (const Region& r : StateRegions)
	{
		const size_t n = std::min(r.size, size - std::min(size, at));
		std::memcpy(buffer.GetPtr(32 + int(r.offset)), data + at, n);
		at += r.size;
	}
	{
		SaveStateReader reader(buffer);
		cdromFreeze(reader);
	}

	for (size_t i = at; i + 2 < size && i < at + 3 * 256; i += 3)
		step(data[i], data[i + 1], data[i + 2]);

	{
		SaveStateWriter writer(buffer);
		cdromFreeze(writer);
	}
	{
		SaveStateReader reader(buffer);
		cdromFreeze(reader);
	}
	cdvdCurrentSource = nullptr;
	iopMem = nullptr;
	return 0;
}
