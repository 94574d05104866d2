// COP2 (VU0 macro mode) in the EE recompiler against the EE interpreter with
// the VU0 macro interpreter: GNU as words and random macro sequences from one
// state under every clamp mode and with SSE4.1 masked, cpuRegs and VU0
// compared; the named cases of the transfers, the frame and the branches.

#include "support/ConsoleCapture.h"
#include "support/EeDifferential.h"
#include "support/VuRandomUpper.h"
#include "support/VuRecompilerModes.h"
#include "support/VuTestUnit.h"
#include "support/ZavedErDifferentialFixture.h"

#include "settings/Config.h"
#include "vif/Vif.h"
#include "vu/VUmicro.h"

#include "x86emitter/CpuDetect.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
	using namespace EeAsm;

	// Small encoders build COP2 instruction words, and the EeRecCop2 fixture feeds them to both
	// engines. A test gets a seeded State from Start, adjusts it, and passes it with the words to
	// ExpectAlike, which runs both engines once per mode, hands the two results to an optional
	// callback, aligns the flags and compares what is left. VIF1's status, the micro memories and
	// VU1 lie outside State, so both runs share them and the tests must set them up themselves.
	// Two tests need extra care here: the CMSAR1 test bypasses ExpectAlike because VU1 keeps its
	// count from run to run.
	constexpr uint32_t Cop2 = 18u << 26;
	// The fields sit at bits 21, 16 and 11, with the interlock in bit 0. Qmfc2(2, 1, true) gives
	// 0x48000000 | 0x200000 | 0x20000 | 0x800 | 1 = 0x48220801, the qmfc2.i word in the table
	// below.
	uint32_t Move(uint32_t rs, uint32_t rt, uint32_t rd, bool interlock = false) { return Cop2 | rs << 21 | rt << 16 | rd << 11 | (interlock ? 1 : 0); }
	uint32_t Qmfc2(uint32_t rt, uint32_t vf, bool i = false) { return Move(1, rt, vf, i); }
	uint32_t Cfc2(uint32_t rt, uint32_t vi, bool i = false) { return Move(2, rt, vi, i); }
	uint32_t Qmtc2(uint32_t rt, uint32_t vf, bool i = false) { return Move(5, rt, vf, i); }
	uint32_t Ctc2(uint32_t rt, uint32_t vi, bool i = false) { return Move(6, rt, vi, i); }
	// A VU word in the COP2 operation form.
	uint32_t Op(uint32_t vuWord) { return Cop2 | 1u << 25 | (vuWord & 0x1FFFFFF); }

	// As GNU as (-march=r5900) encodes them.
	struct GnuWord
	{
		const char* text;
		uint32_t word;
	};
	// Each word also serves as the seed of its own start state, so adding or reordering entries
	// leaves the inputs of the others unchanged.
	const GnuWord GnuWords[] = {
		{"vadd.xyz $vf1,$vf2,$vf3", 0x4bc31068},
		{"vmaddw.x $vf4,$vf5,$vf6w", 0x4b06290b},
		{"vdiv $Q,$vf1x,$vf2y", 0x4a820bbc},
		{"qmfc2.i $2,$vf1", 0x48220801},
		{"qmfc2 $3,$vf4", 0x48232000},
		{"qmtc2 $4,$vf5", 0x48a42800},
		{"qmtc2.i $5,$vf6", 0x48a53001},
		{"ctc2 $6,$vi16", 0x48c68000},
		{"cfc2 $7,$vi16", 0x48478000},
		{"cfc2 $9,$vi20", 0x4849a000},
		{"cfc2 $10,$vi5", 0x484a2800},
		{"ctc2 $11,$vi5", 0x48cb2800},
		{"vaddq.xyzw $vf7,$vf1,$Q", 0x4be009e0},
		{"vmul.xyzw $vf8,$vf1,$vf2", 0x4be20a2a},
		{"vsub.w $vf9,$vf8,$vf1", 0x4a21426c},
		{"vmaddax.xyzw $ACC,$vf1,$vf2x", 0x4be208bc},
		{"vclipw.xyz $vf1,$vf2w", 0x4bc209ff},
		{"vmove.xyzw $vf10,$vf1", 0x4bea0b3c},
		{"vmr32.xyzw $vf11,$vf2", 0x4beb133d},
		{"vitof4.xyzw $vf12,$vf1", 0x4bec093d},
		{"vftoi0.xyzw $vf13,$vf2", 0x4bed117c},
		{"viadd $vi1,$vi2,$vi3", 0x4a031070},
		{"viaddi $vi4,$vi1,-3", 0x4a040f72},
		{"vmtir $vi5,$vf1x", 0x4a050bfc},
		{"vmfir.xyzw $vf14,$vi5", 0x4bee2bfd},
		{"vnop", 0x4a0002ff},
		{"vwaitq", 0x4a0003bf},
		{"vopmula.xyz $ACC,$vf1,$vf2", 0x4bc20afe},
		{"vopmsub.xyz $vf15,$vf3,$vf4", 0x4bc41bee},
		{"vmax.xyzw $vf16,$vf1,$vf2", 0x4be20c2b},
		{"vmini.xyzw $vf17,$vf1,$vf2", 0x4be20c6f},
		{"vabs.xyzw $vf18,$vf2", 0x4bf211fd},
		{"vmulq.xyzw $vf19,$vf1,$Q", 0x4be00cdc},
		{"vmuli.xyzw $vf20,$vf1,$I", 0x4be00d1e},
		{"bc2f +2 (VU1 idle: taken)", 0x49000002},
	};

	// Holds what the tests share: the start state, the run over the modes, and the host features
	// and recompiler settings to put back afterwards.
	class EeRecCop2 : public EeDifferential
	{
	protected:
		void SetUp() override
		{
			EeDifferential::SetUp();
			VuTest::ResetMachine(); // VU memories
			HostCpuCaps.Identify();
			// Saved after Identify, so TearDown restores the detected features and not a set
			// masked by a mode.
			m_savedCaps = HostCpuCaps.Features;
			m_savedRecompiler = EmuConfig.Cpu.Recompiler;
			// The BC2 branches take their condition from this status, so a leftover value would
			// change which way they go.
			vif1Regs.stat = 0;
			VU0.VI[REG_VPU_STAT].UL = 0;
		}

		void TearDown() override
		{
			HostCpuCaps.Features = m_savedCaps;
			// Also undoes the setting that the CMSAR1 test writes directly.
			EmuConfig.Cpu.Recompiler = m_savedRecompiler;
			vif1Regs.stat = 0;
			VU0.VI[REG_VPU_STAT].UL = 0;
			EeDifferential::TearDown();
		}

		// Registers random, VU0 with exact-arithmetic values, VI[1-15]
		// random 16-bit values, the flags random in their widths.
		static State Start(uint32_t seed)
		{
			// The same seed gives the same state, so a failing case can be repeated from its
			// trace.
			std::mt19937 rng(seed);
			State s = RandomStart(rng);
			KvTest::VuRandomUpper values(seed);
			VuRegisters vu;
			std::memset(&vu, 0, sizeof(vu));
			values.FillRegisters(vu);
			std::memcpy(s.vu0.VF, vu.VF, sizeof(vu.VF));
			s.vu0.ACC = vu.ACC;
			// Starts at 1 because VI0 is the constant zero register.
			for (int i = 1; i < 16; ++i)
				s.vu0.VI[i].UL = rng() & 0xFFFF;
			s.vu0.VI[REG_STATUS_FLAG].UL = rng() & 0xFC0; // the sticky bits
			s.vu0.VI[REG_MAC_FLAG].UL = rng() & 0xFFFF;
			s.vu0.VI[REG_CLIP_FLAG].UL = rng() & 0xFFFFFF;
			s.vu0.VI[REG_I].UL = vu.VI[REG_I].UL;
			s.vu0.VI[REG_Q].UL = vu.VI[REG_Q].UL;
			// What QMTC2 moves in stays exact too.
			for (uint32_t r = 8; r < 16; ++r)
				for (int w = 0; w < 4; ++w)
					s.regs.GPR[r].UL[w] = values.Value();
			// These are the CTC2 sources of the random sequences, and the integer registers they
			// go to are 16 bits wide. Only the low word is cut; the upper words stay random.
			for (uint32_t r = 16; r < 24; ++r)
				s.regs.GPR[r].UL[0] &= 0xFFFF;
			return s;
		}

		// Runs both under every clamp mode and host feature set; `fix` may
		// align a documented divergence (after checking it) before the compare.
		void ExpectAlike(const std::vector<uint32_t>& program, const State& start,
			const std::function<void(State& interpreted, State& recompiled)>& fix = nullptr)
		{
			KvTest::VuRecompilerModeScope scope;
			for (const KvTest::VuRecompilerMode& m : KvTest::VuRecompilerModes())
			{
				SCOPED_TRACE(m.name);
				scope.Apply(m);
				State interpreted, recompiled;
				// A failed assertion leaves this helper only. The caller goes on, and
				// m_interpreted and m_recompiled still hold the last mode that finished.
				ASSERT_TRUE(RunBoth(program, start, interpreted, recompiled));
				// Comes before the flags are aligned, so a callback sees the raw flags of both
				// engines and can check where they differ.
				if (fix)
					fix(interpreted, recompiled);
				EeRecDivergence::AlignCop2Flags(program, interpreted.vu0.VI, recompiled.vu0.VI);
				ExpectSame(interpreted, recompiled);
				// Overwritten in each mode: after the loop these hold the last mode's results,
				// with the flags already aligned.
				m_interpreted = interpreted;
				m_recompiled = recompiled;
			}
		}

		State m_interpreted, m_recompiled;
		uint32_t m_savedCaps = 0;
		RecompilerSettings m_savedRecompiler;
	};
} // namespace

