// The symbol map: the store and its views, the ".sym" text format with its
// bad sizes, the function scan over EE memory, and the map's lock under a
// sort on one thread while another looks labels up.

#include "debugger/SymbolMap.h"

#include "support/ConsoleCapture.h"
#include "support/MemmapMachine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace
{
	constexpr uint32_t None = SymbolMap::None;

	bool Load(SymbolMap& map, const std::string& text)
	{
		KvTest::TempDir dir("kv_symbols");
		return map.LoadSymbolFile(dir.write("game.sym", text).c_str());
	}
} // namespace

TEST(SymbolMapFile, LinesAndTheirSymbols)
{
	SymbolMap map;
	ASSERT_TRUE(Load(map,
		"00100000 func,00000010\n"
		"00100100 main,0000012C\n"
		"00200000 g_table\n"
		"00300000 .asc:0020\n"
		"00300100 .BYT:4\r\n"
		"00300200 .wrd:0010\n"
		"00300300 .dbl:8\n"
		"00000000 0\n"
		"00300400 .xyz:0010\n"
		"00300500 .asc\n"
		"00300600 .asc:\n"
		"00300700 .asc:12345\n"
		"00400000\n"
		"zz400000 name\n"
		"123456789 toolong\n"
		"00400010 bad,size\n"
		"00400020 ,10\n"
		"  00500000   spaced,20   trailing words\n"
		"00600000 nolinefeed,8"));
	map.SortSymbols();

	EXPECT_EQ(map.GetFunctionStart(0x0010000C), 0x00100000u);
	EXPECT_EQ(map.GetFunctionStart(0x00100010), None);
	EXPECT_EQ(map.GetFunctionStart(0x00100100), 0x00100100u);
	EXPECT_EQ(map.GetFunctionSize(0x00100100), 0x12Cu);
	EXPECT_EQ(map.GetFunctionStart(0x0010022C), None);
	EXPECT_EQ(map.GetLabelText(0x00200000), "g_table");
	EXPECT_EQ(map.GetFunctionStart(0x00200000), None) << "a size-1 line is a label only";
	EXPECT_EQ(map.GetDataStart(0x0030001F), 0x00300000u);
	EXPECT_EQ(map.GetDataSize(0x00300000), 0x20u);
	EXPECT_EQ(map.GetDataType(0x00300000), DATATYPE_ASCII);
	EXPECT_EQ(map.GetDataType(0x00300100), DATATYPE_BYTE);
	EXPECT_EQ(map.GetDataType(0x00300200), DATATYPE_HALFWORD);
	EXPECT_EQ(map.GetDataType(0x00300300), DATATYPE_WORD);
	for (uint32_t skipped : {0x00300400u, 0x00300500u, 0x00300600u, 0x00300700u})
		EXPECT_EQ(map.GetDataType(skipped), DATATYPE_NONE) << std::hex << skipped;
	for (uint32_t skipped : {0x00000000u, 0x00400000u, 0x00400010u, 0x00400020u, 0x12345678u})
		EXPECT_EQ(map.GetLabelName(skipped), nullptr) << std::hex << skipped;
	EXPECT_EQ(map.GetFunctionSize(0x00500000), 0x20u);
	EXPECT_EQ(map.GetLabelText(0x00500000), "spaced");
	EXPECT_EQ(map.GetFunctionSize(0x00600000), 8u);
	uint32_t address = 0;
	EXPECT_TRUE(map.GetLabelValue("FUNC", address));
	EXPECT_EQ(address, 0x00100000u);
	EXPECT_FALSE(map.GetLabelValue("nothing", address));
}

