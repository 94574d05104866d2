/*
 * Collects files and folders in a map keyed by path, then lays them out as an ISO9660 image in
 * memory. Adding an entry also creates its parent folders. Build first gives sectors to
 * directories and files, then writes the records, contents and descriptors that refer to them, so
 * lookups by path are meaningful only after it. A sector source serves such an image 2048 bytes at
 * a time.
 */
#include "support/IsoImageBuilder.h"

#include <algorithm>
#include <cstring>

namespace KvTest
{
	namespace
	{
		// Pads the record to an even length: a 1-byte name gives 34, an 8-byte name 33 + 8 + 1 =
		// 42.
		uint32_t RecordLength(size_t nameLength)
		{
			return uint32_t(33 + nameLength + (nameLength % 2 == 0 ? 1 : 0));
		}

		std::string BaseName(const std::string& path)
		{
			const size_t slash = path.rfind('/');
			return slash == std::string::npos ? path : path.substr(slash + 1);
		}

		// Little-endian copy first, big-endian after it: 0x812 becomes 12 08 00 00 00 00 08 12.
		void Both32(uint8_t* p, uint32_t v)
		{
			for (int i = 0; i < 4; ++i)
			{
				p[i] = uint8_t(v >> (8 * i));
				p[7 - i] = uint8_t(v >> (8 * i));
			}
		}

		// Bytes not set here stay zero because the image starts cleared. The length field is one
		// byte, so a name can have at most 221 bytes.
		uint32_t WriteRecord(uint8_t* at, const std::string& name, uint32_t lba, uint32_t size, bool isDir)
		{
			const uint32_t length = RecordLength(name.size());
			at[0] = uint8_t(length);
			Both32(at + 2, lba);
			Both32(at + 10, size);
			at[18] = 125; // 2025
			at[19] = 6;
			at[20] = 15;
			at[21] = 12;
			at[22] = 30;
			at[23] = 45;
			at[24] = 36;
			at[25] = isDir ? 2 : 0;
			at[28] = 1;
			at[31] = 1;
			at[32] = uint8_t(name.size());
			std::memcpy(at + 33, name.data(), name.size());
			return length;
		}

		std::string ParentOf(const std::string& path)
		{
			const size_t slash = path.rfind('/');
			return path.empty() || slash == std::string::npos ? "" : path.substr(0, slash);
		}
	} // namespace

	void IsoImageBuilder::AddFile(const std::string& path, const std::string& content)
	{
		const size_t slash = path.rfind('/');
		const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
		AddDir(folder);
		m_dirs[folder].files.push_back({path.substr(slash == std::string::npos ? 0 : slash + 1), content, 0});
	}

	void IsoImageBuilder::AddFileAt(const std::string& path, const std::string& content, uint32_t lba)
	{
		AddFile(path, content);
		const size_t slash = path.rfind('/');
		// AddFile has just appended the entry, so back() is the right one. An lba of 0 counts as
		// no fixed sector.
		m_dirs[slash == std::string::npos ? "" : path.substr(0, slash)].files.back().fixedLba = lba;
	}

	void IsoImageBuilder::AddDir(const std::string& path)
	{
		if (m_dirs.count(path))
			return;
		// Inserted before the parent is handled, and the check above stops repeats, so a folder is
		// linked to its parent once. "A/B" adds itself, then "A", then the root, where the
		// recursion ends.
		m_dirs[path];
		if (path.empty())
			return;
		const size_t slash = path.rfind('/');
		const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
		AddDir(parent);
		m_dirs[parent].subdirs.push_back(path);
	}

	std::vector<uint8_t> IsoImageBuilder::Build(uint32_t minSectors)
	{
		m_dirs[""];
		uint32_t next = 16 + (joliet ? 3 : 2);
		// Directory sizes depend only on name lengths, so they can be placed before any file has a
		// sector. The root's empty path sorts first, putting it at sector 18, or 19 with joliet.
		for (auto& [path, dir] : m_dirs)
		{
			dir.lba = next;
			dir.sectors = DirectorySectors(dir);
			next += dir.sectors;
		}
		for (auto& [path, dir] : m_dirs)
			for (File& file : dir.files)
			{
				file.lba = file.fixedLba ? file.fixedLba : next;
				// Fixed files take no space from the running position. An empty file still takes
				// one sector; 2049 bytes take two.
				if (!file.fixedLba)
					next += std::max<uint32_t>(1, uint32_t((file.content.size() + SectorSize - 1) / SectorSize));
			}

		std::vector<uint8_t> image(size_t(std::max(next, minSectors)) * SectorSize, 0);
		for (auto& [path, dir] : m_dirs)
			WriteDirectory(image, path, dir);
		// Contents that would run past the image, possible with a fixed sector, are skipped whole.
		for (auto& [path, dir] : m_dirs)
			for (const File& file : dir.files)
				if (size_t(file.lba) * SectorSize + file.content.size() <= image.size())
					std::memcpy(&image[size_t(file.lba) * SectorSize], file.content.data(), file.content.size());

		const Dir& root = m_dirs[""];
		WriteDescriptor(image, 16, 1, root);
		if (joliet)
			WriteDescriptor(image, 17, 2, root);
		uint8_t* terminator = &image[size_t(joliet ? 18 : 17) * SectorSize];
		terminator[0] = 255;
		std::memcpy(terminator + 1, "CD001", 5);
		terminator[6] = 1;
		return image;
	}

