// SuperVU's upper ops without MAC and status (MAX, MINI, ABS, ITOF, FTOI,
// CLIP) in random programs beside random loads, stores and VF/VI moves,
// against the interpreter under each clamp setting and host path: the lower
// ops also read and write the upper ops' destinations in the same pair.

#include "support/SuperVuDifferentialFixture.h"
#include "support/VuRandomLower.h"
#include "support/VuRandomUpper.h"

using namespace SvuTest;

namespace
{
	class SuperVuNoFlagOpsTest : public SuperVuDifferentialFixture
	{
	};

	// One upper word of the no-flag forms, in VuRandomUpper's register plan.
	uint32_t NoFlagWord(KvTest::VuRandomUpper& r)
	{
		const uint32_t dest = r.Dest();
		switch (r.Below(6))
		{
			case 0: return Upper(16 + r.Below(8), dest, r.AnyReg(), r.AnyReg(), r.Result()); // MAXbc, MINIbc
			case 1:
			{
				static const uint32_t ops[] = {29, 31, 43, 47}; // MAXi, MINIi, MAX, MINI
				return Upper(ops[r.Below(4)], dest, r.AnyReg(), r.AnyReg(), r.Result());
			}
			case 2: return UpperExt(61, 7, dest, r.ConversionResult(), r.AnyReg());              // ABS
			case 3: return UpperExt(60 + r.Below(4), 4, dest, r.ConversionResult(), r.Source()); // ITOF
			case 4: return UpperExt(60 + r.Below(4), 5, dest, r.ConversionResult(), r.AnyReg()); // FTOI
			default: return UpperExt(63, 7, 14, r.AnyReg(), r.AnyReg());                         // CLIP
		}
	}
} // namespace

TEST_P(SuperVuNoFlagOpsTest, RandomProgramsMatchTheInterpreter)
{
	KvTest::VuRandomUpper random(4400 + unit);
	KvTest::VuRandomLower lowers(random, unit);
	for (const VuClampMode& mode : VuClampModes())
		for (const VuHostPath& path : VuHostPaths())
		{
			Use(mode, path);
			for (int round = 0; round < 100; ++round)
			{
				SCOPED_TRACE(std::string(mode.name) + ", " + path.name + ", round " + std::to_string(round));
				Pairs pairs;
				for (int i = 0; i < 24; ++i)
					pairs.push_back({NoFlagWord(random), random.Below(2) ? lowers.MemoryOrMove() : LowerNop});
				WriteThenEnd(pairs);
				random.FillRegisters(Regs());
				lowers.FillRegisters(Regs(), harness.MicroSize());
				Regs().VI[REG_CLIP_FLAG].UL = random.Below(0x1000000);
				ExpectSame();
				if (HasFailure())
				{
					for (const auto& p : pairs)
						ADD_FAILURE() << std::hex << p.first << " " << p.second;
					return;
				}
			}
		}
}

INSTANTIATE_TEST_SUITE_P(BothUnits, SuperVuNoFlagOpsTest, ::testing::Values(0u, 1u));
