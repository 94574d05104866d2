// The IPU's state records, its resets, the output cursor and the savestate
// section "IPU".

#include "ipu/Ipu.h"

#include "ipu/IpuCommands.h"
#include "ipu/IpuDecode.h"
#include "ipu/IpuVlc.h"

#include "hw/Hw.h"
#include "pluginhost/PluginExceptions.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

#include <cstring>

alignas(16) IpuBitReader ipuBits;
alignas(16) IpuFifos ipuFifo;
alignas(16) IpuDecoderState ipuDecoder;
// The idle state is marked by IpuNoCommand in current, so the initial value matches what
// ipuCommandStateClear leaves.
alignas(16) IpuCommandState ipuCommand = {0, {0, 0, 0, 0, 0, 0}, IpuNoCommand};
uint32_t ipuCodedBlockPattern = 0;
uint8_t ipuThresholds[2] = {0, 0};
uint16_t ipuVqClut[16];
const IpuDctEntry* ipuCoefficientEntry = &ipuDctEndOfBlock;

// The registers are a view onto the EE hardware image and not a copy, so a change through this
// reference is at once visible to whatever reads the image.
IpuRegisters& ipuRegs()
{
	return *reinterpret_cast<IpuRegisters*>(&eeHwImage[IpuCmdAddress & 0xFFFF]);
}

namespace
{
	void ipuCommandStateClear()
	{
		memset(&ipuCommand, 0, sizeof(ipuCommand));
		ipuCommand.current = IpuNoCommand;
	}

	// Never returns, so each check in validateLoadedState can fall through to the next knowing the
	// earlier ones held.
	[[noreturn]] void rejectState(const wchar_t* what)
	{
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(
			wxString(L"IPU savestate holds an impossible ") + what);
	}

	// Leaves eight legal positions: 0, 4, 8 and so on up to 28.
	bool validRingPos(uint32_t pos) { return pos < 32 && (pos & 3) == 0; }

	void validateLoadedState(const IpuFifos& fifos, const IpuBitReader& bits, const IpuDecoderState& decoder,
		const IpuCommandState& command)
	{
		for (const IpuFifoRing* ring : {static_cast<const IpuFifoRing*>(&fifos.in), static_cast<const IpuFifoRing*>(&fifos.out)})
		{
			if (!validRingPos(ring->readPos) || !validRingPos(ring->writePos))
				rejectState(L"FIFO position");
		}
		if (bits.IFC > 8)
			rejectState(L"input FIFO count");
		if (bits.FP > 2)
			rejectState(L"held quadword count");
		if (bits.BP >= 128)
			rejectState(L"bit position");
		// Index and count must describe a range inside the output area. Negative values are ruled
		// out first, so the subtraction cannot overflow, as adding two large loaded numbers could.
		if (decoder.outputIndex < 0 || decoder.outputQwc < 0 ||
			decoder.outputIndex > IpuOutput_End - decoder.outputQwc)
			rejectState(L"output cursor");
		// A non-intra block whose input runs dry after its 64th coefficient
		// waits at 64 for its end code; a coefficient half read is one of 0-63.
		if (command.pos[4] < 0 || command.pos[4] > 64 || (command.pos[4] == 64 && command.pos[5] == 1))
			rejectState(L"coefficient position");
		// The command code is the top four bits: 0x30000000 holds code 3. IpuNoCommand is let
		// through as the idle mark.
		const uint32_t code = command.current >> 28;
		if (command.current != IpuNoCommand && (code < 1 || code > 8))
			rejectState(L"command");
		if (!ipuCommandResumeValid(command))
			rejectState(L"command resume point");
	}
} // namespace

void ipuClearInputFifo(uint32_t command)
{
	ipuInFifoClear();
	memset(&ipuBits, 0, sizeof(ipuBits));
	// Has to follow the memset, which would wipe it. The low seven bits of the command become the
	// starting bit position, so 0x85 starts at bit 5 with no input held.
	ipuBits.BP = command & 0x7F;
	ipuRegs().ctrl &= ~IpuCtrl_BUSY;
	ipuRegs().cmdHigh = 0;
}

// Drops both FIFOs, the bit reader and the command in progress, but leaves ipuDecoder, the
// thresholds and the VQ CLUT as they are. Zeroing ctrl also clears the RST bit that led here.
void ipuSoftReset()
{
	ipuFifosClear();
	ipuCodedBlockPattern = 0;
	IpuRegisters& regs = ipuRegs();
	regs.ctrl = 0;
	regs.topBstop = 0;
	ipuCommandStateClear();
	regs.cmdHigh = 0;
	memset(&ipuBits, 0, sizeof(ipuBits));
}

void ipuReset()
{
	memset(&ipuRegs(), 0, sizeof(IpuRegisters));
	memset(&ipuBits, 0, sizeof(ipuBits));
	memset(&ipuDecoder, 0, sizeof(ipuDecoder));
	// Set after the memset because this field does not start at zero.
	ipuDecoder.pictureStructure = 3;
	ipuFifosInit();
	ipuCommandStateClear();
	ipuPackResetWarning();
}

