// Parallel (MMI) instructions run one word at a time through the opcode
// tables. Expected lanes come from a plain per-lane reference written here
// from the instruction descriptions, over lanes filled with edge values, and
// every lane instruction is also run with its destination aliasing its
// sources.

#include "support/EeTestMachine.h"

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace EeTest;

namespace
{
	constexpr unsigned RS = 8, RT = 9, RD = 10;

	// The encoding of an MMI mnemonic, found through the tables and checked
	// again by exec() against the decoder.
	uint32_t mmi(const std::string& name, unsigned rs, unsigned rt, unsigned rd, unsigned sa = 0)
	{
		// Instructions with an entry directly in the MMI table are tried first; for these the sa
		// argument fills bits 6 to 10.
		for (unsigned f = 0; f < 64; ++f)
			if (name == r5900OpcodeTables.MMI[f].name)
				return Mmi(f, rs, rt, rd) | (sa << 6);
		const struct
		{
			const R5900OpcodeRecord* table;
			unsigned funct;
		} groups[] = {{r5900OpcodeTables.MMI0, 8}, {r5900OpcodeTables.MMI1, 40}, {r5900OpcodeTables.MMI2, 9},
			{r5900OpcodeTables.MMI3, 41}};
		// In the four sub-tables the entry's index itself occupies bits 6 to 10, so the sa
		// argument has no effect on instructions found here.
		for (const auto& g : groups)
			for (unsigned i = 0; i < 32; ++i)
				if (name == g.table[i].name)
					return Mmi(g.funct, rs, rt, rd) | (i << 6);
		// The failure is not fatal, so the caller goes on with the word 0 after an unknown name.
		ADD_FAILURE() << "no MMI entry " << name;
		return 0;
	}

	// Lane i of a register as an unsigned value of `bits` bits.
	uint64_t lane(const EeReg128& r, unsigned bits, unsigned i)
	{
		// The lane is zero-extended, given a little-endian host; sx() turns it into a signed value
		// where one is needed. Lane 3 of 32 bits starts at byte 12.
		uint64_t v = 0;
		std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + i * bits / 8, bits / 8);
		return v;
	}
	void setLane(EeReg128& r, unsigned bits, unsigned i, uint64_t v)
	{
		// Only the low bits / 8 bytes of v are copied, so a carry above the lane is dropped and
		// cannot reach its neighbour.
		std::memcpy(reinterpret_cast<uint8_t*>(&r) + i * bits / 8, &v, bits / 8);
	}

	// The 64-bit case stands apart because shifting a 64-bit value by 64 is undefined.
	uint64_t mask(unsigned bits) { return bits == 64 ? ~0ull : (1ull << bits) - 1; }
	int64_t sx(uint64_t v, unsigned bits)
	{
		// Bits above the lane are cleared first, then 2^bits is subtracted if the top bit is set:
		// sx(0x80, 8) is 128 - 256 = -128.
		v &= mask(bits);
		return bits < 64 && (v >> (bits - 1)) ? int64_t(v) - int64_t(1ull << bits) : int64_t(v);
	}
	int64_t smax(unsigned bits) { return int64_t(mask(bits - 1)); }
	int64_t smin(unsigned bits) { return -smax(bits) - 1; }
	uint64_t clampS(int64_t v, unsigned bits)
	{
		// The result is returned as a lane pattern, not as a signed number: with 8 bits, 200
		// becomes 0x7F and -129 becomes 0x80.
		if (v > smax(bits))
			v = smax(bits);
		if (v < smin(bits))
			v = smin(bits);
		return uint64_t(v) & mask(bits);
	}

	// Registers whose lanes run through the edge values of a lane width,
	// paired so that every edge value meets every other one.
	std::vector<std::pair<EeReg128, EeReg128>> edgePairs(unsigned bits)
	{
		// For 8-bit lanes the edges are 0, 1, 2, 0x7F, 0x80, 0x81, 0xFF, 0xFE and 0x5A; nine
		// values give 81 ordered pairs.
		const uint64_t top = 1ull << (bits - 1);
		const std::vector<uint64_t> edges = {0, 1, 2, top - 1, top, top + 1, mask(bits), mask(bits) - 1, 0x5A5A5A5A5A5A5A5Aull & mask(bits)};
		std::vector<std::pair<uint64_t, uint64_t>> combos;
		for (uint64_t a : edges)
			for (uint64_t b : edges)
				combos.push_back({a, b});
		const unsigned n = 128 / bits;
		std::vector<std::pair<EeReg128, EeReg128>> regs;
		for (size_t base = 0; base < combos.size(); base += n)
		{
			EeReg128 s{}, t{};
			for (unsigned i = 0; i < n; ++i)
			{
				// The number of pairs need not be a multiple of the lane count, so the last
				// register wraps round to the first pairs. With 16 byte lanes the sixth register
				// holds pair 80 followed by pairs 0 to 14.
				const auto& c = combos[(base + i) % combos.size()];
				setLane(s, bits, i, c.first);
				setLane(t, bits, i, c.second);
			}
			regs.push_back({s, t});
		}
		return regs;
	}

	// Upper doubleword first, without leading zeros. The colon keeps the two halves apart, so
	// equal strings mean equal registers and tests can compare them directly.
	std::string hex(const EeReg128& r)
	{
		std::ostringstream o;
		o << std::hex << r.UD[1] << ':' << r.UD[0];
		return o.str();
	}

	class EeMmi : public Machine
	{
	protected:
		static void set(unsigned n, const EeReg128& v) { gpr(n) = v; }

		static EeReg128 reg(uint64_t d0, uint64_t d1)
		{
			EeReg128 r;
			r.UD[0] = d0;
			r.UD[1] = d1;
			return r;
		}

		// w0 is the lowest word, so UD[0] reads as w1:w0 and UD[1] as w3:w2.
		static EeReg128 words(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
		{
			EeReg128 r;
			r.UL[0] = w0;
			r.UL[1] = w1;
			r.UL[2] = w2;
			r.UL[3] = w3;
			return r;
		}

		// Runs `name` as rd = op(rs, rt) in the four register arrangements
		// (rd apart, rd = rs, rd = rt, all three the same register) and checks
		// rd against expect(rs value, rt value).
		using RegRef = std::function<EeReg128(const EeReg128& s, const EeReg128& t)>;
		static void checkOp(const std::string& name, unsigned bits, const EeReg128& s, const EeReg128& t,
			const RegRef& expect, unsigned sa = 0, bool sameRegister = true)
		{
			struct Arrangement
			{
				unsigned rs, rt, rd;
				bool same; // rs and rt are one register holding s
			};
			// An implementation that writes part of rd before it has finished reading rs or rt
			// passes the first arrangement and can fail in the others.
			const Arrangement arrangements[] = {{RS, RT, RD, false}, {RS, RT, RS, false}, {RS, RT, RT, false}, {RS, RS, RS, true}};
			for (const Arrangement& a : arrangements)
			{
				if (a.same && !sameRegister)
					continue;
				set(a.rs, s);
				// With a single register, writing t would overwrite s; both operands are then s,
				// and the reference is given s twice.
				if (!a.same)
					set(a.rt, t);
				const EeReg128& tv = a.same ? s : t;
				// The expected value is computed from the passed operands, not from the registers,
				// so it stays right when rd replaces a source.
				const EeReg128 want = expect(s, tv);
				exec(mmi(name, a.rs, a.rt, a.rd, sa), name.c_str());
				// The comparison goes lane by lane so that a failure names the lane. ASSERT_EQ
				// ends only this helper, not the test that called it.
				for (unsigned i = 0; i < 128 / bits; ++i)
					ASSERT_EQ(lane(gpr(a.rd), bits, i), lane(want, bits, i))
						<< name << " lane " << i << " rs=" << hex(s) << " rt=" << hex(tv) << " rd=" << a.rd
						<< (a.same ? " (rs=rt=rd)" : "");
			}
		}

		// The same with a per-lane reference ref(rs lane, rt lane, lane index).
		using LaneRef = std::function<uint64_t(uint64_t s, uint64_t t, unsigned i)>;
		static void checkLanes(const std::string& name, unsigned bits, const EeReg128& s, const EeReg128& t,
			const LaneRef& ref, unsigned sa = 0, bool sameRegister = true)
		{
			// Builds a whole-register reference out of the per-lane one and hands it to checkOp,
			// so lane tests get the same register arrangements. The mask lets ref return a sum or
			// complement with bits above the lane.
			checkOp(
				name, bits, s, t, [&](const EeReg128& sv, const EeReg128& tv) {
					EeReg128 d{};
					for (unsigned i = 0; i < 128 / bits; ++i)
						setLane(d, bits, i, ref(lane(sv, bits, i), lane(tv, bits, i), i) & mask(bits));
					return d;
				},
				sa, sameRegister);
		}
	};

	struct LaneCase
	{
		const char* name;
		unsigned bits;
		// Receives zero-extended lanes, so a signed instruction has to apply sx() itself.
		std::function<uint64_t(uint64_t s, uint64_t t, unsigned bits, unsigned i)> ref;
	};

	uint64_t allOnes(bool c, unsigned bits) { return c ? mask(bits) : 0; }
} // namespace

