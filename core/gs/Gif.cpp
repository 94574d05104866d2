// The GIF unit: path buffers, GIFtag parsing, A+D interpretation and the
// arbitration between PATH1, PATH2 and PATH3.

#include "gs/Gif.h"

#include "gs/Gs.h"
#include "gs/MTGS.h"
#include "hw/Hw.h"
#include "pluginhost/PluginExceptions.h"
#include "settings/Config.h"
#include "settings/TraceLog.h"
#include "savestate/SaveStateStream.h"
#include "vif/Vif.h"
#include "vu/MTVU.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/FastFormatString.h"
#include "Utilities/MemcpyFast.h"

#include <cstdlib>
#include <cstring>

// Takes data for the three GIF paths into one buffer per path, splits it along GIFtags into
// packets and queues these for the GS thread. TransferPathData copies the bytes in, ProcessPaths
// picks the path that may run, ScanPacket parses that path and PostPacket hands on the result. The
// paths share the status register, whose APATH holds the active path as 1 to 3 or 0 for none, and
// the pending SIGNAL, which blocks execution. With the VU1 thread in use, PATH1 data is committed
// unparsed, and counted markers stand for its packets.
GifUnit gifUnit;

namespace
{
	constexpr uint32_t GsImr_SigMask = 1u << 8;
	constexpr uint32_t GsImr_FinishMask = 1u << 9;

	// Returned by reference, because the A+D handler sets the SIGNAL and FINISH bits through it.
	uint32_t& GsCsrLow() { return gsReg32(GsReg_CSR); }
	uint32_t GsImrLow() { return gsReg32(GsReg_IMR); }

	bool MtvuMode() { return MtvuThread::IsInUse(); }
} // namespace

// --------------------------------------------------------------------------------------
//  GifTag
// --------------------------------------------------------------------------------------
void GifTag::Decode(const uint8_t* tag, bool parseRegs)
{
	std::memcpy(raw, tag, sizeof(raw));
	loopsLeft = Nloop();
	hasAd = false;
	valid = true;
	regIndex = 0;

	switch (Flg())
	{
		case GifFlg_Packed:
			// NREG 0 stands for 16 registers: (0 - 1) & 15 is 15, plus 1 gives 16.
			regCount = ((Nreg() - 1) & 15) + 1;
			dataBytes = loopsLeft * regCount * 16;
			cycles = dataBytes * 2;
			if (parseRegs)
				ParseRegs();
			break;
		case GifFlg_Reglist:
			regCount = ((Nreg() - 1) & 15) + 1;
			// REGLIST packs two 8-byte registers into a quadword, and an odd total is padded: 3
			// loops of 3 registers are 9 values, (9 + 1) >> 1 = 5 quadwords, 80 bytes.
			dataBytes = ((loopsLeft * regCount + 1) >> 1) * 16;
			cycles = dataBytes * 4;
			break;
		default:
			// FLG 3 behaves as IMAGE.
			regCount = 0;
			// Writing the mode back makes later Flg() calls see IMAGE as well; ScanPacket derives
			// the path state from it, and PATH3 slicing depends on that state.
			raw[1] = (raw[1] & ~(3u << 26)) | (uint32_t(GifFlg_Image) << 26);
			dataBytes = loopsLeft * 16;
			cycles = dataBytes * 4;
			break;
	}
}

void GifTag::ParseRegs()
{
	hasAd = false;
	for (uint32_t i = 0; i < regCount && i < 16; ++i)
	{
		// Sixteen 4-bit descriptors, eight per word: register 9 comes from raw[3], shifted right
		// by 4.
		const uint32_t word = i < 8 ? raw[2] : raw[3];
		regs[i] = (word >> (4 * (i & 7))) & 0xF;
		hasAd |= regs[i] == GifReg_AD;
	}
}

// --------------------------------------------------------------------------------------
//  GifPath
// --------------------------------------------------------------------------------------
GifPath::GifPath()
{
	std::memset(&tag, 0, sizeof(tag));
	std::memset(&packet, 0, sizeof(packet));
}

GifPath::~GifPath()
{
	std::free(buffer);
}

void GifPath::Init(uint32_t pathIndex)
{
	index = pathIndex;
	// A repeated Init keeps the buffer it has and resets the rest.
	if (buffer == nullptr)
	{
		void* block = nullptr;
		if (posix_memalign(&block, 16, BufferSize) != 0 || block == nullptr)
			throw Exception::OutOfMemory(L"GIF path buffer");
		buffer = static_cast<uint8_t*>(block);
	}
	capacity = BufferSize;
	realignOffset = RealignAt;
	Reset(false);
}

void GifPath::Reset(bool soft)
{
	state = GifPathState::Idle;
	// A soft reset ends here, so buffered bytes, the current tag and the unfinished packet survive
	// it.
	if (soft)
		return;
	mtvuPendingPackets = 0;
	{
		ScopedLock lock(queueMutex);
		gsPackQueue.clear();
	}
	dataEnd = 0;
	readPos = 0;
	gsReadBytes = 0;
	std::memset(&tag, 0, sizeof(tag));
	std::memset(&packet, 0, sizeof(packet));
}

