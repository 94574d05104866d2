// zavedER's lower ops against the VU interpreter: the named cases of loads
// and stores, integer, move, random, FDIV, EFU and flag ops as programs in
// one table; the MULq reads of both Q instances after a DIV; XGKICK into
// PATH1 (the GS ring read without the GS thread); the EFU series against a
// float model of the same constants and order.

#include "support/ZavedErDifferentialFixture.h"

#include "gs/Gif.h"
#include "gs/Gs.h"
#include "gs/MTGS.h"

#include "support/GsRingReader.h"
#include "support/VuRandomProgram.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <xmmintrin.h>

using namespace ZavedErDiff;

namespace
{
	// The largest finite single. The VU has no infinities, so a division by zero gives this value
	// with the sign of the quotient.
	constexpr uint32_t Fmax = 0x7F7FFFFF;

	// The parameter is a float, so bits(1) is 0x3F800000. Cases that pass plain integers to set()
	// store those raw words instead.
	uint32_t bits(float f)
	{
		uint32_t v;
		std::memcpy(&v, &f, 4);
		return v;
	}

	float asFloat(uint32_t v)
	{
		float f;
		std::memcpy(&f, &v, 4);
		return f;
	}

	// The lower words the cases use.
	uint32_t lq(uint32_t dest, uint32_t ft, uint32_t is, int32_t imm) { return LowerFields(0x00, dest, ft, is, uint32_t(imm)); }
	// In a store the base register takes the ft slot and the data register the fs slot, the
	// reverse of a load; hence the swapped arguments.
	uint32_t sq(uint32_t dest, uint32_t fs, uint32_t it, int32_t imm) { return LowerFields(0x01, dest, it, fs, uint32_t(imm)); }
	uint32_t ilw(uint32_t dest, uint32_t it, uint32_t is, int32_t imm) { return LowerFields(0x04, dest, it, is, uint32_t(imm)); }
	uint32_t isw(uint32_t dest, uint32_t it, uint32_t is, int32_t imm) { return LowerFields(0x05, dest, it, is, uint32_t(imm)); }
	uint32_t iaddiu(uint32_t it, uint32_t is, uint32_t imm)
	{
		// The 15-bit immediate is split: its top four bits fill the dest field and the low eleven
		// stay at the bottom. 0x7FFF becomes 15 in dest and 0x7FF below.
		return Lower(0x08, (imm >> 11) << 21 | (it & 15) << 16 | (is & 15) << 11 | (imm & 0x7FF));
	}
	uint32_t isubiu(uint32_t it, uint32_t is, uint32_t imm)
	{
		return Lower(0x09, (imm >> 11) << 21 | (it & 15) << 16 | (is & 15) << 11 | (imm & 0x7FF));
	}
	uint32_t lqi(uint32_t dest, uint32_t ft, uint32_t is) { return LowerExt(60, 13, dest, ft, is); }
	uint32_t sqi(uint32_t dest, uint32_t fs, uint32_t it) { return LowerExt(61, 13, dest, it, fs); }
	uint32_t lqd(uint32_t dest, uint32_t ft, uint32_t is) { return LowerExt(62, 13, dest, ft, is); }
	uint32_t sqd(uint32_t dest, uint32_t fs, uint32_t it) { return LowerExt(63, 13, dest, it, fs); }
	uint32_t ilwr(uint32_t dest, uint32_t it, uint32_t is) { return LowerExt(62, 15, dest, it, is); }
	uint32_t iswr(uint32_t dest, uint32_t it, uint32_t is) { return LowerExt(63, 15, dest, it, is); }
	uint32_t mfir(uint32_t dest, uint32_t ft, uint32_t is) { return LowerExt(61, 15, dest, ft, is); }
	uint32_t mtir(uint32_t it, uint32_t fs, uint32_t fsf) { return LowerExt(60, 15, fsf, it, fs); }
	uint32_t mfp(uint32_t dest, uint32_t ft) { return LowerExt(60, 25, dest, ft, 0); }
	uint32_t rinit(uint32_t fs, uint32_t fsf) { return LowerExt(62, 16, fsf, 0, fs); }
	uint32_t rxor(uint32_t fs, uint32_t fsf) { return LowerExt(63, 16, fsf, 0, fs); }
	uint32_t rnext(uint32_t dest, uint32_t ft) { return LowerExt(60, 16, dest, ft, 0); }
	uint32_t rget(uint32_t dest, uint32_t ft) { return LowerExt(61, 16, dest, ft, 0); }
	uint32_t fdiv(uint32_t entry, uint32_t table, uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf)
	{
		// Both lane selectors share the dest field, ftf in the high two bits. Dividing lane x by
		// lane y (fsf 0, ftf 1) gives 4.
		return LowerExt(table, entry, ftf << 2 | fsf, ft, fs);
	}
	uint32_t div(uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf) { return fdiv(14, 60, fs, fsf, ft, ftf); }
	uint32_t sqrt_(uint32_t ft, uint32_t ftf) { return fdiv(14, 61, 0, 0, ft, ftf); }
	uint32_t rsqrt(uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf) { return fdiv(14, 62, fs, fsf, ft, ftf); }
	const uint32_t WaitQ = LowerExt(63, 14, 0, 0, 0);
	const uint32_t WaitP = LowerExt(63, 30, 0, 0, 0);
	// EFU ops by table and entry; one-lane forms take fsf in the low two
	// dest bits (ftf in the high two).
	struct Efu
	{
		uint32_t table, entry;
	};
	const Efu Esadd{60, 28}, Eatanxy{60, 29}, Esqrt{60, 30}, Esin{60, 31}, Ersadd{61, 28}, Eatanxz{61, 29}, Ersqrt{61, 30},
		Eatan{61, 31}, Eleng{62, 28}, Esum{62, 29}, Ercpr{62, 30}, Eexp{62, 31}, Erleng{63, 28};
	uint32_t efu(Efu op, uint32_t fs, uint32_t fieldBits = 15) { return LowerExt(op.table, op.entry, fieldBits, 0, fs); }
	uint32_t efuLane(Efu op, uint32_t fs, uint32_t fsf) { return LowerExt(op.table, op.entry, fsf, 0, fs); }
	uint32_t ibgez(uint32_t is, int32_t offset) { return Lower(0x2F, (is & 15) << 11 | (uint32_t(offset) & 0x7FF)); }
	uint32_t xgkick(uint32_t is) { return LowerExt(60, 27, 0, 0, is); }
	uint32_t xtop(uint32_t it) { return LowerExt(60, 26, 0, it, 0); }
	uint32_t xitop(uint32_t it) { return LowerExt(61, 26, 0, it, 0); }
	// Bit 11 of the immediate moves to bit 21, next to the register field, and the low eleven bits
	// stay in place: 0xFC0 is encoded as 0x200000 | 0x7C0.
	uint32_t flag12(uint32_t op, uint32_t it, uint32_t imm12) { return Lower(op, (imm12 & 0x800) << 10 | (it & 15) << 16 | (imm12 & 0x7FF)); }
	uint32_t fsand(uint32_t it, uint32_t imm) { return flag12(0x16, it, imm); }
	uint32_t fsor(uint32_t it, uint32_t imm) { return flag12(0x17, it, imm); }
	uint32_t fseq(uint32_t it, uint32_t imm) { return flag12(0x14, it, imm); }
	uint32_t fsset(uint32_t imm) { return flag12(0x15, 0, imm); }
	uint32_t fmac(uint32_t op, uint32_t it, uint32_t is) { return Lower(op, (it & 15) << 16 | (is & 15) << 11); }
	// The 24-bit immediate leaves no room for a register number, so the compare forms write their
	// result to VI1.
	uint32_t fcop(uint32_t op, uint32_t imm24) { return Lower(op, imm24 & 0xFFFFFF); }
	uint32_t fcget(uint32_t it) { return Lower(0x1C, (it & 15) << 16); }
	// MULq.dest VFfd = VFfs * Q.
	uint32_t mulq(uint32_t dest, uint32_t fs, uint32_t fd) { return Upper(28, dest, 0, fs, fd); }

