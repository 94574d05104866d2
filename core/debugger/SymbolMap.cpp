/*
 * Keeps the debugger's functions, labels and data blocks in master maps keyed by module and
 * address, and answers address lookups from flat per-address copies of them. Changes go to the
 * master maps; entries of module 0 are also copied straight into the views, while others wait for
 * SortSymbols, which rebuilds the views from scratch. The symbol file parser feeds AddData,
 * AddLabel and AddFunction with module 0, and the memory scan feeds AddFunction with module -1, so
 * SortSymbols has to follow a scan. Public operations take the same recursive lock, which lets
 * them call one another.
 */
#include "debugger/SymbolMap.h"

#include "debugger/DebugInterface.h"

#include "Utilities/Console.h"
#include "Utilities/HostFiles.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

SymbolMap symbolMap;

namespace
{
	// strncpy writes no terminator when the name fills the count, so the last byte is set by hand.
	// A longer name is cut to 127 characters and a null one becomes empty.
	void CopyName(char (&dest)[128], const char* name)
	{
		std::strncpy(dest, name ? name : "", sizeof(dest) - 1);
		dest[sizeof(dest) - 1] = '\0';
	}

	// The entry of an address-keyed view that contains the address.
	template <typename Entry>
	const Entry* Containing(const std::map<uint32_t, Entry>& view, uint32_t address)
	{
		// upper_bound gives the first start above the address, so the entry before it has the
		// nearest start at or below. Only that entry is tested: with 0x1000 size 0x20 and 0x1010
		// size 4, address 0x1018 finds nothing.
		auto it = view.upper_bound(address);
		if (it == view.begin())
			return nullptr;
		--it;
		// The start is never above the address here, so the difference cannot wrap. Comparing
		// offsets also avoids start + size, which would overflow to 0 for a block that ends at the
		// top of memory. An entry of size 0 contains no address.
		return address - it->second.start < it->second.size ? &it->second : nullptr;
	}

	template <typename Entry>
	uint32_t NextStart(const std::map<uint32_t, Entry>& view, uint32_t address)
	{
		auto it = view.upper_bound(address);
		return it == view.end() ? SymbolMap::None : it->first;
	}
} // namespace

// Looks for the module's own entry first, then for one of module 0 at the same address. A scanned
// or user entry (module -1) therefore meets the symbol file's entry instead of making a second
// one. The reverse does not hold: module 0 never finds an entry of module -1.
template <typename Entry>
typename std::map<SymbolMap::Key, Entry>::iterator SymbolMap::FindMaster(std::map<Key, Entry>& store, int module, uint32_t address)
{
	auto it = store.find({module, address});
	return it != store.end() ? it : store.find({0, address});
}

// --------------------------------------------------------------------------------------
//  Lookups
// --------------------------------------------------------------------------------------
const FunctionEntry* SymbolMap::FunctionAt(uint32_t address) const
{
	return Containing(m_activeFunctions, address);
}

const DataEntry* SymbolMap::DataAt(uint32_t address) const
{
	return Containing(m_activeData, address);
}

uint32_t SymbolMap::GetFunctionStart(uint32_t address) const
{
	ScopedLock lock(m_lock);
	const FunctionEntry* f = FunctionAt(address);
	return f ? f->start : None;
}

uint32_t SymbolMap::GetFunctionSize(uint32_t start) const
{
	ScopedLock lock(m_lock);
	// Needs the exact start; an address inside the function gives None. Callers with an arbitrary
	// address go through GetFunctionStart first.
	auto it = m_activeFunctions.find(start);
	return it == m_activeFunctions.end() ? None : it->second.size;
}

int SymbolMap::GetFunctionNumber(uint32_t address) const
{
	ScopedLock lock(m_lock);
	const FunctionEntry* f = FunctionAt(address);
	return f ? f->index : -1;
}

uint32_t SymbolMap::GetDataStart(uint32_t address) const
{
	ScopedLock lock(m_lock);
	const DataEntry* d = DataAt(address);
	return d ? d->start : None;
}

uint32_t SymbolMap::GetDataSize(uint32_t start) const
{
	ScopedLock lock(m_lock);
	auto it = m_activeData.find(start);
	return it == m_activeData.end() ? None : it->second.size;
}

DataType SymbolMap::GetDataType(uint32_t start) const
{
	ScopedLock lock(m_lock);
	auto it = m_activeData.find(start);
	return it == m_activeData.end() ? DATATYPE_NONE : it->second.type;
}

bool SymbolMap::GetSymbolInfo(SymbolInfo* info, uint32_t address, uint32_t mask) const
{
	ScopedLock lock(m_lock);
	SymbolInfo found = {ST_NONE, 0, 0};
	if (const FunctionEntry* f = (mask & ST_FUNCTION) ? FunctionAt(address) : nullptr)
		found = {ST_FUNCTION, f->start, f->size};
	else if (const DataEntry* d = (mask & ST_DATA) ? DataAt(address) : nullptr)
		found = {ST_DATA, d->start, d->size};
	else
		return false;
	if (info)
		*info = found;
	return true;
}

