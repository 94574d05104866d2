// The PS1-mode CD-ROM controller: registers, commands answered by IOP event
// 17 (a second answer waits for the acknowledgement of the first), sectors
// delivered by IOP event 18, the CD-ROM form of DMA channel 3.

#include "cdvd/Cdrom.h"

#include "cdvd/CdAddress.h"
#include "cdvd/CdvdIopEvents.h"
#include "cdvd/CdvdSource.h"
#include "iop/IopDma.h"
#include "iop/IopHw.h"
#include "iop/IopMem.h"
#include "iop/R3000A.h"
#include "savestate/SaveStateStream.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

// Turns register writes into delayed answers and moves sectors from the disc source to the IOP. A
// command write applies its side effects in startCommand and queues its code; cdromInterrupt later
// runs runAnswer, which fills the result bytes and the interrupt status. While that status is set,
// further answers and sectors hold back: writing 7 to the request register clears it and releases
// the second answer stored by pend. Reads loop between cdromReadTrack, which asks the source for
// the set location, and cdromReadInterrupt, which fetches the sector and asks for the next.
static_assert(sizeof(CdromState) == CdromFreezeSize, "the record is the whole section");
// cdromFreeze passes the record as raw bytes, so its layout is the section's format: inserting,
// resizing or reordering a field would misread saved states.
static_assert(offsetof(CdromState, reserved) == 2444, "the fields keep their places");

CdromState cdrom;
uint32_t cdromReadTime;

namespace
{
	constexpr uint32_t DefaultReadTime = 41962;
	constexpr uint32_t AnswerDelay = 2048;
	constexpr uint32_t PauseDelay = 262144;
	constexpr uint32_t RestartDelay = 1024;
	constexpr unsigned DmaChannel = 3;
	constexpr int32_t LastTrack = 170;
	// Longer than any delay the controller stores itself.
	constexpr int32_t MaxStoredDelay = 1 << 20;

	uint32_t readTime() { return (cdrom.mode & CdromMode_DoubleSpeed) ? cdromReadTime / 2 : cdromReadTime; }

	bool bankSelected() { return cdrom.control & 1; }

	// Commands do not empty the parameters themselves. That takes a control write of 0, or a 7
	// written to the parameter register with the bank selected; without it, new bytes land behind
	// the old ones.
	void clearParams()
	{
		cdrom.paramCount = 0;
		cdrom.paramPos = 0;
	}

	// Copies without a bounds check: callers pass at most the 8 bytes that result holds. It also
	// rewinds the read position, so unread bytes of an earlier answer are lost.
	void setResult(std::initializer_list<uint8_t> bytes)
	{
		std::copy(bytes.begin(), bytes.end(), cdrom.result);
		cdrom.resultCount = uint8_t(bytes.size());
		cdrom.resultPos = 0;
		cdrom.resultReady = 1;
	}

	void setResult(const uint8_t* bytes, uint8_t count)
	{
		std::memcpy(cdrom.result, bytes, count);
		cdrom.resultCount = count;
		cdrom.resultPos = 0;
		cdrom.resultReady = 1;
	}

	void answer(CdromInterruptStatus status)
	{
		setResult({cdrom.driveStatus});
		cdrom.interruptStatus = status;
	}
	void ack() { answer(CdromIrq_Acknowledge); }
	void done() { answer(CdromIrq_Complete); }

	// A second answer that the acknowledgement of the first releases.
	void pend(uint8_t code, uint32_t delay)
	{
		cdrom.pendingCode = code;
		cdrom.delay = int32_t(delay);
	}

	void queue(uint8_t code, uint32_t delay = AnswerDelay)
	{
		cdrom.pendingCode = code;
		// An answer still waiting for its acknowledgement is given up here; otherwise
		// cdromInterrupt would keep putting off the new one.
		cdrom.interruptStatus = CdromIrq_None;
		cdrom.control |= 0x80;
		iopScheduleEvent(IopEvent_Cdrom, delay);
	}

