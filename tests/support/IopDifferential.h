#pragma once

// Differential runs of R3000 code on the IOP interpreter (the oracle) and on
// the IOP recompiler from the same registers and memory: general registers,
// HI/LO, COP0 Status, the pc and the compared RAM range must agree.
//
// Divergences the recompiler is allowed, and so kept out of the compared
// programs:
// - LW of an address with bit 28 clear reads IOP RAM folded into 2 MB (a
//   speed trade): outside RAM (0x00800000 up, 0x20000000-0x7FFFFFFF) the
//   interpreter reads 0 or a hardware register, the recompiler RAM. Programs
//   load only from RAM addresses.
// - Cycles are charged at block exits, not per instruction: the cycle
//   counter and the point where a slice ends differ inside a block. Programs
//   end in an endless loop and run until both are in it.
// - A store that rewrites an instruction of the block that is running takes
//   effect when that block is next entered.
// - Untranslated instructions are reported once at translation time
//   ("psxUNK: %8.8x") instead of at every execution.
// - RFE also calls iopCheckInterrupts (timing only, no register differs).
// - RAM mirrors and the 0x00000000 / 0x80000000 / 0xA0000000 segments share
//   slots: code reached through another mirror or segment than the one it was
//   translated from runs that translation, whose links and jump targets keep
//   the first one's addresses. Programs run from one segment.
// - An arithmetic overflow of ADD/ADDI/SUB raises nothing in either.
// Both follow one rule for SYSCALL and BREAK in the delay slot of a branch
// not taken: BD set and EPC at the branch, as when it is taken.

#include "support/IopTestMachine.h"

