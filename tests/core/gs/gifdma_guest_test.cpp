// A GS packet sent by GIF DMA from a guest program run by guestrun: the
// channel stops with its interrupt, PATH3 is idle again and the packet's
// FINISH write reached the GS registers.

#include "support/GuestRun.h"

#include <gtest/gtest.h>

namespace
{
	TEST(GifDmaGuest, ANormalTransferEndsWithTheChannelInterrupt)
	{
		int exitCode;
		const auto r = KvTest::RunGuestProgram("gifdma", exitCode);
		ASSERT_EQ(exitCode, 0);
		EXPECT_EQ(r.at("CHCR"), 0u);          // STR cleared
		EXPECT_EQ(r.at("MADR"), 0x00100020u); // past the two quadwords
		EXPECT_EQ(r.at("QWC"), 0u);
		EXPECT_EQ(r.at("DMAC_STAT"), 0x4u);     // channel 2's interrupt
		EXPECT_EQ(r.at("GIF_STAT"), 0u);        // no active path, FIFO count 0
		EXPECT_EQ(r.at("GS_CSR"), 0x551B4002u); // FINISH set, GS FIFO empty
	}
} // namespace