	void stopRead()
	{
		iopRegs.eventMask &= ~(1u << IopEvent_CdromRead);
		cdrom.reading = 0;
	}

	void stopPlaying()
	{
		cdrom.driveStatus &= uint8_t(~CdromDrive_Playing);
		cdrom.play = 0;
		stopRead();
	}

	void startReading(int32_t kind)
	{
		stopRead();
		cdrom.control |= 0x80;
		cdrom.interruptStatus = CdromIrq_None;
		cdrom.reading = kind;
		cdrom.firstSector = 1;
		// Nonzero keeps a 0x80 request from rewinding the buffer before a sector has arrived;
		// cdromReadInterrupt sets it to 0 when one does.
		cdrom.sectorRead = 0xFF;
		cdrom.pendingCode = 0xFA;
		iopScheduleEvent(IopEvent_Cdrom, AnswerDelay);
	}

	void setLocation()
	{
		stopRead();
		const uint8_t m = FromBcd(cdrom.param[0]), s = FromBcd(cdrom.param[1]), f = FromBcd(cdrom.param[2]);
		// A location of 00:00:00 falls back to the one the last seek command saved. Parameters are
		// BCD and are stored in binary, so 0x12 0x34 0x56 becomes 12:34:56.
		if (m == 0 && s == 0 && f == 0)
			std::memcpy(cdrom.setLocation, cdrom.seekLocation, sizeof(cdrom.setLocation));
		else
		{
			cdrom.setLocation[0] = m;
			cdrom.setLocation[1] = s;
			cdrom.setLocation[2] = f;
		}
	}

	void advanceLocation()
	{
		uint8_t* loc = cdrom.setLocation;
		// The fields are binary and carry upward: 00:59:74 becomes 01:00:00.
		if (++loc[2] >= 75)
		{
			loc[2] = 0;
			if (++loc[1] >= 60)
			{
				loc[1] = 0;
				loc[0]++;
			}
		}
	}

	// Applies what must change at once and leaves the reply to runAnswer, which receives the same
	// code when the event fires. Codes in the default branch queue nothing, so an answer already
	// pending stays.
	void startCommand(uint8_t code)
	{
		switch (code)
		{
			case 0x00:
			case 0x01:
			case 0x0F:
			case 0x10:
			case 0x11:
			case 0x13:
			case 0x14:
			case 0x19:
			case 0x1A:
			case 0x1E: queue(code); break;
			case 0x02:
				setLocation();
				queue(code);
				break;
			case 0x03:
				cdrom.play = 1;
				queue(code);
				break;
			case 0x04:
				cdrom.currentTrack = std::min(cdrom.currentTrack + 1, LastTrack);
				queue(code);
				break;
			case 0x05:
				cdrom.currentTrack = std::max(cdrom.currentTrack - 1, 1);
				queue(code);
				break;
			case 0x06: startReading(1); break;
			case 0x1B: startReading(2); break;
			case 0x07:
			case 0x08:
			case 0x0A:
			case 0x1C:
				stopPlaying();
				queue(code);
				break;
			case 0x09:
				stopPlaying();
				queue(code, PauseDelay);
				break;
			case 0x0B:
				cdrom.mute = 0;
				queue(code);
				break;
			case 0x0C:
				cdrom.mute = 1;
				queue(code);
				break;
			case 0x0D:
				cdrom.file = cdrom.param[0];
				cdrom.channel = cdrom.param[1];
				queue(code);
				break;
			case 0x0E:
				cdrom.mode = cdrom.param[0];
				queue(code);
				break;
			case 0x15:
			case 0x16:
				std::memcpy(cdrom.seekLocation, cdrom.setLocation, sizeof(cdrom.seekLocation));
				queue(code);
				break;
			default: break; // 0x12, 0x17, 0x18, 0x1D and above 0x1E
		}
	}

