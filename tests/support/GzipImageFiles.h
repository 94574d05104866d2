#pragma once

// Gzip-compressed disc images for the tests and benchmarks, written with
// zlib.

#include "support/DiscImageFiles.h"

#include <cstdio>
#include <cstring>
#include <utility>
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

	// A gzip file of a large image: the pieces (offset, bytes), each inside
	// one megabyte-aligned megabyte of zeros, and in every other megabyte a
	// pattern of 1021 bytes repeated (zlib inflates that several times
	// faster than zeros, whose matches copy from one byte back). Every
	// megabyte is deflated on its own up to a full flush, so the filler is
	// deflated once: gigabytes are written in no time into a few megabytes.
	inline bool WriteSparseGzipFile(const std::string& path, uint64_t size, const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& pieces)
	{
		const uint32_t Stretch = 1 << 20;
		const auto deflateAlone = [](const std::vector<uint8_t>& data) {
			z_stream z = {};
			std::vector<uint8_t> out;
			if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
				return out;
			out.resize(deflateBound(&z, uLong(data.size())) + 16);
			z.next_in = const_cast<Bytef*>(data.data());
			z.avail_in = uInt(data.size());
			z.next_out = out.data();
			z.avail_out = uInt(out.size());
			const int ret = deflate(&z, Z_FULL_FLUSH);
			out.resize(ret == Z_OK && z.avail_in == 0 ? out.size() - z.avail_out : 0);
			deflateEnd(&z);
			return out;
		};
		std::vector<uint8_t> filler(Stretch);
		for (uint32_t i = 0; i < Stretch; ++i)
			filler[i] = uint8_t(i % 1021 * 7 + 1);
		const std::vector<uint8_t> fillerDeflated = deflateAlone(filler);
		const uint32_t fillerCrc = uint32_t(crc32(0, filler.data(), Stretch));

		FILE* file = std::fopen(path.c_str(), "wb");
		if (!file)
			return false;
		const uint8_t header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
		bool ok = !fillerDeflated.empty() && std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
		uLong crc = crc32(0, nullptr, 0);
		for (uint64_t at = 0; ok && at < size; at += Stretch)
		{
			const uint32_t length = uint32_t(std::min<uint64_t>(Stretch, size - at));
			std::vector<uint8_t> data;
			for (const auto& [offset, bytes] : pieces)
				if (offset < at + length && offset + bytes.size() > at)
				{
					if (data.empty())
						data.assign(length, 0);
					ok = ok && offset >= at && offset + bytes.size() <= at + length;
					if (ok)
						std::memcpy(data.data() + (offset - at), bytes.data(), bytes.size());
				}
			if (data.empty() && length < Stretch)
				data.assign(filler.begin(), filler.begin() + length);
			const std::vector<uint8_t> deflated = data.empty() ? fillerDeflated : deflateAlone(data);
			crc = crc32_combine(crc, data.empty() ? fillerCrc : crc32(0, data.data(), length), length);
			ok = ok && !deflated.empty() && std::fwrite(deflated.data(), 1, deflated.size(), file) == deflated.size();
		}
		// An empty last block (fixed codes), then the CRC and the size.
		uint8_t trailer[10] = {0x03, 0x00};
		for (int i = 0; i < 4; ++i)
		{
			trailer[2 + i] = uint8_t(crc >> (8 * i));
			trailer[6 + i] = uint8_t(size >> (8 * i));
		}
		ok = ok && std::fwrite(trailer, 1, sizeof(trailer), file) == sizeof(trailer);
		return std::fclose(file) == 0 && ok;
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