TEST(SymbolMapFile, MissingFileAndTheEdgeLines)
{
	SymbolMap map;
	EXPECT_FALSE(map.LoadSymbolFile("/nonexistent/kv/game.sym"));
	EXPECT_TRUE(map.IsEmpty());

	// 00000000 0 and an unknown data kind add nothing; the line after a
	// 300-character line still loads, and the long line's rest is no line.
	ASSERT_TRUE(Load(map, "00000000 0\n00300000 .xyz:0010\n00100000 " + std::string(300, 'a') + " 00700000 rest\n00100100 after\n"));
	map.SortSymbols();
	EXPECT_EQ(map.GetLabelText(0x00100000), std::string(127, 'a')) << "names are cut to 127 characters";
	EXPECT_EQ(map.GetLabelName(0x00700000), nullptr);
	EXPECT_EQ(map.GetLabelText(0x00100100), "after");
}

// Outside input: a function that passes the end of memory or is larger than
// any EE memory is skipped with a warning naming it; size 0 is a label only.
TEST(SymbolMapFile, BadFunctionSizes)
{
	SymbolMap map;
	KvTest::ConsoleCapture console;
	ASSERT_TRUE(Load(map,
		"FFFFFFF0 wraps,00000020\n"
		"00100000 huge,02000001\n"
		"00200000 empty,0\n"
		"00300000 biggest,02000000\n"
		"FFFFFFF0 fits,00000010\n"));
	map.SortSymbols();
	EXPECT_EQ(map.GetFunctionStart(0xFFFFFFF4), 0xFFFFFFF0u);
	EXPECT_EQ(map.GetFunctionSize(0xFFFFFFF0), 0x10u) << "the skipped line left no function";
	EXPECT_EQ(map.GetFunctionSize(0x00100000), None);
	EXPECT_EQ(map.GetLabelName(0x00100000), nullptr);
	EXPECT_EQ(map.GetFunctionSize(0x00200000), None);
	EXPECT_EQ(map.GetLabelText(0x00200000), "empty");
	EXPECT_EQ(map.GetFunctionSize(0x00300000), 0x02000000u);
	const std::string text = console.text().ToStdString();
	EXPECT_NE(text.find("wraps"), std::string::npos) << text;
	EXPECT_NE(text.find("huge"), std::string::npos) << text;
	EXPECT_EQ(text.find("biggest"), std::string::npos) << text;
}

