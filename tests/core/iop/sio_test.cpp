// The SIO port's command state machine byte for byte, driven as SIO2 drives
// it (a byte written, one read back, command words giving the response
// length): controller polls, multitap answers, the PS2 card commands, the
// PS1 card, auto-ejection with a test clock, hostile sizes and the savestate
// section with corrupt values.

#include "support/ConsoleCapture.h"
#include "support/IopTestMachine.h"
#include "support/SioDevices.h"

#include "iop/Sio.h"
#include "iop/Sio2.h"
#include "settings/Config.h"
#include "system/SaveState.h"

#include <vector>

namespace
{
	using namespace IopTest;
	using Bytes = std::vector<uint8_t>;

	uint64_t testNow = 0;
	uint64_t testClock() { return testNow; }

	struct Command
	{
		uint32_t port;
		Bytes bytes;
	};

	class SioPortTest : public IopMachine
	{
	protected:
		SioTest::FakePad m_pad;
		SioTest::FakeMcd m_mcd;
		EmuCoreSettings m_savedConfig = EmuConfig;
		uint64_t (*m_savedClock)() = sioClockMs;

		void SetUp() override
		{
			IopMachine::SetUp();
			sioClockMs = testClock;
			testNow = 1000000;
			EmuConfig.MultitapPort0_Enabled = false;
			EmuConfig.MultitapPort1_Enabled = false;
			EmuConfig.McdEnableEjection = true;
			m_mcd.card(0, 0).present = true;
		}

		void TearDown() override
		{
			EmuConfig = m_savedConfig;
			sioClockMs = m_savedClock;
			IopMachine::TearDown();
		}

		// One SIO2 exchange: the reset, then each command word with its bytes.
		std::vector<Bytes> exchange(const std::vector<Command>& commands)
		{
			sioWriteCtrl16(0x40);
			std::memset(sio2.send3, 0, sizeof(sio2.send3));
			for (size_t i = 0; i < commands.size(); ++i)
				sio2.send3[i] = commands[i].port | uint32_t(commands[i].bytes.size()) << 8 | uint32_t(commands[i].bytes.size()) << 18;
			std::vector<Bytes> answers;
			for (size_t i = 0; i < commands.size(); ++i)
			{
				sio2.cmdIndex = uint32_t(i + 1);
				sioWriteCtrl16(uint16_t(commands[i].port << 13 | 2));
				Bytes answer;
				for (uint8_t b : commands[i].bytes)
				{
					sioWrite8(b);
					answer.push_back(sioRead8());
				}
				answers.push_back(answer);
			}
			return answers;
		}
		Bytes one(uint32_t port, const Bytes& bytes) { return exchange({{port, bytes}})[0]; }

		// 0x81 0x21/0x22/0x23 with a sector and its check byte: 10 bytes.
		static Command setAddress(uint8_t command, uint32_t sector, int checkDelta = 0)
		{
			const uint8_t s[4] = {uint8_t(sector), uint8_t(sector >> 8), uint8_t(sector >> 16), uint8_t(sector >> 24)};
			return {0, {0x81, command, s[0], s[1], s[2], s[3], uint8_t((s[0] ^ s[1] ^ s[2] ^ s[3]) + checkDelta), 0, 0, 0}};
		}

		static Bytes sub(const Bytes& b, size_t from, size_t count) { return Bytes(b.begin() + from, b.begin() + from + count); }
	};
} // namespace

TEST_F(SioPortTest, ControllerPoll)
{
	for (uint32_t port : {0u, 1u})
	{
		SioTest::FakePad::calls.clear();
		iopHwReg32(IopHw_IStat) = 0;
		const Bytes answer = one(port, {0x01, 0x42, 0x00});
		EXPECT_EQ(answer, (Bytes{uint8_t(0x40 + port + 1), 0x42 ^ 0xFF, 0xFF})) << port;
		using Call = SioTest::FakePad::Call;
		EXPECT_EQ(SioTest::FakePad::calls, (std::vector<Call>{{'s', int32_t(port + 1), 0}, {'p', 0x42, 0}, {'p', 0, 0}}));
		EXPECT_NE(iopHwReg32(IopHw_IStat) & 0x80, 0u) << "the SIO interrupt";
		EXPECT_NE(sio.status & 0x200, 0u);
		EXPECT_EQ(sio2.recv1, 0x1100u);
	}
}