bool GifPath::IsMtvuPath() const
{
	return index == 0 && MtvuMode();
}

bool GifPath::IsDone() const
{
	// PATH1 of the VU1-thread mode is judged by its markers alone, since its bytes are committed
	// as read without being parsed. Elsewhere an empty buffer is not enough: a path whose packet
	// has not met its EOP keeps a tag state and counts as busy.
	if (IsMtvuPath())
		return mtvuPendingPackets == 0;
	return readPos >= dataEnd && (state == GifPathState::Idle || state == GifPathState::Wait);
}

int32_t GifPath::FreeInFront() const
{
	// Bytes at the buffer's front that the GS thread no longer needs. A negative result means that
	// its unread data starts before the wrap, that many bytes below realignOffset.
	return int32_t(PacketStart()) - packet.extraReadBytes - gsReadBytes.load();
}

void GifPath::WaitForGs()
{
	gifWaitForGsThread(IsMtvuPath());
}

void GifPath::CopyData(const uint8_t* data, uint32_t bytes, bool aligned)
{
	if (bytes == 0)
		return;
	// Moving the unfinished packet to the front gains the room taken by packets before it.
	if (dataEnd + bytes > capacity)
		RealignPacket();
	if (dataEnd + bytes > capacity)
	{
		// Only an unfinished packet of several MB can leave no room: keep what fits.
		Console.Error(L"Gif Unit - path %u buffer full, %u bytes dropped", index + 1, dataEnd + bytes - capacity);
		bytes = capacity - dataEnd;
		aligned = false;
		if (bytes == 0)
			return;
	}

	// Waits until the new bytes cannot overwrite data the GS thread has yet to read. With
	// realignOffset 1000 and front -200 the unread tail starts at 800: a copy ending at 700 may go
	// ahead, one ending at 900 waits.
	for (;;)
	{
		const int32_t front = FreeInFront();
		if (front >= 0)
			break;
		// The unread tail at the buffer's end does not reach the new bytes.
		if (int32_t(realignOffset) + front > int32_t(dataEnd + bytes))
			break;
		WaitForGs();
	}

	// Whole quadwords or not, the copy is the same bytes.
	(void)aligned;
	FastMemcpy(buffer + dataEnd, data, bytes);
	dataEnd += bytes;
}

// Moves the unfinished packet, from its start to dataEnd, to the front of the buffer. Positions
// held as offsets into the buffer change, so callers must do this before they use readPos.
void GifPath::RealignPacket()
{
	const uint32_t start = PacketStart();
	// Already at the front: nothing moves and nothing needs accounting.
	if (start == 0)
		return;
	const uint32_t keep = dataEnd - start;
	const uint32_t overlap = keep > start ? keep - start : 0;

	// The free front must cover the smaller of keep and start, as bytes from start onwards belong
	// to the packet itself. With start 100 and keep 150 the overlap is 50, and 100 bytes must be
	// free.
	while (int32_t(start) - packet.extraReadBytes - gsReadBytes.load() < int32_t(keep - overlap))
		WaitForGs();

	// The GS thread may still read up to realignOffset: keep that tail accounted.
	if (start < realignOffset)
	{
		// In the VU1-thread mode the gap travels in the packet until FinishMtvuPacket adds it to
		// gsReadBytes. With realignOffset 1000, start 700 and 50 bytes unread, the gap is 300 and
		// FreeInFront gives -350 after the move, so the tail is still found at 650.
		if (IsMtvuPath())
			packet.extraReadBytes += int32_t(realignOffset - start);
		else
			gifQueueBlankPacket(realignOffset - start, index);
	}

	// Source and destination share bytes when the packet is longer than its offset, which a plain
	// memcpy does not allow.
	if (overlap > 0)
		std::memmove(buffer, buffer + start, keep);
	else
		FastMemcpy(buffer, buffer + start, keep);

	dataEnd -= start;
	// A packet ends at the read position, so with its start at 0 its size is that position.
	readPos = packet.size;
	packet.offset = 0;
}

void GifPath::EndPacket()
{
	// The caller must have copied the packet already, because it is cleared here. The next one
	// starts at readPos.
	rewindBytes = 0;
	std::memset(&packet, 0, sizeof(packet));
	packet.offset = readPos;
	if (gifUnit.stat->APATH == 3)
	{
		state = GifPathState::Wait;
		if (dataEnd != readPos && (gifUnit.stat->M3R || gifUnit.stat->M3P))
		{
			// PATH3 is masked at this boundary: the DMA takes the rest back.
			rewindBytes = int32_t(dataEnd - readPos);
			// Dropping the bytes here and reporting them through rewindBytes lets TransferPathData
			// return a smaller count: if 64 bytes came in and 16 lie behind the EOP, it returns
			// 48.
			dataEnd = readPos;
		}
	}
	else
	{
		state = GifPathState::Idle;
	}
}