	// An unknown file in a known folder gives 0; an unknown folder makes at() throw.
	uint32_t IsoImageBuilder::LbaOf(const std::string& path) const
	{
		if (m_dirs.count(path))
			return m_dirs.at(path).lba;
		const size_t slash = path.rfind('/');
		const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
		for (const File& file : m_dirs.at(folder).files)
			if (file.name == path.substr(slash == std::string::npos ? 0 : slash + 1))
				return file.lba;
		return 0;
	}

	std::vector<std::pair<std::string, uint32_t>> IsoImageBuilder::RecordNames(const Dir& dir) const
	{
		std::vector<std::pair<std::string, uint32_t>> names = {{std::string(1, '\0'), 0}, {std::string(1, '\1'), 0}};
		for (const std::string& sub : dir.subdirs)
			names.push_back({BaseName(sub), 0});
		for (const File& file : dir.files)
			names.push_back({file.name, 0});
		// Sorting starts at the third entry to keep the self and parent records first.
		std::sort(names.begin() + 2, names.end());
		return names;
	}

	uint32_t IsoImageBuilder::DirectorySectors(const Dir& dir) const
	{
		// Must split records exactly as WriteDirectory does. The first two take 68 bytes; 47
		// entries with 8-byte names bring that to 2042, and a 48th opens a second sector.
		uint32_t sectors = 1, used = 0;
		for (const auto& name : RecordNames(dir))
		{
			const uint32_t length = RecordLength(name.first.size());
			if (used + length > SectorSize)
			{
				++sectors;
				used = 0;
			}
			used += length;
		}
		return sectors;
	}

	void IsoImageBuilder::WriteDirectory(std::vector<uint8_t>& image, const std::string& path, const Dir& dir) const
	{
		uint32_t sector = dir.lba, used = 0;
		// The root is its own parent, as ParentOf gives an empty path for it.
		const Dir& parent = m_dirs.at(ParentOf(path));
		for (const auto& [name, unused] : RecordNames(dir))
		{
			const uint32_t length = RecordLength(name.size());
			if (used + length > SectorSize)
			{
				++sector;
				used = 0;
			}
			uint8_t* at = &image[size_t(sector) * SectorSize + used];
			if (name == std::string(1, '\0'))
				used += WriteRecord(at, name, dir.lba, dir.sectors * SectorSize, true);
			else if (name == std::string(1, '\1'))
				used += WriteRecord(at, name, parent.lba, parent.sectors * SectorSize, true);
			else if (m_dirs.count(path.empty() ? name : path + "/" + name))
			{
				const Dir& sub = m_dirs.at(path.empty() ? name : path + "/" + name);
				used += WriteRecord(at, name, sub.lba, sub.sectors * SectorSize, true);
			}
			else
				for (const File& file : dir.files)
					if (file.name == name)
						used += WriteRecord(at, name, file.lba, uint32_t(file.content.size()), false);
		}
	}

	void IsoImageBuilder::WriteDescriptor(std::vector<uint8_t>& image, uint32_t lsn, uint8_t type, const Dir& root) const
	{
		uint8_t* d = &image[size_t(lsn) * SectorSize];
		d[0] = type;
		std::memcpy(d + 1, "CD001", 5);
		d[6] = 1;
		if (type == 2)
			std::memcpy(d + 88, "%/E", 3); // UCS-2 level 3
		Both32(d + 80, uint32_t(image.size() / SectorSize));
		// The override changes only this record, in each descriptor written; the root's own "."
		// record keeps the real length.
		WriteRecord(d + 156, std::string(1, '\0'), root.lba,
			rootLengthOverride ? rootLengthOverride : root.sectors * SectorSize, true);
	}

	bool MemorySectorSource::ReadSector(uint8_t* dest, uint32_t lsn)
	{
		if (lsn >= GetSectorCount())
			return false;
		std::memcpy(dest, &m_image[size_t(lsn) * 2048], 2048);
		// Counts successful reads only.
		++reads;
		return true;
	}
} // namespace KvTest
