#pragma once

// Disc image files made by the tests: a temporary folder that goes away with
// the test, and plain images of any block layout whose blocks carry a
// pattern that names their LSN, with an ISO9660 volume descriptor at 16.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace KvTest
{
	class TempFolder
	{
	public:
		TempFolder()
		{
			char name[] = "/tmp/kv_disc_XXXXXX";
			m_path = mkdtemp(name) ? name : "";
		}
		~TempFolder()
		{
			if (!m_path.empty())
				(void)!std::system(("rm -rf '" + m_path + "'").c_str());
		}
		TempFolder(const TempFolder&) = delete;
		TempFolder& operator=(const TempFolder&) = delete;

		const std::string& path() const { return m_path; }
		std::string File(const std::string& name) const { return m_path + "/" + name; }

		std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
		{
			const std::string full = File(name);
			FILE* f = std::fopen(full.c_str(), "wb");
			if (f)
			{
				if (!bytes.empty())
					std::fwrite(bytes.data(), 1, bytes.size(), f);
				std::fclose(f);
			}
			return full;
		}

	private:
		std::string m_path;
	};

	inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
	{
		std::vector<uint8_t> bytes;
		FILE* f = std::fopen(path.c_str(), "rb");
		if (!f)
			return bytes;
		uint8_t piece[65536];
		size_t n;
		while ((n = std::fread(piece, 1, sizeof(piece), f)) > 0)
			bytes.insert(bytes.end(), piece, piece + n);
		std::fclose(f);
		return bytes;
	}

	// The byte at position i of the user data of sector lsn.
	inline uint8_t SectorPatternByte(uint32_t lsn, uint32_t i)
	{
		return uint8_t((lsn * 131u + i * 7u + (i >> 8)) ^ (lsn >> 8));
	}

	// 2048 user-data bytes of sector lsn: its LSN in the first four bytes,
	// then the pattern.
	inline void FillUserData(uint8_t* data, uint32_t lsn)
	{
		for (uint32_t i = 0; i < 2048; ++i)
			data[i] = SectorPatternByte(lsn, i);
		std::memcpy(data, &lsn, 4);
	}

	// Sector 16's user data as a primary volume descriptor whose root
	// directory is rootLength bytes long.
	inline void FillVolumeDescriptor(uint8_t* data, uint32_t rootLength)
	{
		std::memset(data, 0, 2048);
		data[0] = 1;
		std::memcpy(data + 1, "CD001", 5);
		data[6] = 1;
		for (int i = 0; i < 4; ++i)
		{
			data[166 + i] = uint8_t(rootLength >> (8 * i));
			data[173 - i] = uint8_t(rootLength >> (8 * i));
		}
	}

	struct ImageLayout
	{
		uint32_t blockSize;   // bytes per stored block
		int dataOffset;       // where block 0 starts in the file
		uint32_t blockOffset; // frame offset of the stored block's first byte
	};

	// A plain image of `blocks` blocks in the layout. Each block is the part
	// [blockOffset, blockOffset + blockSize) of a 2448-byte frame whose user
	// data (from offset 24) is FillUserData's; block 16 holds the volume
	// descriptor unless `descriptor` is false. A negative data offset drops
	// the first bytes; a positive one puts 0xEE filler before block 0.
	inline std::vector<uint8_t> MakeImage(const ImageLayout& layout, uint32_t blocks, bool descriptor = true,
		uint32_t rootLength = 2048)
	{
		std::vector<uint8_t> image;
		if (layout.dataOffset > 0)
			image.assign(size_t(layout.dataOffset), 0xEE);
		uint8_t frame[2448];
		for (uint32_t lsn = 0; lsn < blocks; ++lsn)
		{
			std::memset(frame, 0xA5, sizeof(frame));
			std::memset(frame, 0, 24);
			if (descriptor && lsn == 16)
				FillVolumeDescriptor(frame + 24, rootLength);
			else
				FillUserData(frame + 24, lsn);
			image.insert(image.end(), frame + layout.blockOffset, frame + layout.blockOffset + layout.blockSize);
		}
		if (layout.dataOffset < 0)
			image.erase(image.begin(), image.begin() + std::min<size_t>(size_t(-layout.dataOffset), image.size()));
		return image;
	}
} // namespace KvTest