	void answerTrackNumbers()
	{
		cdrom.commandInProgress = 0;
		cdrom.driveStatus |= CdromDrive_MotorOn;
		CdvdTrackCount count{};
		CdvdSourceTable& source = cdvdSource();
		const bool failed = !source.getTN || source.getTN(&count) == -1;
		cdrom.trackNumbers[0] = count.firstTrack;
		cdrom.trackNumbers[1] = count.lastTrack;
		setResult({cdrom.driveStatus, ToBcd(count.firstTrack), ToBcd(count.lastTrack)});
		if (failed)
		{
			// The error bit goes into the result byte alone; driveStatus stays without it, so
			// later answers do not repeat the error.
			cdrom.result[0] |= CdromDrive_Error;
			cdrom.interruptStatus = CdromIrq_Error;
		}
		else
			cdrom.interruptStatus = CdromIrq_Acknowledge;
	}

	void answerTrackStart()
	{
		cdrom.commandInProgress = 0;
		cdrom.driveStatus |= CdromDrive_MotorOn;
		cdrom.track = FromBcd(cdrom.param[0]);
		CdvdTrackPosition position{};
		CdvdSourceTable& source = cdvdSource();
		if (!source.getTD || source.getTD(cdrom.track, &position) == -1)
		{
			setResult({uint8_t(cdrom.driveStatus | CdromDrive_Error), 0, 0, 0});
			cdrom.interruptStatus = CdromIrq_Error;
			return;
		}
		const CdMsf start = LsnToMsf(position.lsn);
		cdrom.trackStart[0] = ToBcd(start.minute);
		cdrom.trackStart[1] = ToBcd(start.second);
		cdrom.trackStart[2] = ToBcd(start.frame);
		setResult({cdrom.driveStatus, cdrom.trackStart[2], cdrom.trackStart[1], cdrom.trackStart[0]});
		cdrom.interruptStatus = CdromIrq_Acknowledge;
	}

	void answerTest()
	{
		cdrom.interruptStatus = CdromIrq_Acknowledge;
		switch (cdrom.param[0])
		{
			case 0x20: setResult({0x98, 0x06, 0x10, 0xC3}); break;
			case 0x22: setResult(reinterpret_cast<const uint8_t*>("for Euro"), 8); break;
			case 0x23:
			case 0x24: setResult(reinterpret_cast<const uint8_t*>("CXD2940Q"), 8); break;
			default: break;
		}
	}

