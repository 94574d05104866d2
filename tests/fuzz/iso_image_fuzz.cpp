// A plain disc image: any bytes opened as the image file, its layout
// detected and its sectors delivered in every read mode.

#include "fuzz/FuzzInputFile.h"

#include "cdvd/IsoFile.h"
#include "Utilities/Exceptions.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const wxString path = wxString::FromUTF8(KvFuzz::Folder().Write("image.iso", data, size));

	isoFile& image = iso;
	image.Test(path);
	try
	{
		image.Open(path);
	}
	catch (const Exception::BadStream&)
	{
		return 0;
	}

	std::vector<uint8_t> sector(CdRawFrameSize);
	std::vector<uint8_t> frame(IsoMaxBlockSpan);
	const uint32_t blocks = image.GetBlockCount();
	for (uint32_t lsn : {0u, 1u, 16u, blocks / 2, blocks - 1, blocks, 0xFFFFFFFFu})
	{
		image.ReadBlock(frame.data(), lsn);
		for (int mode = 0; mode <= 4; ++mode)
		{
			image.ReadTrack(lsn);
			image.GetBuffer(sector.data(), mode);
		}
	}
	return 0;
}