TEST(SymbolMapStore, ModulesViewsAndLabels)
{
	SymbolMap map;
	map.AddFunction("user", 0x1000, 0x20);
	EXPECT_EQ(map.GetFunctionStart(0x1000), None) << "module -1 waits for the sort";
	EXPECT_EQ(map.GetLabelName(0x1000), nullptr);
	map.SortSymbols();
	EXPECT_EQ(map.GetFunctionStart(0x101C), 0x1000u);
	EXPECT_EQ(map.GetFunctionStart(0x1020), None);
	EXPECT_EQ(map.GetFunctionNumber(0x1010), 0);
	EXPECT_EQ(map.GetLabelText(0x1000), "user");

	map.AddFunction("file", 0x2000, 0x10, 0);
	EXPECT_EQ(map.GetFunctionStart(0x2004), 0x2000u) << "module 0 is visible at once";
	EXPECT_EQ(map.GetFunctionNumber(0x2004), 1);

	// An existing function takes the new size and keeps its name and number.
	map.AddFunction("renamed", 0x2000, 0x40, 0);
	EXPECT_EQ(map.GetFunctionSize(0x2000), 0x40u);
	EXPECT_EQ(map.GetLabelText(0x2000), "file");
	EXPECT_EQ(map.GetFunctionNumber(0x2000), 1);

	// AddLabel never renames; SetLabelName does.
	map.AddLabel("other", 0x2000, 0);
	EXPECT_EQ(map.GetLabelText(0x2000), "file");
	map.SetLabelName("better", 0x2000);
	EXPECT_EQ(map.GetLabelText(0x2000), "better");
	map.SetLabelName("fresh", 0x3000);
	EXPECT_EQ(map.GetLabelName(0x3000), nullptr) << "a new label is module -1";
	map.SortSymbols();
	EXPECT_EQ(map.GetLabelText(0x3000), "fresh");
	map.SetLabelName(std::string(200, 'x').c_str(), 0x3000);
	EXPECT_EQ(map.GetLabelText(0x3000), std::string(127, 'x'));

	// Lookups by name ignore case and take the first in address order.
	map.AddLabel("Twin", 0x5000, 0);
	map.AddLabel("TWIN", 0x4000, 0);
	uint32_t address = 0;
	EXPECT_TRUE(map.GetLabelValue("twin", address));
	EXPECT_EQ(address, 0x4000u);

	// SetFunctionSize re-sorts; RemoveFunction takes its label along.
	EXPECT_TRUE(map.SetFunctionSize(0x1000, 0x8));
	EXPECT_EQ(map.GetFunctionStart(0x100C), None);
	EXPECT_TRUE(map.RemoveFunction(0x1000));
	EXPECT_FALSE(map.RemoveFunction(0x1000));
	EXPECT_EQ(map.GetLabelName(0x1000), nullptr);
	map.SortSymbols();
	EXPECT_EQ(map.GetLabelName(0x1000), nullptr) << "gone from the master store too";

	// Data blocks, symbol info and the next symbol.
	map.AddData(0x2100, 0x10, DATATYPE_WORD);
	map.AddData(0x2100, 0x20, DATATYPE_BYTE);
	EXPECT_EQ(map.GetDataSize(0x2100), 0x20u);
	EXPECT_EQ(map.GetDataType(0x2100), DATATYPE_BYTE);
	SymbolInfo info = {};
	EXPECT_TRUE(map.GetSymbolInfo(&info, 0x2010));
	EXPECT_EQ(info.type, ST_FUNCTION);
	EXPECT_EQ(info.address, 0x2000u);
	EXPECT_EQ(info.size, 0x40u);
	EXPECT_TRUE(map.GetSymbolInfo(&info, 0x2110, ST_DATA));
	EXPECT_EQ(info.type, ST_DATA);
	EXPECT_EQ(info.address, 0x2100u);
	EXPECT_FALSE(map.GetSymbolInfo(nullptr, 0x2110, ST_FUNCTION));
	EXPECT_TRUE(map.GetSymbolInfo(nullptr, 0x2110));
	EXPECT_EQ(map.GetNextSymbolAddress(0x1FFF, ST_ALL), 0x2000u);
	EXPECT_EQ(map.GetNextSymbolAddress(0x2000, ST_ALL), 0x2100u);
	EXPECT_EQ(map.GetNextSymbolAddress(0x2000, ST_FUNCTION), None);
	EXPECT_EQ(map.GetNextSymbolAddress(0x2100, ST_ALL), None);
	EXPECT_EQ(map.GetModuleIndex(0x2000), -1);
	EXPECT_EQ(map.GetModuleRelativeAddress(0x2000), 0x2000u);

	map.Clear();
	EXPECT_TRUE(map.IsEmpty());
	EXPECT_EQ(map.GetFunctionStart(0x2000), None);
	EXPECT_EQ(map.GetDataStart(0x2100), None);
}

namespace
{
	class FunctionScan : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			MemmapTest::Machine::Get().Reset();
			symbolMap.Clear();
		}
		void TearDown() override { symbolMap.Clear(); }

		static void Words(uint32_t address, std::initializer_list<uint32_t> words)
		{
			for (uint32_t w : words)
			{
				std::memcpy(eeMemBase->Main + address, &w, 4);
				address += 4;
			}
		}
		static void Scan(uint32_t start, uint32_t end)
		{
			ScanFunctionsInMemory(start, end);
			symbolMap.SortSymbols();
		}
	};

	constexpr uint32_t JrRa = 0x03E00008, Addiu = 0x27BDFFF0;
} // namespace

