// Loads and stores of every width through the real vtlb: extension rules,
// alignment errors, the unaligned merge tables at every byte offset, reads
// into r0 and address wrap-around.

#include "support/EeTestMachine.h"

#include "ee/R5900Exceptions.h"

using namespace EeTest;

namespace
{
	constexpr unsigned RS = 8, RT = 9;
	// The merge tests below set only the low doubleword through setReg and still expect this value
	// in the upper one, so it has to match what the base machine leaves there.
	constexpr uint64_t Marker = 0xC0FFEE00DEADBEEFull;
	constexpr uint32_t Area = 0x400; // offset of the test area in guest RAM

	// In the first eight bytes the even offsets have bit 7 set and the odd ones have it clear, so
	// LB and LBU differ at each even offset: byte 0 loads as 0xFFFFFFFFFFFFFF81 or as 0x81.
	const uint8_t Pattern[16] = {0x81, 0x02, 0x83, 0x04, 0xF5, 0x06, 0x87, 0x08,
		0x19, 0x9A, 0x2B, 0xBC, 0x3D, 0xCE, 0x4F, 0xE0};
} // namespace

class EeLoadStore : public Machine
{
protected:
	// Tests call this again inside their loops to give each case fresh registers and memory. The
	// pattern goes in after the base setup, so nothing done there can overwrite it.
	void SetUp() override
	{
		Machine::SetUp();
		std::memcpy(ram + Area, Pattern, 16);
	}

	// Base register rs with junk in its upper word (only rs.w0 counts) and the offset in simm.
	void address(uint32_t ea, int16_t simm = 0)
	{
		// The subtraction wraps in 32 bits, so adding the offset gives ea back: for simm -16 the
		// base is ea + 16.
		setReg(RS, 0xFFFF000000000000ull | uint32_t(ea - int32_t(simm)));
	}

	uint64_t memAt(uint32_t off, unsigned bytes) const
	{
		// Starting from zero makes a narrow read zero-extended on a little-endian host. bytes must
		// not exceed 8, the size of v.
		uint64_t v = 0;
		std::memcpy(&v, ram + off, bytes);
		return v;
	}

	// Runs a misaligned access, which must stop with an address error for ea.
	static void expectAddressError(uint32_t word, const char* name, uint32_t ea, bool store)
	{
		try
		{
			exec(word, name);
			// Reached only when exec returns normally. An exception of another type is not caught
			// here and fails the test through gtest.
			ADD_FAILURE() << "no address error";
		}
		catch (const R5900Exception::AddressError& e)
		{
			EXPECT_EQ(e.faultAddress, ea);
			EXPECT_EQ(e.isStore, store);
		}
	}
};

TEST_F(EeLoadStore, AlignedLoadsExtendAndCheckAlignment)
{
	struct Op
	{
		const char* name;
		uint32_t op;
		unsigned bytes;
		bool sign;
	} ops[] = {
		{"LB", 32, 1, true},
		{"LBU", 36, 1, false},
		{"LH", 33, 2, true},
		{"LHU", 37, 2, false},
		{"LW", 35, 4, true},
		{"LWU", 39, 4, false},
		{"LD", 55, 8, false},
	};
	for (const Op& op : ops)
		for (uint32_t off = 0; off < 8; ++off)
			for (int16_t simm : {int16_t(0), int16_t(-16), int16_t(0x20)})
			{
				SetUp();
				const uint32_t ea = RamBase + Area + off;
				address(ea, simm);
				setReg(RT, Marker, Marker);
				SCOPED_TRACE(testing::Message() << op.name << " offset " << off << " simm " << simm);
				const uint32_t word = I(op.op, RS, RT, uint16_t(simm));
				// Byte accesses never get here, while LD gets here at the seven offsets other than
				// 0.
				if (off % op.bytes)
				{
					expectAddressError(word, op.name, ea, false);
					// A load that stops with an address error must not have touched its target.
					EXPECT_EQ(gpr(RT).UD[0], Marker);
					continue;
				}
				exec(word, op.name);
				uint64_t want = memAt(Area + off, op.bytes);
				const unsigned bits = op.bytes * 8;
				// memAt zero-extends, so signed loads need the upper bits filled in: LB of 0x81
				// has bit 7 set and ORs in ~0 << 8, giving 0xFFFFFFFFFFFFFF81. The bits < 64 test
				// also keeps the shift below from reaching 64, which would be undefined.
				if (op.sign && bits < 64 && (want >> (bits - 1)) & 1)
					want |= ~0ull << bits;
				EXPECT_EQ(gpr(RT).UD[0], want);
				EXPECT_EQ(gpr(RT).UD[1], Marker);
			}
}

