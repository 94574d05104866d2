#pragma once

// ISO9660 images made by the tests, laid out as the standard gives them:
// volume descriptors from sector 16 (primary, an optional supplementary one
// that marks Joliet, the terminator), then the directories (records never
// cross a sector; a directory grows by whole sectors), then the files. The
// supplementary descriptor points at the primary tree. Records are sorted by
// name after "." and "..". Paths use '/'.

#include "cdvd/IsoFSSectorSource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace KvTest
{
	class IsoImageBuilder
	{
	public:
		static constexpr uint32_t SectorSize = 2048;

		bool joliet = false;
		// Root directory length written into the primary descriptor (0: the
		// root's real length); lets a test make a CD or DVD look.
		uint32_t rootLengthOverride = 0;

		void AddFile(const std::string& path, const std::string& content);
		// A file at a sector of the caller's choice, which may lie past the
		// image Build returns (the far end of a large sparse image): its
		// content is then the caller's to write there.
		void AddFileAt(const std::string& path, const std::string& content, uint32_t lba);
		void AddDir(const std::string& path);
		// The image, at least minSectors long.
		std::vector<uint8_t> Build(uint32_t minSectors = 0);
		// The first sector of a directory or file, once built.
		uint32_t LbaOf(const std::string& path) const;

	private:
		struct File
		{
			std::string name;
			std::string content;
			uint32_t lba;
			uint32_t fixedLba = 0;
		};
		struct Dir
		{
			std::vector<std::string> subdirs;
			std::vector<File> files;
			uint32_t lba = 0;
			uint32_t sectors = 1;
		};

		std::vector<std::pair<std::string, uint32_t>> RecordNames(const Dir& dir) const;
		uint32_t DirectorySectors(const Dir& dir) const;
		void WriteDirectory(std::vector<uint8_t>& image, const std::string& path, const Dir& dir) const;
		void WriteDescriptor(std::vector<uint8_t>& image, uint32_t lsn, uint8_t type, const Dir& root) const;

		std::map<std::string, Dir> m_dirs;
	};

	// Sectors from an image in memory; reads past its end fail.
	class MemorySectorSource : public IsoFSSectorSource
	{
	public:
		explicit MemorySectorSource(const std::vector<uint8_t>& image)
			: m_image(image)
		{
		}
		uint32_t GetSectorCount() override { return uint32_t(m_image.size() / 2048); }
		bool ReadSector(uint8_t* dest, uint32_t lsn) override;
		int reads = 0;

	private:
		const std::vector<uint8_t>& m_image;
	};
} // namespace KvTest
