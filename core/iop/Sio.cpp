/*
 * Answers the IOP serial port one byte at a time for controllers, multitaps and memory cards. A
 * written byte goes to the handler that sioMode names, which places response bytes in sio.buf; the
 * read that follows returns the byte at sio.position and moves the position on, so the handlers
 * rely on writes and reads alternating. The first byte after a reset picks the device, and card
 * commands switch the mode further. A control write with the reset bit, or of zero, returns to the
 * start. Card data is reached through the memory-card plug-in at the address kept per slot.
 */
#include "iop/Sio.h"

#include "iop/FileMcd.h"
#include "iop/IopHw.h"
#include "iop/R3000A.h"
#include "iop/Sio2.h"
#include "pluginhost/PluginTables.h"
#include "pluginhost/Plugins.h"
#include "settings/Config.h"
#include "savestate/SaveStateStream.h"

#include "Utilities/Console.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

SioState sio;
SioMode sioMode = SioMode_Start;
McdSlotState mcdSlots[2][4];

namespace
{
	uint64_t systemClockMs()
	{
		using namespace std::chrono;
		return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
	}
} // namespace

// The eject timeout and the times in the log both read the clock through this pointer, in
// milliseconds.
uint64_t (*sioClockMs)() = systemClockMs;

namespace
{
	enum SioStatusBits : uint16_t
	{
		SioStatus_RxReady = 1u << 1,
		SioStatus_TxEmpty = 1u << 2,
		SioStatus_Irq = 1u << 9,
		// Bits 0 and 2 (1 + 4). RxReady is clear, so sioRead8 returns the fill byte without moving
		// the position until a device answers.
		SioStatus_Reset = 5,
	};

	enum SioControlBits : uint16_t
	{
		SioControl_Acknowledge = 1u << 4,
		SioControl_Reset = 1u << 6,
		SioControl_Port = 1u << 13,
	};

	constexpr uint32_t SioEvent = 16;
	constexpr uint32_t Recv1Present = 0x1100;
	constexpr uint32_t Recv1NoDevice = 0x1D100;
	constexpr uint32_t Recv1WriteEnd = 0x1600;
	constexpr uint32_t Recv1ReadEnd = 0x1700;
	constexpr uint32_t Recv3Done = 0x8C;
	constexpr uint32_t Recv3Terminator = 0x8B;
	constexpr uint32_t Recv3Info = 0x83;
	constexpr uint8_t Ack = 0x2B; // '+'
	// Answered in place of the terminator when the card could not carry out
	// the access (the host failed to read, store or erase the card file).
	constexpr uint8_t CardFailed = 0x66;
	constexpr uint32_t McdPageBytes = 0x210;
	constexpr uint32_t Ps1SectorBytes = 128;
	constexpr uint32_t Ps1SectorCount = 0x400;
	// Counted from the second select of an ejected card, not from the ejection itself.
	constexpr uint64_t EjectTimeoutMs = 2800;

	// Transfer details that are not part of the saved state.
	struct SioTransfer
	{
		// Where each port's exchange stood when the control register was last written with that
		// port selected.
		uint8_t savedPosition[2];
		uint8_t multitapCommand;
		// Running XOR of the four address bytes, compared with the check byte that follows them.
		uint8_t addressCheck;
		// Set by the start command of a write and required by its end command; readInProgress does
		// the same for reads.
		bool writeInProgress;
		bool readInProgress;
		uint32_t size;
		// Position at which a write's data and checksum have all arrived: size + 4.
		uint32_t checksumPos;
	} transfer;

	McdSlotState& currentCard() { return mcdSlots[sio.port & 1][sio.slot[sio.port & 1] & 3]; }

	// Every index is checked: positions and sizes come from the guest.
	void setResponse(uint32_t index, uint8_t value)
	{
		if (index < SioBufferSize)
			sio.buf[index] = value;
	}

