#pragma once

// Self-made BIOS images: entries laid back to back from offset 0 (each at a
// multiple of 16), with the ROM directory of 16-byte records (10-byte name,
// 2-byte extended-info size, 4-byte size) that the BIOS loader reads.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace KvTest
{
	struct RomEntry
	{
		std::string name;
		std::vector<uint8_t> data; // the directory's own entry ("ROMDIR") is filled in
		int64_t claimedSize = -1;  // the size in its record; -1: data's size
	};

	// The bytes of a text (an entry such as ROMVER).
	inline std::vector<uint8_t> RomText(const std::string& text)
	{
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	// The entries with their directory, the data of the "ROMDIR" entry (put
	// after the entries when there is none).
	inline std::vector<uint8_t> BuildBiosImage(std::vector<RomEntry> entries)
	{
		const size_t dirSize = (entries.size() + 1) * 16;
		std::vector<uint8_t> directory(dirSize, 0);
		for (RomEntry& e : entries)
			if (e.name == "ROMDIR")
				e.data.assign(dirSize, 0);
		std::vector<uint8_t> image;
		size_t dirAt = SIZE_MAX;
		for (size_t i = 0; i < entries.size(); ++i)
		{
			RomEntry& e = entries[i];
			if (e.name == "ROMDIR")
				dirAt = image.size();
			const uint32_t size = (uint32_t)(e.claimedSize < 0 ? e.data.size() : e.claimedSize);
			uint8_t* record = &directory[i * 16];
			std::memcpy(record, e.name.data(), std::min<size_t>(e.name.size(), 10));
			std::memcpy(record + 12, &size, 4);
			image.insert(image.end(), e.data.begin(), e.data.end());
			image.resize((image.size() + 15) & ~size_t(15), 0);
		}
		if (dirAt == SIZE_MAX)
			dirAt = image.size();
		if (image.size() < dirAt + dirSize)
			image.resize(dirAt + dirSize, 0);
		std::memcpy(&image[dirAt], directory.data(), dirSize);
		return image;
	}

	// RESET (the code), ROMDIR and ROMVER with the given text.
	inline std::vector<uint8_t> StandardBiosImage(const std::vector<uint8_t>& code, const std::string& romver = "0160EC20001027")
	{
		return BuildBiosImage({{"RESET", code}, {"ROMDIR", {}}, {"ROMVER", RomText(romver)}});
	}
} // namespace KvTest