// ---- Lane arithmetic, compares, logic -------------------------------------------------

TEST_F(EeMmi, AddSubtractLanesWrapOrSaturate)
{
	// Wrapping forms return the plain 64-bit sum or difference and rely on checkLanes to cut it: 0
	// - 1 in a byte lane becomes 0xFF. Lanes have at most 32 bits here, so sums cannot overflow 64
	// bits before they are clamped. PADSBH subtracts in lanes 0 to 3 and adds in lanes 4 to 7.
	const LaneCase cases[] = {
		{"PADDW", 32, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s + t; }},
		{"PSUBW", 32, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s - t; }},
		{"PADDH", 16, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s + t; }},
		{"PSUBH", 16, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s - t; }},
		{"PADDB", 8, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s + t; }},
		{"PSUBB", 8, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s - t; }},
		{"PADDSW", 32, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return clampS(sx(s, b) + sx(t, b), b); }},
		{"PSUBSW", 32, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return clampS(sx(s, b) - sx(t, b), b); }},
		{"PADDSH", 16, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return clampS(sx(s, b) + sx(t, b), b); }},
		{"PSUBSH", 16, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return clampS(sx(s, b) - sx(t, b), b); }},
		{"PADDSB", 8, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return clampS(sx(s, b) + sx(t, b), b); }},
		{"PSUBSB", 8, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return clampS(sx(s, b) - sx(t, b), b); }},
		{"PADDUW", 32, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return s + t > mask(b) ? mask(b) : s + t; }},
		{"PADDUH", 16, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return s + t > mask(b) ? mask(b) : s + t; }},
		{"PADDUB", 8, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return s + t > mask(b) ? mask(b) : s + t; }},
		{"PSUBUW", 32, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s > t ? s - t : 0; }},
		{"PSUBUH", 16, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s > t ? s - t : 0; }},
		{"PSUBUB", 8, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s > t ? s - t : 0; }},
		{"PADSBH", 16, [](uint64_t s, uint64_t t, unsigned, unsigned i) { return i < 4 ? s - t : s + t; }},
	};
	for (const LaneCase& c : cases)
		for (const auto& [s, t] : edgePairs(c.bits))
			checkLanes(c.name, c.bits, s, t, [&](uint64_t a, uint64_t b, unsigned i) { return c.ref(a, b, c.bits, i); });
}

TEST_F(EeMmi, ComparesMinMaxAbsAndLogic)
{
	// Compares yield a full lane of ones or zeros. PABSW and PABSH use only rt and saturate, since
	// the most negative value has no positive counterpart: 0x80000000 becomes 0x7FFFFFFF.
	const LaneCase cases[] = {
		{"PCGTW", 32, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return allOnes(sx(s, b) > sx(t, b), b); }},
		{"PCGTH", 16, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return allOnes(sx(s, b) > sx(t, b), b); }},
		{"PCGTB", 8, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return allOnes(sx(s, b) > sx(t, b), b); }},
		{"PCEQW", 32, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return allOnes(s == t, b); }},
		{"PCEQH", 16, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return allOnes(s == t, b); }},
		{"PCEQB", 8, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return allOnes(s == t, b); }},
		{"PMAXW", 32, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return sx(s, b) > sx(t, b) ? s : t; }},
		{"PMAXH", 16, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return sx(s, b) > sx(t, b) ? s : t; }},
		{"PMINW", 32, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return sx(s, b) < sx(t, b) ? s : t; }},
		{"PMINH", 16, [](uint64_t s, uint64_t t, unsigned b, unsigned) { return sx(s, b) < sx(t, b) ? s : t; }},
		{"PABSW", 32, [](uint64_t, uint64_t t, unsigned b, unsigned) { return clampS(sx(t, b) < 0 ? -sx(t, b) : sx(t, b), b); }},
		{"PABSH", 16, [](uint64_t, uint64_t t, unsigned b, unsigned) { return clampS(sx(t, b) < 0 ? -sx(t, b) : sx(t, b), b); }},
		{"PAND", 32, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s & t; }},
		{"POR", 32, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s | t; }},
		{"PXOR", 32, [](uint64_t s, uint64_t t, unsigned, unsigned) { return s ^ t; }},
		{"PNOR", 32, [](uint64_t s, uint64_t t, unsigned, unsigned) { return ~(s | t); }},
	};
	for (const LaneCase& c : cases)
		for (const auto& [s, t] : edgePairs(c.bits))
			checkLanes(c.name, c.bits, s, t, [&](uint64_t a, uint64_t b, unsigned i) { return c.ref(a, b, c.bits, i); });
}

