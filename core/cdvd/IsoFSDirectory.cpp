/*
 * Turns the directory sectors of an ISO9660 disc into entries and walks paths through them. The
 * constructor for a whole disc scans the volume descriptors for the root record and hands it to
 * ReadRecords, which replaces the list with the records of one directory. FindEntry repeats that
 * step for each folder of a path on a temporary directory, so the object it is called on keeps its
 * own list. Records with impossible lengths or extents outside the disc are logged and left out.
 */
#include "cdvd/IsoFSDirectory.h"

#include "cdvd/IsoFSFile.h"
#include "Utilities/Console.h"
#include "Utilities/Exceptions.h"

#include <cstring>

namespace
{
	const uint32_t FirstDescriptorSector = 16;
	// A volume descriptor set longer than this is not a disc's.
	const uint32_t MaxDescriptors = 256;
	const uint32_t RootRecordOffset = 156;
	// 33 fixed bytes and a name of at least one byte.
	const uint32_t MinRecordLength = 34;

	uint32_t Load32(const uint8_t* p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	// Bytes as log text, with anything unprintable shown as '?'.
	wxString Printable(const uint8_t* bytes, size_t count)
	{
		wxString text;
		for (size_t i = 0; i < count; ++i)
			text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? wchar_t(bytes[i]) : L'?';
		return text;
	}

	// The entry's extent lies inside a disc of `sectors` sectors.
	bool InsideImage(const IsoFSEntry& entry, uint32_t sectors)
	{
		// Rounded up in 64 bits, since size + 2047 can pass 32 bits: 5000 bytes use (5000 + 2047)
		// / 2048 = 3 sectors.
		const uint64_t used = (uint64_t(entry.size) + IsoFSFile::SectorSize - 1) / IsoFSFile::SectorSize;
		// Testing lba first keeps the subtraction from wrapping. With 100 sectors, an extent at 98
		// has room for 2, so one of 3 is refused.
		return entry.lba <= sectors && used <= sectors - entry.lba;
	}
} // namespace

bool IsoFSEntry::Load(const uint8_t* record, uint32_t length)
{
	// The name length is byte 32, so 33 bytes must exist before it can be read.
	if (length < 33)
		return false;
	const uint32_t nameLength = record[32];
	if (33 + nameLength > length)
		return false;

	// The disc stores position and size in both byte orders; the little-endian copy comes first
	// and is the one read.
	lba = Load32(record + 2);
	size = Load32(record + 10);
	year = 1900 + record[18];
	month = record[19];
	day = record[20];
	hour = record[21];
	minute = record[22];
	second = record[23];
	gmtOffset = record[24];
	flags = record[25];

	name.clear();
	if (nameLength == 1 && record[33] == 0)
		name = L".";
	else if (nameLength == 1 && record[33] == 1)
		name = L"..";
	else
		for (uint32_t i = 0; i < nameLength; ++i)
			name += wchar_t(record[33 + i]); // one byte, one character
	return true;
}

IsoFSDirectory::IsoFSDirectory(IsoFSSectorSource& source)
	: m_source(source)
{
	uint8_t sector[IsoFSFile::SectorSize];
	IsoFSEntry root;
	bool haveRoot = false;
	const uint32_t sectors = m_source.GetSectorCount();

	for (uint32_t lsn = FirstDescriptorSector; lsn < sectors && lsn < FirstDescriptorSector + MaxDescriptors; ++lsn)
	{
		if (!m_source.ReadSector(sector, lsn))
			break;
		if (std::memcmp(sector + 1, "CD001", 5) != 0)
		{
			Console.Error(L"(IsoFS) Invalid partition descriptor encountered at block 0x%x: '%s'", lsn,
				Printable(sector + 1, 5).wc_str());
			break;
		}

		bool last = false;
		switch (sector[0])
		{
			case 0:
				if (DevConsoleEnabled)
					DevConsole.WriteLn(ConsoleColor::Green, L"(IsoFS) Block 0x%x: Boot partition info.", lsn);
				break;
			case 1:
				if (DevConsoleEnabled)
					DevConsole.WriteLn(L"(IsoFS) Block 0x%x: Primary partition info.", lsn);
				// The limit is what the sector has left, 2048 - 156 = 1892 bytes, not the record's
				// own length byte.
				haveRoot = root.Load(sector + RootRecordOffset, IsoFSFile::SectorSize - RootRecordOffset);
				break;
			case 2:
				if (DevConsoleEnabled)
					DevConsole.WriteLn(ConsoleColor::Green, L"(IsoFS) Block 0x%x: Extended partition info.", lsn);
				// Only the type is noted: the root still comes from the primary descriptor.
				m_fsType = FStype_Joliet;
				break;
			case 255:
				last = true;
				break;
			default:
				Console.Error(L"(IsoFS) Unknown partition type ID=%d, encountered at block 0x%x", int(sector[0]), lsn);
				break;
		}
		if (last)
			break;
	}

	if (!haveRoot)
		throw Exception::FileNotFound(L"IsoFileSystem")
			.SetDiagnosticMessage(L"IsoFS could not find the root directory on the ISO image.");

	if (DevConsoleEnabled)
		DevConsole.WriteLn(L"(IsoFS) Filesystem is " + FsTypeName());
	ReadRecords(root);
}

IsoFSDirectory::IsoFSDirectory(IsoFSSectorSource& source, const IsoFSEntry& directory)
	: m_source(source)
{
	ReadRecords(directory);
}

wxString IsoFSDirectory::FsTypeName() const
{
	switch (m_fsType)
	{
		case FStype_ISO9660: return L"ISO9660";
		case FStype_Joliet: return L"Joliet";
		default: return wxString::Format(L"Unrecognized Code (0x%x)", m_fsType);
	}
}

void IsoFSDirectory::ReadRecords(const IsoFSEntry& directory)
{
	m_self = directory;
	m_entries.clear();
	const uint32_t sectors = m_source.GetSectorCount();
	if (!InsideImage(directory, sectors))
	{
		Console.Error(L"(IsoFS) Directory '%s' lies past the end of the image (sector 0x%x, %u bytes).",
			directory.name.wc_str(), directory.lba, directory.size);
		return;
	}

	// Records never cross a sector: a zero length byte pads to the next one.
	uint8_t sector[IsoFSFile::SectorSize];
	uint32_t remaining = directory.size;
	// The extent check above bounds this loop, so lsn stays below the disc's sector count whatever
	// the size field says.
	for (uint32_t lsn = directory.lba; remaining > 3; ++lsn)
	{
		if (!m_source.ReadSector(sector, lsn))
		{
			Console.Error(L"(IsoFS) Cannot read sector 0x%x of directory '%s'.", lsn, directory.name.wc_str());
			return;
		}
		const uint32_t used = std::min<uint32_t>(remaining, IsoFSFile::SectorSize);
		uint32_t at = 0;
		// A record is checked against used before its length is added, so at never passes used and
		// the subtraction cannot wrap.
		while (used - at > 3 && sector[at] != 0)
		{
			const uint32_t length = sector[at];
			IsoFSEntry entry;
			if (length < MinRecordLength || at + length > used || !entry.Load(sector + at, length))
			{
				Console.Warning(L"(IsoFS) Bad directory record at block 0x%x, offset %u: the rest of the block is skipped.", lsn, at);
				break;
			}
			at += length;

			// The links may point back at this directory; another subdirectory with the same first
			// sector would nest in itself without end.
			const bool link = entry.name == L"." || entry.name == L"..";
			if (!InsideImage(entry, sectors))
				Console.Warning(L"(IsoFS) '%s' lies past the end of the image and is skipped.", entry.name.wc_str());
			else if (!link && entry.IsDir() && entry.lba == directory.lba)
				Console.Warning(L"(IsoFS) Directory '%s' contains itself and is skipped.", entry.name.wc_str());
			else
				m_entries.push_back(entry);
		}
		remaining -= used;
	}
}

int IsoFSDirectory::IndexOf(const wxString& name) const
{
	for (size_t i = 0; i < m_entries.size(); ++i)
		if (m_entries[i].name == name)
			return int(i);
	throw Exception::FileNotFound(name);
}

IsoFSEntry IsoFSDirectory::FindEntry(const wxString& path) const
{
	// For cdrom0:\DIR\FILE.EXT;1 the folder list becomes DIR and the file name FILE.EXT;1. Leading
	// or doubled separators add no empty folder.
	wxString rest = path;
	const int volumeEnd = rest.Find(L':');
	if (volumeEnd != wxNOT_FOUND)
		rest = rest.Mid(size_t(volumeEnd) + 1);

	std::vector<wxString> parts;
	wxString part;
	for (const wxUniChar c : rest)
	{
		if (c == L'\\' || c == L'/')
		{
			if (!part.empty())
				parts.push_back(part);
			part.clear();
		}
		else
			part += c;
	}
	const wxString fileName = part;

	// Each folder is read anew: the path, not the disc, bounds the walk.
	IsoFSDirectory current(m_source, m_self);
	for (const wxString& folder : parts)
	{
		const IsoFSEntry& entry = current.GetEntryByName(folder);
		if (!entry.IsDir())
			throw Exception::FileNotFound(path);
		// A copy is needed: entry refers into current's list, which ReadRecords clears.
		const IsoFSEntry next = entry;
		current.ReadRecords(next);
	}
	// A path that ends in a separator, or names only a volume, yields the directory itself.
	if (fileName.empty())
		return current.m_self;
	return current.GetEntryByName(fileName);
}