	class ZavedErLowerOpsTest : public ZavedErDifferentialTest
	{
	protected:
		VuRegisters& vu() const { return vuUnitRegs(unit); }

		// Takes raw words, not float values; use bits() for numbers.
		void set(int reg, uint32_t x, uint32_t y, uint32_t z, uint32_t w) { VuTest::SetVec(vu().VF[reg], x, y, z, w); }

		// The lowers one pair each (NOP uppers unless given), then through
		// JR to an E-bit pair, so that the last flags are kept.
		std::vector<Pair> program(const std::vector<Pair>& body)
		{
			std::vector<Pair> pairs;
			uint32_t at = 0;
			for (const Pair& p : body)
			{
				// The address in the incoming pair is ignored: pairs are laid out in order, 8
				// bytes apart. An upper word of 0 stands for NOP.
				pairs.push_back({at, p.upper ? p.upper : UpperNop, p.lower});
				at += 8;
			}
			pairs.push_back({at, UpperNop, jr(15)});
			// The delay slot of the JR, which runs before the jump takes effect.
			pairs.push_back({at + 8, UpperNop, LowerNop});
			pairs.push_back({0x300, UpperNop | EBit, LowerNop});
			// VI registers hold micro addresses in units of 8 bytes. This overwrites VI15, so a
			// body can't use that register for its own purposes, and the body with its two closing
			// pairs must end below 0x300.
			vu().VI[15].UL = 0x300 / 8;
			return pairs;
		}

		// zavedER alone, under the current settings.
		void RunRecOnly()
		{
			harness.CaptureStart();
			KvTest::VuSnapshot r;
			// A new program has just been written over the same addresses, so blocks compiled for
			// the previous one must go before the run. The snapshot is dropped, and callers look
			// at the live registers.
			rec->Reset();
			harness.RunOn(*rec, 0, 100000, 1, r);
		}
	};

	// A lower of the body: the upper word 0 means NOP.
	Pair L(uint32_t lower, uint32_t upper = 0) { return {0, upper, lower}; }
} // namespace

