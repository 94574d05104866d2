/*
 * Keeps the identity of the boot program in globals that cdvdUpdateElfInfo replaces together. The
 * name comes from the user's override or from GetElfName; the serial is derived from that name,
 * while CRC, entry point and text range come from the ELF itself. All results are gathered in
 * locals and published at the end, under CdvdLock, so an exception while reading leaves the old
 * identity in place.
 */
#include "cdvd/CdvdElfInfo.h"

#include "cdvd/CdvdSource.h"
#include "cdvd/IsoFSFile.h"
#include "ee/R5900.h"
#include "system/SystemCnf.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringHelpers.h"

#include <sys/stat.h>

uint32_t ElfCRC = 0;
uint32_t ElfEntry = 0xFFFFFFFF;
ElfSegment ElfTextRange = {0, 0};
wxString DiscSerial;
wxString LastELF;
wxString ElfBootProblem;

namespace
{
	// The part after the last '\', '/' or ':'.
	wxString FileNameOf(const wxString& path)
	{
		const size_t at = path.find_last_of(L"\\/:");
		return at == wxString::npos ? path : path.Mid(at + 1);
	}

	bool IsSerialCharacter(wxUniChar c)
	{
		return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
	}

	// Gives -1 for a path that does not exist or is not a regular file, such as a directory.
	int64_t HostFileSize(const wxString& path)
	{
		struct stat info;
		if (stat(path.utf8_str(), &info) != 0 || !S_ISREG(info.st_mode))
			return -1;
		return int64_t(info.st_size);
	}

	void RaisePs1DiscError()
	{
		eeCpu->RaiseException(Exception::RuntimeError()
								  .SetDiagnosticMessage(L"PSX game discs are not supported by KOLVO.")
								  .SetUserMessage(GetTranslatedString(
									  L"Playstation game discs are not supported by KOLVO.  If you want to emulate PSX games then you'll have to download a PSX-specific emulator.")));
	}
} // namespace

bool DiscSerialFromFileName(const wxString& fileName, wxString& serial)
{
	// Each ? accepts any character, so this checks only length and separators; the caller checks
	// for letters and digits. In "ABCD_123.45;1" the pieces start at 0, 5 and 9: "ABCD", "123" and
	// "45".
	if (!fileName.Matches(L"????_???.??*"))
		return false;
	serial = fileName.Mid(0, 4) + L"-" + fileName.Mid(5, 3) + fileName.Mid(9, 2);
	return true;
}

void cdvdUpdateElfInfo(const wxString& overridePath)
{
	wxString name = overridePath;
	const bool fromUser = !overridePath.empty();
	if (!fromUser)
	{
		const int kind = GetElfName(name);
		if (kind == DiscKind_None)
			return;
		if (kind == DiscKind_Ps1)
			RaisePs1DiscError();
	}

	Threading::ScopedLock lock(CdvdLock);
	// The same name as last time means the globals already describe this file, so it is not read
	// again.
	if (name == LastELF)
		return;

	// The identity changes only once the boot file was read: after a failed
	// read it stays whole (the old one) and a retry reads again.
	wxString serial = DiscSerial;
	// A name without the serial form leaves the local untouched, and the previous serial carries
	// over.
	if (DiscSerialFromFileName(FileNameOf(name), serial))
	{
		// The serial names files the system writes: letters and digits only.
		bool plain = true;
		// Index 4 is skipped because it holds the hyphen that DiscSerialFromFileName inserts.
		for (size_t i = 0; i < serial.length(); ++i)
			plain &= i == 4 || IsSerialCharacter(serial[i]);
		if (!plain)
		{
			Console.Warning(L"(LoadELF) The boot file's serial '%s' holds characters other than letters and digits; no serial is used.",
				serial.wc_str());
			serial.clear();
		}
	}

	uint32_t crc, entry;
	ElfSegment text;
	wxString problem;
	// Copies what is needed out of the image, which lives only within its branch. An image without
	// a header gives the unknown entry 0xFFFFFFFF.
	auto take = [&](const ElfImage& elf) {
		crc = elf.GetCRC();
		entry = elf.HasHeader() ? elf.GetHeader().e_entry : 0xFFFFFFFF;
		text = elf.GetEntrySegment();
	};
	// Only the user's override reaches the host; a disc's name stays on the disc.
	if (fromUser && IsHostPath(name))
	{
		// Only the first colon splits, so later colons in the host path survive.
		const wxString hostPath = name.AfterFirst(L':');
		const ElfImage elf(hostPath, HostFileSize(hostPath));
		take(elf);
		problem = elf.GetBootProblem();
	}
	else
	{
		// BeforeFirst returns the whole name when there is no semicolon, so both "X" and "X;2"
		// become "X;1".
		const wxString fixedName = name.BeforeFirst(L';') + L";1";
		if (fixedName != name)
			Console.WriteLn(ConsoleColor::Blue, L"(LoadELF) Non-conforming version suffix detected and replaced.");
		IsoFSCdvdSource source;
		IsoFSFile file(source, fixedName);
		take(ElfImage(file, fixedName));
	}

	// The name is stored as received, not as fixedName, so that the comparison above matches on
	// the next call.
	LastELF = name;
	ElfBootProblem = problem;
	DiscSerial = serial;
	ElfCRC = crc;
	ElfEntry = entry;
	ElfTextRange = text;
	Console.WriteLn(ConsoleColor::BoldBlue, L"ELF (%s) Game CRC = 0x%08X, EntryPoint = 0x%08X", name.wc_str(), ElfCRC, ElfEntry);
}

wxString GetDiscIdText()
{
	if (!DiscSerial.empty())
		return DiscSerial;
	// A CRC of 0 counts as unknown.
	if (ElfCRC != 0)
		return wxString::Format(L"%08x", ElfCRC);
	return wxEmptyString;
}