// Parses from readPos to the next EOP and returns that packet with done set. When data runs out or
// a SIGNAL stalls, it returns the part so far with done clear; tag, packet and readPos keep the
// place, so the next call carries on from there.
GsPack GifPath::ScanPacket()
{
	if (mtvuPendingPackets > 0)
	{
		// One marker is consumed per call, before any parsing. PostPacket recognises it by its
		// size.
		--mtvuPendingPackets;
		GsPack marker = {};
		marker.size = MtvuPackSize;
		marker.done = true;
		return marker;
	}

	for (;;)
	{
		if (!tag.valid)
		{
			if (readPos + 16 > dataEnd)
				return packet;
			// Wrapping happens between tags, and before Decode, because the move changes readPos.
			// FreeInFront and CopyData rely on realignOffset as the point of the wrap.
			if (readPos > realignOffset)
				RealignPacket();
			tag.Decode(buffer + readPos, true);
			// Set before the check for the tag's data, so that an IMAGE tag still waiting for data
			// already lets PATH3 be sliced.
			state = GifPathState(tag.Flg() + 1);
			// Without A+D a tag is handled only once all its data is here.
			if (!tag.hasAd && readPos + 16 + tag.dataBytes > dataEnd)
			{
				// readPos has not moved, so the next call decodes the same 16 bytes again.
				tag.valid = false;
				return packet;
			}
			packet.size += 16;
			readPos += 16;
			packet.cycles += int32_t(tag.cycles + 2);
		}

		// A tag with A+D goes one quadword at a time, because any of its writes may be a SIGNAL
		// that has to stop the path at that point. If data runs out, the tag stays valid and
		// regIndex and loopsLeft mark the place.
		if (tag.hasAd)
		{
			bool stalled = false;
			while (tag.loopsLeft != 0)
			{
				if (stalled)
					break;
				if (readPos + 16 > dataEnd)
					return packet;
				if (tag.regs[tag.regIndex & 15] == GifReg_AD && !IsMtvuPath())
					stalled = gifHandleAdWrite(buffer + readPos);
				// A stalled write counts as read too: its values wait in gifUnit.signal, and the
				// quadword must not be parsed twice.
				packet.size += 16;
				readPos += 16;
				if (++tag.regIndex >= tag.regCount)
				{
					tag.regIndex = 0;
					--tag.loopsLeft;
				}
			}
			// A stall on the last quadword of an EOP tag still lets the packet end. Any other
			// stall returns it unfinished with the tag valid, so that parsing resumes behind the
			// stalled write.
			if (stalled && !(tag.Eop() && tag.loopsLeft == 0))
				return packet;
		}
		else
		{
			packet.size += tag.dataBytes;
			readPos += tag.dataBytes;
		}

		tag.valid = false;
		if (!tag.Eop())
			continue;

		// Copied first, because EndPacket clears the packet.
		GsPack result = packet;
		result.done = true;
		EndPacket();
		return result;
	}
}

int32_t GifPath::GetPendingGsPackets()
{
	ScopedLock lock(queueMutex);
	return int32_t(gsPackQueue.size());
}

GsPack GifPath::FrontMtvuPacket()
{
	// Returns a copy and leaves the entry queued until PopMtvuPacket. An empty queue gives a
	// zeroed pack after the error message.
	ScopedLock lock(queueMutex);
	if (gsPackQueue.empty())
	{
		Console.Error(L"MTVU: Expected gsPackQueue to have elements!");
		return GsPack{};
	}
	return gsPackQueue.front();
}

void GifPath::PopMtvuPacket()
{
	ScopedLock lock(queueMutex);
	if (!gsPackQueue.empty())
		gsPackQueue.pop_front();
}

void GifPath::FinishMtvuPacket()
{
	{
		// The bytes are counted before the packet is queued, under one lock, so a reader of the
		// queue does not find a packet whose bytes are missing from gsReadBytes.
		ScopedLock lock(queueMutex);
		gsReadBytes += int32_t(packet.size) + packet.extraReadBytes;
		gsPackQueue.push_back(packet);
	}
	std::memset(&packet, 0, sizeof(packet));
	packet.offset = readPos;
}

