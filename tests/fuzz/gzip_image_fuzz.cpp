// A gzip-compressed image: any bytes as the ".gz" file, its index built in
// one pass and its blocks read from the start, the middle and the end.

#include "fuzz/FuzzInputFile.h"

#include "cdvd/GzipImageReader.h"

#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string image = KvFuzz::Folder().Write("image.iso.gz", data, size);
	const wxString imagePath = wxString::FromUTF8(image);
	unlink(GzipImageReader::IndexPathOf(imagePath).utf8_str());

	GzipImageReader reader;
	if (!reader.Open(imagePath))
		return 0;
	std::vector<uint8_t> sectors(4 * 2048);
	const uint32_t blocks = reader.GetBlockCount();
	for (uint32_t lsn : {0u, 16u, blocks / 2, blocks - 1, blocks})
		reader.ReadSync(sectors.data(), lsn, 1);
	reader.ReadBytes(sectors.data(), 0, int(sectors.size()));
	reader.ReadBytes(sectors.data(), 262143, 2048);
	return 0;
}
