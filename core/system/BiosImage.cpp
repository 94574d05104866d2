// Loading the BIOS file into the boot ROM. ROM1, ROM2 and EROM come from
// files of their own that are not loaded yet: they stay zero.

#include "memory/Memory.h"

#include "settings/Config.h"

#include "Utilities/Console.h"
#include "Utilities/StreamHelpers.h"

#include <wx/wfstream.h>

wxFileName eeBiosPathOverride;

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
	return true;
}