	// The answer to the code; false when no interrupt is raised.
	bool runAnswer(uint8_t code)
	{
		// A reference, so changes through it reach driveStatus, and an ack() or done() after them
		// sends the new value.
		uint8_t& status = cdrom.driveStatus;
		switch (code)
		{
			case 0x02: cdrom.commandInProgress = 0; [[fallthrough]];
			case 0x00:
			case 0x0B:
			case 0x0C:
			case 0x0D:
			case 0x0E:
				status |= CdromDrive_MotorOn;
				ack();
				break;
			case 0x01: ack(); break;
			case 0x03:
				cdrom.commandInProgress = 0;
				ack();
				// Comes after ack(), so this answer's byte does not yet show the bits set here.
				status |= CdromDrive_Playing | CdromDrive_MotorOn;
				break;
			case 0x04:
			case 0x05:
			case 0x07:
				cdrom.commandInProgress = 0;
				status |= CdromDrive_MotorOn;
				done();
				break;
			case 0x08:
				cdrom.commandInProgress = 0;
				status &= uint8_t(~CdromDrive_MotorOn);
				done();
				break;
			case 0x09:
				ack();
				pend(0x29, AnswerDelay);
				break;
			case 0x29:
				status = uint8_t((status & ~CdromDrive_Reading) | CdromDrive_MotorOn);
				done();
				break;
			case 0x0A:
				status = CdromDrive_MotorOn;
				ack();
				pend(0x2A, AnswerDelay);
				break;
			case 0x2A: done(); break;
			case 0x0F:
				setResult({uint8_t(status | CdromDrive_MotorOn), uint8_t(cdrom.mode), uint8_t(cdrom.file),
					uint8_t(cdrom.channel), 0, 0});
				status |= CdromDrive_MotorOn;
				cdrom.interruptStatus = CdromIrq_Acknowledge;
				break;
			case 0x10:
				setResult(cdrom.transfer, 8);
				cdrom.interruptStatus = CdromIrq_Acknowledge;
				break;
			case 0x11:
			{
				const uint8_t* prev = cdrom.previousLocation;
				// Adding 58 modulo 60 takes two seconds off without going negative: BCD 0x30 gives
				// 30 + 58 = 88, so 28; 0x01 gives 59.
				const uint8_t second = ToBcd((FromBcd(prev[1]) + 58u) % 60);
				setResult({1, 1, prev[0], second, prev[2], prev[0], prev[1], prev[2]});
				cdrom.interruptStatus = CdromIrq_Acknowledge;
				break;
			}
			case 0x13: answerTrackNumbers(); break;
			case 0x14: answerTrackStart(); break;
			case 0x15:
			case 0x16:
			case 0x1A:
			case 0x1E:
				status |= CdromDrive_MotorOn;
				ack();
				// The second answer's code is the command plus 0x20: 0x15 leads to 0x35, 0x1A to
				// 0x3A.
				pend(uint8_t(code + 0x20), AnswerDelay);
				break;
			case 0x35:
			case 0x36:
			case 0x3E:
				status |= CdromDrive_MotorOn;
				done();
				break;
			case 0x19: answerTest(); break;
			case 0x3A:
				setResult({0x00, 0x80, 0x00, 0x00, 'K', 'V', 'C', 'D'});
				cdrom.interruptStatus = CdromIrq_Complete;
				break;
			case 0x1C:
				status = CdromDrive_MotorOn;
				ack();
				break;
			case 0xF9:
				cdrom.busyAck = 0;
				cdrom.pendingCode = 9;
				iopScheduleEvent(IopEvent_Cdrom, RestartDelay);
				done();
				return false;
			case 0xFA:
				if (!cdrom.reading)
					return false; // the pending code stays "none"
				status |= CdromDrive_MotorOn;
				ack();
				// The source is asked now and cdromReadInterrupt collects the sector one sector
				// time later.
				cdromReadTrack();
				iopScheduleEvent(IopEvent_CdromRead, readTime());
				break;
			case 0xFC:
				setResult({status});
				cdrom.interruptStatus = CdromIrq_Acknowledge;
				pend(0xFD, readTime());
				break;
			case 0xFD:
			case 0xFF: return false;
			default: cdrom.interruptStatus = CdromIrq_Complete; break;
		}
		return true;
	}

	void clampRestoredState()
	{
		// Limits the buffer positions, since loaded bytes replace the record unchecked. A position
		// equal to the buffer size is allowed: it means full or used up, and the register
		// functions test for it.
		cdrom.paramCount = std::min<uint8_t>(cdrom.paramCount, sizeof(cdrom.param));
		cdrom.paramPos = std::min<uint8_t>(cdrom.paramPos, sizeof(cdrom.param));
		cdrom.resultCount = std::min<uint8_t>(cdrom.resultCount, sizeof(cdrom.result));
		cdrom.resultPos = std::min<uint8_t>(cdrom.resultPos, cdrom.resultCount);
		cdrom.transferPos = std::min<uint32_t>(cdrom.transferPos, sizeof(cdrom.transfer));
		cdrom.reading = std::clamp<int32_t>(cdrom.reading, 0, 2);
		cdrom.currentTrack = std::clamp<int32_t>(cdrom.currentTrack, 1, LastTrack);
		cdrom.delay = std::clamp<int32_t>(cdrom.delay, 0, MaxStoredDelay);
	}
} // namespace

