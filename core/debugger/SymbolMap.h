#pragma once

// The debugger's names for EE code and data: functions (start and size),
// labels (a name at an address) and data blocks. Filled from a ".sym" text
// file beside the disc image, by a scan of the game's code when its ELF
// starts, and by the debugger's user.
//
// Every entry lives in the master store, keyed by (module, address), and
// in the address-keyed view that every lookup reads. Entries of module 0
// (the symbol file, data blocks) enter the view when they are added; those
// of module -1 (the scan, the user) when SortSymbols rebuilds the views.
// No module is ever registered, so every address is absolute.
//
// One recursive mutex guards the whole store; every operation holds it.
// GetLabelName's pointer points into the store: only callers that hold the
// lock (Lock) may keep it; everyone else uses GetLabelText.

#include "Utilities/Threading.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

enum SymbolType : uint32_t
{
	ST_NONE = 0,
	ST_FUNCTION = 1,
	ST_DATA = 2,
	ST_ALL = 3,
};

enum DataType : uint32_t
{
	DATATYPE_NONE = 0,
	DATATYPE_BYTE = 1,
	DATATYPE_HALFWORD = 2,
	DATATYPE_WORD = 3,
	DATATYPE_ASCII = 4,
};

struct SymbolInfo
{
	SymbolType type;
	uint32_t address;
	uint32_t size;
};

struct FunctionEntry
{
	uint32_t start;
	uint32_t size;
	int index;
	int module;
};

struct LabelEntry
{
	uint32_t addr;
	int module;
	char name[128]; // 127 characters at most
};

struct DataEntry
{
	uint32_t start;
	uint32_t size;
	DataType type;
	int module;
};

class SymbolMap
{
public:
	static constexpr uint32_t None = 0xFFFFFFFF; // "-1": no such symbol

	// -------- lookups (in the views) --------
	uint32_t GetFunctionStart(uint32_t address) const;
	uint32_t GetFunctionSize(uint32_t start) const;
	int GetFunctionNumber(uint32_t address) const;
	uint32_t GetDataStart(uint32_t address) const;
	uint32_t GetDataSize(uint32_t start) const;
	DataType GetDataType(uint32_t start) const;
	// A function containing the address (mask has 1) first, then a data
	// block (mask has 2); info may be null.
	bool GetSymbolInfo(SymbolInfo* info, uint32_t address, uint32_t mask = ST_ALL) const;
	// The lowest start strictly above the address, or 0xFFFFFFFF.
	uint32_t GetNextSymbolAddress(uint32_t address, uint32_t mask) const;
	const char* GetLabelName(uint32_t address) const;
	std::string GetLabelText(uint32_t address) const;
	// The first label in address order whose name equals, ignoring case.
	bool GetLabelValue(const char* name, uint32_t& address) const;
	int GetModuleIndex(uint32_t address) const;
	uint32_t GetModuleRelativeAddress(uint32_t address, int module = -1) const;
	bool IsEmpty() const;

	// -------- changes --------
	void AddFunction(const char* name, uint32_t start, uint32_t size, int module = -1);
	// Never renames a label that is there already.
	void AddLabel(const char* name, uint32_t address, int module = -1);
	void SetLabelName(const char* name, uint32_t address);
	bool RemoveFunction(uint32_t start);
	bool SetFunctionSize(uint32_t start, uint32_t size);
	void AddData(uint32_t address, uint32_t size, DataType type);
	// Rebuilds the views from the master store (after a batch of changes).
	void SortSymbols();
	void AssignFunctionNumbers();
	void UpdateFunctionNumbers();
	void Clear();

	// Reads a symbol file; false only when it cannot be opened.
	bool LoadSymbolFile(const char* path);

	// For callers that keep GetLabelName's pointer.
	Threading::RecursiveMutex& Lock() const { return m_lock; }

private:
	using Key = std::pair<int, uint32_t>; // (module, address)

	template <typename Entry>
	static typename std::map<Key, Entry>::iterator FindMaster(std::map<Key, Entry>& store, int module, uint32_t address);
	const FunctionEntry* FunctionAt(uint32_t address) const;
	const DataEntry* DataAt(uint32_t address) const;

	mutable Threading::RecursiveMutex m_lock;
	std::map<Key, FunctionEntry> m_functions;
	std::map<Key, LabelEntry> m_labels;
	std::map<Key, DataEntry> m_data;
	std::map<uint32_t, FunctionEntry> m_activeFunctions;
	std::map<uint32_t, LabelEntry> m_activeLabels;
	std::map<uint32_t, DataEntry> m_activeData;
};

extern SymbolMap symbolMap;

// Finds the functions in the EE code of [start, end) and adds them to the
// symbol map as "z_un_<start>" (module -1): each ends at a "jr ra" with its
// delay slot and the zero words after it; known functions are kept whole.
// SortSymbols makes them visible.
void ScanFunctionsInMemory(uint32_t start, uint32_t end);