TEST_F(EeRecCop2, GnuAsWordsMatchTheInterpreter)
{
	for (const GnuWord& w : GnuWords)
	{
		SCOPED_TRACE(w.text);
		// For bc2f +2 at word 0 the target is word 0 + 1 + 2 = 3, the addiu. Taken or not, the
		// path ends on the same instruction.
		ExpectAlike({w.word, nop(), nop(), addiu(t0, t0, 1)}, Start(w.word));
	}
}

TEST_F(EeRecCop2, NamedCases)
{
	// The check gets both states by reference and runs before the comparison. Most checks assert
	// one engine's value and leave it to ExpectSame to hold the other to it.
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;
		std::function<void(State&)> setup;
		std::function<void(State& interpreted, State& recompiled)> check;
	};
	const auto gpr = [](const State& s, uint32_t r) { return s.regs.GPR[r].UD[0]; };
	const Case cases[] = {
		{"CFC2 of status after CTC2 of 0x0C3",
			{addiu(t0, zero, 0xC3), Ctc2(t0, REG_STATUS_FLAG), Cfc2(t1, REG_STATUS_FLAG), Cfc2(t2, 5), Cfc2(a1, REG_CLIP_FLAG)},
			[](State& s) { s.vu0.VI[REG_CLIP_FLAG].UL = 0x800001; },
			[&](State& i, State&) {
				EXPECT_EQ(gpr(i, t1), 0xC3u);
				EXPECT_EQ(gpr(i, t2), i.vu0.VI[5].UL);
				EXPECT_EQ(gpr(i, a1), 0x800001u);
			}},
		{"VCLIP after CTC2 of 0 to the clip flag shifts from 0",
			{Ctc2(zero, REG_CLIP_FLAG), Op(0x4bc209ff)},
			[](State& s) {
				// All ones at the start make a missed CTC2 visible: shifting by six would give
				// 0xFFFFC1 instead of 1.
				s.vu0.VI[REG_CLIP_FLAG].UL = 0xFFFFFF;
				s.vu0.VF[1].UL[0] = 0x40A00000; // 5, above +w
				// Zero lies within plus and minus w, so y and z add no clip bits and only the +x
				// bit is set.
				s.vu0.VF[1].UL[1] = s.vu0.VF[1].UL[2] = 0;
				s.vu0.VF[2].UL[3] = 0x3F800000;
			},
			[](State& i, State&) { EXPECT_EQ(i.vu0.VI[REG_CLIP_FLAG].UL, 0x1u); }},
		{"CFC2 of a register from 16 copies bit 31 up",
			{Cfc2(t1, REG_I)}, [](State& s) { s.vu0.VI[REG_I].UL = 0xBF800000; },
			[&](State& i, State&) { EXPECT_EQ(gpr(i, t1), 0xFFFFFFFFBF800000ull); }},
		{"CTC2 to R ORs 0x3F800000 in (recompiler only)",
			{lui(t0, 0x12), ori(t0, t0, 0x3456), Ctc2(t0, REG_R)}, nullptr,
			[](State& i, State& r) {
				EXPECT_EQ(r.vu0.VI[REG_R].UL, 0x3F923456u);
				EXPECT_EQ(i.vu0.VI[REG_R].UL, 0x00123456u);
				// Copied over once both values are checked, so that the comparison still covers
				// all the other registers.
				r.vu0.VI[REG_R] = i.vu0.VI[REG_R];
			}},
		{"CTC2 to MAC, TPC and VPU-STAT changes nothing",
			{addiu(t0, zero, 0x55), Ctc2(t0, REG_MAC_FLAG), Ctc2(t0, REG_TPC), Ctc2(t0, REG_VPU_STAT)},
			[](State& s) { s.vu0.VI[REG_MAC_FLAG].UL = 0x1234; },
			[](State& i, State&) {
				EXPECT_EQ(i.vu0.VI[REG_MAC_FLAG].UL, 0x1234u);
				EXPECT_EQ(i.vu0.VI[REG_VPU_STAT].UL, 0u);
			}},
		{"CTC2 FBRST 0x202 resets both units and stores 0",
			{addiu(t0, zero, 0x202), Ctc2(t0, REG_FBRST)}, [](State& s) { s.vu0.VI[REG_FBRST].UL = 0x404; },
			[](State& i, State& r) {
				// 0x202 is bit 1 and bit 9, one reset bit per unit. The start value 0x404 is not
				// zero, so the 0 must come from the write.
				EXPECT_EQ(r.vu0.VI[REG_FBRST].UL, 0u);
				r.vu0.VI[REG_FBRST] = i.vu0.VI[REG_FBRST]; // stored before or after the reset
			}},
		{"CTC2 FBRST 0x40C stores 0x40C",
			{addiu(t0, zero, 0x40C), Ctc2(t0, REG_FBRST)}, nullptr,
			[](State& i, State&) { EXPECT_EQ(i.vu0.VI[REG_FBRST].UL, 0x40Cu); }},
		{"QMTC2 to VF0 and QMFC2/CFC2 to r0 do nothing",
			{Qmtc2(t0, 0), Qmfc2(zero, 3), Cfc2(zero, 5), Qmfc2(zero, 3, true)}, nullptr,
			[&](State& i, State&) {
				EXPECT_EQ(gpr(i, zero), 0u);
				// VF0 is the constant (0, 0, 0, 1), so its w must still read 1.0 after the QMTC2.
				EXPECT_EQ(i.vu0.VF[0].UL[3], 0x3F800000u);
			}},
		{"QMFC2 and QMTC2 move all 128 bits", {Qmfc2(t1, 3), Qmtc2(t2, 4)}, nullptr,
			[](State& i, State&) {
				EXPECT_EQ(0, std::memcmp(&i.regs.GPR[t1], &i.vu0.VF[3], 16));
				EXPECT_EQ(0, std::memcmp(&i.regs.GPR[t2], &i.vu0.VF[4], 16));
			}},
		{"VDIV writes Q to VI[22]", {Op(0x4a820bbc)},
			[](State& s) {
				s.vu0.VF[1].UL[0] = 0x40C00000; // 6
				s.vu0.VF[2].UL[1] = 0x40000000; // 2
			},
			[](State& i, State&) { EXPECT_EQ(i.vu0.VI[REG_Q].UL, 0x40400000u); }},
		{"VDIV by zero sets D in status, VSQRT of a negative I", {Op(0x4a820bbc), Cfc2(t1, REG_STATUS_FLAG), Op(0x4b2303bd)},
			[](State& s) {
				s.vu0.VF[1].UL[0] = 0x40C00000;
				s.vu0.VF[2].UL[1] = 0;
				s.vu0.VF[3].UL[2] = 0xC0800000; // -4
				s.vu0.VI[REG_STATUS_FLAG].UL = 0;
			},
			[&](State& i, State& r) {
				EXPECT_EQ(gpr(i, t1) & 0x20u, 0x20u);
				// 0x820 is D (0x20) plus its sticky copy (0x800).
				EXPECT_EQ(gpr(r, t1), 0x820u) << "D with its sticky bit";
				// The VSQRT replaces the D of the division with its own I (0x10), while the sticky
				// bits pile up: 0x10 + 0x400 + 0x800 = 0xC10.
				EXPECT_EQ(r.vu0.VI[REG_STATUS_FLAG].UL, 0xC10u) << "I, the sticky I and D";
				r.regs.GPR[t1] = i.regs.GPR[t1]; // the interpreter's sticky D lags
			}},
		{"VADDq reads Q from VI[22]", {Op(0x4be009e0)}, [](State& s) { s.vu0.VI[REG_Q].UL = 0x3F800000; },
			[](State& i, State&) { EXPECT_EQ(i.vu0.VF[7].F[0], i.vu0.VF[1].F[0] + 1.0f); }},
		{"VADD.x updates MAC and ORs the sticky bits into status", {Op(0x4b031068 & ~(7u << 21))},
			[](State& s) {
				s.vu0.VF[2].UL[0] = 0xBF800000; // -1 + 0: sign
				s.vu0.VF[3].UL[0] = 0;
				s.vu0.VI[REG_STATUS_FLAG].UL = 0x200; // sticky O
			},
			[](State& i, State& r) {
				// Bit 7 is the sign flag of x; the other fields are not written and leave their
				// bits clear.
				EXPECT_EQ(i.vu0.VI[REG_MAC_FLAG].UL, 0x80u);
				// 0x282 is S (0x2), sticky S (0x80) and the sticky O (0x200) set beforehand, which
				// the addition must not clear.
				EXPECT_EQ(r.vu0.VI[REG_STATUS_FLAG].UL & 0x3C2u, 0x282u) << "S and the sticky S, O kept";
			}},
		{"BC2FL with VU1 waiting skips its delay slot",
			{Cop2 | 8u << 21 | 2u << 16 | 2u, addiu(t0, zero, 1), addiu(t1, zero, 2)},
			[](State&) { vif1Regs.stat = 4; },
			[&](State& i, State&) {
				// t0 starts random, so "not 1" shows that the slot did not run. The branch is not
				// taken, and execution falls through to the write of t1.
				EXPECT_NE(gpr(i, t0), 1u);
				EXPECT_EQ(gpr(i, t1), 2u);
			}},
		{"BC2T with VU1 waiting runs its delay slot and branches",
			{Cop2 | 8u << 21 | 1u << 16 | 2u, addiu(t0, zero, 1), addiu(t1, zero, 2)},
			[](State&) { vif1Regs.stat = 4; },
			[&](State& i, State&) {
				EXPECT_EQ(gpr(i, t0), 1u);
				// The target is word 0 + 1 + 2 = 3, just past the write of t1.
				EXPECT_NE(gpr(i, t1), 2u);
			}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		State start = Start(7);
		if (c.setup)
			c.setup(start);
		// The check goes in as the fix callback, so it runs once in every mode.
		ExpectAlike(c.words, start, [&](State& i, State& r) { c.check(i, r); });
		// Not part of State, so the next case would otherwise still see VU1 waiting.
		vif1Regs.stat = 0;
	}
}