uint8_t cdromReadStatus()
{
	// Builds the register from the kept control value and stores it back: bit 5 follows
	// resultReady, bit 6 follows busyAck, and 0x18 is set on every read. Control 0x01 with a
	// result waiting and busyAck 0 reads 0x39.
	uint8_t value = uint8_t(cdrom.resultReady ? cdrom.control | 0x20 : cdrom.control & ~0x20);
	value |= 0x18;
	if (cdrom.busyAck)
		value |= 0x40;
	else
		value &= uint8_t(~0x40);
	cdrom.control = value;
	return value;
}

uint8_t cdromReadResponse()
{
	if (!cdrom.resultReady || !bankSelected() || cdrom.resultPos >= cdrom.resultCount ||
		cdrom.resultPos >= sizeof(cdrom.result))
		return 0;
	const uint8_t value = cdrom.result[cdrom.resultPos++];
	if (cdrom.resultPos >= cdrom.resultCount)
		cdrom.resultReady = 0;
	return value;
}

uint8_t cdromReadData()
{
	if (!cdrom.sectorRead || cdrom.transferPos >= sizeof(cdrom.transfer))
		return 0;
	return cdrom.transfer[cdrom.transferPos++];
}

uint8_t cdromReadInterruptFlags()
{
	if (!cdrom.interruptStatus)
		return 0;
	return bankSelected() ? uint8_t(cdrom.interruptStatus | 0xE0) : 0xFF;
}

void cdromWriteControl(uint8_t value)
{
	cdrom.control = uint8_t((cdrom.control & 0xFC) | value);
	if (value == 0)
	{
		clearParams();
		cdrom.resultReady = 0;
	}
}

void cdromWriteCommand(uint8_t value)
{
	cdrom.command = value;
	cdrom.busyAck = 0;
	if (!bankSelected())
		startCommand(value);
}

void cdromWriteParam(uint8_t value)
{
	// Bank unselected: the byte is a parameter, dropped once 8 are stored. Otherwise 7 resets the
	// FIFOs and the bank, and other values set request, where 0x18 silences the interrupt in
	// cdromInterrupt.
	if (!bankSelected())
	{
		if (cdrom.paramCount < sizeof(cdrom.param) && cdrom.paramPos < sizeof(cdrom.param))
		{
			cdrom.param[cdrom.paramPos++] = value;
			cdrom.paramCount++;
		}
		return;
	}
	if (value == 7)
	{
		clearParams();
		cdrom.resultReady = 0;
		cdrom.control = 0;
	}
	else
		cdrom.request = value;
}

void cdromWriteRequest(uint8_t value)
{
	if (value == 7 && bankSelected())
	{
		cdrom.interruptStatus = CdromIrq_None;
		// With nothing pending the code becomes 0, so a repeated acknowledgement schedules
		// nothing.
		if (cdrom.pendingCode == CdromNoPendingCode)
			cdrom.pendingCode = 0;
		else if (cdrom.pendingCode != 0)
			iopScheduleEvent(IopEvent_Cdrom, uint32_t(std::max(cdrom.delay, 0)));
		return;
	}
	if (value == 0x80 && !bankSelected() && !cdrom.sectorRead)
	{
		cdrom.sectorRead = 1;
		// A 2340-byte sector begins with 4 header and 8 subheader bytes, so starting at 12 skips
		// to what follows them.
		cdrom.transferPos = (cdrom.mode & CdromMode_WholeSector) ? 0 : 12;
	}
}

void cdromInterrupt()
{
	if (cdrom.interruptStatus != CdromIrq_None)
	{
		iopScheduleEvent(IopEvent_Cdrom, AnswerDelay);
		return;
	}
	cdrom.control &= 0x7F;
	const uint8_t code = cdrom.pendingCode;
	// The code is taken out before runAnswer because that may store a second one through pend;
	// clearing afterwards would lose it.
	cdrom.pendingCode = CdromNoPendingCode;
	if (runAnswer(code) && cdrom.request != 0x18)
		iopRaiseInterrupt(IopInt_Cdrom);
}

