// Loading the BIOS file into the boot ROM, and the optional ROM1, ROM2 and
// EROM modules from files beside it into their own areas.

#include "memory/Memory.h"

#include "settings/Config.h"

#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"
#include "Utilities/StringHelpers.h"
#include "Utilities/StreamHelpers.h"

#include <wx/wfstream.h>

#include <algorithm>
#include <cstring>

wxFileName eeBiosPathOverride;

namespace
{
	wxFileOffset FileSize(const wxFileName& f)
	{
		if (!f.FileExists())
			return -1;
		const wxULongLong size = f.GetSize();
		return size == wxInvalidSize ? -1 : (wxFileOffset)size.GetValue();
	}

	// A module is named after the whole image file (image.bin.rom1), else after
	// the image with its extension replaced (image.rom1). Missing is fine.
	void LoadExtraRom(const wxFileName& bios, const wxChar* name, uint8_t* area, size_t limit)
	{
		wxFileName module(bios.GetFullPath() + L"." + name);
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
			InputStreamReader reader(path, new wxFileInputStream(path));
			if (!reader.IsOk())
				throw Exception::BadStream(path).SetDiagnosticMessage(L"The file could not be opened.");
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
} // namespace

namespace
{
	Exception::BiosLoadFailed BiosFailure(const wxString& path, const wxChar* diagnostic, const wxChar* user)
	{
		Exception::BiosLoadFailed ex(path);
		ex.SetDiagnosticMessage(diagnostic);
		ex.SetUserMessage(GetTranslatedString(user));
		return ex;
	}

	const wxChar* const NotABiosMessage = L"The selected BIOS file is not a valid PS2 BIOS.  Please re-configure.";

	// The boot ROM's directory starts with a 16-byte record named "RESET".
	bool HasResetRecord(const uint8_t* rom, size_t size)
	{
		for (size_t at = 0; at + 16 <= size; at += 16)
		{
			if (std::memcmp(rom + at, "RESET", 5) == 0)
				return true;
		}
		return false;
	}
} // namespace

bool LoadBiosImage()
{
	if (!eeMemBase)
		return false;
	const wxFileName& path = eeBiosPathOverride.GetFullPath().IsEmpty() ? EmuConfig.BiosFilename : eeBiosPathOverride;
	const wxString fullPath = path.GetFullPath();
	// A machine without a BIOS (nothing configured) keeps zero ROMs.
	if (fullPath.IsEmpty())
	{
		Console.Error(L"BIOS image not found: \"%s\"", fullPath.wc_str());
		return false;
	}

	// A configured BIOS that cannot be used stops the machine with its message.
	const wxFileOffset size = FileSize(path);
	if (size <= 0)
		throw BiosFailure(fullPath, L"Configured BIOS file does not exist, or has a file size of zero.",
			L"The configured BIOS file does not exist.  Please re-configure.");

	try
	{
		InputStreamReader reader(fullPath, new wxFileInputStream(fullPath));
		if (!reader.IsOk())
			throw BiosFailure(fullPath, L"The BIOS file could not be opened.", NotABiosMessage);
		reader.Read(eeMemBase->ROM, (size_t)std::min<wxFileOffset>(size, (wxFileOffset)sizeof(eeMemBase->ROM)));
	}
	catch (const Exception::BiosLoadFailed&)
	{
		throw;
	}
	catch (const Exception::BadStream& ex)
	{
		throw BiosFailure(fullPath, ex.DiagnosticMessage().wc_str(), NotABiosMessage);
	}

	if (!HasResetRecord(eeMemBase->ROM, sizeof(eeMemBase->ROM)))
		throw BiosFailure(fullPath, L"BIOS version check failed: 'RESET' tag could not be found.", NotABiosMessage);

	LoadExtraRom(path, L"rom1", eeMemBase->ROM1, sizeof(eeMemBase->ROM1));
	LoadExtraRom(path, L"rom2", eeMemBase->ROM2, sizeof(eeMemBase->ROM2));
	LoadExtraRom(path, L"erom", eeMemBase->EROM, sizeof(eeMemBase->EROM));
	return true;
}