uint32_t SymbolMap::GetNextSymbolAddress(uint32_t address, uint32_t mask) const
{
	ScopedLock lock(m_lock);
	const uint32_t function = (mask & ST_FUNCTION) ? NextStart(m_activeFunctions, address) : None;
	const uint32_t data = (mask & ST_DATA) ? NextStart(m_activeData, address) : None;
	// None is the largest 32-bit value, so a kind that is masked out or has no further symbol
	// loses this comparison by itself, and None comes out when both do.
	return function < data ? function : data;
}

const char* SymbolMap::GetLabelName(uint32_t address) const
{
	ScopedLock lock(m_lock);
	auto it = m_activeLabels.find(address);
	return it == m_activeLabels.end() ? nullptr : it->second.name;
}

std::string SymbolMap::GetLabelText(uint32_t address) const
{
	// Held until the string is built, because GetLabelName returns a pointer into the view. Its
	// own lock nests inside this one.
	ScopedLock lock(m_lock);
	const char* name = GetLabelName(address);
	return name ? std::string(name) : std::string();
}

bool SymbolMap::GetLabelValue(const char* name, uint32_t& address) const
{
	ScopedLock lock(m_lock);
	for (const auto& label : m_activeLabels)
		if (strcasecmp(label.second.name, name) == 0)
		{
			address = label.first;
			return true;
		}
	return false;
}

int SymbolMap::GetModuleIndex(uint32_t) const
{
	return -1;
}

uint32_t SymbolMap::GetModuleRelativeAddress(uint32_t address, int) const
{
	return address;
}

bool SymbolMap::IsEmpty() const
{
	// Asks the master maps, so entries that are still waiting for SortSymbols count too.
	ScopedLock lock(m_lock);
	return m_functions.empty() && m_labels.empty() && m_data.empty();
}

// --------------------------------------------------------------------------------------
//  Changes
// --------------------------------------------------------------------------------------
void SymbolMap::AddFunction(const char* name, uint32_t start, uint32_t size, int module)
{
	ScopedLock lock(m_lock);
	auto existing = FindMaster(m_functions, module, start);
	if (existing == m_functions.end())
	{
		// The index is the number of stored functions before this one goes in, so the first gets
		// 0.
		const FunctionEntry entry = {start, size, int(m_functions.size()), module};
		m_functions[{module, start}] = entry;
		if (module == 0)
			m_activeFunctions[start] = entry;
	}
	else
	{
		// Copied before the erase below, which invalidates the iterator. The key holds the module,
		// so a change of module means erasing the entry and inserting it again.
		FunctionEntry entry = existing->second;
		entry.size = size;
		if (entry.module != module)
		{
			m_functions.erase(existing);
			entry.module = module;
		}
		m_functions[{module, start}] = entry;
		// The view is updated only if it already shows this module's entry. After a move from
		// module 0 to -1 it keeps the old copy until SortSymbols runs.
		auto view = m_activeFunctions.find(start);
		if (view != m_activeFunctions.end() && view->second.module == module)
			view->second = entry;
	}
	AddLabel(name, start, module);
}

void SymbolMap::AddLabel(const char* name, uint32_t address, int module)
{
	ScopedLock lock(m_lock);
	auto existing = FindMaster(m_labels, module, address);
	if (existing == m_labels.end())
	{
		LabelEntry entry = {address, module, {}};
		CopyName(entry.name, name);
		m_labels[{module, address}] = entry;
		if (module == 0)
			m_activeLabels[address] = entry;
	}
	else if (existing->second.module != module)
	{
		// An existing label moves to the new module but keeps its old name; the name passed in is
		// ignored.
		LabelEntry entry = existing->second;
		m_labels.erase(existing);
		entry.module = module;
		m_labels[{module, address}] = entry;
	}
}

void SymbolMap::SetLabelName(const char* name, uint32_t address)
{
	ScopedLock lock(m_lock);
	auto view = m_activeLabels.find(address);
	if (view == m_activeLabels.end())
	{
		AddLabel(name, address, -1);
		return;
	}
	// The new name is written to the master entry only, and the rebuild below carries it into the
	// view.
	auto master = m_labels.find({view->second.module, address});
	if (master != m_labels.end())
		CopyName(master->second.name, name);
	SortSymbols();
}