// Named cases: each sets up the registers and memory, runs its program on
// both engines (or on zavedER alone for a documented divergence) and checks
// its own result afterwards.
TEST_P(ZavedErLowerOpsTest, NamedCases)
{
	struct Case
	{
		const char* name;
		int onlyUnit; // -1 both
		std::function<void()> setup;
		std::vector<Pair> body;
		std::function<void()> check;
		bool againstInterpreter = true;
	};
	uint32_t* data = reinterpret_cast<uint32_t*>(vu().dataMemory);
	// Index of the first 32-bit word of the last quadword, not a quadword number: with 16 KB it is
	// 4096 - 4 = 4092.
	const uint32_t lastQuad = MicroSize() / 4 - 4;
	const Case cases[] = {
		{"LQ 0x3FF(VI0): quadword 0xFF on VU0, 0x3FF on VU1", -1,
			[&] {
				// VU0 has 256 quadwords, so address 0x3FF wraps to 0xFF there, while on VU1 it is
				// the last quadword. The two different values show which one was read.
				data[0xFF * 4] = 0x11;
				if (unit)
					data[0x3FF * 4] = 0x22;
			},
			{L(lq(8, 28, 0, 0x3FF))}, [&] { EXPECT_EQ(vu().VF[28].UL[0], unit ? 0x22u : 0x11u); }},
		{"VU0 window: LQ 0(VI2) with VI2 = 0x421 reads VU1's VI1 slot", 0,
			[&] {
				// Address bit 0x400 selects VU1's registers: quadwords 0x400 to 0x41F are its VFs
				// and the VIs follow from 0x420, so 0x421 is VI1.
				vu().VI[2].UL = 0x421;
				VU1.VI[1].UL = 0xBEEF;
			},
			{L(lq(15, 28, 2, 0))}, [&] { EXPECT_EQ(vu().VF[28].UL[0], 0xBEEFu); }},
		{"VU0 window: SQ reaches VU1's VF5", 0, [&] { vu().VI[3].UL = 0x405 - 1; set(6, 1, 2, 3, 4); },
			{L(sq(15, 6, 3, 1))}, [&] { EXPECT_EQ(VU1.VF[5].UL[2], 3u); }},
		{"SQD VF1, --VI0: the last quadword (VU1), VU1's register quadword 63 (VU0)", -1, [&] { set(1, 5, 6, 7, 8); },
			{L(sqd(15, 1, 0))},
			[&] {
				// VI0 stays 0, but the store goes to 0 - 1 = 0xFFFF. VU1 wraps that to its last
				// quadword. On VU0 bit 0x400 is set and the low six bits are 63, which is 32 VFs
				// plus VI31.
				if (unit)
					EXPECT_EQ(data[lastQuad + 3], 8u);
				else
					EXPECT_EQ(VU1.VI[31].UL, 5u);
			},
			false},
		{"SQD/LQD wrap VI below 0 and LQI/SQI above 0xFFFF", -1,
			[&] {
				vu().VI[4].UL = 0;
				vu().VI[5].UL = 0xFFFF;
				set(1, 1, 2, 3, 4);
			},
			{L(sqd(15, 1, 4)), L(lqi(15, 28, 5)), L(sqi(3, 1, 5)), L(lqd(12, 29, 4))},
			[&] {
				// VI4 goes from 0 to 0xFFFF with the SQD and to 0xFFFE with the LQD. VI5 goes from
				// 0xFFFF to 0 with the LQI and to 1 with the SQI.
				EXPECT_EQ(vu().VI[4].UL & 0xFFFF, 0xFFFEu);
				EXPECT_EQ(vu().VI[5].UL & 0xFFFF, 1u);
			}},
		{"LQI VF0, (VI4++) only increments; LQI VF0, (VI0++) does nothing", -1, [&] { vu().VI[4].UL = 7; },
			{L(lqi(15, 0, 4)), L(lqi(15, 0, 0))},
			[&] {
				EXPECT_EQ(vu().VI[4].UL & 0xFFFF, 8u);
				EXPECT_EQ(vu().VF[0].UL[3], 0x3F800000u);
			}},
		{"LQ of one lane away from x, and of y and w", -1, [&] { for (int i = 0; i < 8; ++i) data[16 + i] = 100 + i; vu().VI[2].UL = 3; },
			{L(lq(2, 28, 2, 1)), L(lq(5, 29, 2, 2)), L(lq(1, 30, 2, 1))},
			[&] {
				// VI2 + 1 is quadword 4, which holds 100 to 103, so z is 102. VI2 + 2 is quadword
				// 5, 104 to 107, so y is 105 and w is 107.
				EXPECT_EQ(vu().VF[28].UL[2], 102u);
				EXPECT_EQ(vu().VF[29].UL[1], 105u);
				EXPECT_EQ(vu().VF[29].UL[3], 107u);
			}},
		{"ILW with dest w loads lane w; ISW VI3.xyzw stores four zero-extended copies", -1,
			[&] {
				data[4 * 9 + 3] = 0xABCD1234;
				// The top bit is set so that a sign-extending store would write 0xFFFF8001 instead
				// of 0x00008001.
				vu().VI[3].UL = 0x8001;
			},
			{L(ilw(1, 6, 0, 9)), L(isw(15, 3, 0, 10))},
			[&] {
				EXPECT_EQ(vu().VI[6].UL & 0xFFFF, 0x1234u);
				EXPECT_EQ(data[4 * 10 + 0], 0x8001u);
				EXPECT_EQ(data[4 * 10 + 3], 0x8001u);
			}},
		{"ILW with dest xz loads lane x", -1, [&] { data[4 * 9] = 0x55; data[4 * 9 + 2] = 0x66; },
			{L(ilw(10, 6, 0, 9)), L(ilwr(10, 7, 0))},
			[&] { EXPECT_EQ(vu().VI[6].UL & 0xFFFF, 0x55u); }, false},
		{"ILWR, ISWR through a register; ILW into VI0 does nothing", -1, [&] { vu().VI[2].UL = 0x12; data[4 * 0x12 + 1] = 0x777; vu().VI[9].UL = 0x4321; },
			{L(ilwr(4, 8, 2)), L(iswr(2, 9, 2)), L(ilw(8, 0, 2, 0))},
			[&] {
				EXPECT_EQ(vu().VI[8].UL & 0xFFFF, 0x777u);
				EXPECT_EQ(data[4 * 0x12 + 2], 0x4321u);
			}},
		{"16-bit wraps: IADDIU 0x7FFF, ISUBIU 1 from VI0, IADDI -1 from 0", -1, [&] { vu().VI[2].UL = 0; },
			{L(iaddiu(1, 0, 0x7FFF)), L(isubiu(3, 0, 1)), L(LowerSpecial(50, 2, 2, 0x1F))},
			[&] {
				// 0 + 0x7FFF stays as it is and 0 - 1 wraps to 0xFFFF. The IADDI immediate has
				// five bits, where 0x1F means -1, so VI2 also ends at 0xFFFF.
				EXPECT_EQ(vu().VI[1].UL & 0xFFFF, 0x7FFFu);
				EXPECT_EQ(vu().VI[3].UL & 0xFFFF, 0xFFFFu);
				EXPECT_EQ(vu().VI[2].UL & 0xFFFF, 0xFFFFu);
			}},
		{"MFIR of 0x8000 is -32768; MTIR keeps the low 16 bits of VF2.w", -1,
			[&] {
				vu().VI[5].UL = 0x8000;
				set(2, 0, 0, 0, 0x3FC0ABCD);
			},
			{L(mfir(15, 28, 5)), L(mtir(6, 2, 3)), L(mfir(6, 29, 0))},
			[&] {
				// MFIR sign-extends the 16-bit register to a 32-bit integer; it doesn't convert to
				// float.
				EXPECT_EQ(vu().VF[28].UL[1], 0xFFFF8000u);
				EXPECT_EQ(vu().VI[6].UL & 0xFFFF, 0xABCDu);
			}},
		{"RINIT VF0.x gives R = 1.0; RNEXT from 0x3F800001; RGET; RXOR", -1,
			[&] {
				vu().VI[REG_R].UL = 0x12345;
				set(3, 0x3F800001, 0x00400010, 0, 0);
			},
			{L(rinit(0, 0)), L(rget(15, 28)), L(rinit(3, 0)), L(rnext(8, 29)), L(rxor(3, 1)), L(rnext(4, 30)), L(rget(1, 31))},
			[&] {
				// R keeps the exponent of 1.0 and takes 23 mantissa bits from the source. Zero
				// therefore reads back as 0x3F800000, and RNEXT shifts mantissa 1 left to 2 with a
				// zero fed in.
				EXPECT_EQ(vu().VF[28].UL[0], 0x3F800000u);
				EXPECT_EQ(vu().VF[29].UL[0], 0x3F800002u);
			}},
		{"MFP after WAITP reads the ESUM of (1, 2, 3, 4)", 1, [&] { set(4, bits(1), bits(2), bits(3), bits(4)); },
			{L(efu(Esum, 4)), L(WaitP), L(mfp(15, 28))}, [&] { EXPECT_EQ(vu().VF[28].F[2], 10.0f); }},
		{"ESADD of (1, 2, 2, 9) is 9; ELENG 3; ERSADD and ERLENG of (0, 0, 4, 9)", 1,
			[&] {
				set(4, bits(1), bits(2), bits(2), bits(9));
				set(5, 0, 0, bits(4), bits(9));
			},
			{L(efu(Esadd, 4)), L(WaitP), L(mfp(8, 28)), L(efu(Eleng, 4)), L(WaitP), L(mfp(8, 29)), L(efu(Ersadd, 5)), L(WaitP),
				L(mfp(4, 29)), L(efu(Erleng, 5)), L(WaitP), L(mfp(2, 29))},
			[&] {
				// The sums cover x, y and z: 1 + 4 + 4 = 9 and its root 3, then 1 / 16 and 1 /
				// sqrt(16) = 0.25. The 9 in w is there to spoil the result if it is added in.
				EXPECT_EQ(vu().VF[28].F[0], 9.0f);
				EXPECT_EQ(vu().VF[29].F[0], 3.0f);
				EXPECT_EQ(vu().VF[29].F[1], 1.0f / 16);
				EXPECT_EQ(vu().VF[29].F[2], 0.25f);
			}},
		{"ESQRT, ERSQRT, ERCPR of lanes y, z, w", 1, [&] { set(4, 0, bits(16), bits(4), bits(8)); },
			{L(efuLane(Esqrt, 4, 1)), L(WaitP), L(mfp(8, 28)), L(efuLane(Ersqrt, 4, 2)), L(WaitP), L(mfp(4, 28)),
				L(efuLane(Ercpr, 4, 3)), L(WaitP), L(mfp(2, 28))},
			[&] {
				EXPECT_EQ(vu().VF[28].F[0], 4.0f);
				EXPECT_EQ(vu().VF[28].F[1], 0.5f);
				EXPECT_EQ(vu().VF[28].F[2], 0.125f);
			}},
		{"EEXP of 0 is 1, ESIN of 0 is 0, EATAN of 1 and EATANxy of (1, 1) are pi/4", 1, [&] { set(4, bits(1), bits(1), 0, 0); },
			{L(efuLane(Eexp, 4, 2)), L(WaitP), L(mfp(8, 28)), L(efuLane(Esin, 4, 3)), L(WaitP), L(mfp(4, 28)),
				L(efuLane(Eatan, 4, 0)), L(WaitP), L(mfp(2, 28)), L(efu(Eatanxy, 4)), L(WaitP), L(mfp(1, 28))},
			[&] {
				EXPECT_EQ(vu().VF[28].UL[0], 0x3F800000u);
				EXPECT_EQ(vu().VF[28].UL[1], 0u);
				// For x = 1 the series argument (x - 1) / (x + 1) is 0, so just the added constant
				// pi/4 remains and the result is exact. The pair form gets 0 from (y - x) / (x +
				// y) in the same way.
				EXPECT_EQ(vu().VF[28].UL[2], 0x3F490FDBu);
				EXPECT_EQ(vu().VF[28].UL[3], 0x3F490FDBu);
			}},
		{"MFP between two EFU ops reads the older P", 1, [&] { set(4, bits(1), bits(2), bits(3), bits(4)); set(5, bits(4), 0, 0, 0); },
			{L(efu(Esum, 4)), L(WaitP), L(efuLane(Esqrt, 5, 0)), L(mfp(8, 28)), L(WaitP), L(mfp(4, 28))},
			[&] {
				// The first MFP comes right after the ESQRT, whose result isn't visible yet, so it
				// still sees the ESUM 1 + 2 + 3 + 4. After WAITP the second one sees sqrt(4).
				EXPECT_EQ(vu().VF[28].F[0], 10.0f);
				EXPECT_EQ(vu().VF[28].F[1], 2.0f);
			}},
		{"DIV 1 / 0, -1 / +0, 1 / -0, 0 / 0 and 6 / 3", -1,
			[&] { set(4, bits(1), bits(-1), 0, bits(6)); set(5, 0, 0x80000000, bits(3), 0); },
			{L(div(4, 0, 5, 0)), L(WaitQ), L(div(4, 1, 5, 0), Upper(32, 8, 0, 0, 16)), L(WaitQ),
				L(div(4, 0, 5, 1), Upper(32, 4, 0, 0, 16)), L(WaitQ), L(div(4, 2, 5, 0), Upper(32, 2, 0, 0, 16)), L(WaitQ),
				L(div(4, 3, 5, 2), Upper(32, 1, 0, 0, 16)), L(WaitQ), L(LowerNop, Upper(32, 8, 0, 0, 17))},
			[&] {
				// Each quotient is read by an ADDq of VF0 in the pair that starts the next DIV,
				// before the new result can show. In w that adds VF0.w = 1.0, which is too small
				// to change Fmax.
				EXPECT_EQ(vu().VF[16].UL[0], Fmax);
				EXPECT_EQ(vu().VF[16].UL[1], Fmax | 0x80000000);
				EXPECT_EQ(vu().VF[16].UL[2], Fmax | 0x80000000);
				EXPECT_EQ(vu().VF[16].UL[3], Fmax);
				EXPECT_EQ(vu().VF[17].F[0], 2.0f);
			}},
		{"DIV 1 / 0 sets D and DS, 0 / 0 I and IS", -1, [&] { set(4, bits(1), 0, 0, 0); },
			{L(div(4, 0, 4, 1)), L(WaitQ), L(LowerNop), L(LowerNop), L(LowerNop), L(LowerNop), L(fsand(1, 0x33)), L(div(4, 1, 4, 2)),
				L(WaitQ), L(LowerNop), L(LowerNop), L(LowerNop), L(LowerNop), L(fsand(2, 0x33))},
			[&] {
				// 0x20 is D and 0x10 is I. The second DIV replaces both bits, so D from the first
				// one must be gone when VI2 is read.
				EXPECT_EQ(vu().VI[1].UL & 0x30, 0x20u);
				EXPECT_EQ(vu().VI[2].UL & 0x30, 0x10u);
			}},
		{"SQRT of -4 is 2 and invalid; RSQRT 1 / sqrt(-4) is 0.5 and invalid", -1, [&] { set(4, bits(-4), bits(1), 0, 0); },
			{L(sqrt_(4, 0)), L(WaitQ), L(LowerNop, Upper(32, 8, 0, 0, 16)), L(LowerNop), L(LowerNop), L(LowerNop), L(fsand(1, 0x10)),
				L(rsqrt(4, 1, 4, 0)), L(WaitQ), L(LowerNop, Upper(32, 4, 0, 0, 16)), L(LowerNop), L(LowerNop), L(LowerNop),
				L(fsand(2, 0x10))},
			[&] {
				// The root is taken of the absolute value, 4, and the sign shows up as the invalid
				// flag instead: sqrt gives 2 and the reciprocal form 1 / 2.
				EXPECT_EQ(vu().VF[16].F[0], 2.0f);
				EXPECT_EQ(vu().VF[16].F[1], 0.5f);
				EXPECT_EQ(vu().VI[2].UL & 0x10, 0x10u);
			}},
		{"RSQRT 1 / sqrt(0) is +Fmax with D", -1, [&] { set(4, bits(1), 0, 0, 0); },
			{L(rsqrt(4, 0, 4, 1)), L(WaitQ), L(LowerNop, Upper(32, 8, 0, 0, 16)), L(LowerNop), L(LowerNop), L(LowerNop),
				L(fsand(1, 0x30))},
			[&] {
				EXPECT_EQ(vu().VF[16].UL[0], Fmax);
				EXPECT_EQ(vu().VI[1].UL & 0x30, 0x20u);
			}},
		{"SQRT of +Inf: sqrt(Fmax) with vuOverflow", -1,
			[&] {
				// With this clamp the infinite operand becomes Fmax before the root is taken, so
				// the result is finite.
				EmuConfig.Cpu.Recompiler.vuOverflow = true;
				EmuConfig.Cpu.Recompiler.vuExtraOverflow = false;
				set(4, 0x7F800000, 0, 0, 0);
			},
			{L(sqrt_(4, 0)), L(WaitQ), L(LowerNop, Upper(32, 8, 0, 0, 16))},
			[&] { EXPECT_EQ(vu().VF[16].F[0], std::sqrt(asFloat(Fmax))); }, false},
		{"FSAND VI1, 2 with a lane's S set is 2; FSOR; FSAND into VI0 does nothing", -1, [&] { set(1, bits(-1), bits(1), 0, 0); },
			{L(LowerNop, Upper(40, 12, 0, 1, 16)), L(LowerNop), L(LowerNop), L(LowerNop), L(fsand(1, 0x002)), L(fsor(2, 0x3CC)),
				L(fsand(0, 0xFFF))},
			[&] { EXPECT_EQ(vu().VI[1].UL & 0xFFFF, 2u); }},
		{"FSAND in a pair that stalls one cycle on MUL's result reads MUL's flags, not the MULA's after it", -1,
			[&] { set(1, bits(1), bits(1), bits(1), bits(1)); set(2, bits(-1), bits(-1), bits(-1), bits(-1)); },
			{L(LowerNop, Upper(42, 15, 1, 1, 16)), L(LowerNop, UpperExt(62, 10, 15, 1, 2)), L(LowerNop),
				L(fsand(1, 0x002), Upper(40, 8, 16, 16, 17)), L(fsand(2, 0x002))},
			[&] {
				// MUL gives 1 * 1, with no sign flag, and MULA gives 1 * -1, which sets S (bit 2).
				// The first FSAND must see the former and the second the latter.
				EXPECT_EQ(vu().VI[1].UL & 0xFFFF, 0u);
				EXPECT_EQ(vu().VI[2].UL & 0xFFFF, 2u);
			},
			false},
		{"FMAND three pairs after a stall on ADD's result reads ADD's MAC, not that of an older op due with it", -1,
			[&] { set(10, bits(16), bits(-6), bits(12), bits(6)); vu().VI[7].UL = 0xFFFF; },
			[] {
				std::vector<Pair> body(21, L(LowerNop));
				// IBEQ VI0, VI0 is taken, and offset 1 lands just past its delay slot. The pairs
				// still run in written order, but across a branch, with the stall in the delay
				// slot.
				body.push_back(L(ibeq(0, 0, 1), Upper(40, 15, 10, 10, 25)));
				body.push_back(L(LowerNop, UpperExt(61, 5, 8, 31, 25)));
				body.push_back(L(LowerNop));
				body.push_back(L(LowerNop));
				// VI7 starts as 0xFFFF, so FMAND copies the MAC flags whole. ADD doubles (16, -6,
				// 12, 6), where y alone is negative, which is bit 0x40.
				body.push_back(L(fmac(0x1A, 7, 7)));
				return body;
			}(),
			[&] { EXPECT_EQ(vu().VI[7].UL & 0xFFFF, 0x40u); }, false},
		{"IBGEZ after MTIR and ISUBIU of its VI in a row reads the value from before both", -1,
			[&] { vu().VI[6].UL = 0x8000; set(17, 0, 0, 0, 0); },
			{L(mtir(6, 17, 0)), L(isubiu(6, 0, 1)), L(ibgez(6, 2)), L(LowerNop), L(iaddiu(7, 0, 1)), L(LowerNop)},
			[&] { EXPECT_EQ(vu().VI[7].UL & 0xFFFF, 1u); }, false},
		{"FSEQ 0x001: 1 with Z alone, 0 with Z and ZS", -1, [&] { vu().VI[REG_STATUS_FLAG].UL = 0x001; },
			{L(fseq(1, 0x001)), L(fsset(0x040)), L(LowerNop), L(LowerNop), L(LowerNop), L(LowerNop), L(fseq(2, 0x001)), L(fseq(3, 0x041))},
			[&] {
				// FSSET adds ZS without touching Z, so the status goes from 0x001 to 0x041. The
				// same comparison with 0x001 then fails and the one with 0x041 holds. The four
				// NOPs let the new flags become visible.
				EXPECT_EQ(vu().VI[1].UL & 0xFFFF, 1u);
				EXPECT_EQ(vu().VI[2].UL & 0xFFFF, 0u);
				EXPECT_EQ(vu().VI[3].UL & 0xFFFF, 1u);
			}},
		{"FSSET 0xFC0 sets every sticky bit and keeps Z, S, I and D", -1, [&] { vu().VI[REG_STATUS_FLAG].UL = 0x033; },
			{L(fsset(0xFC0)), L(LowerNop), L(LowerNop), L(LowerNop), L(LowerNop), L(fsand(1, 0xC33))},
			[&] { EXPECT_EQ(vu().VI[1].UL & 0xFFFF, 0xC33u); }},
		{"FMAND, FMOR, FMEQ against the MAC of ADD.x giving -2", -1,
			[&] {
				set(1, bits(-1), 0, 0, 0);
				// 0x80 is the sign bit of lane x and 0x08 its zero bit. The result -2 gives MAC
				// 0x80, so FMAND with 0x88 yields 0x80, FMEQ with 0x80 yields 1 and with 0x88
				// yields 0.
				vu().VI[3].UL = 0x0088;
				vu().VI[4].UL = 0x0080;
			},
			{L(LowerNop, Upper(40, 8, 1, 1, 16)), L(LowerNop), L(LowerNop), L(LowerNop), L(fmac(0x1A, 5, 3)), L(fmac(0x1B, 6, 4)),
				L(fmac(0x18, 7, 4)), L(fmac(0x18, 8, 3)), L(fmac(0x1A, 0, 3))},
			[&] {
				EXPECT_EQ(vu().VI[5].UL & 0xFFFF, 0x80u);
				EXPECT_EQ(vu().VI[7].UL & 0xFFFF, 1u);
				EXPECT_EQ(vu().VI[8].UL & 0xFFFF, 0u);
			}},
		{"FCOR 0xFFFFFF is 1, FCAND 0 is 0, FCEQ, FCGET the last two judgements", -1, [&] { vu().VI[REG_CLIP_FLAG].UL = 0xABC123; },
			{L(fcop(0x13, 0xFFFFFF)), L(fcget(2), 0), L(fcop(0x12, 0)), L(fcget(0)), L(fcop(0x10, 0xABC123)), L(fcop(0x11, 0x000FFF)),
				L(LowerNop), L(LowerNop), L(LowerNop), L(LowerNop), L(fcop(0x13, 0xFFF000)), L(fcget(3))},
			[&] {
				// FCGET returns the low 12 of the 24 clip bits, 0x123 of 0xABC123. After 0x000FFF
				// is set, OR with 0xFFF000 fills the word, so the last FCOR leaves 1 in VI1.
				EXPECT_EQ(vu().VI[2].UL & 0xFFFF, 0x123u);
				EXPECT_EQ(vu().VI[3].UL & 0xFFFF, 0xFFFu);
				EXPECT_EQ(vu().VI[1].UL & 0xFFFF, 1u);
			}},
		{"FCGET after CLIP, FCAND of the new judgement", -1, [&] { set(1, bits(2), bits(-2), bits(0.5f), 0); set(2, 0, 0, 0, bits(1)); },
			{L(LowerNop, UpperExt(63, 7, 14, 2, 1)), L(LowerNop), L(LowerNop), L(LowerNop), L(fcget(4)), L(fcop(0x12, 0x1))},
			[&] { EXPECT_EQ(vu().VI[4].UL & 0x3F, 0x9u); }},
		{"XITOP and XTOP read VIF1's registers", 1,
			[&] {
				vif1Regs.itop = 0x123;
				vif1Regs.top = 0x2AB;
			},
			{L(xitop(2)), L(xtop(3))},
			[&] {
				EXPECT_EQ(vu().VI[2].UL & 0xFFFF, 0x123u);
				EXPECT_EQ(vu().VI[3].UL & 0xFFFF, 0x2ABu);
			}},
		{"XITOP on VU0 reads VIF0's ITOP", 0, [&] { vif0Regs.itop = 0x45; }, {L(xitop(2))},
			[&] { EXPECT_EQ(vu().VI[2].UL & 0xFFFF, 0x45u); }},
	};
	for (const Case& c : cases)
	{
		if (c.onlyUnit >= 0 && unsigned(c.onlyUnit) != unit)
			continue;
		SCOPED_TRACE(c.name);
		// The reset comes first so that it can't undo the setup or the jump address that program()
		// puts into VI15. VF0.w is then set to the constant 1.0 that programs expect.
		VuTest::ResetMachine();
		vu().VF[0].UL[3] = 0x3F800000;
		c.setup();
		Write(program(c.body));
		if (c.againstInterpreter)
			ExpectSame(0);
		else
			RunRecOnly();
		c.check();
	}
	// These registers are shared globals that some cases change, so they are cleared for the tests
	// that follow.
	vif0Regs.itop = vif1Regs.itop = vif1Regs.top = 0;
}

