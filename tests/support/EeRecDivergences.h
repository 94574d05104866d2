#pragma once

// Where the EE recompiler may end unlike the interpreter (the oracle), in one
// place for the differential harness (EeDifferential.h) and the guest-program
// comparison:
// - the cycle counter and everything derived from it (COP0 Count, the
//   performance counters, the next-event cycle): the recompiler charges a
//   block's cycles at its exits, the interpreter per instruction;
// - the overflow exceptions of ADD, ADDI, SUB, DADD, DADDI and DSUB: the
//   translations compute the wrapped result like their unsigned twins and
//   raise nothing (random streams keep clear of them: see
//   EeDifferential::RandomStream);
// - cpuRegs.code, the instruction word of the last instruction run or compiled;
// - MFC0: the recompiler sign-extends every COP0 value into rt and shows
//   Status as stored; the interpreter zero-extends all but Status and the
//   performance words, and masks Status with 0xF0C79C1F (programs read back
//   only values below 0x80000000 and Status bits inside that mask);
// - CFC1 of FCR31: the recompiler shows (FCR31 AND 0x0083C078) OR 0x01000001,
//   the interpreter FCR31 as stored (programs keep FCR31 in that form);
// - the FPU compares: the recompiler clamps NaN and infinity to the largest
//   finite values (from below only with "FpuCompareHack"), the interpreter
//   compares them as IEEE values (programs compare finite values);
// - CVT.S.W rounds by the host's rounding mode in the recompiler ("FpuMxcsr",
//   toward zero by default: 0x7FFFFFFF gives 0x4EFFFFFF), to nearest in the
//   interpreter (0x4F000000);
// - FPU arithmetic (single precision): the recompiler rounds by the MXCSR it
//   runs under, which is toward zero by default ("FpuMxcsr"): an ordinary
//   ADD.S, SUB.S or MUL.S result that nearest rounds away from zero is then
//   1 ulp nearer zero than the interpreter's, which rounds to nearest (they
//   match only under round-to-nearest); DIV and SQRT round by nearest
//   (toward minus infinity with "FpuNegDivHack").
//   It also truncates the operand of the smaller exponent before
//   ADD/SUB/MADD/MSUB (from a difference of 2), clamps operands only with
//   "fpuExtraOverflow" and results only with "fpuOverflow", and never sets
//   O/U; the interpreter flushes denormal operands, saturates with O/U, and
//   ABS/NEG/MAX/MIN clear O and U. DIV/SQRT/RSQRT clear I and D
//   first only on the recompiler; SQRT of -0 gives +0 with I there, -0
//   without a flag on the interpreter; MADDA/MSUBA round the product to single
//   first only on the recompiler; MAX/MIN of equal values or a NaN take the
//   operand MAXSS/MINSS gives. Programs use normal operands at most one
//   binade apart, from FCR31 without flags;
// - a data access to an unmapped page reads 0 and raises no TLB miss while the
//   recompiler is the EE's CPU (the harness runs both with it as the CPU, so
//   both read 0 there; guestrun --ee=interp takes the miss); an instruction
//   fetch from such a page takes the miss on both;
// - FPU arithmetic with "fpuFullMode" (checked bit for bit against its own
//   model in eerecfpufull_test): exponent 255 is an ordinary exponent,
//   results saturate to +-0x7FFFFFFF or flush to zero with O/U, the operand
//   truncation is that of single precision, MADD/MSUB saturate when the
//   product or an earlier ACC result overflowed, and RSQRT divides by the
//   double-precision root (the interpreter rounds the root to single first).
//   Blocks compare with normal operands of one binade and no A-forms;
// - the console lines: the recompiler reports an unrecognized instruction once
//   when it compiles it, the interpreter each time it runs it, and only the
//   interpreter reports MFC0/MTC0 of the breakpoint registers (24); only the
//   recompiler reports a PMFHL format above 4, when it compiles it;
// - a store into the block that is running (a word of it not yet run): the
//   recompiler's code of the block is already running when the write fault
//   clears it, so the old instruction runs once more; the interpreter runs
//   the new one. Later runs of the block are recompiled from the new words
//   (self-modifying code is seen at the next block entry, not within a block);
// - COP2 (VU0 macro mode): the interpreter stores FBRST (AND 0xC0C) before
//   the resets it asks for, the recompiler resets first; CTC2 of CMSAR1 while
//   VU1 runs is ignored by the interpreter and started by the recompiler;
//   CTC2 of R ORs 0x3F800000 in on the recompiler only; the force-break bits
//   of FBRST are logged by the interpreter only;
// - COP2 flags: after an FMAC or FDIV operation the interpreter's sticky
//   bits of status (0xFC0) lag one operation behind (Z/S/U/O are the previous
//   operation's flags, I/D gain the previous ones), the recompiler ORs the
//   new flags into the kept sticky bits; OPMULA and OPMSUB
//   give the interpreter flags of lane w outside their xyz mask;
// - CFC2 of VI[1-15]: the recompiler zeroes bits 32-63, the interpreter
//   copies bit 31 up (programs keep 16-bit values there, as the console does).
// The integer MMI instructions have no divergence: every general register,
// HI and LO are compared in all 128 bits, with and without SSSE3/SSE4.1
// (HostFeaturesOff in EeDifferential.h).

#include "vu/VUmicro.h"

#include <string>
#include <vector>

namespace EeRecDivergence
{
	// Lines of the guest programs that show the divergences above: the
	// overflow exceptions and the rounding of CVT.S.W.
	inline bool IsDivergentLine(const std::string& line)
	{
		for (const char* prefix : {"ADD_OV_", "DSUB_OV_", "CVT_S_W "})
			if (line.compare(0, std::string(prefix).size(), prefix) == 0)
				return true;
		return false;
	}

	// The COP2 flag divergences above: the recompiler's VI[16]/VI[17] take
	// the interpreter's value in the bits that may differ after `program`.
	inline void AlignCop2Flags(const std::vector<uint32_t>& program, const VuRegisterSlot* interpreted,
		VuRegisterSlot* recompiled)
	{
		uint32_t statusBits = 0xFC0;
		for (uint32_t w : program)
		{
			const bool cop2Op = (w >> 25) == 0x25;
			if (cop2Op && ((w & 63) == 0x2E || (w & 0x7FF) == 0x2FE)) // OPMSUB, OPMULA
			{
				statusBits = 0xFCF;
				recompiled[REG_MAC_FLAG] = interpreted[REG_MAC_FLAG];
			}
		}
		uint32_t& status = recompiled[REG_STATUS_FLAG].UL;
		status = (status & ~statusBits) | (interpreted[REG_STATUS_FLAG].UL & statusBits);
	}

	inline std::vector<std::string> WithoutDivergentLines(std::vector<std::string> lines)
	{
		std::vector<std::string> kept;
		for (std::string& l : lines)
			if (!IsDivergentLine(l))
				kept.push_back(std::move(l));
		return kept;
	}
} // namespace EeRecDivergence
