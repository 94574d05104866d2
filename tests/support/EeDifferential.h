#pragma once

// The EE differential harness: the same guest code from the same registers
// and memory, once on the interpreter (the oracle) and once on the
// recompiler, then the whole architectural state and the data memory
// compared. A program is a list of instruction words placed at ProgramBase;
// both runs stop when the pc reaches the program's end (StopAddress), which
// the recompiler leaves through its exit stub.
//
// The documented divergences, which are not compared, are listed in
// EeRecDivergences.h.

#include "support/EeRandomAlu.h"
#include "support/EeRecDivergences.h"
#include "support/EeRecMachine.h"
#include "support/EeRecStopBlock.h"
#include "x86/ee/EeRecBlockCompiler.h"
#include "x86/ee/EeRecMmi.h"

#include "ee/FPU.h"
#include "ee/R5900Exceptions.h"
#include "x86emitter/CpuDetect.h"
#include "vu/VUmicro.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <random>
#include <vector>

// Host features hidden from the recompiler's choices while it lives (the
// translations read them at translation time).
class HostFeaturesOff
{
public:
	explicit HostFeaturesOff(uint32_t features)
		: m_saved(HostCpuCaps.Features)
	{
		HostCpuCaps.Features &= ~features;
	}
	~HostFeaturesOff() { HostCpuCaps.Features = m_saved; }
	HostFeaturesOff(const HostFeaturesOff&) = delete;
	HostFeaturesOff& operator=(const HostFeaturesOff&) = delete;

private:
	uint32_t m_saved;
};

class EeDifferential : public EeRecMachine
{
public:
	// Data the programs reach through a0.
	static constexpr uint32_t DataBase = 0x00100000;
	static constexpr uint32_t DataBytes = 0x1000;
	// Interpreted instructions at most (a program must stop well before);
	// a test of long loops may raise it.
	static constexpr unsigned StepLimit = 100000;
	unsigned m_stepLimit = StepLimit;
	// Executes of the recompiler at most.
	static constexpr unsigned ExecuteLimit = 100;

protected:
	struct State
	{
		EeRegisterFile regs;
		FpuRegisterFile fpu;
		std::vector<uint8_t> data;
		// The address error that ended the run ("" when none): address, kind, pc.
		std::string fault;
		// VU0's registers (COP2): VF, VI and ACC.
		struct Vu0
		{
			VuReg128 VF[32];
			VuRegisterSlot VI[32];
			VuReg128 ACC;
		} vu0;
	};

	void SetUp() override
	{
		EeRecMachine::SetUp();
		EeRecStopBlock::stopAddress = 0xFFFFFFFF;
		eeRecBlockCompiler = EeRecStopBlock::CompileOrStop;
		m_savedCpu = eeCpu;
		eeCpu = &eeRecompilerCpu; // write faults clear the recompiler's code
		eeNextEventCycle = FarAway;
	}

	void TearDown() override
	{
		eeRecBlockCompiler = recCompileBlock;
		eeCpu = m_savedCpu;
	}

	// Runs the program on both from the given start state (registers and data);
	// false (with a failure) when the interpreter did not reach the end.
	bool RunBoth(std::vector<uint32_t> program, const State& start, State& interpreted, State& recompiled)
	{
		const uint32_t stop = Close(program);
		Load(program, start);
		cpuRegs.pc = ProgramBase;
		unsigned steps = 0;
		interpreted.fault.clear();
		try
		{
			while (cpuRegs.pc != stop && steps++ < m_stepLimit)
				eeExecOne();
		}
		catch (const R5900Exception::BaseAddressError& e)
		{
			interpreted.fault = Describe(e);
		}
		if (cpuRegs.pc != stop && interpreted.fault.empty())
		{
			ADD_FAILURE() << "the interpreter did not reach the end, pc " << std::hex << cpuRegs.pc;
			return false;
		}
		const std::string fault = interpreted.fault;
		Save(interpreted);
		interpreted.fault = fault;
		ExecuteRecompiled(program, start, recompiled);
		return true;
	}