// A DIV, then MULq at every distance: the reads before the result is
// visible see the old Q (instance 0 or 1 of XMM7), those after it the new.
TEST_P(ZavedErLowerOpsTest, MulqReadsBothQInstancesAroundADiv)
{
	for (int distance = 0; distance < 10; ++distance)
	{
		SCOPED_TRACE(distance);
		VuTest::ResetMachine();
		vu().VF[0].UL[3] = 0x3F800000;
		set(4, bits(3), bits(2), bits(5), bits(8)); // exact quotients
		// A starting Q unlike both quotients (3 / 2 = 1.5 and 5 / 8 = 0.625) makes it visible
		// which value a MULq used.
		vu().VI[REG_Q].UL = bits(0.5f);
		std::vector<Pair> body = {L(div(4, 0, 4, 1), mulq(15, 4, 16))};
		for (int i = 0; i < distance; ++i)
			body.push_back(L(LowerNop));
		// The second DIV has to wait if the first is still in the divider, so growing distances
		// cover both a stalled and an unstalled start.
		body.push_back(L(div(4, 2, 4, 3), mulq(15, 4, 17)));
		body.push_back(L(LowerNop, mulq(15, 4, 18)));
		// This MULq shares the pair with WAITQ and the next one follows it, so the reads cover
		// both the wait itself and the settled result.
		body.push_back(L(WaitQ, mulq(15, 4, 19)));
		body.push_back(L(LowerNop, mulq(15, 4, 20)));
		Write(program(body));
		ExpectSame(0);
	}
}