// --------------------------------------------------------------------------------------
//  A+D writes
// --------------------------------------------------------------------------------------
bool gifHandleAdWrite(const uint8_t* quadword)
{
	// The low 8 bytes are the data and byte 8 is the register number. For SIGNAL and LABEL the
	// data is a value word followed by a mask word. The result is true only for a SIGNAL that has
	// to wait.
	uint64_t value;
	std::memcpy(&value, quadword, 8);
	const uint32_t word = uint32_t(value);
	const uint32_t mask = uint32_t(value >> 32);

	switch (quadword[8])
	{
		case 0x50: // BITBLTBUF
			vif1State.bitbltbufCopy = value;
			break;
		case 0x52: // TRXREG
			vif1State.trxregCopy = value;
			break;
		case 0x53: // TRXDIR
			if ((word & 3) == 1)
			{
				// The size of a GS-to-host transfer needs the two registers kept by the cases
				// above, so they must be written before TRXDIR. The low three bits of the format
				// choose the depth: 0x0A gives 2, so 16 bits. Other values log an error and count
				// as 32 bits.
				const uint32_t spsm = uint32_t(vif1State.bitbltbufCopy >> 24) & 0x3F;
				uint32_t bpp = 32;
				switch (spsm & 7)
				{
					case 0: bpp = 32; break;
					case 1: bpp = 24; break;
					case 2: bpp = 16; break;
					case 3: bpp = 8; break;
					default:
						Console.Error("Illegal format for GS upload: SPSM=0%02o", spsm);
						break;
				}
				const uint32_t width = uint32_t(vif1State.trxregCopy) & 0xFFF;
				const uint32_t height = uint32_t(vif1State.trxregCopy >> 32) & 0xFFF;
				// Bits to quadwords, rounded down: 640 x 448 at 32 bits is 9175040 bits, or 71680
				// quadwords. Even 4095 x 4095 x 32 fits in 32 bits.
				vif1State.downloadQwords = (width * height * bpp) >> 7;
			}
			break;
		case 0x60: // SIGNAL
			if (GsCsrLow() & GsCsr_SIGNAL)
			{
				// The previous SIGNAL is still set in CSR. This one is held back, and CanExecute
				// stays false while it is pending.
				gifUnit.signal.pending = true;
				gifUnit.signal.data[0] = word;
				gifUnit.signal.data[1] = mask;
				return true;
			}
			{
				uint32_t& sigid = gsReg32(GsReg_SIGLBLID);
				// Replaces just the bits set in the mask: 0x1234 with word 0x00FF and mask 0x00FF
				// becomes 0x12FF.
				sigid = (sigid & ~mask) | (word & mask);
				if (!(GsImrLow() & GsImr_SigMask))
					intcRaiseInterrupt(INTC_GS);
				GsCsrLow() |= GsCsr_SIGNAL;
			}
			break;
		case 0x61: // FINISH
			// No interrupt yet: ProcessPaths raises it after its arbitration loop.
			GsCsrLow() |= GsCsr_FINISH;
			break;
		case 0x62: // LABEL
		{
			uint32_t& lblid = gsReg32(GsReg_SIGLBLID + 4);
			lblid = (lblid & ~mask) | (word & mask);
			break;
		}
		default:
			break;
	}
	return false;
}

// --------------------------------------------------------------------------------------
//  GifUnit
// --------------------------------------------------------------------------------------
GifUnit::GifUnit()
	: stat(reinterpret_cast<GifStatRegister*>(&eeHwImage[GifStatAddress & 0xFFFF]))
{
	for (uint32_t i = 0; i < 3; ++i)
		path[i].Init(i);
}

void GifUnit::Reset(bool soft)
{
	eeHwReg32(GifCtrlAddress) = 0;
	eeHwReg32(GifModeAddress) = 0;
	stat->bits = 0;
	signal = {};
	for (GifPath& p : path)
		p.Reset(soft);
	if (!soft)
		lastTransferType = 0;
}

bool GifUnit::CanExecute() const
{
	// PSE pauses the GIF, and DIR set means the GS-to-EE direction, which the game fix ignores. A
	// held SIGNAL blocks the paths as well.
	return !stat->PSE && (!stat->DIR || EmuConfig.Gamefixes.GIFReverseHack) && !signal.pending;
}

bool GifUnit::CanSlicePath3() const
{
	return stat->IMT && path[2].state == GifPathState::Image;
}

bool GifUnit::IsPath3Masked() const
{
	const GifPathState s = path[2].state;
	// The mask bites at a packet boundary only; a PATH3 packet already under way is not masked.
	return (stat->M3R || stat->M3P) && (s == GifPathState::Idle || s == GifPathState::Wait);
}

bool GifUnit::CanDoPath1() const
{
	const uint32_t a = stat->APATH;
	return (a == 0 || a == 1 || (a == 3 && CanSlicePath3())) && CanExecute();
}

bool GifUnit::CanDoPath2() const
{
	const uint32_t a = stat->APATH;
	return (a == 0 || a == 2 || (a == 3 && CanSlicePath3())) && CanExecute();
}

bool GifUnit::CanDoPath2HL() const
{
	// Unlike plain DIRECT, DIRECTHL may not cut into a PATH3 IMAGE transfer, so APATH 3 is refused
	// here.
	const uint32_t a = stat->APATH;
	return (a == 0 || a == 2) && CanExecute();
}