	// The recompiler's run alone, for code that does not do what the interpreter does.
	void RunRecompiled(std::vector<uint32_t> program, const State& start, State& recompiled)
	{
		Close(program);
		ExecuteRecompiled(program, start, recompiled);
	}

	// Every compared field; the failure names the first that differs.
	static void ExpectSame(const State& a, const State& b)
	{
		for (int i = 0; i < 32; ++i)
		{
			EXPECT_EQ(a.regs.GPR[i].UD[0], b.regs.GPR[i].UD[0]) << "GPR " << i << " low";
			EXPECT_EQ(a.regs.GPR[i].UD[1], b.regs.GPR[i].UD[1]) << "GPR " << i << " high";
		}
		EXPECT_EQ(a.regs.HI.UD[0], b.regs.HI.UD[0]) << "HI";
		EXPECT_EQ(a.regs.HI.UD[1], b.regs.HI.UD[1]) << "HI1";
		EXPECT_EQ(a.regs.LO.UD[0], b.regs.LO.UD[0]) << "LO";
		EXPECT_EQ(a.regs.LO.UD[1], b.regs.LO.UD[1]) << "LO1";
		EXPECT_EQ(a.regs.sa, b.regs.sa) << "SA";
		EXPECT_EQ(a.regs.pc, b.regs.pc) << "pc";
		EXPECT_EQ(a.regs.CP0.Status, b.regs.CP0.Status) << "Status";
		EXPECT_EQ(a.regs.CP0.Cause, b.regs.CP0.Cause) << "Cause";
		EXPECT_EQ(a.regs.CP0.EPC, b.regs.CP0.EPC) << "EPC";
		EXPECT_EQ(0, std::memcmp(a.fpu.fpr, b.fpu.fpr, sizeof(a.fpu.fpr))) << "FPU registers";
		EXPECT_EQ(a.fpu.fprc[31], b.fpu.fprc[31]) << "FCR31";
		EXPECT_EQ(0, std::memcmp(&a.fpu.ACC, &b.fpu.ACC, sizeof(a.fpu.ACC))) << "FPU ACC";
		EXPECT_TRUE(a.data == b.data) << "data memory";
		EXPECT_EQ(a.fault, b.fault) << "the address error";
		for (int i = 0; i < 32; ++i)
			EXPECT_EQ(0, std::memcmp(&a.vu0.VF[i], &b.vu0.VF[i], 16)) << "VU0 VF " << i;
		for (int i = 0; i < 32; ++i)
			EXPECT_EQ(a.vu0.VI[i].UL, b.vu0.VI[i].UL) << "VU0 VI " << i;
		EXPECT_EQ(0, std::memcmp(&a.vu0.ACC, &b.vu0.ACC, 16)) << "VU0 ACC";
	}

	// All of COP0 but Count, and the performance-counter control word.
	static void ExpectSameCop0(const State& a, const State& b)
	{
		for (int i = 0; i < 32; ++i)
		{
			if (i != 9)
				EXPECT_EQ(a.regs.CP0.r[i], b.regs.CP0.r[i]) << "COP0 register " << i;
		}
		EXPECT_EQ(a.regs.PERF.pccr, b.regs.PERF.pccr) << "PCCR";
	}

	struct NamedProgram
	{
		const char* name;
		std::vector<uint32_t> words;
	};

	// Each program on both from its own random start (one generator seeded
	// once); the end states compared.
	void RunEachAlike(const std::vector<NamedProgram>& programs, uint32_t seed)
	{
		std::mt19937 rng(seed);
		for (const NamedProgram& p : programs)
		{
			SCOPED_TRACE(p.name);
			const State start = RandomStart(rng);
			State interpreted, recompiled;
			ASSERT_TRUE(RunBoth(p.words, start, interpreted, recompiled));
			ExpectSame(interpreted, recompiled);
		}
	}