// The soak: random programs of mixed upper and lower ops (loads and stores
// over all of data memory and, on VU0, the window; integer, move, random,
// flag, FDIV and EFU ops with WAITQ/WAITP; flag reads at every distance from
// their writers) with forward branches on VI values, from random registers
// and memory, under every clamp mode and host mask, with "vuFlagHack" on in
// half the rounds.
TEST_P(ZavedErLowerOpsTest, RandomMixedPrograms)
{
	// The seed depends on the unit, so VU0 and VU1 run different but repeatable programs.
	KvTest::VuRandomProgram writer(9100 + unit, unit);
	const bool savedFlagHack = EmuConfig.Speedhacks.vuFlagHack;
	const int rounds = KvTest::VuSoakRounds("KV_ZAVEDER_SOAK_ROUNDS", 1000);
	for (int round = 0; round < rounds; ++round)
	{
		SCOPED_TRACE(round);
		std::vector<Pair> pairs;
		for (const KvTest::VuPair& p : writer.Make(round))
			pairs.push_back({p.at, p.upper, p.lower});
		Write(pairs);
		writer.FillState(vu(), MicroSize());
		EmuConfig.Speedhacks.vuFlagHack = (round & 1) != 0;
		// Every third program is started again from where it ended, as one
		// MSCAL after another does.
		harness.SetStarts(round % 3 == 2 ? 2 : 1);
		ExpectSame(0);
		// The first failing round prints its program as address, upper and lower word in hex. The
		// loop then ends with break, not return, so that the settings below are still restored.
		if (HasFailure())
		{
			for (const Pair& p : pairs)
				ADD_FAILURE() << std::hex << p.at << ": " << p.upper << " " << p.lower;
			break;
		}
	}
	EmuConfig.Speedhacks.vuFlagHack = savedFlagHack;
	vif0Regs.itop = vif1Regs.itop = vif1Regs.top = 0;
}

