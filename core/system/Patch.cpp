// Patch and cheat tables: parsing the lines, loading them from the game
// database, folders and archives, and applying them.

#include "system/Patch.h"

#include "system/GameDatabase.h"
#include "system/TextLines.h"

#include "Utilities/Console.h"
#include "Utilities/HostFiles.h"
#include "Utilities/StreamHelpers.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

// In both tables only the first patchCount or cheatCount entries count. Emptying a table just
// resets its counter, so slots beyond it may hold old data.
PatchEntry patchTable[MaxPatches];
int patchCount = 0;
PatchEntry cheatTable[MaxCheats];
int cheatCount = 0;

namespace
{
	wxString Trimmed(wxString text)
	{
		return text.Trim(true).Trim(false);
	}

	int HexDigit(wxUniChar c)
	{
		if (c >= '0' && c <= '9')
			return (int)(c - '0');
		if (c >= 'a' && c <= 'f')
			return (int)(c - 'a') + 10;
		if (c >= 'A' && c <= 'F')
			return (int)(c - 'A') + 10;
		return -1;
	}

	// Hexadecimal digits up to the first other character (higher digits past 64 bits drop out).
	uint64_t ParseHex(const wxString& text)
	{
		// Text without leading hexadecimal digits gives 0. A "0x" prefix is not understood:
		// parsing stops at the "x", so "0x10" also gives 0.
		uint64_t value = 0;
		for (wxUniChar c : Trimmed(text))
		{
			const int digit = HexDigit(c);
			if (digit < 0)
				break;
			// Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
			value = value << 4 | (uint64_t)digit;
		}
		return value;
	}

	int32_t ParseDecimal(const wxString& text)
	{
		const wxString t = Trimmed(text);
		size_t i = 0;
		const bool negative = !t.empty() && t[0] == '-';
		if (negative || (!t.empty() && t[0] == '+'))
			++i;
		int64_t value = 0;
		// The bound on value stops the loop long before 64 bits could overflow, however many
		// digits follow. Parsing ends at the first other character, so "12x" gives 12, and text
		// without digits gives 0.
		for (; i < t.length() && t[i] >= '0' && t[i] <= '9' && value < 0x100000000LL; ++i)
			value = value * 10 + (int64_t)(t[i] - '0');
		return (int32_t)(negative ? -value : value);
	}

	struct NamedValue
	{
		const wchar_t* name;
		int32_t value;
	};
	const NamedValue CpuNames[] = {{L"EE", PatchCpuEE}, {L"IOP", PatchCpuIOP}};
	const NamedValue TypeNames[] = {{L"byte", PatchTypeByte}, {L"short", PatchTypeShort}, {L"word", PatchTypeWord},
		{L"double", PatchTypeDouble}, {L"extended", PatchTypeExtended}};

	template <size_t N>
	int32_t LookUp(const NamedValue (&table)[N], const wxString& text)
	{
		// The comparison is case-sensitive, so "ee" is not found. The result 0 means unknown, and
		// ParseEntry relies on no listed name having that value.
		for (const NamedValue& entry : table)
			if (text == entry.name)
				return entry.value;
		return 0;
	}

	// Parses value = place,cpu,address,type,data into the table; the error text, or empty.
	wxString ParseEntry(PatchEntry* table, int& count, int limit, const wchar_t* fullError, const wxString& value)
	{
		// Checked first, so a full table reports this error even for a malformed line.
		if (count >= limit)
			return fullError;
		// The escape character 0 switches off wxSplit's backslash handling. Fields after the fifth
		// are ignored.
		const wxArrayString parts = wxSplit(value, L',', 0);
		if (parts.size() < 5)
			return wxString::Format(L"Expected 5 data parameters; only found %d", (int)parts.size());
		PatchEntry entry{};
		entry.place = ParseDecimal(parts[0]);
		const wxString cpu = Trimmed(parts[1]);
		entry.cpu = LookUp(CpuNames, cpu);
		entry.address = (uint32_t)ParseHex(parts[2]);
		const wxString type = Trimmed(parts[3]);
		entry.type = LookUp(TypeNames, type);
		entry.data = ParseHex(parts[4]);
		if (!entry.cpu)
			return wxString::Format(L"Unrecognized CPU Target: '%s'", cpu);
		if (!entry.type)
			return wxString::Format(L"Unrecognized Operand Size: '%s'", type);
		entry.enabled = 1;
		// The table changes only here, after every check has passed, so a rejected line leaves no
		// partial entry. For example, "1,EE,00100000,word,2A" is stored with place 1, address
		// 0x100000 and data 42.
		table[count++] = entry;
		return wxString();
	}

