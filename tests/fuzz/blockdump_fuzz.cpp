// A block dump: any bytes opened as a "BDV2" file (header and block table),
// every recorded sector read, then the same file opened as an image.

#include "fuzz/FuzzInputFile.h"

#include "cdvd/BlockdumpImageReader.h"
#include "cdvd/IsoFile.h"
#include "Utilities/Exceptions.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const wxString path = wxString::FromUTF8(KvFuzz::Folder().Write("image.dump", data, size));

	BlockdumpImageReader reader;
	if (reader.Open(path))
	{
		std::vector<uint8_t> blocks(2 * reader.GetBlockSize());
		const uint32_t records = reader.GetRecordCount();
		for (uint32_t lsn = 0; lsn < 64; ++lsn)
			reader.ReadSync(blocks.data(), lsn, 2);
		reader.ReadSync(blocks.data(), reader.GetBlockCount() - 1, 1);
		reader.ReadSync(blocks.data(), records, 1);
		reader.Close();
	}

	isoFile& image = iso;
	try
	{
		image.Open(path);
	}
	catch (const Exception::BadStream&)
	{
		return 0;
	}
	std::vector<uint8_t> sector(CdRawFrameSize);
	for (uint32_t lsn : {0u, 16u, image.GetBlockCount() - 1})
		for (int mode = 0; mode <= 3; ++mode)
		{
			image.ReadTrack(lsn);
			image.GetBuffer(sector.data(), mode);
		}
	return 0;
}