bool GifUnit::CanDoPath3() const
{
	const uint32_t a = stat->APATH;
	// The mask can stop PATH3 from starting, while APATH 3 lets it go on whatever the mask says.
	return ((a == 0 && !IsPath3Masked()) || a == 3) && CanExecute();
}

void GifUnit::PostPacket(const GsPack& pack, uint32_t pathIndex)
{
	if (pack.size == MtvuPackSize)
		gifQueueMtvuPacket(pathIndex);
	else
		gifQueuePathPacket(pack, pathIndex);
}

// Returns how many bytes were taken. On 0 for a refused DMA or DIRECT transfer the caller still
// owns the data; FIFO and XGKICK data is buffered even when its path cannot run yet.
uint32_t GifUnit::TransferPathData(GifTransferType type, const uint8_t* data, uint32_t bytes, bool aligned)
{
	if (MtvuMode())
	{
		if (type == GifTransferType::Xgkick)
		{
			path[0].CopyData(data, bytes, aligned);
			CommitPath1Data();
			return bytes;
		}
		if (type == GifTransferType::MtvuPacketDone)
		{
			// If execution is blocked, the count remains and a later ProcessPaths finds PATH1 not
			// done.
			++path[0].mtvuPendingPackets;
			if (CanExecute())
				ProcessPaths(false, true);
			return 0;
		}
	}
	if (bytes == 0)
		return 0;

	lastTransferType = uint32_t(type);
	switch (type)
	{
		case GifTransferType::Fifo:
			if (!CanDoPath3() && DevConsoleEnabled)
				DevConsole.Warning(L"Gif Unit - Path 3 FIFO transfer while !CanDoPath3()");
			break;
		case GifTransferType::Dma:
			if (!CanDoPath3())
			{
				// A masked PATH3 is refused without being flagged as queued.
				if (!IsPath3Masked())
					stat->P3Q = 1;
				return 0;
			}
			break;
		case GifTransferType::Xgkick:
			if (!CanDoPath1())
				stat->P1Q = 1; // PATH1 data is always taken
			break;
		case GifTransferType::Direct:
			if (!CanDoPath2())
			{
				stat->P2Q = 1;
				return 0;
			}
			break;
		case GifTransferType::DirectHl:
			if (!CanDoPath2HL())
			{
				stat->P2Q = 1;
				return 0;
			}
			break;
		default:
			// Carries no data outside the VU1-thread mode.
			return 0;
	}

	// The low two bits of a type that gets this far must be the index of its path.
	path[uint32_t(type) & 3].CopyData(data, bytes, aligned);
	return bytes - ProcessPaths(type == GifTransferType::Dma, false);
}

uint32_t GifUnit::CommitPath1Data()
{
	GifPath& p = path[0];
	// Realigning comes first, as it may lower both readPos and dataEnd. The new bytes then join
	// the packet unparsed, until FinishMtvuPacket queues it.
	if (p.readPos > p.realignOffset)
		p.RealignPacket();
	const uint32_t n = p.dataEnd - p.readPos;
	p.readPos = p.dataEnd;
	p.packet.size += n;
	return n;
}

void GifUnit::FlushPartialPacket()
{
	if (stat->APATH == 0)
		return;
	const uint32_t index = stat->APATH - 1;
	GifPath& p = path[index];
	// A tag still being parsed keeps its packet: the GS must get the tag with its data.
	if (p.packet.size == 0 || p.tag.valid)
		return;
	PostPacket(p.packet, index);
	// The next part begins where this one ended, which keeps offset plus size equal to readPos.
	p.packet.offset = p.readPos;
	p.packet.size = 0;
}

