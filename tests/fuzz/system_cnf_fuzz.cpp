// SYSTEM.CNF: any bytes as the file on a disc, read line by line for its
// boot, region and version entries.

#include "fuzz/FuzzInputFile.h"

#include "cdvd/IsoFSFile.h"
#include "support/IsoImageBuilder.h"
#include "system/SystemCnf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KvFuzz::Folder(); // silences the console
	KvTest::IsoImageBuilder builder;
	builder.AddFile("SYSTEM.CNF;1", std::string(reinterpret_cast<const char*>(data), size));
	const std::vector<uint8_t> image = builder.Build();
	KvTest::MemorySectorSource source(image);
	IsoFSFile file(source, L"SYSTEM.CNF;1");
	wxString elfPath;
	ReadSystemCnf(file, elfPath);
	IsHostPath(elfPath);
	return 0;
}