	// Instructions that load a 64-bit value into r as a known constant
	// (LUI, ORI and DSLL, each folded).
	static void LoadConst(std::vector<uint32_t>& words, uint32_t r, uint64_t v)
	{
		using namespace EeAsm;
		if (uint64_t(int64_t(int32_t(v))) == v)
		{
			words.push_back(lui(r, uint32_t(v >> 16) & 0xFFFF));
			words.push_back(ori(r, r, uint32_t(v) & 0xFFFF));
			return;
		}
		words.push_back(lui(r, uint32_t(v >> 48) & 0xFFFF));
		words.push_back(ori(r, r, uint32_t(v >> 32) & 0xFFFF));
		words.push_back(R(0x38, 0, r, r, 16)); // DSLL
		words.push_back(ori(r, r, uint32_t(v >> 16) & 0xFFFF));
		words.push_back(R(0x38, 0, r, r, 16));
		words.push_back(ori(r, r, uint32_t(v) & 0xFFFF));
	}

	// Runs the words three times from a random start: the operands (register:
	// value) in the start registers (unknown to the recompiler), loaded as
	// constants first (known), and every other one loaded (mixed); compares
	// the two runs and hands the interpreter's end state to `check`.
	void RunWithOperandsKnownOrNot(std::mt19937& rng, const std::map<uint32_t, uint64_t>& operands,
		const std::vector<uint32_t>& words, const std::function<void(const State&)>& check)
	{
		for (int form = 0; form < 3; ++form)
		{
			SCOPED_TRACE(form == 0 ? "operands unknown" : form == 1 ? "operands known"
																	: "operands mixed");
			State start = RandomStart(rng);
			std::vector<uint32_t> program;
			int n = 0;
			for (const auto& operand : operands)
			{
				if (form == 1 || (form == 2 && n++ % 2 == 0))
					LoadConst(program, operand.first, operand.second);
				else
					start.regs.GPR[operand.first].UD[0] = operand.second;
			}
			program.insert(program.end(), words.begin(), words.end());
			State interpreted, recompiled;
			if (!RunBoth(program, start, interpreted, recompiled))
				return;
			check(interpreted);
			ExpectSame(interpreted, recompiled);
		}
	}

	// A start state: registers random, a0 at the data area, data random.
	static State RandomStart(std::mt19937& rng)
	{
		State s;
		std::memset(&s.regs, 0, sizeof(s.regs));
		std::memset(&s.fpu, 0, sizeof(s.fpu));
		std::memset(&s.vu0, 0, sizeof(s.vu0));
		for (int i = 1; i < 32; ++i)
			for (int w = 0; w < 4; ++w)
				s.regs.GPR[i].UL[w] = rng();
		s.regs.GPR[EeAsm::a0].UD[0] = DataBase;
		s.data.resize(DataBytes);
		for (uint8_t& b : s.data)
			b = uint8_t(rng());
		return s;
	}