// Runs the paths until data runs out or a SIGNAL stalls. The active path keeps the GIF until its
// packet ends; after that PATH1 goes before PATH2 and PATH2 before PATH3. Returns the bytes a
// PATH3 DMA must take back, 0 for other transfers.
uint32_t GifUnit::ProcessPaths(bool isPath3, bool isResume)
{
	if (!CanExecute())
	{
		if (DevConsoleEnabled)
			DevConsole.Error(L"Gif Unit - Signal or PSE Set or Dir = GS to EE");
		return 0;
	}

	uint32_t lastPath = stat->APATH != 0 ? stat->APATH - 1 : 0;
	bool sliced = false;
	GifPath& path3 = path[2];
	// Cleared so that a count from an earlier call is not returned again.
	path3.rewindBytes = 0;
	stat->OPH = 1;

	for (;;)
	{
		if (stat->APATH != 0)
		{
			const uint32_t active = stat->APATH - 1;
			GsPack pk = path[active].ScanPacket();
			if (!pk.done)
			{
				// PATH3 gives way in the middle of a packet only in intermittent mode, on IMAGE
				// data and when another path has work; at most once per call. With APATH 0 the
				// next round picks PATH1 or PATH2, and IP3 stays set until PATH3 is chosen again.
				if (stat->APATH == 3 && CanSlicePath3() && !signal.pending && !sliced && (!path[0].IsDone() || !path[1].IsDone()))
				{
					stat->APATH = 0;
					stat->IP3 = 1;
					sliced = true;
					if (pk.size > 16)
					{
						// The part before the current IMAGE tag goes out now; the tag is read again.
						const uint32_t sub = path3.tag.valid ? 16 : 0;
						pk.size -= sub;
						PostPacket(pk, 2);
						std::memset(&path3.packet, 0, sizeof(path3.packet));
						path3.readPos -= sub;
						path3.packet.offset = path3.readPos;
						path3.tag.valid = false;
					}
					continue;
				}
				// APATH is left as it is, so the next call continues this path's unfinished
				// packet.
				break;
			}
			PostPacket(pk, active);
		}

		if (!signal.pending)
		{
			if (!path[0].IsDone())
			{
				stat->APATH = 1;
				stat->P1Q = 0;
				lastPath = 0;
				continue;
			}
			if (!path[1].IsDone())
			{
				stat->APATH = 2;
				stat->P2Q = 0;
				lastPath = 1;
				continue;
			}
			if (!path3.IsDone() && !IsPath3Masked())
			{
				stat->APATH = 3;
				stat->P3Q = 0;
				stat->IP3 = 0;
				lastPath = 2;
				continue;
			}
		}

		// After PATH2 or PATH3 in an ordinary transfer APATH keeps its value, and the next call
		// scans that path first.
		if (isResume || lastPath == 0)
		{
			stat->APATH = 0;
			stat->OPH = 0;
		}
		break;
	}

	// Packets that never see an EOP still reach the GS once their data is parsed.
	if (path[lastPath].readPos == path[lastPath].dataEnd)
		FlushPartialPacket();

	// Tests the CSR bit itself, so while it stays set and unmasked, later calls that are not
	// blocked raise the interrupt again.
	if ((GsCsrLow() & GsCsr_FINISH) && !(GsImrLow() & GsImr_FinishMask))
		intcRaiseInterrupt(INTC_GS);

	return isPath3 ? uint32_t(path3.rewindBytes) : 0;
}

// Adds up the tags and their data until an EOP, without parsing registers. Reads wrap at 16 KB:
// from address 0x3FF8 the ninth byte of a tag comes from 0. Each tag adds at least 16, so a chain
// without EOP ends at the limit with 0, as does a packet of exactly 0x4000 bytes.
uint32_t GifUnit::GetVuMemPacketSize(const uint8_t* vuMem, uint32_t address)
{
	constexpr uint32_t VuMemSize = 0x4000;
	uint32_t size = 0;
	for (;;)
	{
		uint8_t raw[16];
		const uint32_t at = address + size;
		for (uint32_t i = 0; i < 16; ++i)
			raw[i] = vuMem[(at + i) & (VuMemSize - 1)];
		GifTag tag;
		tag.Decode(raw, false);
		size += 16 + tag.dataBytes;
		if (size >= VuMemSize)
		{
			if (TraceLogs.EE.GIF.IsActive())
				TraceLogs.EE.GIF.WriteLine("Gif Unit - GS packet size exceeded VU memory size!");
			return 0;
		}
		if (tag.Eop())
			return size;
	}
}

// --------------------------------------------------------------------------------------
//  Ring copies
// --------------------------------------------------------------------------------------
void CopyToRingBuffer(const void* source, void* ring, uint32_t& index, uint32_t size, uint32_t count)
{
	const uint8_t* src = static_cast<const uint8_t*>(source);
	uint8_t* dst = static_cast<uint8_t*>(ring);
	// Index, size and count are in quadwords, and count must not exceed size. Ending exactly at
	// the ring's end takes the wrapping branch, which leaves index 0 and copies nothing more. With
	// size 8, index 6 and count 5, two go to the end, three to the front, and index becomes 3.
	if (index + count < size)
	{
		FastMemcpy(dst + index * 16, src, count * 16);
		index += count;
		return;
	}
	const uint32_t first = size - index;
	FastMemcpy(dst + index * 16, src, first * 16);
	index = (index + count) % size;
	FastMemcpy(dst, src + first * 16, index * 16);
}

void CopyFromRingBuffer(const void* ring, uint32_t& index, void* destination)
{
	constexpr uint32_t RingSize = 0x80000;
	constexpr uint32_t Count = 15;
	const uint8_t* src = static_cast<const uint8_t*>(ring);
	uint8_t* dst = static_cast<uint8_t*>(destination);
	index &= RingSize - 1;
	if (index + Count < RingSize)
	{
		FastMemcpy(dst, src + index * 16, Count * 16);
		index += Count;
		return;
	}
	// From index 0x7FFFA, six quadwords come from the end and nine from the front, leaving index
	// 9.
	const uint32_t first = RingSize - index;
	FastMemcpy(dst, src + index * 16, first * 16);
	index = (index + Count) & (RingSize - 1);
	FastMemcpy(dst + first * 16, src, index * 16);
}

