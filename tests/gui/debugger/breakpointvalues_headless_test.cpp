// The breakpoint dialog's values over field texts, against the real store.
#include "gui/debugger/BreakpointValues.h"

#include "support/DebuggerTestSupport.h"
#include "support/FakeDebugInterface.h"

#include "debugger/SymbolMap.h"

#include <gtest/gtest.h>

#include <string>

using namespace KvTest;

namespace
{
	// Turns field texts into breakpoint values with ParseInput, writes them to the global store
	// with Apply and reads the store to see what came of it. ParseInput answers with the field
	// that failed, or None, and the tests call Apply only after None. Flags set on the values
	// beforehand, such as isMemCheck, decide which texts are needed and what is stored. The load
	// tests go the other way, from a store entry back to the values. The store is shared, so it is
	// emptied before and after each test.
	struct BreakpointValuesTest : ::testing::Test
	{
		FakeDebugInterface cpu;
		BreakpointValues values;

		void SetUp() override { ClearBreakpointStore(); }
		void TearDown() override { ClearBreakpointStore(); }

		// The default texts are valid for a memory check, so a test can pass only the text it
		// cares about. Numbers without a prefix are read as hexadecimal: "480000" is 0x00480000.
		BreakpointField Parse(const std::string& address, const std::string& size = "1", const std::string& condition = "")
		{
			return values.ParseInput(cpu, BreakpointFieldTexts{address, size, condition});
		}
	};
} // namespace

TEST_F(BreakpointValuesTest, Defaults)
{
	EXPECT_TRUE(values.isMemCheck);
	EXPECT_TRUE(values.accessRead && values.accessWrite && values.isEnabled && values.logAccess);
	EXPECT_FALSE(values.accessOnChange);
	EXPECT_EQ(0xFFFFFFFFu, values.startAddress);
	EXPECT_EQ(1u, values.rangeSize);
	EXPECT_STREQ("", values.conditionString);
}

TEST_F(BreakpointValuesTest, AddressAndSizeFailures)
{
	EXPECT_EQ(BreakpointField::Address, Parse(""));
	EXPECT_EQ(BreakpointField::Address, Parse("nosuchsymbol"));
	// The values start out as a memory check, so with a good address the empty size is what gets
	// reported.
	EXPECT_EQ(BreakpointField::Size, Parse("100", ""));
	// Execution breakpoints have no size to parse.
	values.isMemCheck = false;
	EXPECT_EQ(BreakpointField::None, Parse("100", ""));
}

TEST_F(BreakpointValuesTest, AddressesAreExpressions)
{
	cpu.registers[29].UD[0] = 0x1'00480000; // sp: only the low 32 bits are kept
	// The 10 is hexadecimal too: 0x100480000 + 0x10 is 0x100480010, which is cut to 0x00480010.
	EXPECT_EQ(BreakpointField::None, Parse("sp+10"));
	EXPECT_EQ(0x00480010u, values.startAddress);

	symbolMap.AddLabel("dialog_test_label", 0x00481234, 0);
	EXPECT_EQ(BreakpointField::None, Parse("dialog_test_label"));
	EXPECT_EQ(0x00481234u, values.startAddress);
	// The fixture empties only the breakpoint store, so the label has to be removed here or it
	// would stay for later tests.
	symbolMap.Clear();
}

TEST_F(BreakpointValuesTest, SizeZeroStoresEndEqualToStart)
{
	// Zero is accepted as a size. The stored end is start plus size, so it falls on the start.
	ASSERT_EQ(BreakpointField::None, Parse("480000", "0"));
	values.Apply(cpu);
	const auto checks = BreakpointList::GetMemChecks();
	ASSERT_EQ(1u, checks.size());
	EXPECT_EQ(0x00480000u, checks[0].start);
	EXPECT_EQ(0x00480000u, checks[0].end);
}

TEST_F(BreakpointValuesTest, MemCheckBits)
{
	values.accessRead = false;
	values.accessOnChange = true;
	values.logAccess = false;
	ASSERT_EQ(BreakpointField::None, Parse("480000", "4"));
	values.Apply(cpu);
	const auto checks = BreakpointList::GetMemChecks();
	ASSERT_EQ(1u, checks.size());
	// Write access is still on from the defaults, so both write bits are set. With logging off and
	// the check enabled, the result is the break bit alone.
	EXPECT_EQ(MEMCHECK_WRITE | MEMCHECK_WRITE_ONCHANGE, checks[0].cond);
	EXPECT_EQ(uint32_t(MEMCHECK_BREAK), checks[0].result);
}

