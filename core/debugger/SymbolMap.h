#pragma once

// The debugger's symbol map. The debugger is not written yet: this stands
// in under its name, holds nothing and loads nothing.

#include <cstdint>

class SymbolMap
{
public:
	// No functions, labels or data.
	bool IsEmpty() const { return true; }
	// A symbol file: lines "%08X %s" and data directives.
	void LoadSymbolFile(const char* path) {}
	// Rebuilds the map's ordered views.
	void SortSymbols() {}
};

extern SymbolMap symbolMap;

// Finds the functions in the EE code of [start, end) and adds them to the
// symbol map; the stand-in finds none.
inline void ScanFunctionsInMemory(uint32_t start, uint32_t end) {}
