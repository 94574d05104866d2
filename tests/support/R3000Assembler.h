#pragma once

// Assembles small R3000 programs with GNU as (-march=r3000, .set noreorder,
// .set noat) and links them at a given address, for tests that run them
// through the IOP interpreter.

#include "support/MipsAssembler.h"

namespace IopTest
{
	using KvTest::MipsAs;

	inline bool HaveR3000Assembler() { return KvTest::HaveMipsAssembler(); }

	// The program's words, linked at `base`; empty when assembling failed.
	inline std::vector<uint32_t> AssembleR3000(const std::string& source, uint32_t base)
	{
		return KvTest::AssembleMips(source, base, "r3000");
	}
} // namespace IopTest