	void AddEntry(PatchEntry* table, int& count, int limit, const wchar_t* fullError, const wxString& key,
		const wxString& value)
	{
		if (DevConsoleEnabled)
			DevConsole.WriteLn(L"%s %s", key.wc_str(), value.wc_str());
		// An error goes to the console and no further; callers can tell that a line was refused
		// only by the unchanged count.
		const wxString error = ParseEntry(table, count, limit, fullError, value);
		if (error.empty())
			return;
		Console.Error(L"(Patch) Error Parsing: %s=%s", key.wc_str(), value.wc_str());
		Console.Indent().Error(error);
	}

	void WriteComment(const wxString&, const wxString& value)
	{
		Console.WriteLn(L"comment: " + value);
	}

	struct PatchCommand
	{
		const wchar_t* name;
		void (*handler)(const wxString& key, const wxString& value);
	};
	// The two lists differ only in the handler for "patch", which decides the table that a line's
	// entry lands in.
	const PatchCommand PatchCommands[] = {{L"comment", WriteComment}, {L"patch", PatchTable::AddPatch}};
	const PatchCommand CheatCommands[] = {{L"comment", WriteComment}, {L"patch", PatchTable::AddCheat}};

	template <size_t N>
	void RunLine(const PatchCommand (&commands)[N], const wxString& line)
	{
		wxString key, value;
		// A comment line leaves the key empty and so ends at the check below, as a blank line
		// does.
		if (!(line.StartsWith(L"--") || line.StartsWith(L"//") || line.StartsWith(L";")))
		{
			key = Trimmed(line.BeforeFirst(L'='));
			value = Trimmed(line.AfterFirst(L'='));
		}
		if (key.empty())
			return;
		// A line without "=" is its own value, so a bare "patch" reaches the parser and is
		// reported for having too few parameters.
		if (value.empty())
			value = key;
		for (const PatchCommand& command : commands)
			if (key == command.name)
				command.handler(key, value);
	}

	int ReadCheatLines(const char* data, size_t size)
	{
		// Entries are added behind those already loaded, so the result is the growth of the table
		// and not its size.
		const int before = cheatCount;
		for (const wxString& line : SplitTextLines(data, size))
			ProcessCheatLine(line);
		return cheatCount - before;
	}
} // namespace

void PatchTable::AddPatch(const wxString& key, const wxString& value)
{
	AddEntry(patchTable, patchCount, MaxPatches, L"Maximum number of patches reached", key, value);
}

void PatchTable::AddCheat(const wxString& key, const wxString& value)
{
	AddEntry(cheatTable, cheatCount, MaxCheats, L"Maximum number of cheats reached", key, value);
}

void PatchTable::ClearCheats()
{
	cheatCount = 0;
}

void ProcessPatchLine(const wxString& line)
{
	RunLine(PatchCommands, line);
}

void ProcessCheatLine(const wxString& line)
{
	wxString text = line;
	// Leading blanks go first, so that an indented "//" line is recognised as a comment too.
	text.Trim(false);
	if (text.StartsWith(L"//"))
		return;
	RunLine(CheatCommands, text.Trim(true));
}

int LoadPatchesFromGameDb(const wxString& crc, const GameRecord& record)
{
	// Reset before the serial is checked, so a game without a record does not keep the previous
	// game's patches.
	patchCount = 0;
	if (record.serial.empty())
		return 0;
	// With the CRC 1234ABCD the key is "[patches = 1234ABCD]", and with an empty one "[patches]".
	// The spaces around "=" must match the database's spelling; case does not matter.
	const wxString key = wxString::Format(L"[%s%s%s]", L"patches", crc.empty() ? L"" : L" = ", crc);
	// A block for this CRC replaces the general one; the two are not combined.
	const wxString text = record.KeyExists(key) ? record.GetString(key) : record.GetString(L"[patches]");
	for (const wxString& line : wxSplit(text, L'\n', 0))
		ProcessPatchLine(line);
	return patchCount;
}