	void setResponses(uint32_t first, std::initializer_list<uint8_t> values)
	{
		for (uint8_t v : values)
			setResponse(first++, v);
	}

	uint8_t xorOf(uint32_t first, uint32_t count)
	{
		uint8_t x = 0;
		for (uint32_t i = first; i < first + count && i < SioBufferSize; ++i)
			x ^= sio.buf[i];
		return x;
	}

	// Refills the whole buffer, so it has to run before a handler stores its own response bytes.
	// RxReady is what lets sioRead8 hand out the buffer and advance.
	void devicePresent()
	{
		sio.fillByte = 0xFF;
		sio2.recv1 = Recv1Present;
		sio.status = uint16_t((sio.status | SioStatus_RxReady) & ~SioStatus_TxEmpty);
		std::memset(sio.buf, 0xFF, sizeof(sio.buf));
	}

	// Leaves sio.status alone: whether a read takes the zeroed buffer or the fill byte, the guest
	// gets 0.
	void noDevice()
	{
		sio.fillByte = 0;
		sio2.recv1 = Recv1NoDevice;
		std::memset(sio.buf, 0, sizeof(sio.buf));
	}

	// The request goes straight into the interrupt status register without a scheduled delay;
	// iopEventTest enters the handler at its next run if the guest has it enabled. The flag in
	// sio.status stays until a control write acknowledges it.
	void sioInterrupt()
	{
		iopHwReg32(IopHw_IStat) |= 1u << 7;
		sio.status |= SioStatus_Irq;
	}

	// Ends the response with the acknowledge byte and the card's terminator. For a 4-byte response
	// lastPosition is 3, so they land at 2 and 3.
	void trailer()
	{
		if (sio.lastPosition > 1)
		{
			setResponse(sio.lastPosition - 1u, Ack);
			setResponse(sio.lastPosition, currentCard().terminator);
		}
	}

	// Lets the guest open another exchange in the same mode without a control reset. It applies
	// only past the last response byte, so an 0x81 inside the data of a write is kept as data.
	// RxReady is set again because sioRead8 cleared it at the last byte. Runs after the handler
	// has dealt with the byte, so the next read is that of position 0.
	void restartRule(uint8_t value)
	{
		if (sio.position > sio.lastPosition && value == 0x81)
		{
			sio.status = uint16_t((sio.status | SioStatus_RxReady) & ~SioStatus_TxEmpty);
			sio.position = 0;
		}
	}

	void abortTransfer() { sio.position = SioPositionAborted; }

