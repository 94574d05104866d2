// Symbol files: any bytes as the ".sym" file beside a disc image, loaded into
// the symbol map; the views are rebuilt, looked up around every symbol, and
// the function scan walks the loaded functions (over memory that reads as
// invalid), so bad sizes meet the scan too.

#include "fuzz/FuzzInputFile.h"

#include "debugger/SymbolMap.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string path = KvFuzz::Folder().Write("game.sym", data, size);
	symbolMap.Clear();
	symbolMap.LoadSymbolFile(path.c_str());
	symbolMap.SortSymbols();

	uint32_t address = 0;
	symbolMap.GetLabelValue("main", address);
	// Visit every symbol in address order, at most a few hundred.
	uint32_t at = 0;
	for (int i = 0; i < 256; ++i)
	{
		const uint32_t next = symbolMap.GetNextSymbolAddress(at, ST_ALL);
		if (next == SymbolMap::None)
			break;
		SymbolInfo info;
		symbolMap.GetSymbolInfo(&info, next);
		symbolMap.GetFunctionSize(symbolMap.GetFunctionStart(next));
		symbolMap.GetDataSize(symbolMap.GetDataStart(next));
		symbolMap.GetLabelText(next);
		if (i < 4)
		{
			// A short scan from just before the symbol, which may wrap the top.
			ScanFunctionsInMemory(next - 16, next + 64 < next ? 0xFFFFFFFC : next + 64);
			symbolMap.SortSymbols();
		}
		at = next;
	}
	return 0;
}
