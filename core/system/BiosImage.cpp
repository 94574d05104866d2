// Loading the BIOS file into the boot ROM, identifying it from its ROM
// directory, and the optional ROM1, ROM2 and EROM modules beside it.

#include "system/BiosImage.h"

#include "memory/Memory.h"
#include "settings/Config.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringHelpers.h"

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// When its full path is not empty, LoadBiosImage uses this instead of EmuConfig.BiosFilename.
wxFileName eeBiosPathOverride;

uint32_t BiosChecksum = 0;
uint32_t BiosVersion = 0;
wxString BiosDescription;

namespace
{
	const wxChar* const NotABiosMessage = L"The selected BIOS file is not a valid PS2 BIOS.  Please re-configure.";

	// The most records read while looking for "RESET" (8 MiB of them).
	constexpr size_t MaxRecordsBeforeReset = 0x80000;

	// Read straight from the image as raw bytes, so the field order and the sizes 10 + 2 + 4 must
	// stay exact and without padding.
	struct RomDirRecord
	{
		char name[10];
		uint16_t extInfoSize;
		uint32_t fileSize;
	};
	static_assert(sizeof(RomDirRecord) == 16, "a ROM directory record is 16 bytes");

	// The record's name up to its first NUL (at most 10 characters).
	std::string RecordName(const RomDirRecord& record)
	{
		return std::string(record.name, strnlen(record.name, sizeof(record.name)));
	}

	// Gives -1 for a missing file and for one whose size cannot be read, so callers cover these
	// and the empty file with one test, size <= 0.
	wxFileOffset FileSize(const wxFileName& f)
	{
		if (!f.FileExists())
			return -1;
		const wxULongLong size = f.GetSize();
		return size == wxInvalidSize ? -1 : (wxFileOffset)size.GetValue();
	}

	std::string ZoneText(char letter)
	{
		switch (letter)
		{
			case 'A': return "USA";
			case 'C': return "China";
			case 'E': return "Europe";
			case 'H': return "HK";
			case 'J': return "Japan";
			case 'P': return "Free";
			case 'T': return "T10K";
			case 'X': return "Test";
			default: return std::string(1, letter);
		}
	}

	const char* KindText(char letter)
	{
		switch (letter)
		{
			case 'C': return "Console";
			case 'D': return "Devel";
			default: return "";
		}
	}

	// Two version digits read as a C integer literal: a leading 0 means octal,
	// so "08" and "09" read as 0.
	uint32_t VersionNumber(const char* digits)
	{
		// The two digits have no NUL after them in the entry, so they are copied and terminated
		// for strtol.
		const char text[3] = {digits[0], digits[1], 0};
		return (uint32_t)std::strtol(text, nullptr, 0);
	}

	void SeekOrThrow(InputStreamReader& stream, wxFileOffset offset)
	{
		if (stream.Seek(offset) == wxInvalidOffset)
			throw Exception::EndOfStream(stream.GetStreamName());
	}

	Exception::BadStream NotABios(const wxString& name, const wxChar* diagnostic)
	{
		Exception::BadStream ex(name);
		ex.SetDiagnosticMessage(diagnostic);
		ex.SetUserMessage(GetTranslatedString(NotABiosMessage));
		return ex;
	}

	// An error's own text, else the first line of its class's general one (the
	// end-of-stream error carries no text of its own).
	wxString OwnText(const wxString& own, const wxString& formatted)
	{
		return own.IsEmpty() ? formatted.BeforeFirst(L'\n') : own;
	}

	Exception::FileNotFound MissingBios(const wxString& path, const wxChar* diagnostic, const wxChar* user)
	{
		Exception::FileNotFound ex(path);
		ex.SetDiagnosticMessage(diagnostic);
		ex.SetUserMessage(GetTranslatedString(user));
		return ex;
	}
} // namespace