#include "memory/vtlb.h"
#include "x86/iop/IopRecompiler.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace IopTest
{
	constexpr uint32_t DiffProgramBase = 0x1000;
	constexpr uint32_t DiffDataBase = 0x10000; // data area the programs address
	constexpr uint32_t DiffDataSize = 0x1000;

	struct IopCpuState
	{
		uint32_t gpr[34];
		uint32_t status, cause, epc;
		uint32_t pc;
		std::vector<uint8_t> data;
		std::vector<uint8_t> program;
	};

	inline IopCpuState CaptureIopState(size_t programBytes)
	{
		IopCpuState s;
		std::memcpy(s.gpr, iopRegs.gpr, sizeof(s.gpr));
		s.status = iopRegs.cp0[IopCop0_Status];
		s.cause = iopRegs.cp0[IopCop0_Cause];
		s.epc = iopRegs.cp0[IopCop0_Epc];
		s.pc = iopRegs.pc;
		s.data.assign(iopMem->Main + DiffDataBase, iopMem->Main + DiffDataBase + DiffDataSize);
		s.program.assign(iopMem->Main + DiffProgramBase, iopMem->Main + DiffProgramBase + programBytes);
		return s;
	}

	// The differences, one per line; empty when the states agree.
	inline std::string DiffIopStates(const IopCpuState& interp, const IopCpuState& rec)
	{
		std::ostringstream out;
		out << std::hex;
		for (unsigned r = 0; r < 34; ++r)
			if (interp.gpr[r] != rec.gpr[r])
				out << (r == IopGpr_Hi ? std::string("hi") : r == IopGpr_Lo ? std::string("lo")
																			: "r" + std::to_string(r))
					<< ": interp " << interp.gpr[r] << " rec " << rec.gpr[r] << "\n";
		if (interp.status != rec.status)
			out << "status: interp " << interp.status << " rec " << rec.status << "\n";
		if (interp.cause != rec.cause)
			out << "cause: interp " << interp.cause << " rec " << rec.cause << "\n";
		if (interp.epc != rec.epc)
			out << "epc: interp " << interp.epc << " rec " << rec.epc << "\n";
		if (interp.pc != rec.pc)
			out << "pc: interp " << interp.pc << " rec " << rec.pc << "\n";
		for (size_t i = 0; i < interp.data.size(); i += 4)
			if (std::memcmp(&interp.data[i], &rec.data[i], 4) != 0)
			{
				uint32_t a, b;
				std::memcpy(&a, &interp.data[i], 4);
				std::memcpy(&b, &rec.data[i], 4);
				out << "data +" << i << ": interp " << a << " rec " << b << "\n";
			}
		if (interp.program != rec.program)
			out << "program area differs\n";
		return out.str();
	}

	// The exception handler the programs with traps need at 0x80000080: it
	// goes on after the faulting instruction, or after the branch's delay slot
	// when BD is set. It writes r26 only.
	inline std::vector<uint32_t> IopTrapHandler()
	{
		return {
			0x401A6800, // mfc0 $26, Cause
			0x00000000,
			0x07410002, // bgez $26, 1f (BD clear)
			0x401A7000, // mfc0 $26, EPC
			0x275A0004, // addiu $26, $26, 4 (BD: past the slot too)
			0x275A0004, // 1: addiu $26, $26, 4
			0x03400008, // jr $26
			0x42000010, // rfe
		};
	}

	// Random R3000 programs for the differential runs: ALU, shift, multiply
	// and divide, HI/LO moves, loads and stores through r28 (the data area)
	// and r27 (the same area through a RAM mirror), MFC0, forward branches
	// (with links), jumps and register jumps (JR, JALR, rd = rs among them)
	// with ordinary delay slots, ending in an endless loop. r27 and r28 are
	// never written. With traps, SYSCALL and BREAK come now and then, and
	// often in the delay slots of branches taken or not (the programs need
	// IopTrapHandler at the vector).
	class IopRandomProgram
	{
	public:
		explicit IopRandomProgram(uint32_t seed, bool traps = false)
			: m_rng(seed)
			, m_traps(traps)
		{}

		std::vector<uint32_t> Generate(unsigned count)
		{
			std::vector<uint32_t> words;
			std::vector<unsigned> branches, registerJumps;
			while (words.size() < count)
			{
				const unsigned pick = below(100);
				const unsigned at = unsigned(words.size());
				if (pick < 12 && at + 2 < count)
				{
					const unsigned skip = 1 + below(4);
					branches.push_back(at);
					words.push_back(branch(at, std::min<unsigned>(skip, count - at - 2)));
					words.push_back(m_traps && below(3) == 0 ? trap() : plain());
				}
				else if (pick < 16 && at + 3 < count)
				{
					registerJumps.push_back(at + 1);
					registerJump(words, std::min<unsigned>(1 + below(4), count - at - 3));
				}
				else
					words.push_back(plain());
			}
			// A branch or register jump that would land on a register jump,
			// past the ORI that sets its target, lands on that jump's delay
			// slot instead.
			auto landsOnRegisterJump = [&](unsigned target) {
				return std::find(registerJumps.begin(), registerJumps.end(), target) != registerJumps.end();
			};
			for (unsigned at : branches)
			{
				uint32_t& word = words[at];
				const bool absolute = (word >> 26) == 2 || (word >> 26) == 3;
				const unsigned target = absolute ? ((word & 0x03FFFFFF) * 4 - DiffProgramBase) / 4 : at + 1 + (word & 0xFFFF);
				if (landsOnRegisterJump(target))
					word += 1; // one word further, in either encoding
			}
			for (unsigned at : registerJumps)
			{
				uint32_t& ori = words[at - 1];
				if (landsOnRegisterJump(((ori & 0xFFFF) - DiffProgramBase) / 4))
					ori += 4;
			}
			words.push_back(0x1000FFFF); // b . (the closing loop)
			words.push_back(0);
			return words;
		}

		// A leaf function: `count` plain words, then JR $31 and its slot; no
		// word of it writes r31.
		std::vector<uint32_t> GenerateFunction(unsigned count)
		{
			m_keepRa = true;
			std::vector<uint32_t> words;
			while (words.size() < count)
				words.push_back(plain());
			words.push_back(rType(31, 0, 0, 0, 8)); // jr $31
			words.push_back(0);
			m_keepRa = false;
			return words;
		}

		// One plain word that leaves r31 alone (for rewriting a function).
		uint32_t PlainWord()
		{
			m_keepRa = true;
			const uint32_t word = plain();
			m_keepRa = false;
			return word;
		}

		unsigned Below(unsigned n) { return below(n); }

		// Registers with the values that matter to division and compares.
		void SeedRegisters(uint32_t (&regs)[34])
		{
			for (uint32_t& r : regs)
				r = m_rng();
			regs[0] = 0;
			static const uint32_t special[] = {0, 0xFFFFFFFF, 0x80000000, 1, 0x7FFFFFFF, 0x10000000};
			for (unsigned i = 0; i < 6; ++i)
				regs[1 + i] = special[i];
			regs[28] = 0x80000000 | DiffDataBase;
			static const uint32_t mirrors[] = {0x00200000, 0x00600000, 0xA0400000, 0x80200000};
			regs[27] = mirrors[below(4)] | DiffDataBase;
		}

	private:
		std::mt19937 m_rng;
		bool m_traps;
		bool m_keepRa = false;

		// SYSCALL or BREAK with a random code field.
		uint32_t trap() { return ((m_rng() & 0xFFFFF) << 6) | (below(2) ? 12u : 13u); }

		unsigned below(unsigned n) { return unsigned(m_rng() % n); }
		unsigned src() { return below(32); }
		unsigned dst()
		{
			unsigned r;
			do
				r = below(32);
			while (r == 27 || r == 28 || (m_keepRa && r == 31));
			return r;
		}
		unsigned base() { return below(2) ? 28 : 27; }
		static uint32_t rType(unsigned rs, unsigned rt, unsigned rd, unsigned sa, unsigned fn)
		{
			return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn;
		}
		static uint32_t iType(unsigned op, unsigned rs, unsigned rt, uint32_t imm)
		{
			return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
		}
		uint32_t immediate()
		{
			static const uint32_t edges[] = {0, 1, 0xFFFF, 0x8000, 0x7FFF, 0xFFFE};
			return below(4) == 0 ? edges[below(6)] : m_rng() & 0xFFFF;
		}

		uint32_t plain()
		{
			if (m_traps && below(40) == 0)
				return trap();
			switch (below(9))
			{
				case 0:
				case 1:
				{
					static const unsigned fns[] = {32, 33, 34, 35, 36, 37, 38, 39, 42, 43, 4, 6, 7};
					return rType(src(), src(), dst(), 0, fns[below(13)]);
				}
				case 2:
				{
					static const unsigned fns[] = {0, 2, 3};
					return rType(0, src(), dst(), below(32), fns[below(3)]);
				}
				case 3:
				case 4:
				{
					static const unsigned ops[] = {8, 9, 10, 11, 12, 13, 14, 15};
					const unsigned op = ops[below(8)];
					return iType(op, op == 15 ? 0 : src(), dst(), immediate());
				}
				case 5:
				{
					static const unsigned fns[] = {24, 25, 26, 27, 16, 18, 17, 19};
					const unsigned fn = fns[below(8)];
					if (fn == 16 || fn == 18)
						return rType(0, 0, dst(), 0, fn);
					return rType(src(), src(), 0, 0, fn);
				}
				case 6:
				{
					// Loads from the data area, aligned to their size.
					static const unsigned ops[] = {32, 33, 35, 36, 37, 34, 38};
					static const unsigned sizes[] = {1, 2, 4, 1, 2, 1, 1};
					const unsigned i = below(7);
					return iType(ops[i], base(), dst(), below(DiffDataSize) & ~(sizes[i] - 1));
				}
				case 7:
				{
					static const unsigned ops[] = {40, 41, 43, 42, 46};
					static const unsigned sizes[] = {1, 2, 4, 1, 1};
					const unsigned i = below(5);
					return iType(ops[i], base(), src(), below(DiffDataSize) & ~(sizes[i] - 1));
				}
				default:
					return (16u << 26) | (dst() << 16) | (below(2) ? 12u << 11 : 13u << 11); // mfc0 Status / Cause
			}
		}

		// ORI of the target into a register, JR or JALR through it (the link
		// now and then into the same register), a delay slot, then `skip`
		// words jumped over.
		void registerJump(std::vector<uint32_t>& words, unsigned skip)
		{
			unsigned r = dst();
			if (r == 0)
				r = 8;
			const uint32_t target = DiffProgramBase + 4 * uint32_t(words.size() + 3 + skip); // below 0x10000
			words.push_back(iType(13, 0, r, target));
			const unsigned link = below(3) == 0 ? r : dst();
			words.push_back(below(2) ? rType(r, 0, 0, 0, 8) : rType(r, 0, link, 0, 9));
			words.push_back(plain());
		}

		// A branch or jump at word index `at` that skips `skip` words past its delay slot.
		uint32_t branch(unsigned at, unsigned skip)
		{
			const uint32_t offset = skip + 1; // from the delay slot
			switch (below(6))
			{
				case 0: return iType(4, src(), src(), offset);                               // beq
				case 1: return iType(5, src(), src(), offset);                               // bne
				case 2: return iType(6 + below(2), src(), 0, offset);                        // blez, bgtz
				case 3: return iType(1, src(), below(2) ? 16 + below(2) : below(2), offset); // regimm
				case 4:
				{
					const uint32_t target = DiffProgramBase + 4 * (at + 1 + offset);
					return ((2u + below(2)) << 26) | ((target >> 2) & 0x03FFFFFF); // j, jal
				}
				default: return iType(4, 0, 0, offset); // b
			}
		}
	};

	// The IOP machine with the recompiler reserved once for the process.
	class IopRecMachine : public IopMachine
	{
	protected:
		void SetUp() override
		{
			IopMachine::SetUp();
			counterEventsFarAway();
			if (!iopRecCodeReserve || !iopRecCodeReserve->IsOk())
				iopRecReserve();
			iopRecReset();
		}

		void TearDown() override
		{
			iopCpu = &iopInterpreterCpu;
			IopMachine::TearDown();
		}

		static void loadProgram(const std::vector<uint32_t>& words, uint32_t base = DiffProgramBase)
		{
			for (size_t i = 0; i < words.size(); ++i)
				setRam32(base + 4 * i, words[i]);
		}

		// Runs the loaded program from the given registers on both CPUs for
		// `eeCycles`; returns the differences (empty: agreed). The data area
		// and the program start from the same bytes on both.
		// EE-side stores (IOP RAM offset, word) made between two slices.
		using EeWrites = std::vector<std::pair<uint32_t, uint32_t>>;

		static std::string runBoth(const uint32_t (&regs)[34], size_t programBytes, int32_t eeCycles,
			IopCpuState* interpOut = nullptr, IopCpuState* recOut = nullptr, const EeWrites* eeWrites = nullptr)
		{
			const std::vector<uint8_t> data(iopMem->Main + DiffDataBase, iopMem->Main + DiffDataBase + DiffDataSize);
			const std::vector<uint8_t> program(iopMem->Main + DiffProgramBase, iopMem->Main + DiffProgramBase + programBytes);
			const uint32_t status = iopRegs.cp0[IopCop0_Status];
			const uint32_t cause = iopRegs.cp0[IopCop0_Cause], epc = iopRegs.cp0[IopCop0_Epc];
			auto start = [&] {
				std::memcpy(iopRegs.gpr, regs, sizeof(regs));
				iopRegs.gpr[0] = 0;
				iopRegs.pc = DiffProgramBase;
				iopRegs.cp0[IopCop0_Status] = status;
				iopRegs.cp0[IopCop0_Cause] = cause;
				iopRegs.cp0[IopCop0_Epc] = epc;
				std::memcpy(iopMem->Main + DiffDataBase, data.data(), data.size());
				std::memcpy(iopMem->Main + DiffProgramBase, program.data(), program.size());
				counterEventsFarAway();
			};

			// With EE writes: a slice, the writes through the EE's window onto
			// IOP RAM (uncached), then a second slice.
			auto run = [&] {
				iopCpu->ExecuteBlock(eeCycles);
				if (!eeWrites)
					return;
				for (const auto& write : *eeWrites)
					vtlbWrite32(0xBC000000 | write.first, write.second);
				iopCpu->ExecuteBlock(eeCycles);
			};

			start();
			iopCpu = &iopInterpreterCpu;
			run();
			const IopCpuState interp = CaptureIopState(programBytes);

			start();
			iopRecReset();
			iopCpu = &iopRecompilerCpu;
			run();
			const IopCpuState rec = CaptureIopState(programBytes);
			iopCpu = &iopInterpreterCpu;
			if (iopRecBlocks.Count() == 0)
				return "the recompiler translated no block\n";

			if (interpOut)
				*interpOut = interp;
			if (recOut)
				*recOut = rec;
			return DiffIopStates(interp, rec);
		}
	};
} // namespace IopTest