TEST_F(EeRecCop2, VcallmsStartsAMicroProgram)
{
	using namespace VuEnc;
	// At 0x200: IADDIU VI1, VI0, 7 with the E bit, then the delay-slot pair.
	for (uint32_t at = 0; at < Vu0MemorySize; at += 8)
		PutPair(VU0.microMemory, at, ZavedErDiff::UpperNop, ZavedErDiff::LowerNop);
	PutPair(VU0.microMemory, 0x200, ZavedErDiff::UpperNop | 1u << 30, LowerFields(0x08, 0, 1, 0, 7));
	State start = Start(3);
	// Counted in 8-byte pairs: 0x40 * 8 = 0x200, where the program lies.
	start.vu0.VI[REG_CMSAR0].UL = 0x40;
	// vcallms holds its address divided by 8 (0x238 >> 6 = 8), so it enters at byte 0x40 and runs
	// through the nop pairs up to 0x200. vcallmsr takes CMSAR0 and enters at 0x200 directly. Both
	// must leave 7 in VI1.
	for (uint32_t word : {0x4a000238u /* vcallms 0x40 */, 0x4a00d839u /* vcallmsr $vi27 */})
	{
		SCOPED_TRACE(word);
		ExpectAlike({word, Cfc2(t1, 1)}, start);
		EXPECT_EQ(m_recompiled.vu0.VI[1].UL, 7u);
		EXPECT_EQ(m_recompiled.regs.GPR[t1].UD[0], 7u);
	}
}

