// Guest accesses of every width at the edges of every EE hardware page,
// misaligned ones included, with all-zero and all-one values: nothing may
// reach outside the register image or the units' own buffers.

#include "support/MemmapMachine.h"
#include "support/ConsoleCapture.h"

#include "hw/Dmac.h"
#include "hw/Sif.h"
#include "gs/Gif.h"

using namespace MemmapTest;

namespace
{
	TEST(HwHostile, EveryWidthAtEveryPageEdge)
	{
		Machine::Get().Reset();
		cpuRegs.CP0.Status = 0;
		KvTest::ConsoleCapture quiet;
		const uint32_t offsets[] = {0x000, 0x001, 0x002, 0x004, 0x008, 0x00C, 0x010, 0x7F0, 0xFF0, 0xFF8, 0xFFC, 0xFFE, 0xFFF};
		for (uint32_t fill : {0u, 0xFFFFFFFFu})
			for (unsigned page = 0; page < 16; ++page)
				for (uint32_t off : offsets)
				{
					const uint32_t addr = 0xB0000000 + page * 0x1000 + off;
					SCOPED_TRACE(testing::Message() << std::hex << addr << " " << fill);
					EeReg128 q;
					q.UL[0] = q.UL[1] = q.UL[2] = q.UL[3] = fill;
					const uint64_t d = uint64_t(fill) << 32 | fill;
					uint64_t d2 = 0;
					vtlbRead8(addr);
					vtlbWrite8(addr, uint8_t(fill));
					vtlbRead16(addr & ~1u);
					vtlbWrite16(addr & ~1u, uint16_t(fill));
					vtlbRead32(addr & ~3u);
					vtlbWrite32(addr & ~3u, fill);
					vtlbRead64(addr & ~7u, &d2);
					vtlbWrite64(addr & ~7u, &d);
					vtlbRead128(addr & ~15u, &q);
					vtlbWrite128(addr & ~15u, &q);
				}
		// The state the units keep stays within its bounds.
		EXPECT_LE(sif2.fifo.count, 128u);
		EXPECT_LT(sif2.fifo.readPos, 128u);
		EXPECT_LE(gifUnit.path[2].readPos, gifUnit.path[2].dataEnd);
	}
} // namespace