// --------------------------------------------------------------------------------------
//  Savestate
// --------------------------------------------------------------------------------------
namespace
{
	[[noreturn]] void RejectGifState(const wxChar* what, uint32_t pathIndex)
	{
		throw Exception::SaveStateLoadError().SetDiagnosticMessage(
			FormatText(L"Savestate: GIF path %u has an invalid %s.", pathIndex + 1, what));
	}

	template <typename T>
	void FreezeField(SaveStateBase& state, T& field)
	{
		state.FreezeMem(&field, sizeof(T));
	}

	// A flag byte read from a file may hold any value.
	void NormaliseFlag(bool& flag)
	{
		// Reads the raw byte, because using a bool that holds anything but 0 or 1 is undefined.
		uint8_t byte;
		std::memcpy(&byte, &flag, 1);
		flag = byte != 0;
	}
} // namespace

void gifUnitFreezePath(SaveStateBase& state, uint32_t pathIndex)
{
	GifPath& p = gifUnit.path[pathIndex];
	// Must come before the fields are copied below, since the move changes dataEnd, readPos and
	// the packet.
	if (state.IsSaving() && !p.IsMtvuPath())
		p.RealignPacket();

	// Loading goes through these copies, so a rejected state leaves the path's live fields
	// unchanged. Their order and sizes are the section's layout; the buffer address is written as
	// 0 and ignored on load.
	int32_t mtvuPending = p.mtvuPendingPackets;
	int32_t readBytes = p.gsReadBytes;
	uint32_t bufferAddress = 0;
	uint32_t capacity = p.capacity;
	uint32_t realignOffset = p.realignOffset;
	uint32_t dataEnd = p.dataEnd;
	uint32_t readPos = p.readPos;
	int32_t rewindBytes = p.rewindBytes;
	GifTag tag = p.tag;
	GsPack packet = p.packet;
	uint32_t index = p.index;
	uint32_t pathState = uint32_t(p.state);

	FreezeField(state, mtvuPending);
	FreezeField(state, readBytes);
	FreezeField(state, bufferAddress);
	FreezeField(state, capacity);
	FreezeField(state, realignOffset);
	FreezeField(state, dataEnd);
	FreezeField(state, readPos);
	FreezeField(state, rewindBytes);
	FreezeField(state, tag);
	FreezeField(state, packet);
	FreezeField(state, index);
	FreezeField(state, pathState);
	NormaliseFlag(tag.hasAd);
	NormaliseFlag(tag.valid);
	NormaliseFlag(packet.done);

	if (state.IsSaving())
	{
		state.FreezeMem(p.buffer, int(p.dataEnd));
		return;
	}

	// Everything below indexes the live buffer: check it before it is used.
	if (dataEnd > p.capacity)
		RejectGifState(L"data end", pathIndex);
	// Together with the check before it, this keeps dataEnd - readPos from wrapping in the tag
	// check below.
	if (readPos > dataEnd)
		RejectGifState(L"read position", pathIndex);
	// The packet's offset is rebuilt as readPos - size, which must not go below 0.
	if (packet.size > readPos)
		RejectGifState(L"packet size", pathIndex);
	if (tag.regCount > 16)
		RejectGifState(L"register count", pathIndex);
	if (pathState > uint32_t(GifPathState::Wait))
		RejectGifState(L"state", pathIndex);
	// Each program queued to the VU1 thread takes four words of its ring:
	// no live run holds more pending packets than that.
	if (mtvuPending < 0 || uint32_t(mtvuPending) > mtvuThread.RingWords() / 4)
		RejectGifState(L"count of VU1-thread packets", pathIndex);
	// A tag left valid without A+D is consumed whole at once: its data must be here.
	if (tag.valid && !tag.hasAd && tag.dataBytes > dataEnd - readPos)
		RejectGifState(L"tag", pathIndex);

	state.FreezeMem(p.buffer, int(dataEnd));

	p.mtvuPendingPackets = mtvuPending;
	// gifUnitFreeze has waited for the GS thread, so no bytes are outstanding; extraReadBytes is
	// cleared for the same reason.
	p.gsReadBytes = 0;
	p.dataEnd = dataEnd;
	p.readPos = readPos;
	p.rewindBytes = rewindBytes;
	p.tag = tag;
	p.packet = packet;
	// The packet being assembled always ends at the read position.
	p.packet.offset = readPos - packet.size;
	p.packet.extraReadBytes = 0;
	p.state = GifPathState(pathState);
	// The buffer, its size, its realign point and the path's index stay the live ones.
}