TEST_F(EeLoadStore, QuadLoadsAndStoresIgnoreTheLowFourBits)
{
	// All sixteen offsets must reach the same quadword, because the address is rounded down to a
	// multiple of 16 instead of raising an error.
	for (uint32_t off = 0; off < 16; ++off)
	{
		SetUp();
		address(RamBase + Area + off);
		exec(I(30, RS, RT, 0), "LQ");
		EXPECT_EQ(std::memcmp(&gpr(RT), Pattern, 16), 0) << "LQ offset " << off;

		// Read from the low end, the bytes of this value are 0 to 15, so after the store byte i of
		// the target quadword must equal i.
		setReg(RT, 0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull);
		address(RamBase + Area + 0x10 + off);
		exec(I(31, RS, RT, 0), "SQ");
		for (unsigned i = 0; i < 16; ++i)
			EXPECT_EQ(ram[Area + 0x10 + i], i) << "SQ offset " << off;
		// The quadword below the target and the first byte above it show that the store did not
		// spill over either edge.
		EXPECT_EQ(std::memcmp(ram + Area, Pattern, 16), 0);
		EXPECT_EQ(ram[Area + 0x20], 0);
	}
}

TEST_F(EeLoadStore, AlignedStoresWriteOnlyTheirBytes)
{
	struct Op
	{
		const char* name;
		uint32_t op;
		unsigned bytes;
	} ops[] = {{"SB", 40, 1}, {"SH", 41, 2}, {"SW", 43, 4}, {"SD", 63, 8}};
	const uint64_t value = 0x8877665544332211ull;
	for (const Op& op : ops)
		for (uint32_t off = 0; off < 8; ++off)
		{
			SetUp();
			const uint32_t ea = RamBase + Area + off;
			address(ea);
			setReg(RT, value);
			SCOPED_TRACE(testing::Message() << op.name << " offset " << off);
			const uint32_t word = I(op.op, RS, RT, 0);
			if (off % op.bytes)
			{
				expectAddressError(word, op.name, ea, true);
				// A misaligned store has to fail before it writes; a partial write would show up
				// as a changed pattern byte.
				EXPECT_EQ(std::memcmp(ram + Area, Pattern, 16), 0);
				continue;
			}
			exec(word, op.name);
			for (unsigned i = 0; i < 16; ++i)
			{
				// For SH at offset 2, bytes 2 and 3 become 0x11 and 0x22, the low bytes of value,
				// and the other fourteen keep the pattern.
				const bool written = i >= off && i < off + op.bytes;
				const uint8_t want = written ? uint8_t(value >> (8 * (i - off))) : Pattern[i];
				EXPECT_EQ(ram[Area + i], want) << "byte " << i;
			}
		}
}