TEST_F(BreakpointValuesTest, DisabledBreakpointKeepsItsCondition)
{
	values.isMemCheck = false;
	values.isEnabled = false;
	ASSERT_EQ(BreakpointField::None, Parse("480100", "", "a0 == 5"));
	values.Apply(cpu);
	const auto breakpoints = BreakpointList::GetBreakpoints();
	ASSERT_EQ(1u, breakpoints.size());
	EXPECT_EQ(0x00480100u, breakpoints[0].address);
	EXPECT_FALSE(breakpoints[0].enabled);
	EXPECT_FALSE(breakpoints[0].temporary);
	EXPECT_TRUE(breakpoints[0].hasCondition);
	EXPECT_STREQ("a0 == 5", breakpoints[0].condition.expressionString);
	// The stored condition points at the CPU given to Apply. TearDown empties the store while that
	// CPU, a member of the fixture, still exists.
	EXPECT_EQ(&cpu, breakpoints[0].condition.debug);
	EXPECT_FALSE(breakpoints[0].condition.expression.empty());
}

TEST_F(BreakpointValuesTest, LongConditionIsCutTo127Characters)
{
	values.isMemCheck = false;
	// The loop stops at 200 characters and the last "1" makes 201. Every odd position holds a "1",
	// so the first 127 characters are a complete expression as well.
	std::string condition;
	while (condition.size() < 200)
		condition += "1+";
	condition += "1";
	ASSERT_EQ(BreakpointField::None, Parse("480100", "", condition));
	EXPECT_EQ(127u, std::string(values.conditionString).size());
	EXPECT_EQ(condition.substr(0, 127), values.conditionString);
}

TEST_F(BreakpointValuesTest, InvalidConditionFailsForMemoryChecksToo)
{
	EXPECT_EQ(BreakpointField::Condition, Parse("480000", "4", "nosuchsymbol == 1"));
	// A failed parse leaves no compiled condition behind.
	EXPECT_TRUE(values.compiledCondition.empty());
}

TEST_F(BreakpointValuesTest, LoadMemCheckActions)
{
	// Bit 1 of the result is logging and bit 2 is breaking, which the values call isEnabled.
	struct Case
	{
		uint32_t result;
		bool enabled, log;
	} cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, true}};
	// The same values object is loaded four times, so each flag must be cleared as well as set.
	for (const Case& c : cases)
	{
		MemoryCheck check;
		check.start = 0x1000;
		check.end = 0x1010;
		check.cond = MEMCHECK_READ | MEMCHECK_WRITE_ONCHANGE;
		check.result = c.result;
		values.LoadMemCheck(check);
		EXPECT_EQ(c.enabled, values.isEnabled) << c.result;
		EXPECT_EQ(c.log, values.logAccess) << c.result;
		EXPECT_TRUE(values.accessRead && values.accessOnChange && !values.accessWrite);
		EXPECT_EQ(0x10u, values.rangeSize);
	}
	// An unknown action leaves both as they were.
	MemoryCheck odd;
	// The last case of the loop, 3, left both flags on, and 7 is none of the four known results.
	odd.result = 7;
	values.LoadMemCheck(odd);
	EXPECT_TRUE(values.isEnabled && values.logAccess);
}

TEST_F(BreakpointValuesTest, LoadBreakpointTakesItsCondition)
{
	ExecBreakpoint bp;
	bp.address = 0x80100000;
	bp.enabled = false;
	bp.hasCondition = true;
	std::snprintf(bp.condition.expressionString, sizeof(bp.condition.expressionString), "v0 != 0");
	values.LoadBreakpoint(bp);
	EXPECT_FALSE(values.isMemCheck);
	EXPECT_FALSE(values.isEnabled);
	EXPECT_EQ(0x80100000u, values.startAddress);
	EXPECT_STREQ("v0 != 0", values.conditionString);
	// The text is still in the buffer. hasCondition decides, and the string taken over by the
	// earlier load must be emptied.
	bp.hasCondition = false;
	values.LoadBreakpoint(bp);
	EXPECT_STREQ("", values.conditionString);
}