bool SymbolMap::RemoveFunction(uint32_t start)
{
	ScopedLock lock(m_lock);
	auto view = m_activeFunctions.find(start);
	if (view == m_activeFunctions.end())
		return false;
	m_functions.erase({view->second.module, start});
	m_activeFunctions.erase(view);
	// The label at the function's start goes with it. It is erased under its own module, which can
	// differ from the function's.
	auto label = m_activeLabels.find(start);
	if (label != m_activeLabels.end())
	{
		m_labels.erase({label->second.module, start});
		m_activeLabels.erase(label);
	}
	return true;
}

bool SymbolMap::SetFunctionSize(uint32_t start, uint32_t size)
{
	ScopedLock lock(m_lock);
	auto view = m_activeFunctions.find(start);
	if (view != m_activeFunctions.end())
	{
		auto master = m_functions.find({view->second.module, start});
		if (master != m_functions.end())
			master->second.size = size;
		SortSymbols();
	}
	return true;
}

void SymbolMap::AddData(uint32_t address, uint32_t size, DataType type)
{
	ScopedLock lock(m_lock);
	// Data blocks are stored under module 0, so they show up without SortSymbols. A second block
	// at the same address replaces the first.
	const DataEntry entry = {address, size, type, 0};
	m_data[{0, address}] = entry;
	m_activeData[address] = entry;
}

void SymbolMap::SortSymbols()
{
	ScopedLock lock(m_lock);
	m_activeFunctions.clear();
	m_activeLabels.clear();
	m_activeData.clear();
	// Keyed (module, address): module 0 comes after -1 and wins an address.
	for (const auto& f : m_functions)
		if (f.first.first < 1)
			m_activeFunctions[f.first.second] = f.second;
	for (const auto& l : m_labels)
		if (l.first.first < 1)
			m_activeLabels[l.first.second] = l.second;
	for (const auto& d : m_data)
		if (d.first.first < 1)
			m_activeData[d.first.second] = d.second;
	AssignFunctionNumbers();
}

// Functions would be numbered per registered module in address order; no
// module is ever registered, so the numbers given at insertion stay.
void SymbolMap::AssignFunctionNumbers()
{
	ScopedLock lock(m_lock);
}

void SymbolMap::UpdateFunctionNumbers()
{
	ScopedLock lock(m_lock);
	AssignFunctionNumbers();
}

void SymbolMap::Clear()
{
	ScopedLock lock(m_lock);
	m_functions.clear();
	m_labels.clear();
	m_data.clear();
	m_activeFunctions.clear();
	m_activeLabels.clear();
	m_activeData.clear();
}

// --------------------------------------------------------------------------------------
//  Symbol file
// --------------------------------------------------------------------------------------
namespace
{
	// No EE memory is larger; a bigger "function" is a broken file.
	constexpr uint32_t MaxFunctionSize = 32u << 20;
	constexpr size_t MaxLineLength = 255;

	bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

	// 1 to maxDigits hexadecimal digits filling [text, end) exactly.
	bool ParseHex(const std::string& text, size_t begin, size_t end, size_t maxDigits, uint32_t& value)
	{
		// Callers pass at most 8 digits, which keeps the value within 32 bits. A colon or comma
		// with nothing after it gives an empty range and fails here.
		if (end <= begin || end - begin > maxDigits)
			return false;
		value = 0;
		for (size_t i = begin; i < end; ++i)
		{
			if (!std::isxdigit((unsigned char)text[i]))
				return false;
			const char c = char(std::tolower((unsigned char)text[i]));
			// In ASCII the digits sort before the lower-case letters, so one comparison separates
			// them. "1F" gives 1, then 1 * 16 + 15 = 31.
			value = value * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
		}
		return true;
	}

	DataType DataKind(const std::string& kind)
	{
		static const struct
		{
			const char* name;
			DataType type;
		} kinds[] = {{".byt", DATATYPE_BYTE}, {".wrd", DATATYPE_HALFWORD}, {".dbl", DATATYPE_WORD}, {".asc", DATATYPE_ASCII}};
		for (const auto& k : kinds)
			if (strcasecmp(kind.c_str(), k.name) == 0)
				return k.type;
		return DATATYPE_NONE;
	}