TEST_F(EeRecCop2, BadOpcodeIsLoggedOncePerCompilation)
{
	const uint32_t bad = Cop2 | 3u << 21; // rs 3 is undefined
	// One undefined word for each level of decoding: the rs field, the six-bit function code, and
	// the extended form.
	for (uint32_t word : {bad, Op(51), Op(0x3C | 50u << 6 | 3)})
	{
		SCOPED_TRACE(word);
		KvTest::ConsoleCapture capture;
		// Three rounds of a loop holding the word.
		ExpectAlike({addiu(t0, zero, 3), word, addiu(t0, t0, -1), bne(t0, zero, -3), nop()}, Start(5));
		const int perRun = capture.countStartingWith(L"Cop2 bad opcode: ");
		// One line per mode, since every mode compiles the loop anew. Logging at execution would
		// give three times as many.
		EXPECT_EQ(perRun, int(KvTest::VuRecompilerModes().size()));
	}
}

namespace
{
	// One lower macro op: the integer ops and moves between VF and VI, VMOVE,
	// VMR32, VLQI/VLQD, the R register ops.
	uint32_t RandomLower(KvTest::VuRandomUpper& pick)
	{
		using namespace VuEnc;
		// vi is the one kept off register 0, as it serves as the destination of the integer ops
		// and as the address register of the loads.
		const uint32_t vi = 1 + pick.Below(15), vj = pick.Below(16), vk = pick.Below(16);
		const uint32_t dest = pick.Dest();
		switch (pick.Below(8))
		{
			case 0:
			{
				static const uint32_t ops[] = {0x30, 0x31, 0x34, 0x35}; // IADD, ISUB, IAND, IOR
				return LowerSpecial(ops[pick.Below(4)], vj, vk, vi);
			}
			case 1: return LowerSpecial(0x32, vi, vj, pick.Below(32));                         // IADDI
			case 2: return LowerExt(pick.Below(2), 0x0C, dest, pick.Result(), pick.AnyReg());  // MOVE, MR32
			case 3: return LowerExt(0, 0x0F, pick.Below(4), vi, pick.AnyReg());                // MTIR
			case 4: return LowerExt(1, 0x0F, dest, pick.Result(), vj);                         // MFIR
			// Doubling the pick gives 0 or 2, the selectors of LQI and LQD. Both also change the
			// address register vi.
			case 5: return LowerExt(pick.Below(2) * 2, 0x0D, dest, pick.Result(), vi);         // LQI, LQD
			case 6: return LowerExt(2 + pick.Below(2), 0x10, pick.Below(4), 0, pick.AnyReg()); // RINIT, RXOR
			default: return LowerExt(pick.Below(2), 0x10, dest, pick.Result(), 0);             // RNEXT, RGET
		}
	}
} // namespace