	void unknownCommand(const char* where, uint8_t value)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn("%s cmd: %02X??\n", where, value);
	}

	// The memory-card plug-in; null while none is open.
	Component_FileMcd* mcd() { return mcdPluginInstance; }

	bool cardIsPresent(const McdSlotState& card) { return mcd() && mcd()->api.IsPresent && mcd()->api.IsPresent(mcd(), card.port, card.slot); }
	bool cardIsPsx(const McdSlotState& card) { return mcd() && mcd()->api.IsPSX && mcd()->api.IsPSX(mcd(), card.port, card.slot); }

	// Whether the failure of each card was said since its last good access:
	// a game that retries is told once, not at every retry.
	bool cardFailureSaid[2][4] = {};

	// The plug-in's answer to one access; false (and said once) when it failed.
	bool cardAnswered(const McdSlotState& card, const char* what, int result)
	{
		bool& said = cardFailureSaid[card.port & 1][card.slot & 3];
		if (result != 0)
		{
			said = false;
			return true;
		}
		if (!said)
			Console.Error("(Sio) The memory card in port %u, slot %u could not %s at 0x%08X: the card answers with an error.",
				unsigned(card.port) + 1, unsigned(card.slot) + 1, what, card.transferAddr);
		said = true;
		return false;
	}

	// Without a plug-in the buffer stays as it is and the access counts as answered. Call it
	// before transferAddr moves on, as both the access and the error message use that address.
	bool cardRead(const McdSlotState& card, uint32_t index, uint32_t size)
	{
		if (!mcd() || !mcd()->api.Read || index + size > SioBufferSize)
			return true;
		return cardAnswered(card, "read", mcd()->api.Read(mcd(), card.port, card.slot, sio.buf + index, card.transferAddr, int(size)));
	}

	bool cardSave(const McdSlotState& card, uint32_t index, uint32_t size)
	{
		if (!mcd() || !mcd()->api.Save || index + size > SioBufferSize)
			return true;
		return cardAnswered(card, "save", mcd()->api.Save(mcd(), card.port, card.slot, sio.buf + index, card.transferAddr, int(size)));
	}

	bool cardErase(const McdSlotState& card)
	{
		if (!mcd() || !mcd()->api.EraseBlock)
			return true;
		return cardAnswered(card, "erase", mcd()->api.EraseBlock(mcd(), card.port, card.slot, card.transferAddr));
	}

	std::string timeText()
	{
		const uint64_t ms = sioClockMs();
		const std::time_t seconds = std::time_t(ms / 1000);
		std::tm local = {};
		localtime_r(&seconds, &local);
		char hms[16];
		std::strftime(hms, sizeof(hms), "%H:%M:%S", &local);
		char text[32];
		std::snprintf(text, sizeof(text), "%s.%03d", hms, int(ms % 1000));
		return text;
	}

	// At position 0 of a card transfer: the card of (port, slot of the port),
	// answered as absent while it is auto-ejected.
	void selectCard()
	{
		McdSlotState& card = currentCard();
		const bool present = cardIsPresent(card);
		if (card.ejectCounter == 0)
		{
			if (present)
			{
				devicePresent();
				sioMode = cardIsPsx(card) ? SioMode_Ps1Mcd : SioMode_McdCommand;
				return;
			}
		}
		else
		{
			if (card.ejectCounter == McdEjectAccesses && present)
				Console.WriteLn(ConsoleColor::Green, "[%s] Auto-ejecting memcard [port:%d, slot:%d]", timeText().c_str(), card.port, card.slot);
			// The ejection ends after McdEjectAccesses selects or, from the third select on, once
			// 2800 ms have passed since the second, whichever comes first.
			--card.ejectCounter;
			const uint32_t accesses = McdEjectAccesses - card.ejectCounter;
			const uint64_t now = sioClockMs();
			if (accesses == 2)
				card.ejectTime = now;
			if (accesses > 2 && now - card.ejectTime >= EjectTimeoutMs)
			{
				if (DevConsoleEnabled)
					DevConsole.WriteLn("[%s] Auto-eject: Timeout reached after mcd was accessed %d times [port:%d, slot:%d]",
						timeText().c_str(), int(accesses), card.port, card.slot);
				card.ejectCounter = 0;
			}
			if (card.ejectCounter == 0 && present)
				Console.WriteLn(ConsoleColor::Green, "[%s] Re-inserting auto-ejected memcard [port:%d, slot:%d]", timeText().c_str(), card.port, card.slot);
		}
		// Also reached by the select that ends the ejection: that one is still answered as absent,
		// and the card appears at the next.
		noDevice();
		sioMode = SioMode_Ignore;
	}

	void sioWriteController(uint8_t value)
	{
		if (sio.position == 0)
		{
			// Clears the buffer first, since the poll's answer goes into it. The pad functions
			// number the ports from 1.
			devicePresent();
			sio.buf[0] = PADstartPoll ? PADstartPoll(sio.port + 1) : 0xFF;
		}
		else
			setResponse(sio.position, PADpoll ? PADpoll(value) : 0xFF);
		sioInterrupt();
	}

	void sioWriteMultitap(uint8_t value)
	{
		const uint8_t port = sio.port & 1;
		switch (sio.position)
		{
			case 0:
				if (!MultitapEnabled(port))
				{
					noDevice();
					sio.buf[0] = 0;
					sioMode = SioMode_Ignore;
				}
				else
				{
					devicePresent();
					setResponses(0, {0xFF, 0x80, 0x5A});
				}
				break;
			case 1:
				transfer.multitapCommand = value;
				if (value == 0x12 || value == 0x13)
					setResponses(3, {0x04, 0x00, 0x5A});
				else if (value == 0x21 || value == 0x22)
					setResponses(3, {0x00, 0x00, 0x00, 0x5A});
				else
				{
					unknownCommand("sioWriteMultitap", value);
					setResponses(3, {0, 0, 0, 0});
				}
				break;
			case 2:
				// A slot beyond the four of a multitap is answered as a failed select.
				if (transfer.multitapCommand == 0x21)
				{
					// The pad plug-in counts ports and slots from 1: port 0 with value 2 becomes
					// PADsetSlot(1, 3). If it refuses, the old slot stays selected.
					const int32_t ok = value < 4 && PADsetSlot ? PADsetSlot(port + 1, value + 1) : 0;
					if (ok)
						sio.slot[port] = value;
					setResponse(5, ok ? value : 0xFF);
					setResponse(6, ok ? 0x5A : 0x66);
				}
				else if (transfer.multitapCommand == 0x22)
				{
					// Chosen without asking the pad plug-in. It is the same slot number that
					// currentCard uses, so either select command also moves later card transfers.
					if (value < 4)
						sio.slot[port] = value;
					setResponse(5, value < 4 ? value : 0xFF);
				}
				break;
			default:
				break;
		}
		sioInterrupt();
	}

	void sioWriteInfrared(uint8_t)
	{
		devicePresent();
		sioInterrupt();
		sioMode = SioMode_Ignore;
	}

	void sioWriteMemcard(uint8_t value)
	{
		McdSlotState& card = currentCard();
		if (sio.position == 0)
		{
			sio.status = uint16_t((sio.status | SioStatus_RxReady) & ~SioStatus_TxEmpty);
			selectCard();
			sioInterrupt();
			return;
		}
		// The one command here that takes an argument in this mode. The new terminator is stored
		// first, so that the trailer already answers with it.
		if (sio.position == 2 && sio.mcdCommand == 0x27)
		{
			card.terminator = value;
			trailer();
			return;
		}
		if (sio.position != 1)
			return;

		// Kept for the later bytes: position 2 checks it for 0x27, and memcardSetAddress picks the
		// access from it.
		sio.mcdCommand = value;
		switch (value)
		{
			case 0x11:
			case 0x12:
				sio2.recv3 = Recv3Done;
				trailer();
				sioMode = SioMode_Ignore;
				break;
			case 0x21:
			case 0x22:
			case 0x23:
				sio2.recv3 = Recv3Done;
				trailer();
				sioMode = SioMode_McdAddress;
				break;
			case 0x26:
			{
				sio2.recv3 = Recv3Info;
				McdSizeInfo info = {};
				if (mcd() && mcd()->api.GetSizeInfo)
					mcd()->api.GetSizeInfo(mcd(), card.port, card.slot, &info);
				const uint32_t n = info.McdSizeInSectors;
				// Multi-byte values go low byte first: a sector size of 512 (0x200) is sent as 00
				// 02. Without a plug-in the size fields and the XOR are zero.
				setResponses(2, {Ack, uint8_t(info.SectorSize), uint8_t(info.SectorSize >> 8), uint8_t(info.EraseBlockSizeInSectors), uint8_t(info.EraseBlockSizeInSectors >> 8), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), info.Xor, card.terminator});
				break;
			}
			case 0x27:
				sio2.recv3 = Recv3Terminator;
				break;
			case 0x28:
				sio2.recv3 = Recv3Terminator;
				setResponses(2, {Ack, card.terminator, 0x55});
				break;
			case 0x52:
			case 0x53:
			case 0x57:
				sioMode = SioMode_Ignore;
				break;
			case 0x81:
			case 0xBF:
				trailer();
				sioMode = SioMode_Ignore;
				break;
			default:
				unknownCommand("sioWriteMemcard", value);
				sioMode = SioMode_Ignore;
				break;
		}
		sioInterrupt();
	}

	// Collects a page number, low byte first, then its XOR. Page 0x1234 arrives as 34 12 00 00
	// with check byte 0x26, and position 8 turns it into byte address 0x1234 * 0x210 = 0x258B40.
	// No card access happens here: position 9 only selects the mode in which the following
	// exchanges, each opened by 0x81, do the work.
	void memcardSetAddress(uint8_t value)
	{
		McdSlotState& card = currentCard();
		switch (sio.position)
		{
			case 2:
				card.sectorAddr = value;
				transfer.addressCheck = value;
				break;
			case 3:
			case 4:
			case 5:
				card.sectorAddr |= uint32_t(value) << (8 * (sio.position - 2));
				transfer.addressCheck ^= value;
				break;
			case 6:
				card.goodSector = value == transfer.addressCheck;
				break;
			case 8:
				card.transferAddr = card.sectorAddr * McdPageBytes;
				break;
			case 9:
				sioMode = sio.mcdCommand == 0x21 ? SioMode_McdErase : sio.mcdCommand == 0x22 ? SioMode_McdWrite
																							 : SioMode_McdRead;
				std::memset(sio.buf, 0xFF, sizeof(sio.buf));
				abortTransfer();
				break;
			default:
				break;
		}
	}

	// The size byte of a read or write: its response (size + 6 bytes) must fit the buffer.
	bool takeTransferSize(const char* where, uint8_t value)
	{
		// size + 5 is the index of the terminator, the last response byte. The read and write
		// handlers index sio.buf directly with this size, so it must be refused here.
		if (value + 5u > SioBufferSize - 1)
		{
			unknownCommand(where, value);
			abortTransfer();
			return false;
		}
		transfer.size = value;
		return true;
	}

	void memcardErase(uint8_t value)
	{
		McdSlotState& card = currentCard();
		if (sio.position == 0)
		{
			if (value != 0x81)
				abortTransfer();
		}
		else if (sio.position == 1)
		{
			if (value == 0x82)
			{
				// Erases at the address memcardSetAddress left behind. The address does not move,
				// so a repeated 0x82 erases the same place.
				const bool erased = cardErase(card);
				setResponses(0, {0xFF, 0xFF, Ack, erased ? card.terminator : CardFailed});
				sio.lastPosition = 3;
			}
			else
			{
				unknownCommand("memcardErase", value);
				abortTransfer();
			}
			sioInterrupt();
		}
		restartRule(value);
	}

	// Position 1 of a write or read: the start of the data or its end.
	void memcardDataCommand(const char* where, uint8_t value, uint8_t start, bool& inProgress, uint32_t recv1End)
	{
		McdSlotState& card = currentCard();
		if (value == start)
		{
			setResponses(0, {0xFF, 0xFF, 0xFF, Ack});
			inProgress = true;
		}
		else if (value == 0x81 && inProgress)
		{
			// The end command counts only after a start command. It closes the access and leaves
			// the port ignoring bytes until a control reset.
			setResponses(0, {0xFF, 0xFF, Ack, card.terminator});
			sio2.recv1 = recv1End;
			sio.lastPosition = 3;
			sio2.recv3 = Recv3Done;
			inProgress = false;
			sioMode = SioMode_Ignore;
		}
		else
		{
			unknownCommand(where, value);
			abortTransfer();
		}
		sioInterrupt();
	}

	// Each byte is stored one place past its position, so the guest reads it back one byte late.
	// With size 128 the data arrives at positions 3-130 and lies at 4-131, the checksum arrives at
	// 131 and lies at 132, and the byte at position 132 triggers the save.
	void memcardWrite(uint8_t value)
	{
		McdSlotState& card = currentCard();
		const uint32_t pos = sio.position;
		if (pos == 0)
		{
			if (value != 0x81)
				abortTransfer();
		}
		else if (pos == 1)
			memcardDataCommand("memcardWrite", value, 0x42, transfer.writeInProgress, Recv1WriteEnd);
		else if (pos == 2)
		{
			if (takeTransferSize("memcardWrite", value))
			{
				setResponse(transfer.size + 5, card.terminator);
				sio.lastPosition = uint16_t(transfer.size + 5);
				transfer.checksumPos = transfer.size + 4;
			}
		}
		else if (pos <= transfer.size + 3)
			setResponse(pos + 1, value);
		else if (pos == transfer.checksumPos)
		{
			const uint8_t check = xorOf(4, transfer.size);
			const uint8_t received = sio.buf[transfer.size + 4];
			if (check != received)
				Console.Warning("MemWrite: Checksum invalid! XOR: %02X, IN: %02X\n", check, received);
			// The response carries the computed checksum, not the one received.
			sio.buf[transfer.size + 4] = check;
			// Saved whether or not the check matched.
			if (!cardSave(card, 4, transfer.size))
				sio.buf[transfer.size + 5] = CardFailed;
			// Moved on after the save, so the next write exchange continues where this one ended.
			card.transferAddr += transfer.size;
		}
		restartRule(value);
	}

	// The size byte alone fetches the whole chunk; the remaining positions just read it out. With
	// size 128 the data lies at 4-131, its XOR at 132 and the terminator at 133. The address
	// advances by the size, so a 528-byte page can be read as four chunks of 128 and one of 16.
	void memcardRead(uint8_t value)
	{
		McdSlotState& card = currentCard();
		if (sio.position == 0)
		{
			if (value != 0x81)
				abortTransfer();
		}
		else if (sio.position == 1)
			memcardDataCommand("memcardRead", value, 0x43, transfer.readInProgress, Recv1ReadEnd);
		else if (sio.position == 2)
		{
			if (takeTransferSize("memcardRead", value))
			{
				const bool read = cardRead(card, 4, transfer.size);
				card.transferAddr += transfer.size;
				sio.buf[4 + transfer.size] = xorOf(4, transfer.size);
				sio.buf[5 + transfer.size] = read ? card.terminator : CardFailed;
				sio.lastPosition = uint16_t(transfer.size + 5);
			}
		}
		restartRule(value);
	}

	// PS1 card protocol, entered when selectCard finds such a card. The sector number comes high
	// byte first at positions 4 and 5, and a read or write then moves one 128-byte sector.
	void memcardPs1(uint8_t value)
	{
		McdSlotState& card = currentCard();
		const uint32_t pos = sio.position;
		const uint8_t command = sio.mcdCommand;
		if (pos == 0)
		{
			sio.status = uint16_t((sio.status | SioStatus_RxReady) & ~SioStatus_TxEmpty);
			selectCard();
			sioInterrupt();
		}
		else if (pos == 1)
		{
			sio.mcdCommand = value;
			switch (value)
			{
				case 'R':
				case 'W':
					setResponses(1, {0x00, 0x5A, 0x5D, 0x00});
					break;
				case 'S':
					setResponses(1, {card.ps1Flag, 0x5A, 0x5D, 0x5C, 0x5D, 0x04, 0x00, 0x00, 0x80});
					sioMode = SioMode_Ignore;
					break;
				case 'X':
					noDevice();
					sioMode = SioMode_Ignore;
					break;
				default:
					sioMode = SioMode_Ignore;
					break;
			}
			sioInterrupt();
		}
		else if (pos == 4)
		{
			// The echoed address bytes at 5 and 6 are also what a write's checksum starts from, so
			// they must stay in the buffer.
			setResponse(5, value);
			card.sectorAddr = uint32_t(value) << 8;
		}
		else if (pos == 5)
		{
			setResponse(6, value);
			card.sectorAddr |= value;
			// Sectors 0 to 0x3FF exist; 0x3FF gives byte address 0x1FF80, and 0x400 is answered as
			// bad.
			card.goodSector = card.sectorAddr < Ps1SectorCount;
			card.transferAddr = card.sectorAddr * Ps1SectorBytes;
		}
		else if (pos == 6 && command == 'R')
		{
			if (card.goodSector)
			{
				setResponses(6, {0x5C, 0x5D, uint8_t(card.sectorAddr >> 8), uint8_t(card.sectorAddr)});
				const bool read = cardRead(card, 10, Ps1SectorBytes);
				// Covers the two address bytes at 8 and 9 and the 128 data bytes at 10-137.
				sio.buf[138] = xorOf(8, 130);
				sio.buf[139] = read ? 'G' : 0xFF; // the bad-sector answer
			}
			else
				std::memset(sio.buf, 0xFF, sizeof(sio.buf));
			sioMode = SioMode_Ignore;
		}
		else if (pos >= 6 && pos < 134 && command == 'W')
			setResponse(pos + 1, value);
		else if (pos == 134 && command == 'W')
		{
			// Covers the echoed address at 5 and 6 and the 128 data bytes at 7-134; the byte just
			// written is the guest's own checksum.
			const uint8_t check = xorOf(5, 130);
			setResponses(135, {0x5C, 0x5D, uint8_t(value == check ? 'G' : 'N')});
			// The sector test comes first, so a sector out of range does not reach the card file.
			if (!card.goodSector || !cardSave(card, 7, Ps1SectorBytes))
				sio.buf[137] = 0xFF; // the bad-sector answer
			sioMode = SioMode_Ignore;
		}
	}

	// The first byte of an exchange is the device address. Once the mode is set, the byte goes
	// through sioWrite8 again, so the chosen handler sees it at position 0 and answers it.
	void sioWriteStart(uint8_t value)
	{
		const uint32_t length = sio2CommandResponseBytes(sio2CommandInUse());
		// Index of the last response byte, from the length the current SIO2 command asks for; a
		// length of 0 gives 0 instead of wrapping.
		sio.lastPosition = uint16_t(length ? length - 1 : 0);
		switch (value)
		{
			case 0x01: sioMode = SioMode_Controller; break;
			case 0x21: sioMode = SioMode_Multitap; break;
			case 0x61: sioMode = SioMode_Infrared; break;
			case 0x81: sioMode = SioMode_McdCommand; break;
			default:
				unknownCommand("sioWriteStart", value);
				noDevice();
				sioMode = SioMode_Ignore;
				return;
		}
		sioWrite8(value);
	}

	// Values a savestate can hold that the state machine cannot use.
	void clampRestoredState()
	{
		sio.port &= 1;
		sio.slot[0] &= 3;
		sio.slot[1] &= 3;
		// One past the buffer is allowed: sioRead8 answers such a position with the fill byte.
		if (sio.position > SioBufferSize && sio.position != SioPositionAborted)
			sio.position = SioBufferSize;
		const uint16_t longest = 0x1FF - 1; // the longest response a command word can ask for
		if (sio.lastPosition > longest)
			sio.lastPosition = longest;
	}
} // namespace