void gifUnitFreeze(SaveStateBase& state)
{
	// The GS thread reads from the path buffers, which a load overwrites, so it has to finish
	// first.
	GetMtgs().WaitForGs(true, false, false);
	state.FreezeTag("Gif Unit");

	uint8_t mtvu = MtvuMode() ? 1 : 0;
	FreezeField(state, mtvu);
	FreezeField(state, gifUnit.stat->bits);
	FreezeField(state, gifUnit.signal);
	NormaliseFlag(gifUnit.signal.pending);
	FreezeField(state, gifUnit.lastTransferType);
	for (uint32_t i = 0; i < 3; ++i)
		gifUnitFreezePath(state, i);

	if (state.IsLoading() && (mtvu != 0) != MtvuMode())
	{
		// PATH1's pending packets stand for programs of a VU1 thread that
		// this mode does not have (or did not queue): the GS would wait
		// for their ends for ever.
		gifUnit.path[0].mtvuPendingPackets = 0;
		if (DevConsoleEnabled)
			DevConsole.Warning(L"gifUnit: MTVU Mode has switched between save/load state");
	}
}

// --------------------------------------------------------------------------------------
//  Diagnostics
// --------------------------------------------------------------------------------------
namespace
{
	const char* const GifRegNames[16] = {
		"PRIM", "RGBA", "STQ", "UV", "XYZF2", "XYZ2", "TEX0_1", "TEX0_2",
		"CLAMP_1", "CLAMP_2", "FOG", "INVALID", "XYZF3", "XYZ3", "A+D", "NOP"};

	const char* GifModeName(uint32_t flg)
	{
		switch (flg)
		{
			case GifFlg_Packed: return "Packed";
			case GifFlg_Reglist: return "Reglist";
			default: return "Image";
		}
	}

	void DevLine(const wxString& text)
	{
		// The text goes in as an argument, so a percent sign in it is not taken for a format.
		if (DevConsoleEnabled)
			DevConsole.WriteLn(L"%s", text.wc_str());
	}
} // namespace

void gifDumpPacket(const GsPack& packet, uint32_t pathIndex)
{
	if (pathIndex > 2)
		return;
	const GifPath& p = gifUnit.path[pathIndex];
	DevLine(FormatText("Path %d Transfer", int(pathIndex + 1)));
	// Comparing size with what is left after offset avoids the overflow that offset + size could
	// have.
	if (p.buffer == nullptr || packet.offset > p.capacity || packet.size > p.capacity - packet.offset)
		return;

	const uint8_t* data = p.buffer + packet.offset;
	uint32_t pos = 0;
	while (pos + 16 <= packet.size)
	{
		GifTag tag;
		std::memset(&tag, 0, sizeof(tag));
		tag.Decode(data + pos, true);
		// Decode reads the register list for PACKED tags alone, and the names are needed here too.
		if (tag.Flg() == GifFlg_Reglist)
			tag.ParseRegs();
		if (pos + 16 + tag.dataBytes > packet.size)
			break;
		DevLine(FormatText("--Gif Tag [mode=%s][pre=%d][prim=%d][nregs=%d][nloop=%d][qwc=%d][EOP=%d]",
			GifModeName(tag.Flg()), int(tag.Pre()), int(tag.Prim()), int(tag.regCount), int(tag.Nloop()),
			int(tag.dataBytes / 16), int(tag.Eop())));
		pos += 16;

		if (tag.Flg() == GifFlg_Packed)
		{
			// The loops advance pos by regCount * Nloop quadwords, exactly the dataBytes checked
			// above, so they stay inside the packet.
			for (uint32_t loop = 0; loop < tag.Nloop(); ++loop)
				for (uint32_t r = 0; r < tag.regCount; ++r, pos += 16)
				{
					if (tag.regs[r] == GifReg_AD)
						DevLine(FormatText("----[Reg=A+D(0x%x)][nreg=%d][nloop=%d]", data[pos + 8], int(r), int(loop)));
					else
						DevLine(FormatText("----[Reg=%s][nreg=%d][nloop=%d]", GifRegNames[tag.regs[r]], int(r), int(loop)));
				}
		}
		else
		{
			if (tag.Flg() == GifFlg_Reglist)
				for (uint32_t r = 0; r < tag.regCount; ++r)
					DevLine(FormatText("----[Reg=%s][nreg=%d]", GifRegNames[tag.regs[r]], int(r)));
			pos += tag.dataBytes;
		}
	}
}

void gifDumpAdWrite(const uint8_t* quadword)
{
	const uint32_t reg = quadword[8];
	switch (reg)
	{
		case 0x50: Console.Error("GIF Handler Debug - BITBLTBUF"); break;
		case 0x52: Console.Error("GIF Handler Debug - TRXREG"); break;
		case 0x53: Console.Error("GIF Handler Debug - TRXDIR"); break;
		case 0x60: Console.Error("GIF Handler Debug - SIGNAL"); break;
		case 0x61: Console.Error("GIF Handler Debug - FINISH"); break;
		case 0x62: Console.Error("GIF Handler Debug - LABEL"); break;
		default:
			if (((reg >= 0x63 && reg <= 0x7E) || reg >= 0x80) && DevConsoleEnabled)
				DevConsole.Warning("GIF Handler Debug - Write to unknown register! [reg=%x]", reg);
			break;
	}
}