TEST_F(SioPortTest, UnknownDeviceByteIsNoDevice)
{
	EXPECT_EQ(one(0, {0x55, 0x01, 0x02}), (Bytes{0, 0, 0}));
	EXPECT_EQ(sio2.recv1, 0x1D100u);
	EXPECT_EQ(sioMode, SioMode_Ignore);
}

TEST_F(SioPortTest, Multitap)
{
	// Switched off: 0 at position 0, no device.
	EXPECT_EQ(one(1, {0x21, 0x12, 0}), (Bytes{0, 0, 0}));
	EXPECT_EQ(sio2.recv1, 0x1D100u);

	EmuConfig.MultitapPort1_Enabled = true;
	EXPECT_EQ(one(1, {0x21, 0x12, 0, 0, 0, 0}), (Bytes{0xFF, 0x80, 0x5A, 0x04, 0x00, 0x5A}));
	EXPECT_EQ(one(1, {0x21, 0x13, 0, 0, 0, 0}), (Bytes{0xFF, 0x80, 0x5A, 0x04, 0x00, 0x5A}));
	EXPECT_EQ(one(1, {0x21, 0x30, 0, 0, 0, 0, 0}), (Bytes{0xFF, 0x80, 0x5A, 0, 0, 0, 0})) << "an unknown multitap command";

	struct Case
	{
		uint8_t command, slot;
		Bytes answer;
		uint8_t selected; // the port's slot afterwards
	} cases[] = {
		{0x21, 1, {0xFF, 0x80, 0x5A, 0, 0, 1, 0x5A}, 1},    // the PAD plug-in accepts
		{0x21, 3, {0xFF, 0x80, 0x5A, 0, 0, 0xFF, 0x66}, 1}, // and refuses
		{0x22, 2, {0xFF, 0x80, 0x5A, 0, 0, 2, 0x5A}, 2},
		{0x22, 9, {0xFF, 0x80, 0x5A, 0, 0, 0xFF, 0x5A}, 2}, // beyond the four slots: nothing selected
		{0x21, 200, {0xFF, 0x80, 0x5A, 0, 0, 0xFF, 0x66}, 2},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(one(1, {0x21, c.command, c.slot, 0, 0, 0, 0}), c.answer) << int(c.command) << " " << int(c.slot);
		EXPECT_EQ(sio.slot[1], c.selected);
	}
	std::vector<SioTest::FakePad::Call> slotCalls;
	for (const auto& call : SioTest::FakePad::calls)
		if (call.what == 't')
			slotCalls.push_back(call);
	EXPECT_EQ(slotCalls, (std::vector<SioTest::FakePad::Call>{{'t', 2, 2}, {'t', 2, 4}})) << "port 2's slots 1 and 3 asked one-based; 200 never asked";

	// A card command now reaches port 1's slot 2.
	m_mcd.card(1, 2).present = true;
	EXPECT_EQ(one(1, {0x81, 0x28, 0, 0, 0})[3], 0x55);
	EXPECT_EQ(sio2.recv1, 0x1100u);
}

