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
#include "x86/ee/EeRecBlockCompiler.h"

#include "ee/FPU.h"
#include "vu/VUmicro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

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

protected:
	struct State
	{
		EeRegisterFile regs;
		FpuRegisterFile fpu;
		std::vector<uint8_t> data;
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
		s_stop = 0xFFFFFFFF;
		eeRecBlockCompiler = CompileOrStop;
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
		// A jump to the end closes the last block, so the recompiler does not run on past it.
		const uint32_t stop = ProgramBase + 4 * uint32_t(program.size() + 2);
		program.push_back(EeAsm::j(stop));
		program.push_back(EeAsm::nop());
		s_stop = stop;
		Load(program, start);
		cpuRegs.pc = ProgramBase;
		unsigned steps = 0;
		while (cpuRegs.pc != stop && steps++ < m_stepLimit)
			eeExecOne();
		if (cpuRegs.pc != stop)
		{
			ADD_FAILURE() << "the interpreter did not reach the end, pc " << std::hex << cpuRegs.pc;
			return false;
		}
		Save(interpreted);

		eeRecExitRequest = 0;
		eeRecResetNow();
		Load(program, start);
		cpuRegs.pc = ProgramBase;
		eeRecompilerCpu.Execute();
		Save(recompiled);
		return true;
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
			SCOPED_TRACE(form == 0 ? "operands unknown" : form == 1 ? "operands known" : "operands mixed");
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
				case 7: words.push_back(R(rng() % 2 ? 0 : 3, 0, rt, rd, rng() % 32)); break; // SLL, SRA
				case 8: words.push_back(R(0x38 + (rng() % 2) * 4, 0, rt, rd, rng() % 32)); break; // DSLL, DSLL32
				case 9: words.push_back(I(0x23, a0, rd, offset)); break;         // LW
				case 10: words.push_back(I(0x2B, a0, rt, offset)); break;        // SW
				case 11: words.push_back(I(0x37, a0, rd, offset)); break;        // LD
				case 12: words.push_back(I(0x1E, a0, rd, offset)); break;        // LQ
				case 13: words.push_back(R(0x0A + rng() % 2, rs, rt, rd)); break; // MOVZ, MOVN
				case 14: // MFSA, MTSA, MTSAB, MTSAH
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

private:
	static inline uint32_t s_stop = 0xFFFFFFFF;
	R5900CpuTable* m_savedCpu = nullptr;

	// The program's end leaves Execute; everything else is compiled.
	static void CompileOrStop(uint32_t startpc)
	{
		if (startpc != s_stop)
		{
			recCompileBlock(startpc);
			return;
		}
		xWritePtr = eeRecWritePos;
		uint8_t* const code = xWritePtr;
		xWrite8(0xE9);
		xWrite32(uint32_t(uintptr_t(eeRecStubs.exit) - uintptr_t(xWritePtr + 4)));
		eeRecWritePos = xWritePtr;
		*eeRecSlotOf(startpc) = uint32_t(uintptr_t(code));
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
