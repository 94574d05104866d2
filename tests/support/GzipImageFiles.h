#pragma once

// Gzip-compressed disc images for the tests and benchmarks, written with
// zlib's gzip file functions.

#include "support/DiscImageFiles.h"

#include <zlib.h>

namespace KvTest
{
	inline bool WriteGzipFile(const std::string& path, const std::vector<uint8_t>& bytes, const char* mode = "wb6")
	{
		gzFile out = gzopen(path.c_str(), mode);
		if (!out)
			return false;
		size_t at = 0;
		while (at < bytes.size())
		{
			const unsigned piece = unsigned(std::min<size_t>(bytes.size() - at, 1 << 20));
			if (gzwrite(out, bytes.data() + at, piece) != int(piece))
			{
				gzclose(out);
				return false;
			}
			at += piece;
		}
		return gzclose(out) == Z_OK;
	}

	// A 2048-byte-block image of `blocks` blocks whose data compresses like a
	// game's: runs of the LSN pattern between stretches of noise.
	inline std::vector<uint8_t> MakeCompressibleImage(uint32_t blocks)
	{
		std::vector<uint8_t> image = MakeImage({2048, 0, 24}, blocks);
		uint32_t noise = 0x12345678;
		for (size_t i = 0; i < image.size(); i += 4096)
			for (size_t j = i; j < std::min(image.size(), i + 512); ++j)
			{
				noise = noise * 1103515245u + 12345u;
				image[j] = uint8_t(noise >> 24);
			}
		FillVolumeDescriptor(image.data() + 16 * 2048, 2048);
		return image;
	}
} // namespace KvTest