// Version and zone are written as soon as ROMVER is read, the description only at the very end. A
// call that throws can therefore have changed the first two but not the description.
void IdentifyBios(InputStreamReader& stream, uint32_t& version, wxString& description, wxString& zone)
{
	RomDirRecord record;
	size_t records = 0;
	do
	{
		if (records++ == MaxRecordsBeforeReset)
			throw NotABios(stream.GetStreamName(), L"BIOS version check failed: 'RESET' tag could not be found.");
		// Records are read back to back from the start of the stream, so "RESET" is found only at
		// a multiple of 16 bytes.
		stream.Read(record);
	} while (std::memcmp(record.name, "RESET", 5) != 0);

	std::string found;
	// The directory stores sizes but no positions. Files lie in directory order from the start of
	// the image, so the running sum of the sizes before a record is where its file begins; RESET
	// itself is at 0.
	int64_t offset = 0;
	while (record.name[0] != 0)
	{
		if (RecordName(record) == "ROMVER")
		{
			// Reading the entry's content moves the stream, so the place of the next directory
			// record is kept and restored before the walk goes on.
			const wxFileOffset resume = stream.Tell();
			char romver[14];
			SeekOrThrow(stream, offset);
			stream.Read(romver, sizeof(romver));
			SeekOrThrow(stream, resume);

			// The 14 characters are version (0-3), zone (4), kind (5) and date as year, month, day
			// (6-13). For example "0220EC20060210" gives Europe, v02.20, (10/02/2006) and Console.
			const std::string zoneText = ZoneText(romver[4]);
			char text[96];
			std::snprintf(text, sizeof(text), "%-7s v%c%c.%c%c(%c%c/%c%c/%c%c%c%c)  %s", zoneText.c_str(),
				romver[0], romver[1], romver[2], romver[3], romver[12], romver[13], romver[10], romver[11],
				romver[6], romver[7], romver[8], romver[9], KindText(romver[5]));
			found = text;
			// "0220" gives 2 * 256 + 20 = 532.
			version = VersionNumber(romver) * 256 + VersionNumber(romver + 2);
			zone = wxString::From8BitData(zoneText.c_str());
			Console.WriteLn(L"Bios Found: %s", wxString::From8BitData(found.c_str()).wc_str());
		}
		// Each file starts on a 16-byte boundary, so sizes are rounded up: 5 counts as 16, 16
		// stays 16 and 17 becomes 32. The sum is 64-bit because the sizes come from the image and
		// could overflow 32 bits.
		offset += ((int64_t)record.fileSize + 15) & ~(int64_t)15;
		stream.Read(record);
	}
	offset -= 16 - (record.fileSize % 16);

	if (found.empty())
		throw NotABios(stream.GetStreamName(), L"BIOS version check failed: 'ROMDIR' tag could not be found.");

	// An image shorter than its directory claims shows how much is present.
	const int64_t length = stream.Length();
	if (length < offset)
	{
		char percent[32];
		// A stream of 3,000,000 bytes whose directory needs 4,000,000 gets " 75%" added.
		std::snprintf(percent, sizeof(percent), " %d%%", (int)(length * 100 / offset));
		found += percent;
	}
	description = wxString::From8BitData(found.c_str());
}

bool IsBiosFileValid(const wxString& fileName, wxString& description)
{
	try
	{
		// Keeps wxWidgets from reporting its own errors while files that may not be a BIOS are
		// tried.
		wxLogNull noLog;
		InputStreamReader stream(fileName, NewRegularFileInputStream(fileName));
		if (!stream.IsOk())
			return false;
		uint32_t version = 0;
		wxString zone;
		IdentifyBios(stream, version, description, zone);
		return true;
	}
	catch (const Exception::BadStream&)
	{
		return false;
	}
}

// A module is named after the whole image file (image.bin.rom1), else after
// the image with its extension replaced (image.rom1). Missing is fine.
void LoadExtraRom(const wxFileName& bios, const wxChar* name, uint8_t* area, size_t limit)
{
	wxFileName module(bios.GetFullPath() + L"." + name);
	// For image.bin this tries image.bin.rom1, then image.rom1. An empty first file counts as
	// missing and also leads to the second name.
	wxFileOffset size = FileSize(module);
	if (size <= 0)
	{
		module = bios;
		module.SetExt(name);
		size = FileSize(module);
	}
	if (size <= 0)
	{
		Console.WriteLn(ConsoleColor::Gray, L"BIOS %s module not found, skipping...", name);
		return;
	}
	try
	{
		const wxString path = module.GetFullPath();
		InputStreamReader reader(path, NewRegularFileInputStream(path));
		if (!reader.IsOk())
			throw Exception::BadStream(path).SetDiagnosticMessage(L"The file could not be opened.");
		// A file longer than the area is cut at limit; a shorter one leaves the rest of the area
		// as it was.
		reader.Read(area, (size_t)std::min<wxFileOffset>(size, (wxFileOffset)limit));
	}
	catch (const Exception::BadStream& ex)
	{
		Console.Warning(L"BIOS Warning: %s could not be read (permission denied?)", name);
		ConsoleIndentScope indent(1);
		Console.Warning(L"Details: %s", ex.FormatDiagnosticMessage().wc_str());
		Console.Warning(L"File size: %llu", (unsigned long long)size);
	}
}