TEST_F(EeMmi, NamedSaturationAndCompareEdges)
{
	struct Row
	{
		const char* name;
		unsigned bits;
		uint64_t s, t, want;
	};
	// Literal answers check the instructions without going through clampS and sx. PADDSH of 0x8000
	// and 0x8000 is -65536, which clamps to 0x8000; PCGTB sees 0x80 as -128, so 1 is greater and
	// the lane fills with ones.
	const Row rows[] = {
		{"PADDSW", 32, 0x7FFFFFFF, 1, 0x7FFFFFFF},
		{"PADDSW", 32, 0x80000000, 0xFFFFFFFF, 0x80000000},
		{"PSUBSW", 32, 0x80000000, 1, 0x80000000},
		{"PADDSB", 8, 0x7F, 0x01, 0x7F},
		{"PSUBSB", 8, 0x80, 0x01, 0x80},
		{"PADDSH", 16, 0x8000, 0x8000, 0x8000},
		{"PADDUB", 8, 0xFF, 0x01, 0xFF},
		{"PSUBUB", 8, 0x01, 0x02, 0x00},
		{"PSUBUW", 32, 0x1234, 0x1234, 0},
		{"PCGTB", 8, 0x01, 0x80, 0xFF},
		{"PABSH", 16, 0, 0x8000, 0x7FFF},
		{"PABSH", 16, 0, 0xFFFF, 0x0001},
		{"PABSW", 32, 0, 0x80000000, 0x7FFFFFFF},
	};
	for (const Row& r : rows)
	{
		EeReg128 s{}, t{};
		// The same operand pair goes into every lane, so one expected value serves for the whole
		// register.
		for (unsigned i = 0; i < 128 / r.bits; ++i)
		{
			setLane(s, r.bits, i, r.s);
			setLane(t, r.bits, i, r.t);
		}
		// Fixed answers hold only while rs and rt differ.
		checkLanes(
			r.name, r.bits, s, t, [&](uint64_t, uint64_t, unsigned) { return r.want; }, 0, false);
	}
}

// ---- Shifts ---------------------------------------------------------------------------

TEST_F(EeMmi, ImmediateShiftsUseTheSaField)
{
	struct Row
	{
		const char* name;
		unsigned bits;
		std::function<uint64_t(uint64_t v, unsigned n, unsigned bits)> ref;
		// Halfword shifts use only the low four bits of the field and word shifts all five: field
		// 17 shifts a halfword by 1 but a word by 17.
		unsigned amountMask;
	};
	const Row rows[] = {
		{"PSLLH", 16, [](uint64_t v, unsigned n, unsigned) { return v << n; }, 15},
		{"PSRLH", 16, [](uint64_t v, unsigned n, unsigned) { return v >> n; }, 15},
		{"PSRAH", 16, [](uint64_t v, unsigned n, unsigned b) { return uint64_t(sx(v, b) >> n); }, 15},
		{"PSLLW", 32, [](uint64_t v, unsigned n, unsigned) { return v << n; }, 31},
		{"PSRLW", 32, [](uint64_t v, unsigned n, unsigned) { return v >> n; }, 31},
		{"PSRAW", 32, [](uint64_t v, unsigned n, unsigned b) { return uint64_t(sx(v, b) >> n); }, 31},
	};
	// The fields 16, 17 and 31 lie beyond a halfword's width, so they show whether the amount is
	// reduced before shifting. The rs operand varies too, though the reference ignores it.
	for (const Row& r : rows)
		for (unsigned sa : {0u, 1u, 7u, 15u, 16u, 17u, 31u})
			for (const auto& pair : edgePairs(r.bits))
				checkLanes(
					r.name, r.bits, pair.first, pair.second,
					[&](uint64_t, uint64_t t, unsigned) { return r.ref(t, sa & r.amountMask, r.bits); }, sa);

	// Named edges: PSRAH by field 17 shifts by 1; PSRAW by 31 of 0x80000000.
	set(RT, words(0x80008000, 0x00020002, 0, 0));
	exec(mmi("PSRAH", 0, RT, RD, 17), "PSRAH");
	// 0x8000 shifted right by 1 with its sign is 0xC000. US[2] is the low half of w1, where 0x0002
	// becomes 1.
	EXPECT_EQ(gpr(RD).US[0], 0xC000);
	EXPECT_EQ(gpr(RD).US[2], 0x0001);
	set(RT, words(0x80000000, 0, 0, 0));
	exec(mmi("PSRAW", 0, RT, RD, 31), "PSRAW");
	EXPECT_EQ(gpr(RD).UL[0], 0xFFFFFFFFu);
}