TEST_F(FunctionScan, EndsAtJrRaWithItsDelaySlotAndTheZerosAfterIt)
{
	// jr ra, nop, 0, 0, then an instruction: the first function ends at the
	// second zero word after the delay slot.
	Words(0x00100000, {Addiu, Addiu, JrRa, 0, 0, 0, Addiu, JrRa, Addiu, Addiu, Addiu, Addiu});
	Scan(0x00100000, 0x00100030);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x00100000), 0x18u);
	EXPECT_EQ(symbolMap.GetLabelText(0x00100000), "z_un_00100000");
	EXPECT_EQ(symbolMap.GetFunctionSize(0x00100018), 0x0Cu) << "jr ra and its delay slot";
	EXPECT_EQ(symbolMap.GetLabelText(0x00100018), "z_un_00100018");
	// The rest up to the range end is the last function.
	EXPECT_EQ(symbolMap.GetFunctionStart(0x00100024), 0x00100024u);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x00100024), 0x0Cu);
	EXPECT_EQ(symbolMap.GetFunctionStart(0x00100030), None);
}

TEST_F(FunctionScan, KnownFunctionsAreKeptWhole)
{
	Words(0x00100000, {Addiu, JrRa, 0, Addiu, JrRa, 0, Addiu, JrRa, 0, Addiu});
	// A function from the symbol file that holds a jr ra in its middle.
	symbolMap.AddFunction("known", 0x0010000C, 0x10, 0);
	Scan(0x00100000, 0x00100028);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x00100000), 0x0Cu);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x0010000C), 0x10u) << "the jr ra inside it ends nothing";
	EXPECT_EQ(symbolMap.GetLabelText(0x0010000C), "known");
	EXPECT_EQ(symbolMap.GetFunctionSize(0x0010001C), 0x08u);
	EXPECT_EQ(symbolMap.GetFunctionSize(0x00100024), 0x04u);
}

// Sizes of 2 or 3 end below the walk: the scan still moves on and ends.
TEST_F(FunctionScan, TinyKnownFunctionsCannotHoldTheWalk)
{
	Words(0x00100000, {Addiu, Addiu, JrRa, 0, Addiu, Addiu});
	for (uint32_t size : {2u, 3u})
	{
		symbolMap.Clear();
		symbolMap.AddFunction("tiny", 0x00100004, size, 0);
		Scan(0x00100000, 0x00100018);
		EXPECT_EQ(symbolMap.GetFunctionSize(0x00100004), size);
		EXPECT_EQ(symbolMap.GetFunctionStart(0x00100010), 0x00100010u) << "size " << size;
	}
	// A range that reaches the top of the address space ends as well.
	symbolMap.Clear();
	symbolMap.AddFunction("top", 0xFFFFFFF0, 0x10, 0);
	Scan(0xFFFFFFE0, 0xFFFFFFFC);
	EXPECT_EQ(symbolMap.GetFunctionSize(0xFFFFFFF0), 0x10u);
}

// The core thread sorts while the GUI thread reads labels: every answer is
// either none or a whole name.
TEST(SymbolMapThreads, SortWhileLookingUp)
{
	SymbolMap map;
	for (uint32_t i = 0; i < 200; ++i)
		map.AddFunction(("function_with_a_long_name_" + std::to_string(i)).c_str(), 0x100000 + i * 0x10, 0x10, 0);
	std::atomic<bool> done{false};
	std::thread sorter([&] {
		for (int i = 0; i < 300; ++i)
		{
			map.SetLabelName(("renamed_" + std::to_string(i)).c_str(), 0x100000 + (i % 200) * 0x10);
			map.SortSymbols();
		}
		done = true;
	});
	int torn = 0;
	while (!done)
		for (uint32_t i = 0; i < 200; ++i)
		{
			const std::string name = map.GetLabelText(0x100000 + i * 0x10);
			if (name.rfind("function_with_a_long_name_", 0) != 0 && name.rfind("renamed_", 0) != 0)
				++torn;
			uint32_t address;
			map.GetLabelValue("renamed_1", address);
		}
	sorter.join();
	EXPECT_EQ(torn, 0);
}