void ipuFreeze(SaveStateBase& state)
{
	state.FreezeTag("IPU");
	if (state.IsSaving())
	{
		// The order and sizes here are the stored format, and the loading half below has to read
		// the same blocks in the same order.
		state.FreezeMem(&ipuFifo, sizeof(ipuFifo));
		state.FreezeMem(&ipuBits, sizeof(ipuBits));
		state.FreezeMem(ipuVqClut, sizeof(ipuVqClut));
		state.FreezeMem(ipuThresholds, sizeof(ipuThresholds));
		state.FreezeMem(&ipuCodedBlockPattern, sizeof(ipuCodedBlockPattern));
		state.FreezeMem(&ipuDecoder, sizeof(ipuDecoder));
		state.FreezeMem(&ipuCommand, sizeof(ipuCommand));
		return;
	}

	// Read everything aside first: a rejected section leaves the unit as it was.
	alignas(16) static IpuFifos fifos;
	alignas(16) static IpuBitReader bits;
	alignas(16) static IpuDecoderState decoder;
	IpuCommandState command;
	uint16_t clut[16];
	uint8_t thresholds[2];
	uint32_t pattern;
	state.FreezeMem(&fifos, sizeof(fifos));
	state.FreezeMem(&bits, sizeof(bits));
	state.FreezeMem(clut, sizeof(clut));
	state.FreezeMem(thresholds, sizeof(thresholds));
	state.FreezeMem(&pattern, sizeof(pattern));
	state.FreezeMem(&decoder, sizeof(decoder));
	state.FreezeMem(&command, sizeof(command));
	// Throws on a bad section, so it must stay between the last read and the first assignment to
	// live state.
	validateLoadedState(fifos, bits, decoder, command);

	ipuFifo = fifos;
	ipuBits = bits;
	memcpy(ipuVqClut, clut, sizeof(clut));
	memcpy(ipuThresholds, thresholds, sizeof(thresholds));
	ipuCodedBlockPattern = pattern;
	ipuDecoder = decoder;
	ipuCommand = command;
}

uint32_t ipuCtrlRead()
{
	IpuRegisters& regs = ipuRegs();
	// IFC and CBP are refreshed from the live bit reader and block pattern on each read, since the
	// stored register does not follow them. The result is written back to the image too.
	regs.ctrl = (regs.ctrl & ~(IpuCtrl_IFC | IpuCtrl_CBP)) | (ipuBits.IFC & 0xF) |
		((ipuCodedBlockPattern << IpuCtrl_CBP_Shift) & IpuCtrl_CBP);
	return regs.ctrl;
}

uint32_t ipuBpRead()
{
	IpuRegisters& regs = ipuRegs();
	// Packs the bit position at bit 0, the FIFO count at bit 8 and the held quadwords at bit 16:
	// BP 5, IFC 3 and FP 1 read as 0x10305.
	regs.bp = (ipuBits.BP & 0x7F) | (ipuBits.IFC << 8) | (ipuBits.FP << 16);
	return regs.bp;
}

void ipuCtrlWrite32(uint32_t value)
{
	IpuRegisters& regs = ipuRegs();
	// Bits 18-19 and 27-29 always read 0.
	regs.ctrl = (regs.ctrl & 0x8000FFFF) | (value & 0x47F30000);
	if ((regs.ctrl & IpuCtrl_IDP) == IpuCtrl_IDP)
	{
		Console.Warning("IPU Invalid Intra DC Precision, switching to 9 bits");
		regs.ctrl = (regs.ctrl & ~IpuCtrl_IDP) | (1u << IpuCtrl_IDP_Shift);
	}
	// Comes last because the reset zeroes ctrl, discarding the other bits of the same write.
	if (regs.ctrl & IpuCtrl_RST)
		ipuSoftReset();
}

// The enum value is itself the buffer's offset in quadwords from mb8, so it serves as the starting
// index. Counts are quadwords too: 48 is 768 bytes. Any other buffer gets a count of 0, leaving
// nothing to send.
void ipuDecoderSetOutput(IpuOutputBuffer buffer)
{
	switch (buffer)
	{
		case IpuOutput_Mb16: ipuDecoder.outputQwc = 48; break;
		case IpuOutput_Rgb32: ipuDecoder.outputQwc = 64; break;
		case IpuOutput_Rgb16: ipuDecoder.outputQwc = 32; break;
		default: ipuDecoder.outputQwc = 0; break;
	}
	ipuDecoder.outputIndex = buffer;
}

// Index and count move together, so their sum stays at the end of the buffer. The caller must keep
// n within outputQwc, as validateLoadedState rejects a negative count.
int ipuDecoderAdvanceOutput(int n)
{
	ipuDecoder.outputIndex += n;
	ipuDecoder.outputQwc -= n;
	return n;
}

const uint8_t* ipuDecoderOutputData()
{
	// The cursor counts 16-byte quadwords from mb8 across the buffers after it, so index 2 is 32
	// bytes in.
	return reinterpret_cast<const uint8_t*>(&ipuDecoder.mb8) + 16 * ipuDecoder.outputIndex;
}

void ipuProcessIfBusy()
{
	// BUSY alone decides whether a command resumes, so clearing it, as ipuClearInputFifo does,
	// turns this call into a no-op.
	if (ipuRegs().ctrl & IpuCtrl_BUSY)
		ipuProcessCommand();
}