TEST_F(EeMmi, VariableShiftsUseEvenWordsAndSignExtend)
{
	struct Row
	{
		const char* name;
		uint32_t value, amount;
		uint64_t want;
	};
	// The 32-bit result is sign-extended to a doubleword even after a logical shift: PSRLVW of
	// 0x80000000 by 0 gives ones in the upper half, while by 1 it gives 0x40000000 with zeros
	// there.
	const Row rows[] = {
		{"PSLLVW", 0x00000001, 31, 0xFFFFFFFF80000000ull},
		{"PSLLVW", 0x00000003, 32 + 1, 0x0000000000000006ull}, // amount taken AND 31
		{"PSRLVW", 0x80000000, 0, 0xFFFFFFFF80000000ull},
		{"PSRLVW", 0x80000000, 1, 0x0000000040000000ull},
		{"PSRAVW", 0x80000000, 4, 0xFFFFFFFFF8000000ull},
		{"PSRAVW", 0x7FFFFFFF, 30, 0x0000000000000001ull},
	};
	for (const Row& r : rows)
	{
		// Odd words carry noise that must play no part.
		set(RT, words(r.value, 0xDEAD0001, r.value, 0xBEEF0001));
		set(RS, words(r.amount, 7, r.amount, 9));
		exec(mmi(r.name, RS, RT, RD), r.name);
		// Words 0 and 2 of the sources hold the same operands, so both doublewords must give the
		// same answer.
		EXPECT_EQ(gpr(RD).UD[0], r.want) << r.name << " " << r.value << " by " << r.amount;
		EXPECT_EQ(gpr(RD).UD[1], r.want) << r.name;
	}
}

// ---- Rearrangements -------------------------------------------------------------------

TEST_F(EeMmi, RearrangementsPlaceEveryLane)
{
	// Destination lanes from lane 0 up: "t3" is rt lane 3, "s0" is rs lane 0.
	struct Row
	{
		const char* name;
		unsigned bits;
		const char* lanes;
	};
	// A row reads from the low lane upwards, so "t0 s0 t1 s1" puts rt's lowest word in word 0 and
	// rs's lowest word in word 1.
	const Row rows[] = {
		{"PEXTLW", 32, "t0 s0 t1 s1"},
		{"PEXTUW", 32, "t2 s2 t3 s3"},
		{"PEXTLH", 16, "t0 s0 t1 s1 t2 s2 t3 s3"},
		{"PEXTUH", 16, "t4 s4 t5 s5 t6 s6 t7 s7"},
		{"PEXTLB", 8, "t0 s0 t1 s1 t2 s2 t3 s3 t4 s4 t5 s5 t6 s6 t7 s7"},
		{"PEXTUB", 8, "t8 s8 t9 s9 t10 s10 t11 s11 t12 s12 t13 s13 t14 s14 t15 s15"},
		{"PPACW", 32, "t0 t2 s0 s2"},
		{"PPACH", 16, "t0 t2 t4 t6 s0 s2 s4 s6"},
		{"PPACB", 8, "t0 t2 t4 t6 t8 t10 t12 t14 s0 s2 s4 s6 s8 s10 s12 s14"},
		{"PINTH", 16, "t0 s4 t1 s5 t2 s6 t3 s7"},
		{"PINTEH", 16, "t0 s0 t2 s2 t4 s4 t6 s6"},
		{"PCPYLD", 64, "t0 s0"},
		{"PCPYUD", 64, "s1 t1"},
		{"PCPYH", 16, "t0 t0 t0 t0 t4 t4 t4 t4"},
		{"PEXCH", 16, "t0 t2 t1 t3 t4 t6 t5 t7"},
		{"PEXCW", 32, "t0 t2 t1 t3"},
		{"PEXEH", 16, "t2 t1 t0 t3 t6 t5 t4 t7"},
		{"PEXEW", 32, "t2 t1 t0 t3"},
		{"PREVH", 16, "t3 t2 t1 t0 t7 t6 t5 t4"},
		{"PROT3W", 32, "t1 t2 t0 t3"},
	};
	// Every byte distinct, so a misplaced lane shows.
	EeReg128 s, t;
	for (unsigned i = 0; i < 16; ++i)
	{
		s.UC[i] = uint8_t(0xA0 + i);
		t.UC[i] = uint8_t(0x10 + i);
	}
	for (const Row& r : rows)
	{
		// Each token splits into its register letter and a decimal lane number, which may have two
		// digits: "t10" becomes 't' and 10.
		std::vector<std::pair<char, unsigned>> sel;
		std::istringstream in(r.lanes);
		std::string tok;
		while (in >> tok)
			sel.push_back({tok[0], unsigned(std::stoul(tok.substr(1)))});
		// A row must name exactly one source per destination lane: 4 for words, 8 for halfwords,
		// 16 for bytes. A shorter one would leave zero lanes in the reference.
		ASSERT_EQ(sel.size(), 128 / r.bits) << r.name;
		checkOp(r.name, r.bits, s, t, [&](const EeReg128& sv, const EeReg128& tv) {
			EeReg128 d{};
			// When rs and rt are one register, checkOp passes the same value as sv and tv, so the
			// letters stay valid in that arrangement.
			for (unsigned i = 0; i < sel.size(); ++i)
				setLane(d, r.bits, i, lane(sel[i].first == 's' ? sv : tv, r.bits, sel[i].second));
			return d;
		});
	}
}

// ---- Pixel packing, leading bits, funnel shift ----------------------------------------

namespace
{
	uint32_t bit(uint32_t v, unsigned n) { return (v >> n) & 1; }

	// Bit by bit: a 32-bit colour keeps the top five bits of each of its three
	// low bytes (bits 3-7, 11-15, 19-23) and its bit 31; the 16-bit form holds
	// them as 5-5-5 from bit 0 with the alpha bit at 15.
	uint32_t refPack5(uint32_t v)
	{
		// 0x00F8F8F8 packs to 0x7FFF and 0x80000000 to 0x8000, while 0x7F070707 packs to 0 because
		// it sets only dropped bits. The upper half of the result stays zero.
		uint32_t r = 0;
		for (unsigned k = 0; k < 5; ++k)
			r |= bit(v, 3 + k) << k | bit(v, 11 + k) << (5 + k) | bit(v, 19 + k) << (10 + k);
		return r | bit(v, 31) << 15;
	}
	uint32_t refUnpack5(uint32_t v)
	{
		// The upper half of the input is ignored and the low three bits of each colour byte stay
		// zero: 0x7FFF becomes 0x00F8F8F8 and 0xFFFF8000 becomes 0x80000000.
		uint32_t r = 0;
		for (unsigned k = 0; k < 5; ++k)
			r |= bit(v, k) << (3 + k) | bit(v, 5 + k) << (11 + k) | bit(v, 10 + k) << (19 + k);
		return r | bit(v, 15) << 31;
	}
} // namespace