	// Random straight-line instructions the interpreter cannot fault on:
	// register and immediate arithmetic, logic and shifts, moves, the
	// shift-amount moves, SYNC and PREF, and loads and stores through a0 within
	// the data area. Register a0 is never written.
	static std::vector<uint32_t> RandomStream(std::mt19937& rng, unsigned count)
	{
		using namespace EeAsm;
		auto reg = [&rng] {
			uint32_t r;
			do
				r = 2 + rng() % 30;
			while (r == a0);
			return r;
		};
		auto anyReg = [&rng] { return uint32_t(rng() % 32); };
		std::vector<uint32_t> words;
		for (unsigned i = 0; i < count; ++i)
		{
			const uint32_t rd = reg(), rs = anyReg(), rt = anyReg();
			const uint32_t imm = rng() & 0xFFFF;
			const uint32_t offset = (rng() % (DataBytes / 16)) * 16;
			switch (rng() % 17)
			{
				case 0: words.push_back(R(0x21, rs, rt, rd)); break;             // ADDU
				case 1: words.push_back(R(0x23, rs, rt, rd)); break;             // SUBU
				case 2: words.push_back(R(0x24 + rng() % 4, rs, rt, rd)); break; // AND, OR, XOR, NOR
				case 3: words.push_back(R(0x2A + rng() % 2, rs, rt, rd)); break; // SLT, SLTU
				case 4: words.push_back(I(9, rs, rd, imm)); break;               // ADDIU
				case 5: words.push_back(I(12 + rng() % 3, rs, rd, imm)); break;  // ANDI, ORI, XORI
				case 6: words.push_back(lui(rd, imm)); break;
				case 7: words.push_back(R(rng() % 2 ? 0 : 3, 0, rt, rd, rng() % 32)); break;      // SLL, SRA
				case 8: words.push_back(R(0x38 + (rng() % 2) * 4, 0, rt, rd, rng() % 32)); break; // DSLL, DSLL32
				case 9: words.push_back(I(0x23, a0, rd, offset)); break;                          // LW
				case 10: words.push_back(I(0x2B, a0, rt, offset)); break;                         // SW
				case 11: words.push_back(I(0x37, a0, rd, offset)); break;                         // LD
				case 12: words.push_back(I(0x1E, a0, rd, offset)); break;                         // LQ
				case 13: words.push_back(R(0x0A + rng() % 2, rs, rt, rd)); break;                 // MOVZ, MOVN
				case 14:                                                                          // MFSA, MTSA, MTSAB, MTSAH
				{
					const uint32_t sa[] = {R(0x28, 0, 0, rd), R(0x29, rs, 0, 0), I(1, rs, 24, imm), I(1, rs, 25, imm)};
					words.push_back(sa[rng() % 4]);
					break;
				}
				case 15: words.push_back(rng() % 2 ? 0x0000000Fu : I(0x33, a0, rt, offset)); break; // SYNC, PREF
				case 16: EeRandomAlu::Append(rng, words); break;
			}
		}
		return words;
	}

	// Random loads and stores of every width through a0 at offsets across the
	// whole data page (its first and last words included), at every alignment:
	// now and then one off its boundary, which ends the run with the
	// interpreter's address error. Between them a few straight-line instructions.
	static std::vector<uint32_t> RandomAccesses(std::mt19937& rng, unsigned count)
	{
		using namespace EeAsm;
		// Opcode and access width in bytes: LB LBU LH LHU LW LWU LD LQ SB SH SW SD SQ LWL LWR SWL SWR.
		static const uint32_t ops[][2] = {{0x20, 1}, {0x24, 1}, {0x21, 2}, {0x25, 2}, {0x23, 4}, {0x27, 4}, {0x37, 8},
			{0x1E, 16}, {0x28, 1}, {0x29, 2}, {0x2B, 4}, {0x3F, 8}, {0x1F, 16}, {0x22, 1}, {0x26, 1}, {0x2A, 1},
			{0x2E, 1}};
		std::vector<uint32_t> words;
		for (unsigned i = 0; i < count; ++i)
		{
			if (rng() % 4 == 0)
			{
				words.push_back(RandomStream(rng, 1)[0]);
				continue;
			}
			const auto& op = ops[rng() % 17];
			uint32_t offset;
			switch (rng() % 4)
			{
				case 0: offset = 0; break;
				case 1: offset = DataBytes - 16 + (rng() % 16); break; // the page's last bytes
				default: offset = rng() % DataBytes; break;
			}
			offset &= ~(op[1] - 1);
			if (op[1] > 1 && op[1] < 16 && rng() % 12 == 0)
				offset |= 1 + rng() % (op[1] - 1); // off its boundary
			if (offset + op[1] > DataBytes && op[1] < 16)
				offset = DataBytes - op[1];
			uint32_t rt = rng() % 32;
			if (rt == a0)
				rt = 0;
			words.push_back(I(op[0], a0, rt, offset));
		}
		return words;
	}