namespace
{
	// Any GIFtag, PACKED with one register.
	void putTag(uint8_t* mem, uint32_t addr, uint32_t nloop, bool eop)
	{
		// Bit 15 is EOP and the 1 in the top four bits of the second word is the register count. A
		// loop carries one quadword, so nloop 2 makes a packet of 16 + 32 bytes, and nloop 0 a tag
		// alone.
		const uint32_t w[4] = {(nloop & 0x7FFF) | (eop ? 0x8000u : 0), 1u << 28, 0x11111111, 0x11111111};
		std::memcpy(mem + addr, w, 16);
	}

	class ZavedErKickTest : public ZavedErLowerOpsTest
	{
	protected:
		void SetUp() override
		{
			ZavedErLowerOpsTest::SetUp();
			MtgsThread& mtgs = GetMtgs();
			// The tests read the ring themselves, so a running GS thread would consume the data
			// first. The ring positions are then made equal, which leaves it empty.
			ASSERT_FALSE(mtgs.IsRunning());
			mtgs.ringReadPos = mtgs.ringWritePos = 0;
			gifUnit.Reset(false);
			gsReg32(GsReg_IMR) = 0x7F00;
			savedHack = EmuConfig.Gamefixes.XgKickHack;
		}
		void TearDown() override
		{
			EmuConfig.Gamefixes.XgKickHack = savedHack;
			gifUnit.Reset(false);
			ZavedErLowerOpsTest::TearDown();
		}