TEST_F(EeMmi, PixelPackingPerWord)
{
	const EeReg128 inputs[] = {
		words(0xFFFFFFFF, 0x80000000, 0x00F8F8F8, 0x7F070707),
		words(0x0000FFFF, 0xFFFF8000, 0x12345678, 0x00007FFF),
		words(0x00000001, 0x00000020, 0x00000400, 0xDEADBEEF),
	};
	for (const EeReg128& in : inputs)
	{
		// The rs operand plays no part; the 9s would show in the result if it were read in place
		// of rt.
		checkLanes("PPAC5", 32, words(9, 9, 9, 9), in, [](uint64_t, uint64_t t, unsigned) { return refPack5(uint32_t(t)); });
		checkLanes("PEXT5", 32, words(9, 9, 9, 9), in, [](uint64_t, uint64_t t, unsigned) { return refUnpack5(uint32_t(t)); });
	}
}

TEST_F(EeMmi, LeadingSignBitsKeepTheUpperDoubleword)
{
	struct Row
	{
		// count is the number of bits directly below bit 31 that equal it, without bit 31 itself.
		// Hence 0 gives 31, not 32, and 0x00010000 gives 14, for bits 30 to 17.
		uint32_t value, count;
	};
	const Row rows[] = {
		{0x00000000, 31},
		{0xFFFFFFFF, 31},
		{0x40000000, 0},
		{0x3FFFFFFF, 1},
		{0x00000001, 30},
		{0xFFFFFFFE, 30},
		{0x80000000, 0},
		{0xBFFFFFFF, 0},
		{0xC0000000, 1},
		{0x00010000, 14},
	};
	// Three different values go into word 1 for each value in word 0, with counts 31, 0 and 30, so
	// a count taken from the wrong word shows.
	for (const Row& a : rows)
		for (const Row& b : {rows[0], rows[2], rows[5]})
		{
			set(RS, words(a.value, b.value, 0x11111111, 0x22222222));
			set(RD, reg(0x5555555555555555ull, 0x6666666677777777ull));
			exec(mmi("PLZCW", RS, 0, RD), "PLZCW");
			EXPECT_EQ(gpr(RD).UL[0], a.count) << std::hex << a.value;
			EXPECT_EQ(gpr(RD).UL[1], b.count) << std::hex << b.value;
			// Only the low doubleword of rd is written, so the upper half preset above must
			// survive.
			EXPECT_EQ(gpr(RD).UD[1], 0x6666666677777777ull);
		}
	// rd = rs: the count of the old value.
	set(RS, words(1, 0x40000000, 0, 0));
	// Both counts have to be taken before rs is overwritten: 1 gives 30 and 0x40000000 gives 0.
	exec(mmi("PLZCW", RS, 0, RS), "PLZCW");
	EXPECT_EQ(gpr(RS).UL[0], 30u);
	EXPECT_EQ(gpr(RS).UL[1], 0u);
}

TEST_F(EeMmi, QuadFunnelShiftBySaBytes)
{
	EeReg128 s, t;
	for (unsigned i = 0; i < 16; ++i)
	{
		s.UC[i] = uint8_t(0xC0 + i);
		t.UC[i] = uint8_t(0x30 + i);
	}
	for (unsigned sa = 0; sa < 16; ++sa)
	{
		// The shift amount comes from the SA register, in bytes, and not from the instruction
		// word. It is set once for the four arrangements that checkOp runs.
		cpuRegs.sa = sa;
		// Bytes of the 256-bit value rs:rt from byte sa upwards.
		checkOp("QFSRV", 8, s, t, [&](const EeReg128& sv, const EeReg128& tv) {
			EeReg128 d;
			// With sa = 0 the result is rt unchanged; with sa = 15 only byte 15 of rt remains,
			// below bytes 0 to 14 of rs.
			for (unsigned i = 0; i < 16; ++i)
				d.UC[i] = i + sa < 16 ? tv.UC[i + sa] : sv.UC[i + sa - 16];
			return d;
		});
	}
	set(RS, s);
	set(RT, t);
	// A shift by 8 joins whole doublewords: the upper one of rt lands in the low half and the
	// lower one of rs in the high half.
	cpuRegs.sa = 8;
	exec(mmi("QFSRV", RS, RT, RD), "QFSRV");
	EXPECT_EQ(gpr(RD).UD[0], t.UD[1]);
	EXPECT_EQ(gpr(RD).UD[1], s.UD[0]);
}

// ---- HI/LO moves ----------------------------------------------------------------------

TEST_F(EeMmi, MovesBetweenHiLoAndRegisters)
{
	// The first digit tells the source (1 for HI, 2 for LO, 3 for rs) and the last the word
	// number, so a misplaced word can be read off a failure.
	const EeReg128 hi = words(0x10000001, 0x10000002, 0x10000003, 0x10000004);
	const EeReg128 lo = words(0x20000001, 0x20000002, 0x20000003, 0x20000004);
	const EeReg128 src = words(0x30000001, 0x30000002, 0x30000003, 0x30000004);

	cpuRegs.HI = hi;
	cpuRegs.LO = lo;
	exec(mmi("PMFHI", 0, 0, RD), "PMFHI");
	EXPECT_EQ(hex(gpr(RD)), hex(hi));
	exec(mmi("PMFLO", 0, 0, RD), "PMFLO");
	EXPECT_EQ(hex(gpr(RD)), hex(lo));

	set(RS, src);
	exec(mmi("PMTHI", RS, 0, 0), "PMTHI");
	EXPECT_EQ(hex(cpuRegs.HI), hex(src));
	exec(mmi("PMTLO", RS, 0, 0), "PMTLO");
	EXPECT_EQ(hex(cpuRegs.LO), hex(src));

	struct Row
	{
		unsigned sa;
		EeReg128 hi, lo;
	};
	// With sa 0, rs words 0 and 2 go to the same words of LO, and rs words 1 and 3 to words 0 and
	// 2 of HI; the odd words of HI and LO keep their values. With sa 1 or 31 both registers stay
	// as they were.
	const Row pmthl[] = {
		{0, words(0x30000002, 0x10000002, 0x30000004, 0x10000004), words(0x30000001, 0x20000002, 0x30000003, 0x20000004)},
		{1, hi, lo},
		{31, hi, lo},
	};
	for (const Row& r : pmthl)
	{
		// HI and LO are put back for each row, since the sa 0 row changes them.
		cpuRegs.HI = hi;
		cpuRegs.LO = lo;
		exec(mmi("PMTHL", RS, 0, 0, r.sa), "PMTHL");
		EXPECT_EQ(hex(cpuRegs.HI), hex(r.hi)) << "sa " << r.sa;
		EXPECT_EQ(hex(cpuRegs.LO), hex(r.lo)) << "sa " << r.sa;
	}
}

