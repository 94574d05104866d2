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
// - cpuRegs.code, the instruction word of the last instruction run or compiled.

#include <string>
#include <vector>

namespace EeRecDivergence
{
	// Lines of the guest programs that show the overflow exceptions.
	inline bool IsOverflowLine(const std::string& line)
	{
		for (const char* prefix : {"ADD_OV_", "DSUB_OV_"})
			if (line.compare(0, std::string(prefix).size(), prefix) == 0)
				return true;
		return false;
	}

	inline std::vector<std::string> WithoutOverflowLines(std::vector<std::string> lines)
	{
		std::vector<std::string> kept;
		for (std::string& l : lines)
			if (!IsOverflowLine(l))
				kept.push_back(std::move(l));
		return kept;
	}
} // namespace EeRecDivergence
