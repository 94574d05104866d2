// The IOP recompiler against the interpreter: hand-made R3000 snippets and
// random instruction sequences run on both from the same state (the harness
// and its documented divergences are in tests/support/IopDifferential.h).

#include "support/IopDifferential.h"
#include "support/R3000Assembler.h"

#include <random>

namespace
{
	using namespace IopTest;

	class IopDifferentialTest : public IopRecMachine
	{
	protected:
		void SetUp() override
		{
			if (!HaveR3000Assembler())
				GTEST_SKIP() << MipsAs << " is not installed";
			IopRecMachine::SetUp();
		}

		// Assembles the snippet with the closing endless loop and runs it on both.
		std::string check(const std::string& source, const uint32_t (&regs)[34], int32_t eeCycles = 8 * 4000)
		{
			const std::vector<uint32_t> words = AssembleR3000(source + "\nkv_end: b kv_end\n nop\n", DiffProgramBase);
			if (words.empty())
				return "assembly failed:\n" + source;
			loadProgram(words);
			return runBoth(regs, words.size() * 4, eeCycles);
		}
	};

	void seedRegs(uint32_t (&regs)[34], uint32_t seed)
	{
		std::mt19937 rng(seed);
		for (uint32_t& r : regs)
			r = rng();
		regs[0] = 0;
		regs[28] = 0x80000000 | DiffDataBase;
	}
} // namespace

TEST_F(IopDifferentialTest, Smoke)
{
	uint32_t regs[34];
	seedRegs(regs, 1);
	EXPECT_EQ(check(" addu $8, $9, $10\n lui $11, 0x1234\n ori $11, $11, 0x5678\n sw $11, 0($28)\n lw $12, 0($28)\n", regs), "");
}

// Random programs: every instruction kind of the generator, from registers
// seeded with the division and compare edge values.
TEST_F(IopDifferentialTest, RandomPrograms)
{
	for (uint32_t seed = 1; seed <= 500; ++seed)
	{
		IopRandomProgram gen(seed);
		uint32_t regs[34];
		gen.SeedRegisters(regs);
		const std::vector<uint32_t> words = gen.Generate(48);
		loadProgram(words);
		const std::string diff = runBoth(regs, words.size() * 4, 8 * 4000);
		EXPECT_EQ(diff, "") << "seed " << seed;
		if (!diff.empty())
			break;
	}
}