TEST_F(EeMmi, PmfhlModes)
{
	struct Row
	{
		const char* what;
		unsigned sa;
		EeReg128 hi, lo;
		EeReg128 want; // of a register preset to the marker
	};
	const EeReg128 marker = reg(0xAAAAAAAAAAAAAAAAull, 0xBBBBBBBBBBBBBBBBull);
	const EeReg128 hi = words(0x11112222, 0x33334444, 0x55556666, 0x77778888);
	const EeReg128 lo = words(0x9999AAAA, 0xBBBBCCCC, 0xDDDDEEEE, 0xFFFF0000);
	EeReg128 lh;
	{
		// This mode collects the low halfword of each word, in the order LO words 0 and 1, HI
		// words 0 and 1, then the same for words 2 and 3.
		const uint16_t h[8] = {0xAAAA, 0xCCCC, 0x2222, 0x4444, 0xEEEE, 0x0000, 0x6666, 0x8888};
		std::memcpy(lh.US, h, 16);
	}
	auto halves = [](std::initializer_list<uint16_t> v) {
		EeReg128 r{};
		std::copy(v.begin(), v.end(), r.US);
		return r;
	};
	// In the slw rows each HI:LO pair of even words is one signed 64-bit value clamped to 32 bits
	// and sign-extended: 0:0x80000000 is one too large and gives 0x7FFFFFFF, while
	// 0xFFFFFFFF:0x80000000 just fits. The sh row clamps all eight words to halfwords, so
	// 0x00012345 becomes 0x7FFF. For sa 5 and 31 the register must keep the marker.
	const Row rows[] = {
		{"lw", 0, hi, lo, words(0x9999AAAA, 0x11112222, 0xDDDDEEEE, 0x55556666)},
		{"uw", 1, hi, lo, words(0xBBBBCCCC, 0x33334444, 0xFFFF0000, 0x77778888)},
		{"lh", 3, hi, lo, lh},
		{"slw above", 2, words(0, 0, 1, 0), words(0x80000000, 0, 0, 0), reg(0x000000007FFFFFFFull, 0x000000007FFFFFFFull)},
		{"slw below", 2, words(0xFFFFFFFF, 0, 0x80000000, 0), words(0x80000000, 0, 0, 0), reg(0xFFFFFFFF80000000ull, 0xFFFFFFFF80000000ull)},
		{"slw inside", 2, words(0xFFFFFFFF, 0, 0, 0), words(0xFFFFFFFE, 0, 0x7FFFFFFF, 0), reg(~1ull, 0x7FFFFFFFull)},
		{"sh", 4, words(0xFFFF8000, 0xFFFF7FFF, 0x00008000, 0x80000000), words(0x00012345, 0x00007FFF, 0xFFFFFFFF, 0x7FFFFFFF),
			halves({0x7FFF, 0x7FFF, 0x8000, 0x8000, 0xFFFF, 0x7FFF, 0x7FFF, 0x8000})},
		{"undefined 5", 5, hi, lo, marker},
		{"undefined 31", 31, hi, lo, marker},
	};
	for (const Row& r : rows)
	{
		cpuRegs.HI = r.hi;
		cpuRegs.LO = r.lo;
		set(RD, marker);
		exec(mmi("PMFHL", 0, 0, RD, r.sa), "PMFHL");
		EXPECT_EQ(hex(gpr(RD)), hex(r.want)) << r.what;
		EXPECT_EQ(hex(cpuRegs.HI), hex(r.hi)) << r.what << ": HI is only read";
		EXPECT_EQ(hex(cpuRegs.LO), hex(r.lo)) << r.what << ": LO is only read";
	}
}

// ---- Multiplies -----------------------------------------------------------------------

namespace
{
	uint64_t sext32(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }
} // namespace

TEST_F(EeMmi, WordMultipliesUseEvenWordsAndAccumulate)
{
	struct Row
	{
		const char* name;
		bool usesAccumulator;
		std::function<uint64_t(uint32_t a, uint32_t b, uint64_t acc)> ref;
	};
	// Accumulation is done in unsigned 64-bit arithmetic, so an overflowing sum or difference
	// wraps. A signed 32 by 32 product is at most 2^62 and cannot overflow before that.
	const Row rows[] = {
		{"PMULTW", false, [](uint32_t a, uint32_t b, uint64_t) { return uint64_t(sx(a, 32) * sx(b, 32)); }},
		{"PMULTUW", false, [](uint32_t a, uint32_t b, uint64_t) { return uint64_t(a) * b; }},
		{"PMADDW", true, [](uint32_t a, uint32_t b, uint64_t acc) { return acc + uint64_t(sx(a, 32) * sx(b, 32)); }},
		{"PMADDUW", true, [](uint32_t a, uint32_t b, uint64_t acc) { return acc + uint64_t(a) * b; }},
		{"PMSUBW", true, [](uint32_t a, uint32_t b, uint64_t acc) { return acc - uint64_t(sx(a, 32) * sx(b, 32)); }},
	};
	const uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x12345678};
	// Each pair is the low word, then the high word of the accumulator; {0x80000000, 0} is the
	// positive value 0x80000000 although its low word looks negative.
	const uint32_t accs[][2] = {{0, 0}, {0x80000000, 0}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x00000001, 0x7FFFFFFF}};
	for (const Row& r : rows)
		for (uint32_t a : values)
			for (uint32_t b : values)
				for (const auto& acc : accs)
				{
					// lane 0 from words 0, lane 1 from words 2 (b, a swapped); odd words are noise.
					set(RS, words(a, 0x0BAD0BAD, b, 0x0F0F0F0F));
					set(RT, words(b, 0x0DEF0DEF, a, 0xF0F0F0F0));
					cpuRegs.LO = words(acc[0], 0x99999999, acc[0], 0x88888888);
					cpuRegs.HI = words(acc[1], 0x77777777, acc[1], 0x66666666);
					// The accumulator is formed from the even words of HI and LO only. The odd
					// words set above are noise and must not enter the sum.
					const uint64_t a64 = (uint64_t(acc[1]) << 32) | acc[0];
					const uint64_t p0 = r.ref(a, b, a64), p1 = r.ref(b, a, a64);
					exec(mmi(r.name, RS, RT, RD), r.name);
					const uint64_t want[2] = {p0, p1};
					for (unsigned i = 0; i < 2; ++i)
					{
						EXPECT_EQ(gpr(RD).UD[i], want[i]) << r.name << " lane " << i << " " << a << "*" << b;
						// rd receives the 64-bit result as it is, while LO and HI each receive one
						// 32-bit half, sign-extended on its own.
						EXPECT_EQ(cpuRegs.LO.UD[i], sext32(uint32_t(want[i]))) << r.name << " lane " << i;
						EXPECT_EQ(cpuRegs.HI.UD[i], sext32(uint32_t(want[i] >> 32))) << r.name << " lane " << i;
					}
				}

	// Named edge: a zero product on HI.w0 = 0, LO.w0 = 0x80000000.
	set(RS, words(0, 0, 0, 0));
	set(RT, words(0, 0, 0, 0));
	cpuRegs.LO = words(0x80000000, 0, 0, 0);
	cpuRegs.HI = words(0, 0, 0, 0);
	exec(mmi("PMADDW", RS, RT, RD), "PMADDW");
	// Nothing is added, yet LO changes from 0x0000000080000000 to its sign-extended form, while rd
	// keeps zeros in its upper half.
	EXPECT_EQ(cpuRegs.LO.UD[0], 0xFFFFFFFF80000000ull);
	EXPECT_EQ(cpuRegs.HI.UD[0], 0u);
	EXPECT_EQ(gpr(RD).UD[0], 0x0000000080000000ull);
}

