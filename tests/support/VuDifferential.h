#pragma once

// The differential harness of the VU recompilers: one register image, data
// memory and micro memory go into the VU interpreter and into a recompiler
// provider; both run until the program ends (or a number of rounds of a
// cycle budget); then VF, VI, ACC, Q, P, the flags, TPC, the running bit and
// data memory are compared. What the two may differ in is listed once, in
// VuDocumentedDivergences, each with its reason; any other difference is a
// fault.

#include "vu/VUmicro.h"

#include "support/VuTestUnit.h"

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace KvTest
{
	// Fields of the comparison a divergence may mask.
	enum VuCompared : uint32_t
	{
		VuCompared_StatusBits = 1, // the bits of `mask` in the status flag
		VuCompared_Tpc = 2,        // TPC (and the cycle count)
		VuCompared_Path = 4,       // the path itself: programs are written so both paths agree
	};

	struct VuDivergence
	{
		const char* name;
		uint32_t field;
		uint32_t mask;    // for the status bits
		bool budgetOnly;  // only when the run stopped by its budget
		const char* reason;
	};

	// The documented divergences between the interpreter and the recompilers.
	inline const std::vector<VuDivergence>& VuDocumentedDivergences()
	{
		static const std::vector<VuDivergence> table = {
			{"status U/O and US/OS bits", VuCompared_StatusBits, 0x30C, false,
				"the recompilers take underflow and overflow from clamped SSE results; the interpreter from the VU's own float "
				"format, which has no infinities"},
			{"status ZS and SS bits", VuCompared_StatusBits, 0xC0, false,
				"the interpreter keeps the previous instruction's Z and S there (its earlier sticky bits dropped); the "
				"recompilers or in every flag-setting instruction's bits, and with \"vuFlagHack\" only those some later "
				"instruction reads"},
			{"MAC and status after an E-bit end", VuCompared_Path, 0, false,
				"zavedER computes the MAC flag and the non-sticky status bits only for instructions whose flags a later "
				"instruction can read, and it looks for readers past a register jump but not past an E bit: test programs "
				"that check the final flags end through JR"},
			{"MAC w bits after OPMULA and OPMSUB", VuCompared_Path, 0, false,
				"the interpreter leaves the w bits of the previous instruction, the recompilers clear them (dest xyz): "
				"random programs end with a full-vector op"},
			{"FTOI of positive values out of range and of positive NaN patterns", VuCompared_Path, 0, false,
				"zavedER saturates them to 0x7FFFFFFF, the interpreter gives the host's 0x80000000: the named zavedER cases run "
				"without the interpreter"},
			{"CLIP of a NaN in Fs", VuCompared_Path, 0, false,
				"zavedER compares the NaN unordered (minus judgment set, plus clear), the interpreter first clamps it to +Fmax "
				"(plus judgment): the named zavedER case runs without the interpreter"},
			{"MADD, MSUB rounding", VuCompared_Path, 0, false,
				"the interpreter rounds a multiply-add once (in double precision), the recompilers twice, and they round "
				"under different MXCSR modes: random programs take values whose sums and products are exact"},
			{"TPC after a budget exit", VuCompared_Tpc, 0, true,
				"the recompilers test the budget at block starts (a block runs whole), the interpreter after every pair"},
			{"flags seen by a pair that stalls on a VF read", VuCompared_Path, 0, false,
				"the interpreter retires every result due at the stalled cycle before the pair runs, so the pair sees flags "
				"three cycles old; SuperVU's markers make them visible four cycles after their producer: random programs read "
				"their flags only at the end"},
			{"SuperVU flags read across a block boundary within four cycles of a result", VuCompared_Path, 0, false,
				"SuperVU copies a block's last MAC, status and clip into the flag registers as the block ends, so the next "
				"block sees a result of the block's last cycles at once: test programs read flags in a later block four "
				"cycles or more after the last result"},
			{"SuperVU branch at a block's start reading a VI the pair before it wrote", VuCompared_Path, 0, false,
				"the interpreter gives a branch the value a VI register had before an integer write in the pair just before "
				"it; SuperVU's analysis finds such writes only inside the branch's block, so a branch right after another "
				"branch's delay slot, or at a branch target, reads the new value: random programs put no VI write just "
				"before a branch"},
			{"pairs run at the first target of a branch in a taken branch's delay slot", VuCompared_Path, 0, false,
				"the interpreter re-arms its branch countdown with 2 and runs two pairs there; the recompilers run the one pair "
				"the second branch's delay slot holds: test programs put a NOP in the pair after the first target"},
		};
		return table;
	}

	struct VuSnapshot
	{
		VuReg128 vf[32];
		uint32_t vi[32];
		VuReg128 acc;
		uint32_t running;
		std::vector<uint8_t> data;
	};

	class VuDifferentialHarness
	{
	public:
		explicit VuDifferentialHarness(unsigned unit)
			: m_unit(unit & 1)
		{
		}

		VuRegisters& Regs() const { return vuUnitRegs(m_unit); }
		uint32_t MicroSize() const { return m_unit ? Vu1MemorySize : Vu0MemorySize; }
		uint32_t RunningBit() const { return m_unit ? 0x100u : 0x1u; }

		// Takes the current registers, data and micro memory as the start.
		void CaptureStart()
		{
			VuRegisters& vu = Regs();
			std::memcpy(m_vf, vu.VF, sizeof(m_vf));
			std::memcpy(m_vi, vu.VI, sizeof(m_vi));
			m_acc = vu.ACC;
			m_micro.assign(vu.microMemory, vu.microMemory + MicroSize());
			m_data.assign(vu.dataMemory, vu.dataMemory + MicroSize());
		}

		// Runs one engine from the start: up to `rounds` calls of Execute(budget)
		// while the unit runs. True when it stopped by itself.
		bool RunOn(BaseVuCpuProvider& provider, uint32_t start, uint32_t budget, int rounds, VuSnapshot& out)
		{
			Restore();
			VuRegisters& vu = Regs();
			vu.VI[REG_TPC].UL = start;
			VU0.VI[REG_VPU_STAT].UL |= RunningBit();
			provider.Clear(0, MicroSize());
			for (int i = 0; i < rounds && (VU0.VI[REG_VPU_STAT].UL & RunningBit()); ++i)
				provider.Execute(budget);
			std::memcpy(out.vf, vu.VF, sizeof(out.vf));
			for (int i = 0; i < 32; ++i)
				out.vi[i] = i < 16 ? vu.VI[i].US[0] : vu.VI[i].UL;
			out.acc = vu.ACC;
			out.running = VU0.VI[REG_VPU_STAT].UL & RunningBit();
			out.data.assign(vu.dataMemory, vu.dataMemory + MicroSize());
			VU0.VI[REG_VPU_STAT].UL &= ~RunningBit();
			return out.running == 0;
		}

		// The differences not explained by a documented divergence.
		std::vector<std::string> Compare(const VuSnapshot& reference, const VuSnapshot& rec, bool stoppedByBudget) const
		{
			uint32_t statusMask = 0xFFFFFFFF;
			bool compareTpc = true;
			for (const VuDivergence& d : VuDocumentedDivergences())
			{
				if (d.budgetOnly && !stoppedByBudget)
					continue;
				if (d.field == VuCompared_StatusBits)
					statusMask &= ~d.mask;
				if (d.field == VuCompared_Tpc)
					compareTpc = false;
			}
			std::vector<std::string> diffs;
			auto differ = [&](const std::string& what, uint32_t a, uint32_t b) {
				if (a != b)
				{
					std::ostringstream s;
					s << what << ": interpreter " << std::hex << a << ", recompiler " << b;
					diffs.push_back(s.str());
				}
			};
			for (int r = 0; r < 32; ++r)
				for (int lane = 0; lane < 4; ++lane)
					differ("VF" + std::to_string(r) + "." + "xyzw"[lane], reference.vf[r].UL[lane], rec.vf[r].UL[lane]);
			for (int lane = 0; lane < 4; ++lane)
				differ(std::string("ACC.") + "xyzw"[lane], reference.acc.UL[lane], rec.acc.UL[lane]);
			for (int r = 0; r < 16; ++r)
				differ("VI" + std::to_string(r), reference.vi[r], rec.vi[r]);
			differ("status", reference.vi[REG_STATUS_FLAG] & statusMask, rec.vi[REG_STATUS_FLAG] & statusMask);
			differ("MAC", reference.vi[REG_MAC_FLAG], rec.vi[REG_MAC_FLAG]);
			differ("clip", reference.vi[REG_CLIP_FLAG], rec.vi[REG_CLIP_FLAG]);
			differ("Q", reference.vi[REG_Q], rec.vi[REG_Q]);
			differ("P", reference.vi[REG_P], rec.vi[REG_P]);
			if (compareTpc)
				differ("TPC", reference.vi[REG_TPC], rec.vi[REG_TPC]);
			differ("running", reference.running, rec.running);
			for (size_t i = 0; i < reference.data.size(); ++i)
				if (reference.data[i] != rec.data[i])
				{
					differ("data byte " + std::to_string(i), reference.data[i], rec.data[i]);
					break;
				}
			return diffs;
		}

	private:
		void Restore()
		{
			VuRegisters& vu = Regs();
			VuTest::ClearExecutionState(vu);
			std::memcpy(vu.VF, m_vf, sizeof(m_vf));
			std::memcpy(vu.VI, m_vi, sizeof(m_vi));
			vu.ACC = m_acc;
			vu.pendingQ.UL = vu.VI[REG_Q].UL;
			vu.pendingP.UL = vu.VI[REG_P].UL;
			// No instruction in flight: the flags as the registers show them.
			vu.statusAccum = vu.VI[REG_STATUS_FLAG].UL & 0xFFF;
			vu.macAccum = vu.VI[REG_MAC_FLAG].UL & 0xFFFF;
			vu.clipAccum = vu.VI[REG_CLIP_FLAG].UL & 0xFFFFFF;
			std::memcpy(vu.microMemory, m_micro.data(), m_micro.size());
			std::memcpy(vu.dataMemory, m_data.data(), m_data.size());
		}

		unsigned m_unit;
		VuReg128 m_vf[32];
		VuRegisterSlot m_vi[32];
		VuReg128 m_acc;
		std::vector<uint8_t> m_micro, m_data;
	};
} // namespace KvTest