void sioInit()
{
	sio = SioState{};
	sioMode = SioMode_Start;
	transfer = SioTransfer{};
	sio.lastPosition = 4;
	sio.status = SioStatus_Reset;
	for (uint8_t port = 0; port < 2; ++port)
	{
		for (uint8_t slot = 0; slot < 4; ++slot)
		{
			McdSlotState& card = mcdSlots[port][slot];
			card = McdSlotState{};
			// Stays until the guest sets another with card command 0x27.
			card.terminator = 0x55;
			card.ps1Flag = 0x08;
			card.port = port;
			card.slot = slot;
		}
	}
}

void sioWrite8(uint8_t value)
{
	switch (sioMode)
	{
		case SioMode_Start: sioWriteStart(value); break;
		case SioMode_Controller: sioWriteController(value); break;
		case SioMode_Multitap: sioWriteMultitap(value); break;
		case SioMode_Infrared: sioWriteInfrared(value); break;
		case SioMode_McdCommand: sioWriteMemcard(value); break;
		case SioMode_McdErase: memcardErase(value); break;
		case SioMode_McdWrite: memcardWrite(value); break;
		case SioMode_McdRead: memcardRead(value); break;
		case SioMode_McdAddress: memcardSetAddress(value); break;
		case SioMode_Ps1Mcd: memcardPs1(value); break;
		case SioMode_Ignore: break;
	}
}