		// The bytes PATH1 carried to the GS, joined.
		static KvTest::Bytes SentOnPath1()
		{
			KvTest::Bytes all;
			// The first member of an entry is the path index counted from 0, so 0 is PATH1.
			// Draining also removes the data, and the next call sees what was sent after this one.
			for (const auto& sent : KvTest::Sent(KvTest::Drain()))
				if (sent.first == 0)
					all.insert(all.end(), sent.second.begin(), sent.second.end());
			return all;
		}

		bool savedHack = false;
	};
} // namespace

// A 48-byte packet at quadword 0x3FF: 16 bytes from the end of VU1 memory,
// 32 from its start; two kicks in consecutive pairs send both packets.
TEST_P(ZavedErKickTest, PacketsReachPath1WrappingAtTheEnd)
{
	if (unit == 0)
	{
		// VU0 has no path to the GIF.
		putTag(vu().dataMemory, 0, 1, true);
		Write(program({L(xgkick(0)), L(LowerNop)}));
		RunRecOnly();
		EXPECT_TRUE(SentOnPath1().empty());
		return;
	}
	uint8_t* mem = vu().dataMemory;
	// Quadword 0x3FF is the last one, so the tag fills the memory's final 16 bytes and its two
	// data quadwords continue at address 0.
	putTag(mem, 0x3FF0, 2, true);
	for (int i = 0; i < 32; ++i)
		mem[i] = uint8_t(0x40 + i);
	putTag(mem, 0x100, 1, true);
	for (int i = 0; i < 16; ++i)
		mem[0x110 + i] = uint8_t(0x80 + i);
	// XGKICK takes quadword addresses: 0x3FF is byte 0x3FF0 and 0x10 is byte 0x100.
	vu().VI[1].UL = 0x3FF;
	vu().VI[2].UL = 0x10;
	for (bool hack : {false, true})
	{
		SCOPED_TRACE(hack);
		EmuConfig.Gamefixes.XgKickHack = hack;
		Write(program({L(xgkick(1)), L(xgkick(2)), L(LowerNop)}));
		RunRecOnly();
		// The expected stream is the first packet in its two pieces, then the 32 bytes of the
		// second, in the order of the kicks and with the setting off as well as on.
		KvTest::Bytes expected(mem + 0x3FF0, mem + 0x4000);
		expected.insert(expected.end(), mem, mem + 0x20);
		expected.insert(expected.end(), mem + 0x100, mem + 0x120);
		EXPECT_EQ(SentOnPath1(), expected);
	}
}

// "XgKickHack": the second of two kicks in a row waits 5 cycles more.
TEST_P(ZavedErKickTest, XgKickHackStallsTheSecondKick)
{
	if (unit == 0)
		return;
	// A tag with no data and EOP set is enough here, since the test is about timing and not about
	// what is sent.
	putTag(vu().dataMemory, 0, 0, true);
	uint32_t cycles[2] = {};
	for (bool hack : {false, true})
	{
		EmuConfig.Gamefixes.XgKickHack = hack;
		Write(program({L(xgkick(0)), L(xgkick(0)), L(LowerNop)}));
		RunRecOnly();
		cycles[hack] = vu().cycleCount;
		// Drains the ring so that one run's packets don't remain for the next.
		SentOnPath1();
	}
	EXPECT_EQ(cycles[1] - cycles[0], 5u);
}

// The registers the kick call may clobber come back: VF values cached
// across it and Q/P in XMM7.
TEST_P(ZavedErKickTest, RegistersSurviveTheKick)
{
	if (unit == 0)
		return;
	putTag(vu().dataMemory, 0, 0, true);
	set(1, bits(1), bits(2), bits(3), bits(4));
	vu().VI[REG_Q].UL = bits(3);
	// The XGKICK pair computes VF16 = 2 * VF1, and the following pairs need VF16, VF1 and Q after
	// the call. In w: 8, then 8 + 4 = 12, then 12 * 3 = 36, then 36 + 8 = 44.
	Write(program({L(xgkick(0), Upper(40, 15, 1, 1, 16)), L(LowerNop, Upper(40, 15, 16, 1, 17)), L(LowerNop, mulq(15, 17, 18)),
		L(LowerNop, Upper(40, 15, 18, 16, 19))}));
	ExpectSame(0);
	EXPECT_EQ(vu().VF[19].F[3], 4 * 9.0f + 8);
	SentOnPath1();
}