int LoadPatchFilesFromFolder(const wxString& crc, const wxString& folder, const wxString& kindName)
{
	// Silences wxWidgets' own error messages while this object lives; the function reports
	// problems to the console itself.
	wxLogNull noLog;
	wxDir dir;
	if (!wxDir::Exists(folder) || !dir.Open(folder))
	{
		Console.WriteLn(ConsoleColor::Red, L"The %s folder ('%s') is inaccessible. Skipping...", kindName.wc_str(),
			folder.wc_str());
		return 0;
	}
	// Lower-cased on both sides, so the CRC's case and the extension's do not matter.
	const wxString mask = (crc + L"*.tweno").Lower();
	std::vector<wxString> names;
	wxString name;
	for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&name))
		if (wxMatchWild(mask, name.Lower(), false))
			names.push_back(name);
	// Directory order is not guaranteed, so sorting makes the load order repeatable. It matters
	// because entries are applied in table order, and the last write to an address stands.
	std::sort(names.begin(), names.end());

	int total = 0;
	for (const wxString& file : names)
	{
		Console.WriteLn(ConsoleColor::Gray, L"Found %s file: '%s'", kindName.wc_str(), file.wc_str());
		std::string bytes;
		if (ReadTextFile(wxFileName(folder, file).GetFullPath(), bytes) != TextFileRead::Ok)
		{
			Console.Warning(L"Could not read the %s file '%s'. Skipping...", kindName.wc_str(), file.wc_str());
			continue;
		}
		const int added = ReadCheatLines(bytes.data(), bytes.size());
		total += added;
		Console.WriteLn(added ? ConsoleColor::Green : ConsoleColor::Gray, L"Loaded %d %s from '%s'", added,
			kindName.wc_str(), file.wc_str());
	}
	Console.WriteLn(total ? ConsoleColor::Green : ConsoleColor::Gray, L"Overall %d %s loaded", total, kindName.wc_str());
	return total;
}

int LoadPatchFileFromArchive(const wxString& crc, const wxString& archivePath)
{
	wxLogNull noLog;
	std::unique_ptr<wxFileInputStream> file(NewRegularFileInputStream(archivePath));
	if (!file->IsOk())
		return 0;
	// The zip stream only refers to the file stream, which therefore has to be declared first and
	// outlive it.
	wxZipInputStream zip(*file);
	const int before = cheatCount;
	const wxString prefix = crc.Upper();
	for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry; entry.reset(zip.GetNextEntry()))
	{
		// The name includes any folder inside the archive, so the entry's whole path has to begin
		// with the CRC.
		const wxString name = entry->GetName().Upper();
		if (entry->IsDir() || !name.StartsWith(prefix) || !name.EndsWith(L".TWENO"))
			continue;
		Console.WriteLn(ConsoleColor::Gray, L"Loading patch '%s' from archive '%s'", entry->GetName().wc_str(),
			archivePath.wc_str());
		// Bounded like a file: a hostile entry cannot inflate without end.
		std::string bytes;
		char chunk[4096];
		// The size is tested before each read, so the text can pass the limit by less than one
		// chunk. What was read up to then is still parsed.
		while (bytes.size() < TextFileMaxBytes && zip.CanRead())
		{
			zip.Read(chunk, sizeof(chunk));
			const size_t got = zip.LastRead();
			if (!got)
				break;
			bytes.append(chunk, got);
		}
		ReadCheatLines(bytes.data(), bytes.size());
	}
	return cheatCount - before;
}

void ApplyPatchEntries(const PatchEntry* table, int count, int place, PatchMemory& ee, PatchMemory& iop)
{
	// Indexed by the entry's type, so the type constants must follow this order. The range check
	// in the loop keeps other types away from the table.
	static const unsigned widths[] = {0, 1, 2, 4, 8};
	for (int i = 0; i < count; ++i)
	{
		const PatchEntry& entry = table[i];
		if (!entry.enabled || entry.place != place)
			continue;
		if (entry.cpu == PatchCpuEE && entry.type == PatchTypeExtended)
		{
			RunExtendedCode(entry, ee);
			continue;
		}
		// Both processors take byte, short and word entries; double is for the EE alone, and
		// anything else is skipped without a message.
		const bool simple = entry.type >= PatchTypeByte && entry.type <= PatchTypeWord;
		if (!(simple || (entry.cpu == PatchCpuEE && entry.type == PatchTypeDouble)))
			continue;
		PatchMemory& memory = entry.cpu == PatchCpuEE ? ee : iop;
		const unsigned bytes = widths[entry.type];
		// Two bytes give (1 << 16) - 1 = 0xFFFF. Eight bytes need their own case, because shifting
		// a 64-bit value by 64 is undefined.
		const uint64_t mask = bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
		uint64_t current = 0;
		// Memory is written only if it could be read and differs from the masked data, so applying
		// the table repeatedly causes no needless writes.
		if (memory.Read(entry.address, bytes, current) && current != (entry.data & mask))
			memory.Write(entry.address, bytes, entry.data & mask);
	}
}

void ApplyPatchTable(int place)
{
	ApplyPatchEntries(patchTable, patchCount, place, EePatchMemory(), IopPatchMemory());
}

void ApplyCheatTable(int place)
{
	ApplyPatchEntries(cheatTable, cheatCount, place, EePatchMemory(), IopPatchMemory());
}
