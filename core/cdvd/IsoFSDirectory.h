#pragma once

// A directory of an ISO9660 file system: its records as entries, the lookup
// of names and of DOS-style paths. The root is found through the volume
// descriptors from sector 16 on.

#include "cdvd/IsoFSSectorSource.h"

#include <vector>
#include <wx/string.h>

// One directory record.
struct IsoFSEntry
{
	uint32_t year = 0; // 1900 + the record's year byte
	uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, gmtOffset = 0;
	uint32_t lba = 0;  // first sector of the extent
	uint32_t size = 0; // bytes
	uint32_t flags = 0;
	wxString name;

	bool IsDir() const { return (flags & 2) != 0; }
	// Takes the fields of a record of `length` bytes; false when its name
	// runs past it or it is too short for its fields.
	bool Load(const uint8_t* record, uint32_t length);
};

enum IsoFSType : int
{
	FStype_ISO9660 = 1,
	FStype_Joliet = 2,
};

class IsoFSDirectory
{
public:
	// The root directory; Exception::FileNotFound without a primary descriptor.
	explicit IsoFSDirectory(IsoFSSectorSource& source);
	IsoFSDirectory(IsoFSSectorSource& source, const IsoFSEntry& directory);

	void ReadRecords(const IsoFSEntry& directory);

	// The first entry of exactly that name; Exception::FileNotFound.
	int IndexOf(const wxString& name) const;
	const IsoFSEntry& GetEntry(int index) const { return m_entries.at(size_t(index)); }
	const IsoFSEntry& GetEntryByName(const wxString& name) const { return GetEntry(IndexOf(name)); }
	// "cdrom0:\DIR\FILE.EXT;1": the volume is ignored, '\' and '/' separate.
	IsoFSEntry FindEntry(const wxString& path) const;

	int GetFsType() const { return m_fsType; }
	wxString FsTypeName() const;
	size_t GetCount() const { return m_entries.size(); }
	IsoFSSectorSource& GetSource() const { return m_source; }

private:
	IsoFSSectorSource& m_source;
	IsoFSEntry m_self; // the directory's own entry
	std::vector<IsoFSEntry> m_entries;
	int m_fsType = FStype_ISO9660;
};