TEST_F(SioPortTest, CardCommandTable)
{
	// Get information: the size fields of the plug-in, then the terminator.
	Bytes info(13, 0);
	info[0] = 0x81;
	info[1] = 0x26;
	EXPECT_EQ(sub(one(0, info), 2, 11), (Bytes{0x2B, 0x00, 0x02, 0x10, 0x00, 0x00, 0x40, 0x00, 0x00, 0x52, 0x55}));
	EXPECT_EQ(sio2.recv3, 0x83u);

	EXPECT_EQ(sub(one(0, {0x81, 0x28, 0, 0, 0}), 2, 3), (Bytes{0x2B, 0x55, 0x55}));
	EXPECT_EQ(sio2.recv3, 0x8Bu);
	const Bytes set = one(0, {0x81, 0x27, 0x5A, 0, 0});
	EXPECT_EQ(sub(set, 3, 2), (Bytes{0x2B, 0x5A})) << "the trailer with the new terminator";
	EXPECT_EQ(sub(one(0, {0x81, 0x28, 0, 0, 0}), 2, 3), (Bytes{0x2B, 0x5A, 0x55}));

	struct Case
	{
		uint8_t command;
		uint32_t recv3;
		bool trailer;
		SioMode next;
	} cases[] = {
		{0x11, 0x8C, true, SioMode_Ignore},
		{0x12, 0x8C, true, SioMode_Ignore},
		{0x21, 0x8C, true, SioMode_McdAddress},
		{0x23, 0x8C, true, SioMode_McdAddress},
		{0x52, 0, false, SioMode_Ignore},
		{0xBF, 0, true, SioMode_Ignore},
		{0x99, 0, false, SioMode_Ignore},
	};
	for (const Case& c : cases)
	{
		sio2.recv3 = 0;
		const Bytes answer = one(0, {0x81, c.command, 0, 0});
		EXPECT_EQ(sio2.recv3, c.recv3) << int(c.command);
		EXPECT_EQ(sioMode, c.next) << int(c.command);
		EXPECT_EQ(sub(answer, 2, 2), c.trailer ? (Bytes{0x2B, 0x5A}) : (Bytes{0xFF, 0xFF})) << int(c.command);
	}

	// An absent card: no device.
	m_mcd.card(0, 0).present = false;
	EXPECT_EQ(one(0, {0x81, 0x28, 0, 0, 0}), Bytes(5, 0));
	EXPECT_EQ(sio2.recv1, 0x1D100u);
}

