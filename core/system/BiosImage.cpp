// Loading the BIOS file into the boot ROM, and the optional ROM1, ROM2 and
// EROM modules from files beside it into their own areas.

#include "memory/Memory.h"

#include "settings/Config.h"

#include "Utilities/Console.h"
#include "Utilities/StreamHelpers.h"

#include <wx/wfstream.h>

#include <algorithm>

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

bool LoadBiosImage()
{
	if (!eeMemBase)
		return false;
	const wxFileName& path = eeBiosPathOverride.GetFullPath().IsEmpty() ? EmuConfig.BiosFilename : eeBiosPathOverride;
	const wxString fullPath = path.GetFullPath();
	if (fullPath.IsEmpty() || !path.FileExists())
	{
		Console.Error(L"BIOS image not found: \"%s\"", fullPath.wc_str());
		return false;
	}

	try
	{
		InputStreamReader reader(fullPath, new wxFileInputStream(fullPath));
		if (!reader.IsOk())
		{
			Console.Error(L"BIOS image could not be opened: \"%s\"", fullPath.wc_str());
			return false;
		}
		wxFileOffset length = reader.Length();
		if (length <= 0)
		{
			Console.Error(L"BIOS image is empty: \"%s\"", fullPath.wc_str());
			return false;
		}
		if (length > (wxFileOffset)sizeof(eeMemBase->ROM))
			length = sizeof(eeMemBase->ROM);
		reader.Read(eeMemBase->ROM, (size_t)length);
	}
	catch (const Exception::BaseException& ex)
	{
		Console.Error(ex.FormatDiagnosticMessage());
		return false;
	}
	LoadExtraRom(path, L"rom1", eeMemBase->ROM1, sizeof(eeMemBase->ROM1));
	LoadExtraRom(path, L"rom2", eeMemBase->ROM2, sizeof(eeMemBase->ROM2));
	LoadExtraRom(path, L"erom", eeMemBase->EROM, sizeof(eeMemBase->EROM));
	return true;
}