TEST_F(EeRecCop2, RandomMacroSequences)
{
	for (uint32_t seed = 1; seed <= 12; ++seed)
	{
		SCOPED_TRACE(seed);
		KvTest::VuRandomUpper pick(seed * 977);
		std::vector<uint32_t> words;
		for (int n = 0; n < 24; ++n)
		{
			const uint32_t gprReg = 8 + pick.Below(8);
			// Five kinds get one chance in nine each; the default takes the other four, so upper
			// operations are the most frequent.
			switch (pick.Below(9))
			{
				case 0: words.push_back(Qmfc2(gprReg, pick.AnyReg(), pick.Below(2))); break;
				case 1: words.push_back(Qmtc2(gprReg, 1 + pick.Below(15))); break; // sources stay exact values
				case 2:
				{
					// Not status or MAC: their divergent bits would reach the GPRs.
					static const uint32_t readable[] = {1, 2, 3, 7, 15, REG_CLIP_FLAG, REG_R, REG_I, REG_Q};
					// The bound 9 must match the length of the table.
					words.push_back(Cfc2(gprReg, readable[pick.Below(9)], pick.Below(2)));
					break;
				}
				// No transfer here writes registers 16 to 23, so they keep their 16-bit start
				// values through the whole sequence.
				case 3: words.push_back(Ctc2(16 + pick.Below(8), 1 + pick.Below(15))); break; // 16-bit values
				case 4: words.push_back(Op(RandomLower(pick))); break;
				default: words.push_back(Op(pick.Word())); break;
			}
		}
		ExpectAlike(words, Start(seed));
	}
}

