/*
 * Works out from a disc's SYSTEM.CNF which console the disc is for and which program it boots.
 * GetElfName opens the file on the current disc and hands it to ReadSystemCnf, which goes through
 * it line by line. The returned kind is the result to test, since elfPath is written only when a
 * boot line is met.
 */
#include "system/SystemCnf.h"

#include "cdvd/IsoFSFile.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringHelpers.h"

int ReadSystemCnf(IsoFSFile& file, wxString& elfPath)
{
	int kind = DiscKind_None;
	while (!file.IsEof())
	{
		// Tested before each line, so a long file still yields what its earlier lines gave.
		if (file.GetPosition() >= SystemCnfMaxBytes)
		{
			Console.Warning(L"(SYSTEM.CNF) Only the first %u bytes of SYSTEM.CNF are read.", SystemCnfMaxBytes);
			break;
		}
		const std::string bytes = file.ReadLine(SystemCnfMaxBytes);
		const wxString line = wxString::FromUTF8(bytes.data(), bytes.size());
		const ParsedAssignment parts(line);
		if (parts.lvalue.empty() && parts.rvalue.empty())
			continue;
		if (parts.rvalue.empty())
		{
			Console.Warning(L"(SYSTEM.CNF) Unusual or malformed entry in SYSTEM.CNF ignored:");
			Console.Indent().Warning(line);
			continue;
		}
		// Names are compared exactly, including case. A later boot line replaces an earlier one:
		// BOOT2 followed by BOOT ends as DiscKind_Ps1 with the second path.
		if (parts.lvalue == L"BOOT2")
		{
			elfPath = parts.rvalue;
			Console.WriteLn(ConsoleColor::BoldBlue, L"(SYSTEM.CNF) Detected PS2 Disc = " + elfPath);
			kind = DiscKind_Ps2;
		}
		else if (parts.lvalue == L"BOOT")
		{
			elfPath = parts.rvalue;
			Console.WriteLn(ConsoleColor::BoldBlue, L"(SYSTEM.CNF) Detected PSX/PSone Disc = " + elfPath);
			kind = DiscKind_Ps1;
		}
		else if (parts.lvalue == L"VMODE")
			Console.WriteLn(ConsoleColor::Blue, L"(SYSTEM.CNF) Disc region type = " + parts.rvalue);
		else if (parts.lvalue == L"VER")
			Console.WriteLn(ConsoleColor::Blue, L"(SYSTEM.CNF) Software version = " + parts.rvalue);
	}

	if (kind == DiscKind_None)
		Console.Error(L"(GetElfName) Disc image is *not* a Playstation or PS2 game!");
	return kind;
}

int GetElfName(wxString& elfPath)
{
	try
	{
		IsoFSCdvdSource source;
		IsoFSFile file(source, L"SYSTEM.CNF;1");
		// An empty file returns before the "not a game" error is logged.
		if (file.GetLength() == 0)
			return DiscKind_None;
		return ReadSystemCnf(file, elfPath);
	}
	catch (const Exception::FileNotFound&)
	{
	}
	catch (const Exception::BadStream& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
	}
	return DiscKind_None;
}

bool IsHostPath(const wxString& path)
{
	if (!path.StartsWith(L"host"))
		return false;
	// Starts just past "host". "host:" stops at 4 and "host12:a" at 6, both on the colon;
	// "hostfs:" stops at 4 on 'f' and is refused, as is a bare "host".
	size_t at = 4;
	while (at < path.length() && wxIsdigit(path[at]))
		++at;
	return at < path.length() && path[at] == L':';
}