	// One line: "ADDRESS name[,SIZE]" or "ADDRESS .kind:LENGTH".
	void LoadSymbolLine(SymbolMap& map, const std::string& line, const char* path)
	{
		// For example, "00100000 main,40" adds function main at 0x00100000 with size 0x40, since
		// sizes are hexadecimal as well. Lines that do not parse are skipped without a message.
		size_t pos = 0;
		while (pos < line.size() && IsBlank(line[pos]))
			++pos;
		const size_t addressBegin = pos;
		while (pos < line.size() && !IsBlank(line[pos]))
			++pos;
		uint32_t address;
		if (!ParseHex(line, addressBegin, pos, 8, address))
			return;
		while (pos < line.size() && IsBlank(line[pos]))
			++pos;
		const size_t wordBegin = pos;
		while (pos < line.size() && !IsBlank(line[pos]))
			++pos;
		const std::string word = line.substr(wordBegin, pos - wordBegin);
		if (word.empty() || (address == 0 && word == "0"))
			return;

		if (word[0] == '.')
		{
			// A word with a leading dot is handled as data and never becomes a label. ".byt:0010"
			// is a block of 0x10 bytes; an unknown kind is dropped.
			const size_t colon = word.find(':');
			uint32_t length;
			if (colon == std::string::npos || !ParseHex(word, colon + 1, word.size(), 4, length))
				return;
			const DataType type = DataKind(word.substr(0, colon));
			if (type != DATATYPE_NONE)
				map.AddData(address, length, type);
			return;
		}

		const size_t comma = word.find(',');
		const std::string name = word.substr(0, comma);
		// Without a comma the size stays 1, which the test below treats as a label without a
		// function.
		uint32_t size = 1;
		if (name.empty() || (comma != std::string::npos && !ParseHex(word, comma + 1, word.size(), 8, size)))
			return;
		if (size == 1 || size == 0) // a function of no bytes covers nothing: its label only
			map.AddLabel(name.c_str(), address, 0);
		else if (size > MaxFunctionSize || uint64_t(address) + size > 0x100000000ull)
			Console.Warning("Symbol file %s: function %s at 0x%08X with size 0x%08X passes the end of memory; skipped.",
				path, name.c_str(), address, size);
		else
			map.AddFunction(name.c_str(), address, size, 0);
	}
} // namespace

bool SymbolMap::LoadSymbolFile(const char* path)
{
	// Regular files only: a FIFO beside the image would hang the disc's open.
	FILE* file = path ? HostFiles::OpenRegularFile(path) : nullptr;
	if (!file)
		return false;
	// Held for the whole file, so other threads never see it half loaded. Entries are added to
	// what the map already holds; nothing is cleared first.
	ScopedLock lock(m_lock);
	std::string line;
	// The character stays an int so that a 0xFF byte is not mistaken for EOF.
	for (int c; (c = std::fgetc(file)) != EOF;)
	{
		if (c == '\n')
		{
			LoadSymbolLine(*this, line, path);
			line.clear();
		}
		else if (line.size() < MaxLineLength)
			line += char(c); // the rest of a longer line is dropped
	}
	// The last line may lack a newline.
	if (!line.empty())
		LoadSymbolLine(*this, line, path);
	std::fclose(file);
	return true;
}

// --------------------------------------------------------------------------------------
//  Function scan
// --------------------------------------------------------------------------------------
void ScanFunctionsInMemory(uint32_t start, uint32_t end)
{
	constexpr uint32_t JrRa = 0x03E00008;
	struct Found
	{
		uint32_t start;
		uint32_t last; // the last word
	};
	std::vector<Found> found;
	// Taken once around the walk and the additions, so the known functions cannot change in
	// between.
	ScopedLock lock(symbolMap.Lock());

	// 64-bit so that a range reaching 0xFFFFFFFF cannot wrap the walk.
	uint64_t current = start & ~3u;
	uint64_t a = current;
	for (; a <= end; a += 4)
	{
		const uint32_t known = symbolMap.GetFunctionStart(uint32_t(a));
		if (known != SymbolMap::None)
		{
			// Signed 64-bit because the result can lie below the start: size 2 at 0x1000 gives
			// 0xFFE.
			const int64_t last = int64_t(known) + symbolMap.GetFunctionSize(known) - 4;
			found.push_back({known, uint32_t(last)});
			// A function of 2 or 3 bytes ends below the walk: never step back.
			if (last > int64_t(a))
				a = uint64_t(last) & ~uint64_t(3);
			current = a + 4;
		}
		else if (eeDebug.Read32(uint32_t(a)) == JrRa)
		{
			// With current at 0x1000, "jr ra" at 0x1010 and zero words at 0x1018 and 0x101C, last
			// becomes 0x101C. The function is then 0x20 bytes long and the next one starts at
			// 0x1020. A zero delay slot is included without being tested.
			uint64_t last = a + 4; // the delay slot, then the zero words after it
			while (last + 4 <= 0xFFFFFFFFull && eeDebug.Read32(uint32_t(last + 4)) == 0)
				last += 4;
			found.push_back({uint32_t(current), uint32_t(last)});
			a = last;
			current = last + 4;
		}
	}
	// The last function ends at the range end.
	if (current < end)
		found.push_back({uint32_t(current), end - 4});

	char name[32];
	// Known functions are added again too. last - start + 4 gives back their own size, even for
	// size 2, where the 32-bit difference wraps to -2. An existing label keeps its name, so the
	// generated one shows only where there was none.
	for (const Found& f : found)
	{
		std::snprintf(name, sizeof(name), "z_un_%08x", f.start);
		symbolMap.AddFunction(name, f.start, f.last - f.start + 4, -1);
	}
}
