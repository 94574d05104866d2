// The EE recompiler's code reserve on a host with little address space: the
// cache-size word halves from 64 MB until a reservation succeeds, and below
// 8 MB Reserve throws.

#include "support/RefusingMmap.h"

#include "x86/RecompiledCodeReserve.h"
#include "x86/ee/EeRecRuntime.h"

#include "Utilities/Exceptions.h"

#include <gtest/gtest.h>

namespace
{
	class EeRecCacheSizeTest : public ::testing::Test
	{
	protected:
		void TearDown() override
		{
			KvTest::refusedReservationsAbove = 0;
			eeRecShutdown();
			eeRecSetCacheReserve(64);
		}
	};
} // namespace

TEST_F(EeRecCacheSizeTest, TheCacheSizeHalvesUntilTheHostCanReserveIt)
{
	struct Case
	{
		size_t hostLimit;
		uint32_t megabytes; // the word afterwards
	};
	const Case cases[] = {
		{0, 64},
		{32u << 20, 32},
		{16u << 20, 16},
		{8u << 20, 8},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "host limit " << (c.hostLimit >> 20) << " MB");
		eeRecSetCacheReserve(64);
		KvTest::refusedReservationsAbove = c.hostLimit;
		eeRecReserve();
		KvTest::refusedReservationsAbove = 0;
		EXPECT_EQ(eeRecGetCacheReserve(), c.megabytes);
		ASSERT_NE(eeRecCodeReserve, nullptr);
		EXPECT_EQ(eeRecCodeReserve->GetReserveSizeInBytes(), size_t(c.megabytes) << 20);
		eeRecShutdown();
	}
}

TEST_F(EeRecCacheSizeTest, WithoutRoomForEightMegabytesReserveThrows)
{
	KvTest::refusedReservationsAbove = 4u << 20;
	EXPECT_THROW(eeRecReserve(), Exception::OutOfMemory);
	EXPECT_EQ(eeRecGetCacheReserve(), 8u) << "the last size tried";
}