// The only place where the position advances step by step. With RxReady clear it stands still, so
// surplus reads do not disturb the exchange.
uint8_t sioRead8()
{
	if (!(sio.status & SioStatus_RxReady))
		return sio.fillByte;
	const uint8_t value = sio.position < SioBufferSize ? sio.buf[sio.position] : sio.fillByte;
	// The position still moves past the end below, which is the state restartRule waits for.
	if (sio.position == sio.lastPosition)
		sio.status = uint16_t((sio.status & ~SioStatus_RxReady) | SioStatus_TxEmpty);
	++sio.position;
	return value;
}

// Switches between the two ports, each of which keeps its own position, and resets the state
// machine on request.
void sioWriteCtrl16(uint16_t value)
{
	// Has to be saved before sio.port changes, or it would be stored under the new port.
	transfer.savedPosition[sio.port & 1] = uint8_t(sio.position);
	sio.port = (value & SioControl_Port) ? 1 : 0;
	sio.control = uint16_t(value & ~SioControl_Acknowledge);
	if (value & SioControl_Acknowledge)
		sio.status &= ~SioStatus_Irq;
	// Bit 4 was already masked out, so a write of the acknowledge bit alone also counts as zero
	// and resets.
	if ((value & SioControl_Reset) || sio.control == 0)
	{
		iopRegs.eventMask &= ~(1u << SioEvent);
		sioMode = SioMode_Start;
		// Both ports start over, so the load below yields 0 whichever port was chosen.
		transfer.savedPosition[0] = transfer.savedPosition[1] = 0;
		sio.status = SioStatus_Reset;
	}
	sio.position = transfer.savedPosition[sio.port];
}

