// BIOS images: any bytes identified from their ROM directory, as the BIOS
// selector reads a file and as the loader reads the ROM area (a memory stream).

#include "system/BiosImage.h"

#include "fuzz/FuzzInputFile.h"

#include <wx/mstream.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const wxString path = wxString::FromUTF8(KvFuzz::Folder().Write("bios.bin", data, size).c_str());
	wxString description;
	IsBiosFileValid(path, description);

	InputStreamReader rom(L"rom", new wxMemoryInputStream(data, size));
	uint32_t version = 0;
	wxString zone;
	try
	{
		IdentifyBios(rom, version, description, zone);
	}
	catch (const Exception::BadStream&)
	{
	}
	return 0;
}
