// The VIF register blocks and state records, their reset and savestate.

#include "vif/Vif.h"

#include "hw/Hw.h"
#include "pluginhost/PluginExceptions.h"
#include "savestate/SaveStateStream.h"
#include "vif/newVif.h"
#include "vu/VUmicro.h"

#include "Utilities/FastFormatString.h"

#include <cstring>

static_assert(Vif1RegistersAddress - EeHwBase + VifRegistersResetBytes <= EeHwSize, "reset stays in the image");

VifRegisters& vif0Regs = *reinterpret_cast<VifRegisters*>(&eeHwImage[Vif0RegistersAddress - EeHwBase]);
VifRegisters& vif1Regs = *reinterpret_cast<VifRegisters*>(&eeHwImage[Vif1RegistersAddress - EeHwBase]);

VifState vif0State;
VifState vif1State;
uint32_t vif0Cycles;
uint32_t vif1Cycles;

void vifStateSaveImage(const VifState& state, uint8_t image[VifStateImageSize])
{
	std::memcpy(image, &state, VifStateImageSize);
}

namespace
{
	[[noreturn]] void vifRejectImage(unsigned vif, const wxString& why)
	{
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(
			FormatText(L"VIF%u savestate: ", vif) + why);
	}

	// The highest data address the command in its data phase can hold.
	bool vifDataAddressFits(unsigned vif, uint32_t command, uint32_t address)
	{
		const uint32_t cmd = command & 0x7F;
		if (cmd == 0x30 || cmd == 0x31) // STROW, STCOL: index of the next word
			return address <= 3;
		if (cmd == 0x4A) // MPG: byte address in micro memory, its end included
			return address <= (vif ? Vu1MemorySize : Vu0MemorySize);
		if (cmd >= 0x60) // UNPACK: quadword address in data memory
			return address < (vif ? Vu1MemorySize : Vu0MemorySize);
		return true;
	}

	// The most data words a command in its data phase can still expect (an
	// UNPACK's most: 256 V4-32 elements; DIRECT's: 65536 quadwords, the most
	// any command sets).
	uint32_t vifDataWordsLimit(uint32_t command)
	{
		const uint32_t cmd = command & 0x7F;
		if (cmd == 0x20) // STMASK
			return 1;
		if (cmd == 0x30 || cmd == 0x31) // STROW, STCOL
			return 4;
		if (cmd == 0x4A) // MPG
			return 512;
		if (cmd >= 0x60) // UNPACK
			return 1024;
		return 0x40000;
	}
} // namespace

void vifStateLoadImage(unsigned vif, VifState& state, const uint8_t image[VifStateImageSize])
{
	uint8_t bytes[VifStateImageSize];
	std::memcpy(bytes, image, sizeof(bytes));
	// Flags are single bytes: anything but 0 means set.
	for (size_t flag : {offsetof(VifState, transferDone), offsetof(VifState, stalled),
			 offsetof(VifState, waitingForVu), offsetof(VifState, offsetPending), offsetof(VifState, programQueued)})
		bytes[flag] = bytes[flag] != 0;

	VifState loaded;
	std::memcpy(&loaded, bytes, sizeof(loaded));
	if (loaded.commandPhase > 1)
		vifRejectImage(vif, FormatText(L"command phase %u", loaded.commandPhase));
	if (loaded.vifoffset > 3)
		vifRejectImage(vif, FormatText(L"quadword offset %u", loaded.vifoffset));
	if (loaded.commandPhase == 1 && !vifDataAddressFits(vif, loaded.command, loaded.dataAddress))
		vifRejectImage(vif, FormatText(L"data address 0x%x for command 0x%02x", loaded.dataAddress, loaded.command));
	if (loaded.dataWords > vifDataWordsLimit(loaded.commandPhase == 1 ? loaded.command : 0))
		vifRejectImage(vif, FormatText(L"%u data words for command 0x%02x", loaded.dataWords, loaded.command));
	state = loaded;
}

namespace
{
	void vifReset(unsigned vif)
	{
		std::memset(&vifRegsOf(vif), 0, VifRegistersResetBytes);
		std::memset(&vifStateOf(vif), 0, sizeof(VifState));
		nVif[vif].Clear();
		nVif[vif].index = vif;
		nVifDynarecReset(vif);
	}

	void vifDmaFreeze(unsigned vif, SaveStateBase& stream)
	{
		stream.FreezeTag(vif ? "VIF1dma" : "VIF0dma");
		uint32_t& cycles = vif ? vif1Cycles : vif0Cycles;
		nVifUnit& unit = nVif[vif];

		if (stream.IsSaving())
		{
			uint8_t image[VifStateImageSize];
			vifStateSaveImage(vifStateOf(vif), image);
			uint32_t bytes = unit.bufferBytes;
			stream.Freeze(cycles);
			stream.FreezeMem(image, sizeof(image));
			stream.Freeze(bytes);
			stream.FreezeMem(unit.buffer, (int)bytes);
			return;
		}

		// Everything is checked before anything is taken over.
		uint32_t loadedCycles;
		uint8_t image[VifStateImageSize];
		uint32_t bytes;
		stream.Freeze(loadedCycles);
		stream.FreezeMem(image, sizeof(image));
		stream.Freeze(bytes);
		if (bytes > nVifBufferSize)
			vifRejectImage(vif, FormatText(L"%u buffered unpack bytes", bytes));
		// NUM comes back with the registers: an UNPACK counts it down from 256 at most.
		if (vifRegsOf(vif).num > 256)
			vifRejectImage(vif, FormatText(L"NUM %u", vifRegsOf(vif).num));
		uint8_t buffered[nVifBufferSize];
		stream.FreezeMem(buffered, (int)bytes);
		vifStateLoadImage(vif, vifStateOf(vif), image);
		cycles = loadedCycles;
		unit.Clear();
		unit.Append(buffered, bytes);
	}
} // namespace

void vif0Reset() { vifReset(0); }
void vif1Reset() { vifReset(1); }

void vif0DmaFreeze(SaveStateBase& stream) { vifDmaFreeze(0, stream); }
void vif1DmaFreeze(SaveStateBase& stream) { vifDmaFreeze(1, stream); }