TEST_F(EeRecCop2, Cmsar1StartsVu1AndFbrstResetsIt)
{
	using namespace VuEnc;
	// At 0x100: IADDI VI1, VI1, 1 with the E bit: every start adds one.
	for (uint32_t at = 0; at < Vu1MemorySize; at += 8)
		PutPair(VU1.microMemory, at, ZavedErDiff::UpperNop, ZavedErDiff::LowerNop);
	PutPair(VU1.microMemory, 0x100, ZavedErDiff::UpperNop | 1u << 30, LowerSpecial(0x32, 1, 1, 1));
	// VU1 is not in State and is not reset between the two runs, so this counts the starts of both
	// engines together.
	VU1.VI[1].UL = 0;
	State start = Start(11);
	start.regs.GPR[t0].UD[0] = 0x100;
	EmuConfig.Cpu.Recompiler.vuOverflow = true;
	State interpreted, recompiled;
	// RunBoth is called directly because ExpectAlike would start VU1 again for every mode, and the
	// count below would depend on their number.
	ASSERT_TRUE(RunBoth({Ctc2(t0, REG_CMSAR1)}, start, interpreted, recompiled));
	ExpectSame(interpreted, recompiled);
	// 0 + 1 from the interpreter + 1 from the recompiler.
	EXPECT_EQ(VU1.VI[1].UL, 2u) << "started by both";
	EXPECT_EQ(VU0.VI[REG_VPU_STAT].UL & 0x100, 0u) << "VU1 ran to its end";

	// FBRST bit 9 resets VU1: VIF1's wait-for-VU bit goes.
	start.regs.GPR[t0].UD[0] = 0x200;
	vif1Regs.stat = 4;
	ASSERT_TRUE(RunBoth({Ctc2(t0, REG_FBRST)}, start, interpreted, recompiled));
	EXPECT_EQ(vif1Regs.stat & 4, 0u);
	// The states are not compared as a whole here, since the engines may hold different FBRST
	// values after a reset, as in the named case above.
	EXPECT_EQ(recompiled.vu0.VI[REG_FBRST].UL, 0u);
}

