// The quick-access index of a gzip image: any bytes as the index file beside
// a small valid image; a usable index serves reads (whatever they give),
// any other is refused and rebuilt.

#include "fuzz/FuzzInputFile.h"

#include "cdvd/GzipImageReader.h"
#include "support/GzipImageFiles.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const std::string image = [] {
		const std::string path = KvFuzz::Folder().File("image.iso.gz");
		KvTest::WriteGzipFile(path, KvTest::MakeCompressibleImage(24));
		return path;
	}();
	const wxString imagePath = wxString::FromUTF8(image);
	KvFuzz::InputFolder::WriteTo(std::string(GzipImageReader::IndexPathOf(imagePath).utf8_str()), data, size);

	GzipImageReader reader;
	if (!reader.Open(imagePath))
		return 0;
	std::vector<uint8_t> sectors(24 * 2048);
	for (uint32_t lsn : {0u, 1u, 16u, 23u, 24u})
		reader.ReadSync(sectors.data(), lsn, 1);
	reader.ReadSync(sectors.data(), 0, 24);
	reader.ReadBytes(sectors.data(), 40959, 2048);
	return 0;
}
