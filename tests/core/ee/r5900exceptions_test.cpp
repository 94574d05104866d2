/*
 * Checks how the EE exception classes build their messages, capture CPU state and keep their type
 * through rethrow and clone, and how the register slot accessor treats register zero. The cases
 * share the global cpuRegs, so the fixture clears the register files before and after its tests.
 * Exceptions are constructed directly instead of being raised by emulated code: a case sets
 * cpuRegs first, builds the exception, and then compares what was captured with what is read live.
 */
#include "ee/R5900.h"
#include "ee/R5900Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
	class R5900ExceptionsTest : public ::testing::Test
	{
	protected:
		void SetUp() override { eeClearRegisterFiles(); }
		void TearDown() override { eeClearRegisterFiles(); }
	};
} // namespace

TEST_F(R5900ExceptionsTest, MessagesNameTheAddressAndDirection)
{
	struct Case
	{
		bool tlbMiss;
		uint32_t addr;
		bool store;
		const wchar_t* message;
	};
	const Case cases[] = {
		{false, 0x00100001, false, L"Address error, addr=0x100001 [load]"},
		{false, 0xFFFFFFFF, true, L"Address error, addr=0xffffffff [store]"},
		{true, 0x20000000, false, L"TLB Miss, addr=0x20000000 [load]"},
		{true, 0, true, L"TLB Miss, addr=0x0 [store]"},
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<R5900Exception::BaseAddressError> ex;
		if (c.tlbMiss)
			ex.reset(new R5900Exception::TLBMiss(c.addr, c.store));
		else
			ex.reset(new R5900Exception::AddressError(c.addr, c.store));
		EXPECT_EQ(ex->MessageText().ToStdWstring(), c.message);
		EXPECT_EQ(ex->faultAddress, c.addr);
		EXPECT_EQ(ex->isStore, c.store);
	}
}

TEST_F(R5900ExceptionsTest, SnapshotKeepsConstructionStateWhileFormatUsesLivePc)
{
	cpuRegs.pc = 0x00200010;
	cpuRegs.inDelaySlot = 1;
	cpuRegs.GPR[4].UD[0] = 0x1122334455667788ull;
	const R5900Exception::TLBMiss ex(0x20000000, false);

	// The live state changes after construction so that captured and live values differ: the
	// snapshot must still give 0x00200010, while FormatEePc prints 0000ABCD.
	cpuRegs.pc = 0x0000ABCD;
	cpuRegs.inDelaySlot = 0;
	cpuRegs.GPR[4].UD[0] = 0;

	EXPECT_EQ(ex.SnapshotPc(), 0x00200010u);
	EXPECT_TRUE(ex.SnapshotInDelaySlot());
	EXPECT_EQ(ex.registerSnapshot.GPR[4].UD[0], 0x1122334455667788ull);
	EXPECT_EQ(ex.FormatEePc().ToStdWstring(), L"(EE pc:0000ABCD) TLB Miss, addr=0x20000000 [load]");
}

TEST_F(R5900ExceptionsTest, DefaultBaseHasEmptyMessageAndZeroSnapshot)
{
	// A nonzero live pc gives the zero check below its meaning: the default constructor must not
	// copy cpuRegs.
	cpuRegs.pc = 0x1234;
	const BaseR5900Exception ex;
	EXPECT_TRUE(ex.MessageText().IsEmpty());
	EXPECT_EQ(ex.SnapshotPc(), 0u);
	EXPECT_FALSE(ex.SnapshotInDelaySlot());
}

TEST_F(R5900ExceptionsTest, RethrowAndCloneKeepTheMostDerivedClass)
{
	cpuRegs.pc = 0x00300000;
	const R5900Exception::AddressError original(0x00100001, true);
	// Both calls go through the base reference, so the derived type can come back only through
	// virtual dispatch.
	const Exception::Ps2Generic& asBase = original;

	bool caught = false;
	try
	{
		asBase.Rethrow();
	}
	catch (const R5900Exception::AddressError& ex)
	{
		caught = true;
		EXPECT_EQ(ex.faultAddress, 0x00100001u);
		EXPECT_TRUE(ex.isStore);
		EXPECT_EQ(ex.SnapshotPc(), 0x00300000u);
	}
	catch (...)
	{
	}
	// The catch-all swallows a rethrow of the wrong type, so a sliced exception shows up here as a
	// false flag instead of escaping the test.
	EXPECT_TRUE(caught);

	std::unique_ptr<Exception::Ps2Generic> copy(asBase.Clone());
	auto* typed = dynamic_cast<R5900Exception::AddressError*>(copy.get());
	ASSERT_NE(typed, nullptr);
	EXPECT_EQ(typed->MessageText(), original.MessageText());
	EXPECT_EQ(typed->SnapshotPc(), 0x00300000u);

	// A TLB miss is not an address error, though both share the base.
	const R5900Exception::TLBMiss miss(4, false);
	EXPECT_THROW(static_cast<const Exception::Ps2Generic&>(miss).Rethrow(), R5900Exception::TLBMiss);
	EXPECT_THROW(static_cast<const Exception::Ps2Generic&>(miss).Rethrow(), BaseR5900Exception);
	std::unique_ptr<Exception::Ps2Generic> missCopy(miss.Clone());
	EXPECT_EQ(dynamic_cast<R5900Exception::AddressError*>(missCopy.get()), nullptr);
	EXPECT_NE(dynamic_cast<R5900Exception::TLBMiss*>(missCopy.get()), nullptr);
}

TEST(R5900RegisterFile, RegisterZeroSlotIsScratch)
{
	eeClearRegisterFiles();
	// Slot 0 is storage apart from GPR[0], so a write aimed at register zero leaves that register
	// reading 0; slot 7 is the register itself.
	eeRegisterSlot(0)->UD[0] = 0xDEADBEEF;
	EXPECT_EQ(cpuRegs.GPR[0].UD[0], 0u);
	eeRegisterSlot(7)->UL[1] = 0x55;
	EXPECT_EQ(cpuRegs.GPR[7].UL[1], 0x55u);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(&cpuRegs) % 16, 0u);
	eeClearRegisterFiles();
	EXPECT_EQ(cpuRegs.GPR[7].UL[1], 0u);
}