// Masks keep the register's (loads) or memory's (stores) old bytes.
TEST_F(EeLoadStore, WordMergeTablesAtEveryOffset)
{
	struct Row
	{
		// One row per value of s, the low two bits of the address. A mask covers just the bits
		// that its shift leaves empty, so old and new bytes never overlap.
		uint32_t lwlShift, lwlMask, lwrShift, lwrMask, swlShift, swlMask, swrShift, swrMask;
	} rows[4] = {
		{24, 0x00FFFFFF, 0, 0x00000000, 24, 0xFFFFFF00, 0, 0x00000000},
		{16, 0x0000FFFF, 8, 0xFF000000, 16, 0xFFFF0000, 8, 0x000000FF},
		{8, 0x000000FF, 16, 0xFFFF0000, 8, 0xFF000000, 16, 0x0000FFFF},
		{0, 0x00000000, 24, 0xFFFFFF00, 0, 0x00000000, 24, 0x00FFFFFF},
	};
	const uint32_t memWord = 0xAABBCCDD;
	const uint64_t reg = 0x1234567811223344ull;
	for (uint32_t s = 0; s < 4; ++s)
	{
		const Row& r = rows[s];
		SCOPED_TRACE(testing::Message() << "s=" << s);
		auto load = [&](const char* name, uint32_t op) {
			SetUp();
			std::memcpy(ram + Area, &memWord, 4);
			address(RamBase + Area + s);
			setReg(RT, reg);
			exec(I(op, RS, RT, 0), name);
			EXPECT_EQ(gpr(RT).UD[1], Marker) << name;
			return gpr(RT).UD[0];
		};
		// At s = 1 the register keeps 0x3344 and memory supplies 0xCCDD0000, so the word is
		// 0xCCDD3344; LWL then sign-extends it at every offset.
		const uint32_t lwl = (uint32_t(reg) & r.lwlMask) | (memWord << r.lwlShift);
		EXPECT_EQ(load("LWL", 34), sext(lwl));
		// LWR sign-extends only at s = 0, where it loads the whole word. At s = 1 the low word
		// becomes 0x11AABBCC and the upper half stays 0x12345678.
		const uint32_t lwr = (uint32_t(reg) & r.lwrMask) | (memWord >> r.lwrShift);
		EXPECT_EQ(load("LWR", 38), s == 0 ? sext(lwr) : ((reg & 0xFFFFFFFF00000000ull) | lwr));

		auto store = [&](const char* name, uint32_t op) {
			SetUp();
			std::memcpy(ram + Area, &memWord, 4);
			address(RamBase + Area + s);
			setReg(RT, reg);
			exec(I(op, RS, RT, 0), name);
			EXPECT_EQ(std::memcmp(ram + Area + 4, Pattern + 4, 4), 0) << name << " touched the next word";
			return uint32_t(memAt(Area, 4));
		};
		// At s = 1 SWL leaves 0xAABB1122 in memory and SWR leaves 0x223344DD. Each store runs on a
		// freshly set up word, so SWR does not see what SWL wrote.
		EXPECT_EQ(store("SWL", 42), (memWord & r.swlMask) | (uint32_t(reg) >> r.swlShift));
		EXPECT_EQ(store("SWR", 46), (memWord & r.swrMask) | (uint32_t(reg) << r.swrShift));
	}
}

namespace
{
	// Ones in `count` bytes, counted from the low or the high end.
	uint64_t byteMask(unsigned count, bool fromHigh)
	{
		// byteMask(3, false) is 0xFFFFFF and byteMask(3, true) is 0xFFFFFF0000000000; a count of 0
		// gives 0. A count above 8 would shift out of range.
		uint64_t m = 0;
		for (unsigned i = 0; i < count; ++i)
			m |= 0xFFull << (8 * (fromHigh ? 7 - i : i));
		return m;
	}
} // namespace

TEST_F(EeLoadStore, DoublewordMergeTablesAtEveryOffset)
{
	const uint64_t memDouble = 0xA1B2C3D4E5F60718ull;
	const uint64_t reg = 0x1122334455667788ull;
	for (uint32_t s = 0; s < 8; ++s)
	{
		SCOPED_TRACE(testing::Message() << "s=" << s);
		auto run = [&](const char* name, uint32_t op) {
			SetUp();
			std::memcpy(ram + Area, &memDouble, 8);
			address(RamBase + Area + s);
			setReg(RT, reg);
			exec(I(op, RS, RT, 0), name);
			EXPECT_EQ(gpr(RT).UD[1], Marker) << name;
		};
		// At s = 2 left is 40 and right is 16: LDL keeps the low five register bytes and gives
		// 0xF607184455667788, LDR keeps the top two and gives 0x1122A1B2C3D4E5F6.
		const unsigned left = 56 - 8 * s, right = 8 * s;

		run("LDL", 26);
		EXPECT_EQ(gpr(RT).UD[0], (reg & byteMask(7 - s, false)) | (memDouble << left));
		run("LDR", 27);
		EXPECT_EQ(gpr(RT).UD[0], (reg & byteMask(s, true)) | (memDouble >> right));
		run("SDL", 44);
		// Stores shift the opposite way to their loads. At s = 2 SDL leaves 0xA1B2C3D4E5112233 and
		// SDR, run on fresh memory, leaves 0x3344556677880718.
		EXPECT_EQ(memAt(Area, 8), (memDouble & byteMask(7 - s, true)) | (reg >> left));
		EXPECT_EQ(std::memcmp(ram + Area + 8, Pattern + 8, 8), 0);
		run("SDR", 45);
		EXPECT_EQ(memAt(Area, 8), (memDouble & byteMask(s, false)) | (reg << right));
		EXPECT_EQ(std::memcmp(ram + Area + 8, Pattern + 8, 8), 0);
	}
}

