// The UNPACK element functions and interpreter loops against a plain
// reference: every format with and without sign extension, every MODE and
// mask selector, skipping and filling write cycles, offsets and wrap.

#include "vif/VifUnpack.h"
#include "vif/newVif.h"
#include "vu/VUmicro.h"

#include "support/VifUnpackReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace
{
	using namespace VifTest;

	// Runs the unpack loops and element functions on private VU data memory and checks what they
	// leave in memory, in the row and in NUM. The broad tests go through check, which fills memory
	// and source from a seed, runs the reference and the VIF's loop on the same image and compares
	// the results. The narrower tests call prepare themselves and compare with values worked out
	// by hand. In both, prepare comes before vifUnpackLoopFor, because the loop is chosen from the
	// registers that prepare sets. The last two tests need no unpack run: they look at the
	// function table and the mask arrays directly.
	alignas(16) uint8_t vu0Mem[Vu0MemorySize];
	alignas(16) uint8_t vu1Mem[Vu1MemorySize];

	// Redirects both units' data memory to the arrays above for the length of one test. The
	// pointers belong to the global VU0 and VU1, so TearDown must put them back or later tests
	// would go on using these arrays.
	class VifUnpackTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			savedVu0Memory = VU0.dataMemory;
			savedVu1Memory = VU1.dataMemory;
			VU0.dataMemory = vu0Mem;
			VU1.dataMemory = vu1Mem;
			vif0Reset();
			vif1Reset();
		}

		void TearDown() override
		{
			VU0.dataMemory = savedVu0Memory;
			VU1.dataMemory = savedVu1Memory;
		}

		uint8_t* savedVu0Memory = nullptr;
		uint8_t* savedVu1Memory = nullptr;

		// Puts one unpack into the VIF's state and registers as if its command had just been
		// decoded. Tests call it again before each run, since a run counts NUM down and, in some
		// modes, changes the row.
		static void prepare(const Unpack& u, const uint32_t row[4], const uint32_t column[4])
		{
			VifState& st = vifStateOf(u.vif);
			VifRegisters& regs = vifRegsOf(u.vif);
			std::memcpy(st.row, row, 16);
			std::memcpy(st.column, column, 16);
			// The mask flag is bit 4 and the format the low four bits, so a masked format 15 gives
			// 0x60 | 0x10 | 15 = 0x7F.
			st.command = 0x60 | (u.masked ? 0x10 : 0) | u.format;
			st.unsignedFlag = u.usn;
			st.dataAddress = u.address;
			// Starts at the first position of a write cycle, wherever the previous run stopped;
			// seven vectors at WL 4, for example, end three into the second cycle.
			st.writeCycle = 0;
			regs.cycle.cl = (uint8_t)u.cl;
			regs.cycle.wl = (uint8_t)u.wl;
			regs.mode = u.mode;
			regs.num = u.num;
			regs.mask = u.mask;
		}

		// Runs the unpack through the VIF's loop and through the reference
		// on the same memory image, and compares memory and row.
		static void check(const Unpack& u, uint32_t seed)
		{
			// Both sides must start from identical bytes, because masked fields and skipped
			// quadwords keep their old contents and those are compared too.
			uint8_t* mem = u.vif ? vu1Mem : vu0Mem;
			const uint32_t memSize = u.vif ? Vu1MemorySize : Vu0MemorySize;
			std::vector<uint8_t> expected(memSize);
			for (uint32_t i = 0; i < memSize; ++i)
				expected[i] = (uint8_t)lcg(seed);
			std::memcpy(mem, expected.data(), memSize);

			// The spare 20 bytes give the last element something to read past its own end: V3
			// takes its W from there, so the reference and the loop must agree on those bytes as
			// well.
			std::vector<uint8_t> src(vifUnpackElementSize[u.format] * u.num + 20);
			for (uint8_t& b : src)
				b = (uint8_t)lcg(seed);
			Reference ref;
			for (int i = 0; i < 4; ++i)
			{
				ref.row[i] = lcg(seed) * 0x101;
				ref.column[i] = lcg(seed) * 0x307;
			}
			// The state takes its copy of the row before the reference runs, because ref.row is
			// compared afterwards as the row the unpack should end with.
			prepare(u, ref.row, ref.column);
			referenceUnpack(u, src, ref, expected.data(), memSize);
			vifUnpackLoopFor(u.vif, vifRegsOf(u.vif))(src.data(), (uint32_t)src.size());

			SCOPED_TRACE(::testing::Message() << "vif " << u.vif << " format " << u.format << " usn " << u.usn
											  << " m " << u.masked << " mode " << u.mode << " cl " << u.cl
											  << " wl " << u.wl << " num " << u.num << " addr 0x" << std::hex
											  << u.address << " mask 0x" << u.mask);
			// Comparing the whole memory, not just the destination, also catches writes to
			// quadwords that should have been skipped.
			EXPECT_EQ(0, std::memcmp(mem, expected.data(), memSize));
			EXPECT_EQ(0, std::memcmp(vifStateOf(u.vif).row, ref.row, 16));
			EXPECT_EQ(0u, vifRegsOf(u.vif).num);
		}
	};

	// 3, 7 and 11 are left out: their table entries are null, as the table test below checks.
	constexpr unsigned Formats[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};

	TEST_F(VifUnpackTest, EveryFormatModeAndMaskMatchesTheReference)
	{
		// Each selector appears in every field and every cycle row.
		const uint32_t masks[] = {0x1B1B1B1B, 0xE4E4E4E4, 0x4E93C61D};
		uint32_t seed = 1;
		for (unsigned vif = 0; vif < 2; ++vif)
			for (unsigned format : Formats)
				for (bool usn : {false, true})
					for (unsigned mode = 0; mode < 4; ++mode)
						for (bool masked : {false, true})
							for (uint32_t mask : masks)
							{
								// Without masking one mask value is enough, so each format, sign
								// and mode runs four times: once unmasked and three times masked.
								if (!masked && mask != masks[0])
									continue;
								// Seven vectors at CL = WL = 4 cover one whole cycle and three
								// positions of the next, so every mask row is used.
								check({vif, format, usn, masked, mode, 4, 4, 7, 0x120, mask}, seed++);
							}
	}

	TEST_F(VifUnpackTest, WriteCyclesSkipAndFill)
	{
		// CL/WL both ways, CL = WL = 0, and filling from CL = 0.
		const unsigned cycles[][2] = {{1, 1}, {4, 1}, {4, 3}, {3, 2}, {1, 2}, {2, 3}, {1, 4}, {0, 4}, {0, 0}, {7, 5}, {2, 7}};
		uint32_t seed = 77;
		// 13 is not a multiple of any WL above 1 in the list, so those runs end partway through a
		// cycle; at WL 4 they do three cycles and one more vector.
		for (unsigned vif = 0; vif < 2; ++vif)
			for (unsigned format : Formats)
				for (const auto& cw : cycles)
					for (unsigned mode : {0u, 2u})
						check({vif, format, (seed & 1) != 0, true, mode, cw[0], cw[1], 13, 0x40, 0x9C6D2E47}, seed++);
	}

	TEST_F(VifUnpackTest, DestinationWrapsAtTheEndOfDataMemory)
	{
		// From 0xFF0 in VU0's 4 KB, three vectors land at 0xFF0, 0 and 0x10.
		uint32_t seed = 5;
		// The last quadword of each memory, and a skipping run that passes the end.
		check({0, 12, false, false, 0, 1, 1, 3, 0xFF0, 0}, seed++);
		check({1, 12, false, false, 0, 1, 1, 3, 0x3FF0, 0}, seed++);
		// CL 4 with WL 1 moves 0x40 bytes per vector: 0x3F80, 0x3FC0, then 0, and the ninth vector
		// ends up at 0x180.
		check({1, 5, true, true, 2, 4, 1, 9, 0x3F80, 0x55AA00FF}, seed++);
		// Filling writes consecutive quadwords, so 256 of them from 0xE00 cover VU0's memory
		// exactly once, the last at 0xDF0.
		check({0, 0, false, false, 1, 1, 3, 256, 0xE00, 0}, seed++);
	}

	// Calls the element functions directly, without a loop. In V4-5 each 5-bit colour is shifted
	// left by 3, so 31 becomes 0xF8, and the top bit becomes 0x80 in W.
	TEST_F(VifUnpackTest, ElementDecodeEdgeCases)
	{
		struct Case
		{
			unsigned format;
			bool usn;
			std::vector<uint8_t> src;
			uint32_t expect[4];
		} cases[] = {
			{1, false, {0x00, 0x80}, {0xFFFF8000, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000}},
			{1, true, {0x00, 0x80}, {0x8000, 0x8000, 0x8000, 0x8000}},
			{6, false, {0x01, 0xFF}, {1, 0xFFFFFFFF, 1, 0xFFFFFFFF}},
			{6, true, {0x01, 0xFF}, {1, 0xFF, 1, 0xFF}},
			{15, false, {0xFF, 0xFF}, {0xF8, 0xF8, 0xF8, 0x80}},
			{15, false, {0xFF, 0x7F}, {0xF8, 0xF8, 0xF8, 0}},
			{15, true, {0x01, 0x00}, {8, 0, 0, 0}},
			// V3 takes W from the next element's first component.
			{8, false, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, {1, 2, 3, 4}},
			{10, false, {0x80, 1, 2, 0x7F}, {0xFFFFFF80, 1, 2, 0x7F}},
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.format);
			std::vector<uint8_t> padded = c.src;
			padded.resize(16);
			// With a zero row, adding the row changes nothing, so the three modes must give the
			// same vector.
			for (unsigned mode : {0u, 1u, 2u})
			{
				const uint32_t row[4] = {0, 0, 0, 0}, col[4] = {};
				// Set up anew for each mode, since mode 2 leaves its sums in the row.
				prepare({0, c.format, c.usn, false, mode, 1, 1, 1, 0, 0}, row, col);
				uint32_t q[4] = {};
				const VifUnpackElementFn fn = vifUnpackElementTable[vifUnpackElementIndex(0, mode, c.usn, c.format)];
				fn(q, padded.data());
				EXPECT_EQ(0, std::memcmp(q, c.expect, 16)) << "mode " << mode;
			}
		}
	}

	// Each field adds the new value to its row and keeps the sum. Row X goes 0, 1, 3, 6, and row Z
	// goes from 0xFFFFFFFF to 0, 2, 5.
	TEST_F(VifUnpackTest, DifferenceModeAccumulatesAndWraps)
	{
		const uint32_t row[4] = {0, 0, 0xFFFFFFFF, 0}, col[4] = {};
		const uint32_t data[] = {1, 2, 3};
		prepare({0, 0, false, false, 2, 1, 1, 3, 0, 0}, row, col);
		vifUnpackLoopFor(0, vif0Regs)(reinterpret_cast<const uint8_t*>(data), sizeof(data));
		// q counts 32-bit words, so q[4] and q[8] are the X fields of the second and third
		// vectors.
		const uint32_t* q = reinterpret_cast<const uint32_t*>(vu0Mem);
		EXPECT_EQ(1u, q[0]);
		EXPECT_EQ(3u, q[4]);
		EXPECT_EQ(6u, q[8]);
		EXPECT_EQ(0u, q[2]) << "0xFFFFFFFF + 1 wraps to 0";
		EXPECT_EQ(6u, vif0State.row[0]);
		EXPECT_EQ(5u, vif0State.row[2]);

		// V4-5 ignores the MODE: the row stays as it is.
		const uint16_t colour = 0xFFFF;
		prepare({0, 15, false, false, 2, 1, 1, 1, 0, 0}, row, col);
		vifUnpackLoopFor(0, vif0Regs)(reinterpret_cast<const uint8_t*>(&colour), sizeof(colour));
		EXPECT_EQ(0xF8u, q[0]);
		EXPECT_EQ(0, std::memcmp(vif0State.row, row, 16));
	}

	// MODE 3 writes each value unchanged and keeps it in its field's row, so a
	// field the mask sends to the row in a later vector writes what the
	// previous vector left there; on both units, masked and not.
	TEST_F(VifUnpackTest, Mode3KeepsEachValueInTheRow)
	{
		const uint32_t row[4] = {1, 2, 3, 4}, col[4] = {};
		const uint32_t data[] = {10, 20, 30, 40};
		struct
		{
			const char* name;
			bool masked;
			uint32_t mask; // cycle row 1: byte 1
			uint32_t expect[4][4];
			uint32_t rowAfter[4];
		} cases[] = {
			{"not masked", false, 0,
				{{10, 10, 10, 10}, {20, 20, 20, 20}, {30, 30, 30, 30}, {40, 40, 40, 40}}, {40, 40, 40, 40}},
			{"the second vector from the row", true, 0x5500,
				{{10, 10, 10, 10}, {10, 10, 10, 10}, {30, 30, 30, 30}, {30, 30, 30, 30}}, {30, 30, 30, 30}},
			{"the second vector's X from the row", true, 0x0100,
				{{10, 10, 10, 10}, {10, 20, 20, 20}, {30, 30, 30, 30}, {30, 40, 40, 40}}, {30, 40, 40, 40}},
		};
		for (unsigned vif = 0; vif < 2; ++vif)
			for (const auto& c : cases)
			{
				SCOPED_TRACE(::testing::Message() << "vif " << vif << ": " << c.name);
				// With CL = WL = 2, the second and fourth vectors use mask row 1. In the 0x5500
				// case they write 10 and 30 from the row, and their own 20 and 40 are never stored
				// there.
				prepare({vif, 0, false, c.masked, 3, 2, 2, 4, 0, c.mask}, row, col);
				vifUnpackLoopFor(vif, vifRegsOf(vif))(reinterpret_cast<const uint8_t*>(data), sizeof(data));
				const uint32_t* q = reinterpret_cast<const uint32_t*>(vif ? vu1Mem : vu0Mem);
				for (unsigned k = 0; k < 4; ++k)
					EXPECT_EQ(0, std::memcmp(q + 4 * k, c.expect[k], 16)) << "vector " << k;
				EXPECT_EQ(0, std::memcmp(vifStateOf(vif).row, c.rowAfter, 16));
			}
	}

	TEST_F(VifUnpackTest, ReadsStopAtTheReadableData)
	{
		// A V3-32 element at the very end of its data takes W = 0, not the
		// bytes beyond; filling cycles past the data read zeros.
		const uint32_t row[4] = {}, col[4] = {};
		std::vector<uint8_t> src(12, 0x11);
		prepare({1, 8, false, false, 0, 1, 1, 1, 0, 0}, row, col);
		vifUnpackLoopFor(1, vif1Regs)(src.data(), 12);
		const uint32_t* q = reinterpret_cast<const uint32_t*>(vu1Mem);
		EXPECT_EQ(0x11111111u, q[2]);
		EXPECT_EQ(0u, q[3]);

		// One of the four positions in the cycle takes data. Its element wants 16 bytes and has
		// 12, so X to Z are read and W is 0.
		prepare({1, 12, false, false, 0, 1, 4, 4, 0x100, 0}, row, col);
		vifUnpackLoopFor(1, vif1Regs)(src.data(), 12);
		EXPECT_EQ(0x11111111u, q[0x40]);
		EXPECT_EQ(0u, q[0x43]);
		EXPECT_EQ(0u, q[0x44]) << "the filling positions have no data left";
	}

	TEST(VifUnpackTable, SharesFunctionsWhereTheyBehaveAlike)
	{
		for (unsigned vif = 0; vif < 2; ++vif)
		{
			std::set<VifUnpackElementFn> distinct;
			for (unsigned i = 0; i < VifUnpackElementsPerVif; ++i)
			{
				const VifUnpackElementFn fn = vifUnpackElementTable[vif * VifUnpackElementsPerVif + i];
				// The low four bits are the format and bit 4 the mask flag, so masked entries take
				// the same null check.
				const unsigned format = i & 15;
				if (format == 3 || format == 7 || format == 11)
					EXPECT_EQ(nullptr, fn) << i;
				else
				{
					ASSERT_NE(nullptr, fn) << i;
					distinct.insert(fn);
				}
			}
			// Per MODE, S, V2 and the shared V3/V4 have five decoders each: one for 32 bits, and a
			// signed and an unsigned one for 16 and for 8. Masked and unmasked make 30, and 4 * 30
			// + 2 = 122.
			EXPECT_EQ(122u, distinct.size()) << "30 per MODE, and V4-5's two";
		}
		// No VIF0 function serves VIF1.
		std::set<VifUnpackElementFn> vif0(vifUnpackElementTable.begin(), vifUnpackElementTable.begin() + VifUnpackElementsPerVif);
		// Both halves hold null entries, which would otherwise count as shared functions.
		vif0.erase(nullptr);
		for (unsigned i = VifUnpackElementsPerVif; i < 2 * VifUnpackElementsPerVif; ++i)
			EXPECT_EQ(0u, vif0.count(vifUnpackElementTable[i])) << i;
		// V3 and V4 share; 32-bit formats and V4-5 ignore usn; V4-5 ignores MODE.
		EXPECT_EQ(vifUnpackElementTable[8], vifUnpackElementTable[12]);
		// 256 for VIF1, 2 * 64 for the mode, 32 for usn and 0x1E for mask flag and format add up
		// to 446.
		EXPECT_EQ(vifUnpackElementIndex(1, 2, true, 0x1E), 446u);
		EXPECT_EQ(vifUnpackElementIndex(1, 3, true, 0x1F), 511u);
		EXPECT_EQ(vifUnpackElementTable[vifUnpackElementIndex(0, 1, false, 0x10)],
			vifUnpackElementTable[vifUnpackElementIndex(0, 1, true, 0x10)]);
		EXPECT_NE(vifUnpackElementTable[vifUnpackElementIndex(0, 1, false, 0x11)],
			vifUnpackElementTable[vifUnpackElementIndex(0, 1, true, 0x11)]);
		EXPECT_EQ(vifUnpackElementTable[vifUnpackElementIndex(0, 0, false, 0x1F)],
			vifUnpackElementTable[vifUnpackElementIndex(0, 2, true, 0x1F)]);
		EXPECT_NE(vifUnpackElementTable[vifUnpackElementIndex(0, 0, false, 0x0F)],
			vifUnpackElementTable[vifUnpackElementIndex(0, 0, false, 0x1F)]);
	}

	// Selector 0 keeps the data, 1 fills from the row, 2 fills from the column and 3 keeps the old
	// memory. The three arrays hold four words for each cycle row.
	TEST(VifUnpackMasks, SetUpFromMaskRowAndColumnPerVif)
	{
		VifState st = {};
		VifRegisters regs = {};
		for (int i = 0; i < 4; ++i)
		{
			st.row[i] = 0x100 + i;
			st.column[i] = 0x200 + i;
		}
		regs.mask = 0x1B1B1B1B; // fields x..w: 3, 2, 1, 0 in every row
		vifUnpackSetupMasks(1, st, regs);
		std::memset(vifMaskKeepData[0], 0xCC, sizeof(vifMaskKeepData[0]));
		for (unsigned r = 0; r < 4; ++r)
		{
			const unsigned i = r * 4;
			EXPECT_EQ(0u, vifMaskKeepData[1][i]);
			EXPECT_EQ(0xFFFFFFFFu, vifMaskKeepOld[1][i]);
			EXPECT_EQ(0u, vifMaskFill[1][i]);
			// The column is picked by cycle row, so this value changes with r, while the row
			// register is picked by field and stays 0x102 for Z.
			EXPECT_EQ(0x200u + r, vifMaskFill[1][i + 1]);
			EXPECT_EQ(0x102u, vifMaskFill[1][i + 2]);
			EXPECT_EQ(0xFFFFFFFFu, vifMaskKeepData[1][i + 3]);
			EXPECT_EQ(0u, vifMaskFill[1][i + 3] | vifMaskKeepOld[1][i + 3]);
		}
		EXPECT_EQ(0xCCCCCCCCu, vifMaskKeepData[0][0]) << "VIF1's set-up leaves VIF0's arrays alone";
	}
} // namespace