void ChecksumBios()
{
	uint32_t sum = 0;
	const uint8_t* rom = eeMemBase->ROM;
	// The words are only XORed, so their order does not affect the result, and two equal words
	// cancel out.
	for (size_t at = 0; at < sizeof(eeMemBase->ROM); at += 4)
	{
		uint32_t word;
		std::memcpy(&word, rom + at, 4);
		sum ^= word;
	}
	BiosChecksum = sum;
}

bool LoadBiosImage()
{
	if (!eeMemBase)
		return false;
	const wxFileName& path = eeBiosPathOverride.GetFullPath().IsEmpty() ? EmuConfig.BiosFilename : eeBiosPathOverride;
	const wxString fullPath = path.GetFullPath();
	// A host machine with no BIOS at all (nothing configured) keeps zero ROMs.
	if (fullPath.IsEmpty())
	{
		Console.Error(L"BIOS image not found: \"%s\"", fullPath.wc_str());
		return false;
	}

	try
	{
		if (!path.IsOk() || (!path.HasName() && !path.HasExt()))
			throw MissingBios(fullPath, L"BIOS has not been configured, or the configuration has been corrupted.",
				L"The PS2 BIOS could not be loaded.  The BIOS has not been configured, or the configuration has been corrupted.  Please re-configure.");
		const wxFileOffset size = FileSize(path);
		if (size <= 0)
			throw MissingBios(fullPath, L"Configured BIOS file does not exist, or has a file size of zero.",
				L"The configured BIOS file does not exist.  Please re-configure.");

		// Cleared first, so that a failed open or read does not leave the checksum of an earlier
		// image behind.
		BiosChecksum = 0;
		wxString zone;
		{
			InputStreamReader reader(fullPath, NewRegularFileInputStream(fullPath));
			if (!reader.IsOk())
				throw Exception::BadStream(fullPath).SetDiagnosticMessage(L"The BIOS file could not be opened.");
			reader.Read(eeMemBase->ROM, (size_t)std::min<wxFileOffset>(size, (wxFileOffset)sizeof(eeMemBase->ROM)));
		}
		ChecksumBios();

		// Identifies the copy in the ROM area rather than the file, so the description belongs to
		// what was loaded. By now the area and BiosChecksum have changed, even if the
		// identification throws.
		InputStreamReader rom(fullPath, new wxMemoryInputStream(eeMemBase->ROM, sizeof(eeMemBase->ROM)));
		IdentifyBios(rom, BiosVersion, BiosDescription, zone);
		// Splits the version again: 532 shows as v2.20, while 512, from "0200", shows as v2.0.
		Console.SetTitle(wxString::Format(L"Running BIOS (%s v%u.%u)", zone.wc_str(), BiosVersion / 256, BiosVersion % 256));

		LoadExtraRom(path, L"rom1", eeMemBase->ROM1, sizeof(eeMemBase->ROM1));
		LoadExtraRom(path, L"rom2", eeMemBase->ROM2, sizeof(eeMemBase->ROM2));
		LoadExtraRom(path, L"erom", eeMemBase->EROM, sizeof(eeMemBase->EROM));
	}
	catch (const Exception::BadStream& ex)
	{
		// Stream errors from the steps above leave as this one type, with the stream's name and
		// texts carried over. Unreadable extra modules do not get here, since LoadExtraRom catches
		// those itself.
		Exception::BiosLoadFailed failed(ex.StreamName);
		failed.SetDiagnosticMessage(OwnText(ex.DiagnosticMessage(), ex.FormatDiagnosticMessage()));
		failed.SetUserMessage(OwnText(ex.UserMessage(), ex.FormatDisplayMessage()));
		throw failed;
	}
	return true;
}