// Takes effect at the next selects, where selectCard answers these cards as absent until the
// ejection runs out.
void mcdForceEjectAll()
{
	for (auto& port : mcdSlots)
		for (McdSlotState& card : port)
			card.ejectCounter = McdEjectAccesses;
}

// Stores the port state with a checksum of each card. After a load, a card whose content differs
// from the stored checksum is ejected for a while, so that the game sees it removed and reads it
// anew.
void sioFreeze(SaveStateBase& state)
{
	// Eight entries per port are stored although four slots exist; the upper four stay zero when
	// saving. The size is part of the stored layout.
	uint64_t checksums[2][8] = {};
	if (state.IsSaving())
	{
		for (uint32_t port = 0; port < 2; ++port)
			for (uint32_t slot = 0; slot < 4; ++slot)
				checksums[port][slot] = mcd() && mcd()->api.GetCRC ? mcd()->api.GetCRC(mcd(), port, slot) : 0;
	}
	state.FreezeTag("sio");
	state.Freeze(sio);
	state.FreezeMem(checksums, sizeof(checksums));
	if (!state.IsLoading())
		return;

	// Runs before the early return below, since the limits must hold whether or not ejection is
	// enabled.
	clampRestoredState();
	if (!EmuConfig.McdEnableEjection)
		return;
	for (uint32_t port = 0; port < 2; ++port)
	{
		for (uint32_t slot = 0; slot < 4; ++slot)
		{
			const uint64_t now = mcd() && mcd()->api.GetCRC ? mcd()->api.GetCRC(mcd(), port, slot) : 0;
			if (now != checksums[port][slot])
				mcdSlots[port][slot].ejectCounter = McdEjectAccesses;
		}
	}
}