void cdromReadTrack()
{
	const uint8_t* loc = cdrom.setLocation;
	for (int i = 0; i < 3; i++)
		cdrom.previousLocation[i] = ToBcd(loc[i]);
	// Subtracts the 150-frame lead that LsnToMsf adds: 01:00:00 is 4500 - 150 = LSN 4350. A failed
	// request stays in sourceError until cdromReadInterrupt looks at it.
	const uint32_t lsn = loc[0] * 4500u + loc[1] * 75u + loc[2] - 150u;
	cdrom.sourceError = cdvdSourceReadTrack(lsn, CDVD_MODE_2340);
}

void cdromReadInterrupt()
{
	if (!cdrom.reading)
		return;
	if (cdrom.interruptStatus != CdromIrq_None)
	{
		iopScheduleEvent(IopEvent_CdromRead, AnswerDelay);
		return;
	}
	cdrom.driveStatus |= CdromDrive_Reading | CdromDrive_MotorOn;
	cdrom.busyAck = 1;
	setResult({cdrom.driveStatus});

	if (cdrom.sourceError == 0)
		cdrom.sourceError = cdvdSourceFetchSector(cdrom.transfer);

	// Reached by a failed request as well as a failed fetch. The location has not advanced, so the
	// same sector is requested again.
	if (cdrom.sourceError == -1)
	{
		std::memset(cdrom.transfer, 0, sizeof(cdrom.transfer));
		cdrom.result[0] |= CdromDrive_Error;
		cdrom.interruptStatus = CdromIrq_Error;
		cdromReadTrack();
		iopScheduleEvent(IopEvent_CdromRead, readTime());
		return;
	}

	advanceLocation();
	cdrom.interruptStatus = CdromIrq_DataReady;
	// Closes the data register until the program writes 0x80 to the request register, which also
	// sets the start position for this sector.
	cdrom.sectorRead = 0;
	// Submode byte of the subheader: end of record, with automatic pause on.
	if ((cdrom.transfer[6] & 0x80) && (cdrom.mode & CdromMode_AutoPause))
	{
		iopRaiseInterrupt(IopInt_Cdrom);
		// No next sector is requested here: the acknowledgement releases the pause answer instead.
		pend(0x09, AnswerDelay);
		return;
	}
	cdromReadTrack();
	iopScheduleEvent(IopEvent_CdromRead, readTime());
	iopRaiseInterrupt(IopInt_Cdrom);
}

void cdromDmaTransfer(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
	switch (chcr)
	{
		case 0x11000000:
		case 0x11400100:
		{
			if (!cdrom.sectorRead)
				return;
			const uint32_t pos = std::min<uint32_t>(cdrom.transferPos, sizeof(cdrom.transfer));
			const uint32_t dest = madr & IopRamMask;
			// The smallest of the requested words in bytes, the rest of the sector buffer and the
			// rest of IOP RAM: from position 12, 512 words give 2048 bytes and 600 words give
			// 2340.
			const uint32_t count =
				std::min({(bcr & 0xFFFF) * 4, uint32_t(sizeof(cdrom.transfer)) - pos, IopRamSize - dest});
			if (count && iopMem)
			{
				std::memcpy(iopMem->Main + dest, cdrom.transfer + pos, count);
				iopMemRamWritten(dest, count);
			}
			cdrom.transferPos = pos + count;
			iopDmaFinish(DmaChannel);
			return;
		}
		case 0x41000200: return;
		default: iopDmaFinish(DmaChannel); return;
	}
}

void cdromReset()
{
	std::memset(&cdrom, 0, sizeof(cdrom));
	cdrom.currentTrack = 1;
	cdrom.file = 1;
	cdrom.channel = 1;
	// Lives outside the record, so neither the memset nor a savestate sets it.
	cdromReadTime = DefaultReadTime;
}

void cdromFreeze(SaveStateBase& state)
{
	state.FreezeTag("cdrom");
	state.FreezeMem(&cdrom, sizeof(cdrom));
	if (state.IsLoading())
		clampRestoredState();
}
