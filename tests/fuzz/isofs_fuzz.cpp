// The ISO9660 file system: the input bytes are the image from sector 16 on
// (the sectors before it are zeros); the image is mounted, every directory
// walked and every file read whole and by lines.

#include "cdvd/IsoFSFile.h"
#include "support/IsoImageBuilder.h"
#include "Utilities/Exceptions.h"
#include "fuzz/FuzzInputFile.h"

#include <set>
#include <vector>

namespace
{
	void Walk(KvTest::MemorySectorSource& source, const IsoFSDirectory& dir, std::set<uint32_t>& visited, int depth)
	{
		for (size_t i = 0; i < dir.GetCount(); ++i)
		{
			const IsoFSEntry& entry = dir.GetEntry(int(i));
			if (entry.name == L"." || entry.name == L"..")
				continue;
			if (entry.IsDir())
			{
				// Directories that lead back to one already seen are not followed.
				if (depth < 16 && visited.insert(entry.lba).second)
					Walk(source, IsoFSDirectory(source, entry), visited, depth + 1);
				continue;
			}
			IsoFSFile file(source, entry);
			uint8_t piece[3000];
			while (file.Read(piece, sizeof(piece)) > 0)
			{
			}
			file.Reset();
			for (int line = 0; line < 64 && !file.IsEof(); ++line)
				file.ReadLine();
		}
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KvFuzz::Folder(); // silences the console
	std::vector<uint8_t> image(16 * 2048 + (size + 2047) / 2048 * 2048, 0);
	std::copy(data, data + size, image.begin() + 16 * 2048);
	KvTest::MemorySectorSource source(image);
	try
	{
		IsoFSDirectory root(source);
		std::set<uint32_t> visited;
		Walk(source, root, visited, 0);
		root.FindEntry(L"cdrom0:\\SYSTEM.CNF;1");
	}
	catch (const Exception::BaseException&)
	{
	}
	return 0;
}
