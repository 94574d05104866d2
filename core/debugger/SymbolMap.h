#pragma once

// The debugger's symbol map. The debugger is not written yet: this stands
// in under its name, holds nothing and loads nothing.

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