namespace
{
	// The float model of the EFU series: the same constants, the same order
	// of operations, single precision throughout.
	float c(uint32_t v) { return asFloat(v); }
	const uint32_t T[8] = {0x3F7FFFF5, 0xBEAAA61C, 0x3E4C40A6, 0xBE0E6C63, 0x3DC577DF, 0xBD6501C4, 0x3CB31652, 0xBB84D7E7};
	const uint32_t S[4] = {0xBE2AAAA4, 0x3C08873E, 0xB94FB21F, 0x362E9C14};
	const uint32_t E[6] = {0x3E7FFFA8, 0x3D0007F4, 0x3B29D3FF, 0x3933E553, 0x36B63510, 0x353961AC};

	// Sums the odd powers t, t^3 up to t^15 with the coefficients T, then adds pi/4. The callers
	// reduce the angle so that t is 0 where the result is pi/4.
	float modelArctan(float t)
	{
		float p = t * c(T[0]);
		float b = t;
		for (int k = 1; k < 8; ++k)
		{
			// Two separate multiplications by t, not one by t * t: each step rounds, and the test
			// compares the last bit.
			b = b * t;
			b = b * t;
			p = p + b * c(T[k]);
		}
		return p + c(0x3F490FDB);
	}

	// Odd powers x to x^9. Unlike the arctangent, this one steps by a precomputed square, and that
	// order of rounding must be kept.
	float modelSin(float x)
	{
		const float x2 = x * x;
		float b = x2 * x;
		float p = x + b * c(S[0]);
		for (int k = 1; k < 4; ++k)
		{
			b = b * x2;
			p = p + b * c(S[k]);
		}
		return p;
	}

	// A polynomial up to x^6 approximates e^(x/4); two squarings raise it to the fourth power and
	// the reciprocal gives e^-x, not e^x.
	float modelExp(float x)
	{
		float p = x * c(E[0]) + 1.0f;
		float a = x * x;
		float b = a;
		for (int k = 1; k < 4; ++k)
		{
			p = p + a * c(E[k]);
			b = b * x;
			// Lags one step behind the use: the loop adds the terms in x^2, x^3 and x^4 and leaves
			// x^5 here for the next term, while b goes on to x^6.
			a = b;
		}
		p = p + a * c(E[4]);
		b = b * x;
		p = p + b * c(E[5]);
		p = p * p;
		p = p * p;
		return 1.0f / p;
	}

	// Uses atan(x) = pi/4 + atan((x - 1) / (x + 1)), which keeps the series argument between -1
	// and 1 for x >= 0. The pair form does the same for y / x without dividing first.
	float modelAtan(float x) { return modelArctan((x - 1.0f) / (x + 1.0f)); }
	float modelAtanPair(float x, float y) { return modelArctan((y - x) / (x + y)); }
} // namespace

// ESIN, EEXP, EATAN, EATANxy and EATANxz against the model, bit for bit with
// the clamps off (the interpreter's libm results are a listed divergence).
TEST_P(ZavedErLowerOpsTest, EfuSeriesMatchTheFloatModel)
{
	if (unit == 0)
		return;
	// The clamps are off because the model has no such steps between its operations.
	EmuConfig.Cpu.Recompiler.vuOverflow = false;
	EmuConfig.Cpu.Recompiler.vuExtraOverflow = false;
	EmuConfig.Cpu.Recompiler.vuSignOverflow = false;
	const float inputs[] = {0.0f, 0.125f, 0.5f, 0.7853982f, 1.0f, 1.5f, 2.0f, 3.0f, -0.25f, -1.5f, 10.0f, 0.001f};
	for (bool sse41 : {true, false})
	{
		// RunRecOnly resets the recompiler, so the code is emitted anew under the mode chosen
		// here.
		HostCpuCaps.Features = sse41 ? savedCaps : (savedCaps & ~CpuFeature_SSE41);
		for (float x : inputs)
		{
			SCOPED_TRACE(x);
			VuTest::ResetMachine();
			vu().VF[0].UL[3] = 0x3F800000;
			// With the listed inputs the sums x + y and x + z stay away from 0, so no division in
			// the pair forms is by zero.
			const float y = x * 0.5f + 2.0f, z = 3.0f - x;
			set(4, bits(x), bits(y), bits(z), bits(1));
			Write(program({L(efuLane(Esin, 4, 0)), L(WaitP), L(mfp(8, 28)), L(efuLane(Eexp, 4, 0)), L(WaitP), L(mfp(4, 28)),
				L(efuLane(Eatan, 4, 0)), L(WaitP), L(mfp(2, 28)), L(efu(Eatanxy, 4)), L(WaitP), L(mfp(1, 28)), L(efu(Eatanxz, 4)),
				L(WaitP), L(mfp(8, 29))}));
			RunRecOnly();
			// The model under the VU's rounding and denormal modes.
			const unsigned hostMxcsr = _mm_getcsr();
			// The model must round and treat denormals as the emitted code does, or the low bits
			// differ. The host's mode comes back before the checks, which call the math library.
			_mm_setcsr(VuMxcsrSetting);
			const uint32_t model[5] = {bits(modelSin(x)), bits(modelExp(x)), bits(modelAtan(x)), bits(modelAtanPair(x, y)),
				bits(modelAtanPair(x, z))};
			_mm_setcsr(hostMxcsr);
			EXPECT_EQ(vu().VF[28].UL[0], model[0]);
			EXPECT_EQ(vu().VF[28].UL[1], model[1]);
			EXPECT_EQ(vu().VF[28].UL[2], model[2]);
			EXPECT_EQ(vu().VF[28].UL[3], model[3]);
			EXPECT_EQ(vu().VF[29].UL[0], model[4]);
			// Inside their ranges the series are close to the functions they
			// stand for.
			if (std::fabs(x) <= 1.6f)
			{
				EXPECT_NEAR(vu().VF[28].F[0], std::sin(x), 0.001);
			}
			// The polynomial drifts from the true function outside a limited range, so the
			// comparison with libm is bounded, while the bit-exact one above covers the full input
			// list.
			if (x > -1.0f && x < 3.0f)
			{
				EXPECT_NEAR(vu().VF[28].F[1], std::exp(-x), 0.01);
			}
			if (x >= 0.0f)
			{
				EXPECT_NEAR(vu().VF[28].F[2], std::atan(x), 0.001);
			}
		}
	}
	HostCpuCaps.Features = savedCaps;
}

// The parameter is the unit number, 0 or 1. Tests that need the EFU or the GIF path return early
// for 0.
INSTANTIATE_TEST_SUITE_P(BothUnits, ZavedErLowerOpsTest, ::testing::Values(0u, 1u));
INSTANTIATE_TEST_SUITE_P(BothUnits, ZavedErKickTest, ::testing::Values(0u, 1u));