TEST_F(EeLoadStore, UnalignedPairsLoadAWholeWord)
{
	const uint32_t memWord = 0x80FEDCBA;
	std::memcpy(ram + Area, &memWord, 4);
	setReg(RT, Marker);
	// LWL takes the address of the word's last byte and LWR that of its first. Bit 31 of the word
	// is set, so the result must also be sign-extended.
	address(RamBase + Area + 3);
	exec(I(34, RS, RT, 0), "LWL");
	address(RamBase + Area);
	exec(I(38, RS, RT, 0), "LWR");
	EXPECT_EQ(gpr(RT).UD[0], 0xFFFFFFFF80FEDCBAull);

	// A misaligned LW address is fine for the unaligned forms.
	address(0x00100002);
	EXPECT_THROW(exec(I(35, RS, RT, 0), "LW"), R5900Exception::AddressError);
	EXPECT_NO_THROW(exec(I(34, RS, RT, 0), "LWL"));
	EXPECT_NO_THROW(exec(I(38, RS, RT, 0), "LWR"));
}

TEST_F(EeLoadStore, LoadsIntoRegisterZeroStillRead)
{
	struct Op
	{
		const char* name;
		uint32_t op;
	} ops[] = {{"LB", 32}, {"LBU", 36}, {"LH", 33}, {"LHU", 37}, {"LW", 35}, {"LWU", 39}, {"LD", 55},
		{"LQ", 30}, {"LWL", 34}, {"LWR", 38}, {"LDL", 26}, {"LDR", 27}};
	for (const Op& op : ops)
	{
		SetUp();
		// This page counts its reads. Exactly one is expected per instruction, so a load that is
		// skipped because its target is r0 fails, and SetUp must bring the count back to zero.
		address(CountingPageBase + 0x10);
		exec(I(op.op, RS, 0, 0), op.name);
		EXPECT_EQ(readCount, 1u) << op.name;
		EXPECT_EQ(gpr(0).UD[0], 0u) << op.name;
		EXPECT_EQ(gpr(0).UD[1], 0u) << op.name;
	}
}

TEST_F(EeLoadStore, StoresFromRegisterZeroStoreZeros)
{
	struct Op
	{
		const char* name;
		uint32_t op;
		// SWL and SDL are given the last byte of their unit and SWR and SDR the first, the offsets
		// at which they write the whole word or doubleword.
		unsigned offset; // inside the test area
		unsigned bytes;  // bytes that become zero
	} ops[] = {{"SWL", 42, 3, 4}, {"SWR", 46, 0, 4}, {"SDL", 44, 7, 8}, {"SDR", 45, 0, 8}, {"SQ", 31, 0, 16}};
	for (const Op& op : ops)
	{
		SetUp();
		address(RamBase + Area + op.offset);
		exec(I(op.op, RS, 0, 0), op.name);
		for (unsigned i = 0; i < 16; ++i)
			EXPECT_EQ(ram[Area + i], i < op.bytes ? 0 : Pattern[i]) << op.name << " byte " << i;
	}
}

TEST_F(EeLoadStore, EffectiveAddressWrapsIn32Bits)
{
	lowPage[4] = 0x7E;
	// 0xFFFFFFFC + 8 is 0x100000004; only the low 32 bits count, so the load reads address 4.
	setReg(RS, 0xFFFFFFFC);
	setReg(RT, Marker, Marker);
	exec(I(36, RS, RT, 8), "LBU");
	EXPECT_EQ(gpr(RT).UD[0], 0x7Eu);

	// Here the offset is negative and must be sign-extended: 8 - 4 reaches the same byte.
	setReg(RS, 0x0000000000000008ull);
	setReg(RT, 0x99);
	exec(I(40, RS, RT, uint16_t(-4)), "SB");
	EXPECT_EQ(lowPage[4], 0x99);
}