	// Random forward control flow: straight-line runs (RandomStream) cut by
	// conditional branches of every kind, likely and linking forms included,
	// J, JAL, and JR/JALR to computed targets, each with a random straight-line
	// delay slot that sometimes rewrites the branch's own operand. Every target
	// lies ahead, so each program ends. Branch operands come from t0-t3, r0
	// and r31; the start state should give them signs and zeros (BranchStart).
	static std::vector<uint32_t> RandomBranches(std::mt19937& rng, unsigned count)
	{
		using namespace EeAsm;
		const uint32_t t3 = 11;
		const uint32_t operands[] = {zero, t0, t1, t2, t3, ra};
		auto operand = [&] { return operands[rng() % 6]; };
		std::vector<uint32_t> words;
		while (words.size() < count)
		{
			const unsigned at = unsigned(words.size());
			if (rng() % 3 != 0 || count - at < 6)
			{
				const std::vector<uint32_t> one = RandomStream(rng, 1);
				words.push_back(one[0]);
				continue;
			}
			// A target ahead: past the delay slot, at most to the program's end.
			const int32_t ahead = int32_t(1 + rng() % (count - at - 2));
			const uint32_t rs = operand(), rt = rng() % 4 ? operand() : rs;
			const uint32_t kind = rng() % 20;
			if (kind < 16)
			{
				static const uint32_t primaries[] = {4, 5, 6, 7, 20, 21, 22, 23};
				static const uint32_t regimms[] = {0, 1, 2, 3, 16, 17, 18, 19};
				words.push_back(kind < 8 ? I(primaries[kind], rs, kind % 4 < 2 ? rt : 0, uint32_t(ahead))
										 : RegImm(regimms[kind - 8], rs, ahead));
			}
			else
			{
				const uint32_t target = ProgramBase + 4 * (at + 1 + uint32_t(ahead));
				if (kind < 18)
					words.push_back(kind == 16 ? j(target) : jal(target));
				else
				{
					words.push_back(ori(t3, zero, target)); // ahead by one more
					words.push_back(kind == 18 ? jr(t3) : jalr(rng() % 2 ? t3 : t2, t3));
				}
			}
			// The delay slot: now and then it rewrites the branch's operand.
			std::vector<uint32_t> slot = RandomStream(rng, 1);
			if (rng() % 4 == 0 && rs != zero)
				slot[0] = addiu(rs, rs, int32_t(rng() % 5) - 2);
			words.push_back(slot[0]);
		}
		// A branch or jump to a register jump lands on the ORI that sets its target instead.
		for (size_t i = 0; i < words.size(); ++i)
		{
			const uint32_t w = words[i], op = w >> 26;
			if (op == 13 && i + 1 < words.size() && IsRegisterJump(words[i + 1]))
			{
				const size_t target = ((w & 0xFFFF) - ProgramBase) / 4;
				if (target < words.size() && IsRegisterJump(words[target]))
					words[i] = w - 4;
				continue;
			}
			const bool jump = op == 2 || op == 3;
			if (!jump && op != 1 && !(op >= 4 && op <= 7) && !(op >= 20 && op <= 23))
				continue;
			const size_t target = jump ? ((w & 0x03FFFFFF) << 2) / 4 - ProgramBase / 4 : i + 1 + int16_t(w & 0xFFFF);
			if (target >= words.size() || !IsRegisterJump(words[target]))
				continue;
			words[i] = jump ? (w & 0xFC000000) | ((w & 0x03FFFFFF) - 1) : (w & 0xFFFF0000) | ((w - 1) & 0xFFFF);
		}
		return words;
	}