TEST_F(EeMmi, HalfwordMultipliesFillAllEightWords)
{
	// Where each word goes: LO.w0 LO.w1 HI.w0 HI.w1 LO.w2 LO.w3 HI.w2 HI.w3
	// take products 0-7 in that order.
	struct Slot
	{
		bool hi;
		unsigned word;
	};
	const Slot slots[8] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}, {false, 2}, {false, 3}, {true, 2}, {true, 3}};
	// Maps a product number to its word in HI or LO, so the same lookup serves the old and the new
	// register contents.
	auto at = [&](const EeReg128& hi, const EeReg128& lo, unsigned j) { return (slots[j].hi ? hi : lo).UL[slots[j].word]; };

	using Ref = std::function<uint32_t(const int32_t(&p)[8], uint32_t old, unsigned j)>;
	struct Row
	{
		const char* name;
		Ref ref;
	};
	const Row rows[] = {
		{"PMULTH", [](const int32_t(&p)[8], uint32_t, unsigned j) { return uint32_t(p[j]); }},
		{"PMADDH", [](const int32_t(&p)[8], uint32_t old, unsigned j) { return old + uint32_t(p[j]); }},
		{"PMSUBH", [](const int32_t(&p)[8], uint32_t old, unsigned j) { return old - uint32_t(p[j]); }},
		{"PHMADH", [](const int32_t(&p)[8], uint32_t, unsigned j) {
			 // Even words hold the sum of a pair of products and odd words the upper product of
			 // the pair alone. j + 1 stays within the array because even j ends at 6.
			 return j % 2 ? uint32_t(p[j]) : uint32_t(p[j + 1]) + uint32_t(p[j]);
		 }},
		{"PHMSBH", [](const int32_t(&p)[8], uint32_t, unsigned j) {
			 // Even words hold the odd-numbered product minus the even-numbered one; odd words
			 // hold the complement of their own product.
			 return j % 2 ? ~uint32_t(p[j]) : uint32_t(p[j + 1]) - uint32_t(p[j]);
		 }},
	};
	// Pair 0 gives 0x40000000, the largest product of two halfwords, and pair 1 the most negative
	// one, -32768 * 32767.
	const int16_t sv[8] = {-32768, -32768, 32767, -1, 2, 0, 12345, -7};
	const int16_t tv[8] = {-32768, 32767, 32767, -1, 2, 5, -321, 7};
	const EeReg128 oldHi = words(0x7FFFFFFF, 0x80000000, 0x00000010, 0xFFFFFFFF);
	const EeReg128 oldLo = words(0x00000001, 0x40000000, 0xC0000000, 0x12345678);
	for (const Row& r : rows)
		for (unsigned rd : {RD, 0u, RS})
		{
			EeReg128 s, t;
			std::memcpy(s.SS, sv, 16);
			std::memcpy(t.SS, tv, 16);
			set(RS, s);
			set(RT, t);
			// Nonzero old values tell the accumulating forms from the ones that must ignore HI and
			// LO.
			cpuRegs.HI = oldHi;
			cpuRegs.LO = oldLo;
			int32_t p[8];
			// The products come from the arrays, not from the registers, so they stay valid when
			// rd is RS and the instruction overwrites its own source.
			for (unsigned j = 0; j < 8; ++j)
				p[j] = int32_t(sv[j]) * int32_t(tv[j]);
			exec(mmi(r.name, RS, RT, rd), r.name);
			// HI and LO are checked for rd = 0 as well: dropping the register write must not drop
			// theirs.
			for (unsigned j = 0; j < 8; ++j)
				EXPECT_EQ(at(cpuRegs.HI, cpuRegs.LO, j), r.ref(p, at(oldHi, oldLo, j), j)) << r.name << " product " << j << " rd " << rd;
			if (rd != 0)
			{
				// rd gathers the even words of LO and HI, which hold products 0, 2, 4 and 6 or the
				// sums and differences stored there.
				EXPECT_EQ(gpr(rd).UL[0], cpuRegs.LO.UL[0]) << r.name;
				EXPECT_EQ(gpr(rd).UL[1], cpuRegs.HI.UL[0]) << r.name;
				EXPECT_EQ(gpr(rd).UL[2], cpuRegs.LO.UL[2]) << r.name;
				EXPECT_EQ(gpr(rd).UL[3], cpuRegs.HI.UL[2]) << r.name;
			}
			EXPECT_EQ(hex(gpr(0)), hex(reg(0, 0))) << r.name;
		}

	// Named edge: PHMSBH with h1 products 2*2 and h0 products 1*1.
	set(RS, words(0x00020001, 0, 0, 0));
	set(RT, words(0x00020001, 0, 0, 0));
	exec(mmi("PHMSBH", RS, RT, RD), "PHMSBH");
	// Products 0 and 1 are 1 and 4: word 0 is 4 - 1 = 3 and word 1 is ~4 = 0xFFFFFFFB.
	EXPECT_EQ(cpuRegs.LO.UL[0], 3u);
	EXPECT_EQ(cpuRegs.LO.UL[1], 0xFFFFFFFBu);
}