TEST_F(EeRecCop2, InterlockedTransfersWaitForVu0)
{
	using namespace VuEnc;
	// A VU0 program at 0: IADDIU VI2, VI0, 5 with the E bit, running when the
	// EE code starts. The interlock runs it to its end before the move.
	for (uint32_t at = 0; at < Vu0MemorySize; at += 8)
		PutPair(VU0.microMemory, at, ZavedErDiff::UpperNop, ZavedErDiff::LowerNop);
	PutPair(VU0.microMemory, 0, ZavedErDiff::UpperNop | 1u << 30, LowerFields(0x08, 0, 2, 0, 5));
	State start = Start(13);
	// Cleared so that the 5 read later can only come from the micro program.
	start.vu0.VI[2].UL = 0;
	start.vu0.VI[REG_TPC].UL = 0;
	// Bit 0 marks VU0 as running. The state is loaded for each run, so every run starts with the
	// program still pending at TPC 0.
	start.vu0.VI[REG_VPU_STAT].UL = 1;
	// The CTC2 writes VI4 and so leaves alone the VI2 that is checked.
	for (uint32_t word : {Cfc2(t1, 2, true), Qmfc2(t1, 3, true), Ctc2(a1, 4, true)})
	{
		SCOPED_TRACE(word);
		// The second CFC2 has no interlock of its own: it reads 5 only if the first word already
		// ran the program to its end.
		ExpectAlike({word, Cfc2(t2, 2)}, start);
		EXPECT_EQ(m_recompiled.regs.GPR[t2].UD[0], 5u);
		EXPECT_EQ(m_recompiled.vu0.VI[REG_VPU_STAT].UL & 1, 0u);
	}
}