	// Random MMI and scalar instructions over a pool of five registers that
	// holds $1: 128-bit MMI results (left in XMM registers) followed by 64-bit
	// writes of the same register (register, immediate and shift forms and
	// their folds, the rd of MULT and MADD, HI/LO and SA moves, the links of
	// JAL and JALR), and constants (LUI) kept across the MMI ops that write
	// HI and LO. `base` is the guest address of the stream's first word.
	static std::vector<uint32_t> RandomMmiScalarMix(std::mt19937& rng, unsigned count, uint32_t base)
	{
		using namespace EeAsm;
		static const uint32_t pool[] = {0, 1, 8, 9, 10};
		auto reg = [&rng] { return pool[rng() % 5]; };
		static const uint32_t mmiOps[] = {
			mmiWord(MMI_FN_MMI2, 0x0E), mmiWord(MMI_FN_MMI3, 0x12), mmiWord(MMI_FN_MMI0, 0x00), // PCPYLD, POR, PADDW
			mmiWord(MMI_FN_MMI0, 0x12), mmiWord(MMI_FN_MMI1, 0x1B), mmiWord(MMI_FN_MMI3, 0x0E), // PEXTLW, QFSRV, PCPYUD
			mmiWord(MMI_FN_MMI2, 0x08), mmiWord(MMI_FN_MMI2, 0x09), mmiWord(0x30, 0),           // PMFHI, PMFLO, PMFHL.LW
			mmiWord(MMI_FN_MMI3, 0x08), mmiWord(MMI_FN_MMI3, 0x09), mmiWord(0x31, 0),           // PMTHI, PMTLO, PMTHL.LW
			mmiWord(MMI_FN_MMI2, 0x0C), mmiWord(MMI_FN_MMI2, 0x00), mmiWord(MMI_FN_MMI2, 0x1C), // PMULTW, PMADDW, PMULTH
			mmiWord(MMI_FN_MMI2, 0x10), mmiWord(MMI_FN_MMI2, 0x11),                             // PMADDH, PHMADH
		};
		const uint32_t t3 = 11, mmi = 0x1Cu << 26;
		std::vector<uint32_t> words;
		while (words.size() < count)
		{
			const uint32_t rd = reg(), rs = reg(), rt = reg();
			const uint32_t imm = rng() & 0xFFFF, next = base + 4 * uint32_t(words.size());
			if (rng() % 5 < 2)
			{
				words.push_back(mmiOps[rng() % (sizeof(mmiOps) / sizeof(mmiOps[0]))] | rs << 21 | rt << 16 | rd << 11);
				continue;
			}
			switch (rng() % 15)
			{
				case 0: words.push_back(R(0x21, rs, rt, rd)); break; // ADDU
				case 1: words.push_back(R(0x2D, rs, rt, rd)); break; // DADDU
				case 2: words.push_back(R(0x25, rs, rt, rd)); break; // OR
				case 3: words.push_back(R(0x2A, rs, rt, rd)); break; // SLT
				case 4: words.push_back(I(9, rs, rd, imm)); break;   // ADDIU
				case 5: words.push_back(I(13, rs, rd, imm)); break;  // ORI
				case 6: words.push_back(lui(rd, imm)); break;
				case 7: words.push_back(R(rng() % 2 ? 0x00 : 0x3C, 0, rt, rd, rng() % 32)); break; // SLL, DSLL32
				case 8: words.push_back(R(0x18, rs, rt, rd)); break;                               // MULT
				case 9: words.push_back(mmi | R(0x00, rs, rt, rd)); break;                         // MADD
				case 10: words.push_back(R(rng() % 2 ? 0x10 : 0x12, 0, 0, rd)); break;             // MFHI, MFLO
				case 11: words.push_back(R(0x28, 0, 0, rd)); break;                                // MFSA
				case 12: words.push_back(R(0x0A + rng() % 2, rs, rt, rd)); break;                  // MOVZ, MOVN
				case 13:                                                                           // JAL past its delay slot
					words.push_back(jal(next + 8));
					words.push_back(nop());
					break;
				case 14: // JALR past its delay slot
					words.push_back(ori(t3, zero, (next + 12) & 0xFFFF));
					words.push_back(jalr(rd, t3));
					words.push_back(nop());
					break;
			}
		}
		return words;
	}

	static bool IsRegisterJump(uint32_t w)
	{
		return (w >> 26) == 0 && ((w & 0x3F) == 8 || (w & 0x3F) == 9);
	}