// ---- Divides --------------------------------------------------------------------------

TEST_F(EeMmi, WordDividesFollowTheScalarRules)
{
	struct Row
	{
		const char* name;
		uint32_t n, d;
		uint32_t quotient, remainder;
	};
	// Signed quotients round towards zero and the remainder takes the dividend's sign: -7 / 2 is
	// -3 remainder -1. A zero divisor gives quotient -1, or 1 for a negative dividend, and the
	// dividend as remainder; 0x80000000 / -1 keeps 0x80000000 with remainder 0.
	const Row rows[] = {
		{"PDIVW", 7, uint32_t(-2), uint32_t(-3), 1},
		{"PDIVW", uint32_t(-7), 2, uint32_t(-3), uint32_t(-1)},
		{"PDIVW", 5, 0, 0xFFFFFFFF, 5},
		{"PDIVW", uint32_t(-5), 0, 1, uint32_t(-5)},
		{"PDIVW", 0, 0, 0xFFFFFFFF, 0},
		{"PDIVW", 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
		{"PDIVW", 0x80000000, 1, 0x80000000, 0},
		{"PDIVUW", 0x80000000, 1, 0x80000000, 0},
		{"PDIVUW", 0xFFFFFFFF, 0x10, 0x0FFFFFFF, 0xF},
		{"PDIVUW", 0x80000000, 0, 0xFFFFFFFF, 0x80000000},
		{"PDIVUW", 7, 0xFFFFFFFF, 0, 7},
	};
	for (const Row& r : rows)
	{
		// Lane 1 divides a fixed pair, so the lanes show they are separate.
		set(RS, words(r.n, 0x11111111, 100, 0x22222222));
		set(RT, words(r.d, 0x33333333, 7, 0x44444444));
		const EeReg128 rdBefore = reg(0x1234, 0x5678);
		set(RD, rdBefore);
		exec(mmi(r.name, RS, RT, RD), r.name);
		// Results are sign-extended even for PDIVUW, so the unsigned quotient 0x80000000 appears
		// as 0xFFFFFFFF80000000.
		EXPECT_EQ(cpuRegs.LO.UD[0], sext32(r.quotient)) << r.name << " " << r.n << "/" << r.d;
		EXPECT_EQ(cpuRegs.HI.UD[0], sext32(r.remainder)) << r.name << " " << r.n << "/" << r.d;
		// The fixed pair is 100 / 7, that is 14 remainder 2, whatever lane 0 divides, including by
		// zero.
		EXPECT_EQ(cpuRegs.LO.UD[1], 14u) << r.name;
		EXPECT_EQ(cpuRegs.HI.UD[1], 2u) << r.name;
		EXPECT_EQ(hex(gpr(RD)), hex(rdBefore)) << r.name << " writes no register";
	}
}

TEST_F(EeMmi, PdivbwDividesFourWordsByOneHalfword)
{
	struct Row
	{
		// Taken as a signed halfword: 0xFFFF divides by -1 and 0x8000 by -32768, so 0x7FFFFFFF /
		// 0x8000 is -65535 (0xFFFF0001) remainder 32767.
		uint16_t divisor;
		uint32_t n[4];
		uint32_t quotient[4], remainder[4];
	};
	const Row rows[] = {
		{0xFFFF, {0x80000000, 5, uint32_t(-5), 0}, {0x80000000, uint32_t(-5), 5, 0}, {0, 0, 0, 0}},
		{0, {0x80000000, 5, uint32_t(-1), 0}, {1, 0xFFFFFFFF, 1, 0xFFFFFFFF}, {0x80000000, 5, uint32_t(-1), 0}},
		{0x0007, {100, uint32_t(-100), 6, 0x7FFFFFFF}, {14, uint32_t(-14), 0, 0x12492492}, {2, uint32_t(-2), 6, 1}},
		{0x8000, {0x80000000, 0x7FFFFFFF, uint32_t(-32768), 32767}, {0x10000, 0xFFFF0001, 1, 0}, {0, 32767, 0, 32767}},
	};
	for (const Row& r : rows)
	{
		set(RS, words(r.n[0], r.n[1], r.n[2], r.n[3]));
		set(RT, words(0xABCD0000u | r.divisor, 0x5555, 0x6666, 0x7777)); // only h0 counts
		exec(mmi("PDIVBW", RS, RT, RD), "PDIVBW");
		// Here all four words of LO and HI carry results, each only 32 bits wide, so nothing is
		// sign-extended into a neighbouring word.
		for (unsigned j = 0; j < 4; ++j)
		{
			EXPECT_EQ(cpuRegs.LO.UL[j], r.quotient[j]) << "divisor " << r.divisor << " word " << j;
			EXPECT_EQ(cpuRegs.HI.UL[j], r.remainder[j]) << "divisor " << r.divisor << " word " << j;
		}
	}
}

// ---- Register zero --------------------------------------------------------------------

TEST_F(EeMmi, DestinationZeroIsNeverWritten)
{
	// Names from the different groups above: arithmetic, compares, shifts, rearrangements, pixel
	// packing, HI/LO moves and multiplies.
	const char* names[] = {"PADDW", "PSUBSB", "PCEQH", "PABSW", "PSRAW", "PSLLVW", "PNOR", "PEXTLB", "PPACH",
		"PCPYUD", "PEXEW", "PPAC5", "PEXT5", "PLZCW", "QFSRV", "PMFHI", "PMFLO", "PMFHL", "PMULTW", "PMADDUW",
		"PMULTH", "PHMADH"};
	for (const char* name : names)
	{
		set(RS, words(0x80000001, 0x7FFFFFFF, 0xFFFFFFFF, 0x12345678));
		set(RT, words(0x00000003, 0xFFFF8000, 0x00010001, 0x87654321));
		// HI and LO are nonzero, so a move such as PMFHI or PMFLO that wrote to r0 would leave
		// something visible there.
		cpuRegs.HI = words(1, 2, 3, 4);
		cpuRegs.LO = words(5, 6, 7, 8);
		cpuRegs.sa = 3;
		exec(mmi(name, RS, RT, 0), name);
		EXPECT_EQ(hex(gpr(0)), hex(reg(0, 0))) << name;
	}
}
