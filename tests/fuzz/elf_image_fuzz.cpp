// An ELF file: any bytes loaded as a host ELF, its headers, entry segment
// and CRC taken.

#include "fuzz/FuzzInputFile.h"

#include "system/ElfImage.h"
#include "Utilities/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const wxString path = wxString::FromUTF8(KvFuzz::Folder().Write("boot.elf", data, size));
	try
	{
		ElfImage elf(path, int64_t(size));
		elf.GetEntrySegment();
		elf.GetCRC();
		for (uint32_t i = 0; i <= elf.GetProgramHeaderCount(); ++i)
			elf.GetProgramHeader(i);
	}
	catch (const Exception::BaseException&)
	{
	}
	return 0;
}
