// VIF registers and state: the reset, the 128-byte image and the savestate
// sections, with every field a loaded state is checked for.

#include "vif/Vif.h"
#include "vif/newVif.h"

#include "hw/Hw.h"
#include "pluginhost/PluginExceptions.h"
#include "system/SaveState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
	uint8_t* regBytes(unsigned vif) { return reinterpret_cast<uint8_t*>(&vifRegsOf(vif)); }

	TEST(VifState, ResetClearsRegistersStateAndBuffer)
	{
		for (unsigned vif = 0; vif < 2; ++vif)
		{
			std::memset(regBytes(vif), 0xA5, VifRegistersResetBytes + 4);
			std::memset(&vifStateOf(vif), 0x5A, sizeof(VifState));
			nVif[vif].Append("data", 4);
			vif ? vif1Reset() : vif0Reset();

			for (uint32_t i = 0; i < VifRegistersResetBytes; ++i)
				ASSERT_EQ(0, regBytes(vif)[i]) << i;
			EXPECT_EQ(0xA5, regBytes(vif)[VifRegistersResetBytes]) << "nothing past the block";
			const VifState& st = vifStateOf(vif);
			const std::vector<uint8_t> zero(sizeof(VifState));
			EXPECT_EQ(0, std::memcmp(&st, zero.data(), sizeof(VifState)));
			EXPECT_EQ(0u, st.command);
			EXPECT_EQ(0u, st.dmaMode);
			EXPECT_EQ(0u, nVif[vif].bufferBytes);
			EXPECT_EQ(0, nVif[vif].buffer[0]);
			EXPECT_EQ(vif, nVif[vif].index);
		}
		EXPECT_EQ(&eeHwImage[0x3800], regBytes(0));
		EXPECT_EQ(&eeHwImage[0x3C00], regBytes(1));
	}

	TEST(VifState, UnpackBufferIsBoundedAndKeepsZeroSlack)
	{
		nVifUnit& unit = nVif[0];
		vif0Reset();
		std::vector<uint8_t> ones(5000, 0xFF);
		EXPECT_EQ(4000u, unit.Append(ones.data(), 4000));
		unit.bufferBytes = 8; // a finished unpack only drops the count
		EXPECT_EQ(4u, unit.Append(ones.data(), 4));
		for (uint32_t i = 12; i < 12 + nVifBufferSlack; ++i)
			EXPECT_EQ(0, unit.buffer[i]) << i;
		EXPECT_EQ(nVifBufferSize - 12, unit.Append(ones.data(), 5000));
		EXPECT_EQ(nVifBufferSize, unit.bufferBytes);
		EXPECT_EQ(0u, unit.Append(ones.data(), 16));
		for (uint32_t i = 0; i < nVifBufferSlack; ++i)
			EXPECT_EQ(0, unit.buffer[nVifBufferSize + i]);
	}

	void fillImage(uint8_t image[VifStateImageSize])
	{
		for (uint32_t i = 0; i < VifStateImageSize; ++i)
			image[i] = uint8_t(i * 37 + 11);
		// Fields that a loaded image must hold within bounds.
		const uint32_t phase = 1, offset = 3, command = 0x4A, address = 0x800, words = 0x100;
		std::memcpy(image + 36, &words, 4);
		std::memcpy(image + 52, &phase, 4);
		std::memcpy(image + 112, &offset, 4);
		std::memcpy(image + 48, &command, 4);
		std::memcpy(image + 32, &address, 4);
		for (int flag : {68, 72, 81, 108, 122})
			image[flag] = 1;
	}

	TEST(VifState, ImageRoundTripKeepsEveryByte)
	{
		uint8_t image[VifStateImageSize], back[VifStateImageSize];
		fillImage(image);
		VifState st;
		vifStateLoadImage(1, st, image);
		vifStateSaveImage(st, back);
		EXPECT_EQ(0, std::memcmp(image, back, VifStateImageSize));

		// Fields at their offsets.
		uint32_t w;
		std::memcpy(&w, image + 124, 4);
		EXPECT_EQ(w, st.queuedStartAddress);
		std::memcpy(&w, image + 64, 4);
		EXPECT_EQ(w, st.interruptsPending);
		uint64_t d;
		std::memcpy(&d, image + 96, 8);
		EXPECT_EQ(d, st.trxregCopy);
		EXPECT_EQ(image[60], st.unsignedFlag);
		EXPECT_EQ(image[121], st.dmaMode);
		EXPECT_TRUE(st.programQueued && st.waitingForVu && st.stalled);

		// A flag byte other than 0 or 1 loads as set.
		image[68] = 0x80;
		vifStateLoadImage(1, st, image);
		EXPECT_TRUE(st.transferDone);
		vifStateSaveImage(st, back);
		EXPECT_EQ(1, back[68]);
	}

	TEST(VifState, RejectsFieldsOutOfBounds)
	{
		struct Case
		{
			unsigned vif;
			uint32_t offset; // of the 32-bit field
			uint32_t value;
			uint32_t command; // 0: keep the filled one (MPG)
		} cases[] = {
			{0, 52, 2, 0}, // phase
			{1, 52, 0xFFFFFFFF, 0},
			{0, 112, 4, 0},            // quadword offset
			{0, 32, 4097, 0},          // MPG past VU0 micro memory
			{1, 32, 16385, 0},         // MPG past VU1 micro memory
			{0, 32, 4, 0x30},          // STROW word index
			{1, 32, 7, 0x31},          // STCOL word index
			{0, 32, 0x1000, 0x6C},     // UNPACK past VU0 data memory
			{1, 32, 0x4000, 0xEC},     // UNPACK (with its i-bit) past VU1 data memory
			{0, 36, 513, 0},           // MPG data words past 256 instructions
			{1, 36, 1025, 0x6C},       // UNPACK data words past 256 V4-32 elements
			{0, 36, 5, 0x30},          // STROW data words
			{1, 36, 0x40001, 0x50},    // DIRECT data words
			{0, 36, 0xFFFFFFFF, 0x20}, // STMASK data words
		};
		for (const Case& c : cases)
		{
			uint8_t image[VifStateImageSize];
			fillImage(image);
			if (c.command)
				std::memcpy(image + 48, &c.command, 4);
			std::memcpy(image + c.offset, &c.value, 4);
			VifState st = {};
			st.row[0] = 0x1234;
			EXPECT_THROW(vifStateLoadImage(c.vif, st, image), Exception::SaveStateLoadError)
				<< "offset " << c.offset << " value " << c.value;
			EXPECT_EQ(0x1234u, st.row[0]) << "a rejected image changes nothing";
		}
		// The limits themselves load.
		uint8_t image[VifStateImageSize];
		fillImage(image);
		const uint32_t vu0End = 4096, unpackEnd = 0x3FF0, unpack = 0x7F, strow = 0x30, three = 3;
		VifState st;
		std::memcpy(image + 32, &vu0End, 4);
		EXPECT_NO_THROW(vifStateLoadImage(0, st, image));
		std::memcpy(image + 48, &unpack, 4);
		std::memcpy(image + 32, &unpackEnd, 4);
		EXPECT_NO_THROW(vifStateLoadImage(1, st, image));
		std::memcpy(image + 48, &strow, 4);
		std::memcpy(image + 32, &three, 4);
		const uint32_t four = 4;
		std::memcpy(image + 36, &four, 4);
		EXPECT_NO_THROW(vifStateLoadImage(0, st, image));
		const uint32_t mpgWords = 512, unpackWords = 1024;
		std::memcpy(image + 48, &unpack, 4);
		std::memcpy(image + 36, &unpackWords, 4);
		EXPECT_NO_THROW(vifStateLoadImage(1, st, image));
		const uint32_t mpg = 0x4A;
		std::memcpy(image + 48, &mpg, 4);
		std::memcpy(image + 32, &three, 4);
		std::memcpy(image + 36, &mpgWords, 4);
		EXPECT_NO_THROW(vifStateLoadImage(0, st, image));
		// Outside a data phase the address is not in use.
		const uint32_t phase0 = 0, far = 0xFFFFFFF0;
		std::memcpy(image + 52, &phase0, 4);
		std::memcpy(image + 32, &far, 4);
		EXPECT_NO_THROW(vifStateLoadImage(0, st, image));
	}

	TEST(VifState, SavestateSectionRoundTrip)
	{
		vif1Reset();
		vif1Cycles = 0x77;
		vif1State.row[2] = 0xDEADBEEF;
		vif1State.reserved82[3] = 0x42; // reserved bytes go as held
		std::vector<uint8_t> bytes(100);
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = uint8_t(i + 1);
		nVif[1].Append(bytes.data(), 100);

		VmStateBuffer buffer;
		{
			SaveStateWriter writer(buffer);
			vif1DmaFreeze(writer);
			EXPECT_EQ(32 + 4 + 128 + 4 + 100, writer.GetCurrentPos());
		}
		vif1Reset();
		vif1Cycles = 0;
		{
			SaveStateReader reader(buffer);
			vif1DmaFreeze(reader);
		}
		EXPECT_EQ(0x77u, vif1Cycles);
		EXPECT_EQ(0xDEADBEEFu, vif1State.row[2]);
		EXPECT_EQ(0x42, vif1State.reserved82[3]);
		EXPECT_EQ(100u, nVif[1].bufferBytes);
		EXPECT_EQ(0, std::memcmp(nVif[1].buffer, bytes.data(), 100));

		// The other unit's tag does not match.
		SaveStateReader wrong(buffer);
		EXPECT_THROW(vif0DmaFreeze(wrong), Exception::SaveStateLoadError);
	}

	TEST(VifState, SavestateRejectsAnOversizedBufferCount)
	{
		vif0Reset();
		VmStateBuffer buffer;
		{
			SaveStateWriter writer(buffer);
			vif0DmaFreeze(writer);
		}
		// The count follows the tag, the cycles and the image.
		const uint32_t tooMany = nVifBufferSize + 1;
		std::memcpy(buffer.GetPtr(32 + 4 + 128), &tooMany, 4);
		buffer.ExactAlloc(buffer.GetSize() + (int)tooMany);
		vif0State.row[0] = 9;
		SaveStateReader reader(buffer);
		EXPECT_THROW(vif0DmaFreeze(reader), Exception::SaveStateLoadError);
		EXPECT_EQ(9u, vif0State.row[0]);
	}

	// NUM, which comes back with the registers, is at most an UNPACK's 256:
	// the unpack loops count it down.
	TEST(VifState, SavestateRejectsANumNoUnpackHolds)
	{
		vif1Reset();
		VmStateBuffer buffer;
		{
			SaveStateWriter writer(buffer);
			vif1DmaFreeze(writer);
		}
		for (uint32_t num : {256u, 257u, 0xFFFFFFFFu})
		{
			SCOPED_TRACE(num);
			vif1Regs.num = num;
			SaveStateReader reader(buffer);
			if (num <= 256)
				EXPECT_NO_THROW(vif1DmaFreeze(reader));
			else
				EXPECT_THROW(vif1DmaFreeze(reader), Exception::SaveStateLoadError);
		}
		vif1Regs.num = 0;
	}
} // namespace