	// RandomStart with the branch operands t0-t3 and r31 set to values whose
	// sign and zero tests differ: 0, +-1, high-word-only and low-word-only values.
	static State BranchStart(std::mt19937& rng)
	{
		State s = RandomStart(rng);
		const uint64_t values[] = {0, 1, ~0ull, 0x100000000ull, 0x80000000ull, 0xFFFFFFFF00000000ull, 2};
		for (uint32_t reg : {uint32_t(EeAsm::t0), uint32_t(EeAsm::t1), uint32_t(EeAsm::t2), 11u, uint32_t(EeAsm::ra)})
			if (rng() % 4)
				s.regs.GPR[reg].UD[0] = values[rng() % 7];
		return s;
	}

private:
	R5900CpuTable* m_savedCpu = nullptr;

	static std::string Describe(const R5900Exception::BaseAddressError& e)
	{
		char text[64];
		std::snprintf(text, sizeof(text), "%08x %s pc %08x", e.faultAddress, e.isStore ? "store" : "load",
			e.registerSnapshot.pc);
		return text;
	}

	// A jump to the end closes the last block, so the recompiler does not run on
	// past it; returns the end.
	static uint32_t Close(std::vector<uint32_t>& program)
	{
		const uint32_t stop = ProgramBase + 4 * uint32_t(program.size() + 2);
		program.push_back(EeAsm::j(stop));
		program.push_back(EeAsm::nop());
		EeRecStopBlock::stopAddress = stop;
		return stop;
	}

	void ExecuteRecompiled(const std::vector<uint32_t>& program, const State& start, State& recompiled)
	{
		eeRecExitRequest = 0;
		eeRecResetNow();
		Load(program, start);
		cpuRegs.pc = ProgramBase;
		std::string fault;
		try
		{
			// The self-check exits leave Execute with the pc at the block to recompile.
			for (unsigned runs = 0; cpuRegs.pc != EeRecStopBlock::stopAddress && runs < ExecuteLimit; ++runs)
				eeRecompilerCpu.Execute();
		}
		catch (const R5900Exception::BaseAddressError& e)
		{
			fault = Describe(e);
		}
		Save(recompiled);
		recompiled.fault = fault;
	}

	void Load(const std::vector<uint32_t>& program, const State& start)
	{
		std::memcpy(&cpuRegs, &start.regs, sizeof(cpuRegs));
		std::memcpy(&fpuRegs, &start.fpu, sizeof(fpuRegs));
		std::memcpy(&eeMemBase->Main[DataBase], start.data.data(), start.data.size());
		std::memcpy(VU0.VF, start.vu0.VF, sizeof(VU0.VF));
		std::memcpy(VU0.VI, start.vu0.VI, sizeof(VU0.VI));
		VU0.ACC = start.vu0.ACC;
		// The interpreter's flag accumulators start from the registers.
		VU0.statusAccum = VU0.VI[REG_STATUS_FLAG].UL;
		VU0.macAccum = VU0.VI[REG_MAC_FLAG].UL;
		VU0.clipAccum = VU0.VI[REG_CLIP_FLAG].UL;
		VU0.pendingQ = VU0.VI[REG_Q];
		uint32_t addr = ProgramBase;
		for (uint32_t w : program)
		{
			poke32(addr, w);
			addr += 4;
		}
		eeNextEventCycle = cpuRegs.cycle + FarAway;
		// The lazy counters and the cycle remainder start alike on both runs.
		cop0LastCountCycle = perfLastCycle[0] = perfLastCycle[1] = cpuRegs.cycle;
		interpCycleEighths = 0;
	}

	static void Save(State& s)
	{
		std::memcpy(&s.regs, &cpuRegs, sizeof(s.regs));
		std::memcpy(&s.fpu, &fpuRegs, sizeof(s.fpu));
		s.data.assign(&eeMemBase->Main[DataBase], &eeMemBase->Main[DataBase] + DataBytes);
		std::memcpy(s.vu0.VF, VU0.VF, sizeof(VU0.VF));
		std::memcpy(s.vu0.VI, VU0.VI, sizeof(VU0.VI));
		s.vu0.ACC = VU0.ACC;
	}
};