TEST_F(SioPortTest, SetAddressWriteReadErase)
{
	KvTest::ConsoleCapture capture;
	// A write of 4 bytes at sector 0x100, whose checksum byte is wrong: saved all the same.
	const std::vector<Bytes> w = exchange({setAddress(0x22, 0x100), {0, {0x81, 0x42, 4, 1, 2, 3, 4, 0x77, 0, 0}}});
	EXPECT_EQ(mcdSlots[0][0].goodSector, true);
	using Call = SioTest::FakeMcd::Call;
	ASSERT_EQ(m_mcd.calls, (std::vector<Call>{{'s', 0, 0, 0x21000, 4}}));
	EXPECT_EQ(sub(m_mcd.card(0, 0).bytes, 0x21000, 5), (Bytes{1, 2, 3, 4, 0xFF}));
	EXPECT_EQ(sub(w[1], 0, 4), (Bytes{0xFF, 0xFF, 0xFF, 0x2B}));
	EXPECT_EQ(w[1][8], 1 ^ 2 ^ 3 ^ 4) << "the computed checksum answers";
	EXPECT_EQ(w[1][9], 0x55) << "the terminator";
	EXPECT_EQ(mcdSlots[0][0].transferAddr, 0x21004u);
	EXPECT_TRUE(capture.saw(L"MemWrite: Checksum invalid! XOR: 04, IN: 77"));

	// The end of the write.
	const Bytes end = exchange({setAddress(0x22, 0x100), {0, {0x81, 0x42, 0, 0, 0, 0}}, {0, {0x81, 0x81, 0, 0}}})[2];
	EXPECT_EQ(end, (Bytes{0xFF, 0xFF, 0x2B, 0x55}));
	EXPECT_EQ(sio2.recv1, 0x1600u);
	EXPECT_EQ(sio2.recv3, 0x8Cu);

	// A read of 8 bytes with a wrong check byte in the address: read all the same, not a good sector.
	m_mcd.calls.clear();
	const Bytes r = exchange({setAddress(0x23, 0x100, 1), {0, {0x81, 0x43, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}})[1];
	EXPECT_FALSE(mcdSlots[0][0].goodSector);
	EXPECT_EQ(m_mcd.calls, (std::vector<Call>{{'r', 0, 0, 0x21000, 8}}));
	EXPECT_EQ(sub(r, 0, 4), (Bytes{0xFF, 0xFF, 0xFF, 0x2B}));
	EXPECT_EQ(sub(r, 4, 10), (Bytes{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 1 ^ 2 ^ 3 ^ 4, 0x55}));

	// Erase.
	m_mcd.calls.clear();
	const Bytes e = exchange({setAddress(0x21, 0x20), {0, {0x81, 0x82, 0, 0}}})[1];
	EXPECT_EQ(e, (Bytes{0xFF, 0xFF, 0x2B, 0x55}));
	EXPECT_EQ(m_mcd.calls, (std::vector<Call>{{'e', 0, 0, 0x20 * 0x210, 0}}));

	// A data command that is neither start nor end aborts.
	m_mcd.calls.clear();
	exchange({setAddress(0x23, 0x100), {0, {0x81, 0x44, 8, 0, 0}}});
	EXPECT_TRUE(m_mcd.calls.empty());
}

// A card access the host could not carry out answers the error byte in
// place of the terminator, and the console hears of it once.
TEST_F(SioPortTest, FailedCardAccessesAnswerAnError)
{
	KvTest::ConsoleCapture capture;
	m_mcd.card(0, 0).failing = true;
	const Bytes w = exchange({setAddress(0x22, 0x100), {0, {0x81, 0x42, 4, 1, 2, 3, 4, 4, 0, 0}}})[1];
	EXPECT_EQ(w[9], 0x66) << "the save failed";
	const Bytes r = exchange({setAddress(0x23, 0x100), {0, {0x81, 0x43, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}}})[1];
	EXPECT_EQ(r[9], 0x66) << "the read failed";
	const Bytes e = exchange({setAddress(0x21, 0x20), {0, {0x81, 0x82, 0, 0}}})[1];
	EXPECT_EQ(e, (Bytes{0xFF, 0xFF, 0x2B, 0x66})) << "the erase failed";
	EXPECT_EQ(capture.countStartingWith(L"(Sio) The memory card in port 1, slot 1 could not save at 0x00021000"), 1);
	EXPECT_EQ(capture.countStartingWith(L"(Sio) The memory card in port 1, slot 1 could not"), 1) << "said once while it keeps failing";

	// Once the card works again, a later failure is said again.
	m_mcd.card(0, 0).failing = false;
	EXPECT_EQ(exchange({setAddress(0x21, 0x20), {0, {0x81, 0x82, 0, 0}}})[1][3], 0x55);
	m_mcd.card(0, 0).failing = true;
	exchange({setAddress(0x21, 0x20), {0, {0x81, 0x82, 0, 0}}});
	EXPECT_EQ(capture.countStartingWith(L"(Sio) The memory card in port 1, slot 1 could not"), 2);
}

TEST_F(SioPortTest, HostileSizesLeaveTheBufferEnd)
{
	using Call = SioTest::FakeMcd::Call;
	for (uint8_t command : {0x22, 0x23})
	{
		for (uint8_t size : {251, 0xFF})
		{
			m_mcd.calls.clear();
			Bytes data(0x120, 0xAB);
			data[0] = 0x81;
			data[1] = command == 0x22 ? 0x42 : 0x43;
			data[2] = size;
			exchange({setAddress(command, 1), {0, {}}});
			const SioState before = sio;
			sioWriteCtrl16(2);
			for (uint8_t b : data)
			{
				sioWrite8(b);
				sioRead8();
			}
			EXPECT_TRUE(m_mcd.calls.empty()) << int(command) << " size " << int(size) << ": refused";
			EXPECT_EQ(sio.fillByte, before.fillByte);
			EXPECT_EQ(sio.port, before.port);
			EXPECT_EQ(sio.slot[0], before.slot[0]);
			EXPECT_EQ(sio.mcdCommand, before.mcdCommand);
			EXPECT_EQ(mcdSlots[0][0].terminator, 0x55);
		}
	}

	// The largest size that fits (250) is served.
	m_mcd.calls.clear();
	Bytes data(256, 0x01);
	data[0] = 0x81;
	data[1] = 0x43;
	data[2] = 250;
	const Bytes r = exchange({setAddress(0x23, 1), {0, data}})[1];
	EXPECT_EQ(m_mcd.calls, (std::vector<Call>{{'r', 0, 0, 0x210, 250}}));
	EXPECT_EQ(r[255], 0x55) << "the terminator in the buffer's last byte";
	EXPECT_EQ(sioRead8(), sio.fillByte) << "beyond the buffer: the fill byte";
}

TEST_F(SioPortTest, Ps1Card)
{
	SioTest::FakeMcd::Card& card = m_mcd.card(0, 0);
	card.psx = true;
	for (uint32_t i = 0; i < 128; ++i)
		card.bytes[0x3FF * 128 + i] = uint8_t(i);

	Bytes read(140, 0);
	read[0] = 0x81;
	read[1] = 'R';
	read[4] = 0x03;
	read[5] = 0xFF;
	const Bytes r = one(0, read);
	EXPECT_EQ(sub(r, 1, 4), (Bytes{0x00, 0x5A, 0x5D, 0x00}));
	EXPECT_EQ(sub(r, 6, 4), (Bytes{0x5C, 0x5D, 0x03, 0xFF}));
	uint8_t x = 0x03 ^ 0xFF;
	for (uint32_t i = 0; i < 128; ++i)
	{
		EXPECT_EQ(r[10 + i], uint8_t(i));
		x ^= uint8_t(i);
	}
	EXPECT_EQ(r[138], x);
	EXPECT_EQ(r[139], 'G');

	read[4] = 0x04;
	read[5] = 0x00;
	m_mcd.calls.clear();
	EXPECT_EQ(sub(one(0, read), 7, 100), Bytes(100, 0xFF)) << "sector 0x400 is beyond the card";
	EXPECT_TRUE(m_mcd.calls.empty());

	// Writes: 'G' when the check matches, 'N' when not; both saved.
	for (int delta : {0, 1})
	{
		Bytes write(138, 0);
		write[0] = 0x81;
		write[1] = 'W';
		write[4] = 0x00;
		write[5] = 0x10;
		uint8_t check = 0x00 ^ 0x10;
		for (uint32_t i = 0; i < 128; ++i)
		{
			write[6 + i] = uint8_t(0xA0 + i);
			check ^= uint8_t(0xA0 + i);
		}
		write[134] = uint8_t(check + delta);
		m_mcd.calls.clear();
		one(0, write);
		EXPECT_EQ(sio.buf[137], delta ? 'N' : 'G');
		EXPECT_EQ(m_mcd.calls, (std::vector<SioTest::FakeMcd::Call>{{'s', 0, 0, 0x10 * 128, 128}}));
		EXPECT_EQ(card.bytes[0x10 * 128 + 127], uint8_t(0xA0 + 127));

		// A save the host could not store answers as a bad sector.
		KvTest::ConsoleCapture quiet;
		card.failing = true;
		one(0, write);
		EXPECT_EQ(sio.buf[137], 0xFF);
		card.failing = false;
	}
	card.failing = true;
	read[4] = 0x03;
	read[5] = 0xFF;
	{
		KvTest::ConsoleCapture quiet;
		EXPECT_EQ(one(0, read)[139], 0xFF) << "a failed read answers as a bad sector";
	}
	card.failing = false;

	Bytes status(10, 0);
	status[0] = 0x81;
	status[1] = 'S';
	EXPECT_EQ(sub(one(0, status), 1, 9), (Bytes{0x08, 0x5A, 0x5D, 0x5C, 0x5D, 0x04, 0x00, 0x00, 0x80}));
}

TEST_F(SioPortTest, AutoEjectTiming)
{
	KvTest::ConsoleCapture capture(true);
	auto present = [&] {
		one(0, {0x81, 0x28, 0, 0, 0});
		return sio2.recv1 == 0x1100;
	};

	// By time: absent until 2,800 ms after the second access.
	mcdForceEjectAll();
	EXPECT_FALSE(present());
	EXPECT_TRUE(capture.saw(L"Auto-ejecting memcard [port:0, slot:0]"));
	EXPECT_FALSE(present()); // the second access starts the clock
	testNow += 2799;
	EXPECT_FALSE(present());
	EXPECT_EQ(mcdSlots[0][0].ejectCounter, 125u);
	testNow += 1;
	EXPECT_FALSE(present()) << "the access that reaches the timeout still sees no card";
	EXPECT_EQ(mcdSlots[0][0].ejectCounter, 0u);
	EXPECT_TRUE(capture.saw(L"Re-inserting auto-ejected memcard [port:0, slot:0]"));
	EXPECT_TRUE(capture.saw(L"Auto-eject: Timeout reached after mcd was accessed 4 times [port:0, slot:0]"));
	EXPECT_TRUE(present());

	// With the clock standing still: 128 accesses.
	mcdForceEjectAll();
	for (int i = 0; i < 128; ++i)
		EXPECT_FALSE(present()) << i;
	EXPECT_TRUE(present());
}

TEST_F(SioPortTest, FreezeRoundTripAndEjectionOfChangedCards)
{
	one(0, {0x81, 0x27, 0x33, 0, 0});
	sio.mode = 0x1234;
	sio.slot[1] = 2;
	m_mcd.card(0, 1).crc = 11;
	m_mcd.card(1, 3).crc = 22;
	const SioState saved = sio;
	VmStateBuffer buffer;
	{
		SaveStateWriter writer(buffer);
		sioFreeze(writer);
		EXPECT_EQ(writer.GetCurrentPos(), 32 + 284 + 128);
	}
	uint64_t storedCrc;
	std::memcpy(&storedCrc, buffer.GetPtr(32 + 284 + 8 * (8 + 3)), 8);
	EXPECT_EQ(storedCrc, 22u) << "port 1 slot 3";

	sioInit();
	m_mcd.card(1, 3).crc = 23; // the card changed since the save
	{
		SaveStateReader reader(buffer);
		sioFreeze(reader);
	}
	EXPECT_EQ(std::memcmp(&sio, &saved, sizeof(sio)), 0);
	for (uint32_t port = 0; port < 2; ++port)
		for (uint32_t slot = 0; slot < 4; ++slot)
			EXPECT_EQ(mcdSlots[port][slot].ejectCounter, port == 1 && slot == 3 ? 128u : 0u) << port << slot;

	// Ejection switched off: nothing is ejected.
	sioInit();
	EmuConfig.McdEnableEjection = false;
	SaveStateReader reader(buffer);
	sioFreeze(reader);
	EXPECT_EQ(mcdSlots[1][3].ejectCounter, 0u);
}

TEST_F(SioPortTest, ThawOfCorruptValuesIsClamped)
{
	VmStateBuffer buffer;
	{
		SaveStateWriter writer(buffer);
		sioFreeze(writer);
	}
	SioState corrupt = sio;
	corrupt.port = 7;
	corrupt.slot[0] = 200;
	corrupt.slot[1] = 0xFF;
	corrupt.position = 0x7000;
	corrupt.lastPosition = 0xFFFE;
	corrupt.status = 0xFFFF;
	std::memcpy(buffer.GetPtr(32), &corrupt, sizeof(corrupt));
	SaveStateReader reader(buffer);
	sioFreeze(reader);
	EXPECT_LE(sio.port, 1);
	EXPECT_LE(sio.slot[0], 3);
	EXPECT_LE(sio.slot[1], 3);
	EXPECT_LE(sio.position, SioBufferSize);
	EXPECT_LE(sio.lastPosition, 0x1FEu);

	// The machine goes on from there: reads give the fill byte, a new exchange works.
	for (int i = 0; i < 600; ++i)
		sioRead8();
	EXPECT_EQ(one(0, {0x81, 0x28, 0, 0, 0})[3], 0x55);
}
